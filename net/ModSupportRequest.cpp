/*
 * Prepares a support request and judges the answer to it. ReadAttachment loads the file and
 * ComposeBody builds the message text; the caller puts both into a Request, which BuildForm turns
 * into form fields, with recipient and subject chosen by RoutingFor. The functions share no
 * changing state, and sending the form is left to the caller.
 */
#include "net/ModSupportRequest.h"

#include "base/MachineSettings.h"
#include "base/ModDebugLog.h"
#include "net/ModBase64.h"
#include "platform/AppInfo.h"
#include "platform/RegularFile.h"
#include "platform/SystemInfo.h"
#include "shell/Scanner.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

namespace ModSupportRequest {

QString EmailServiceURL()
{
    return QStringLiteral("https://%1/EmailService/Emailer.ashx").arg(MachineSettings::WebServicesHost());
}

bool IsEmailValid(const QString& address)
{
    // Letters are ASCII letters in either case, spelled out: ignoring case would let Unicode case folding match
    // the Kelvin sign and the long s as K and S.
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}$"));
    // "$" would also match before a final line break; the whole text must be the address.
    return rule.match(address).hasMatch() && !address.endsWith(QLatin1Char('\n'));
}

Routing RoutingFor(const QString& tag)
{
    if (tag.compare(QLatin1StringView("calibration"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("techsupport"), QStringLiteral("Scanner Calibration Levels")};
    if (tag.compare(QLatin1StringView("reportbug"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("developers"), QStringLiteral("Tessaline Bug Report")};
    // Any other tag, an empty one included, ends here instead of failing.
    return {QStringLiteral("developers"), QStringLiteral("Tessaline Support Request")};
}

QString FormatTimeOffset(double microseconds)
{
    // 1234567 becomes "1.23457", rounded at the fifth decimal. 500000 first gives "0.50000" and
    // then loses its zero; a negative "-0.50000" does not start with "0." and keeps it.
    QString text = QString::number(microseconds / 1000000.0, 'f', 5);
    if (text.startsWith(QLatin1StringView("0.")))
        text.remove(0, 1);
    return text;
}

QString ComposeBody(const QString& address, const QString& information, const Scanner* scanner,
                    const QList<DebugLogItem>& log)
{
    QString body = QStringLiteral("Support request from: ") + address.trimmed() + kCrLf + kCrLf;
    const QString info = information.trimmed();
    if (!info.isEmpty())
        body += kCrLf + kCrLf + info + kCrLf + kCrLf;
    // Calibration text is added for this one scanner model only, and goes before the system lines.
    if (scanner && scanner->ScannerModel() == ModScanner::kPellowScanner)
        body += scanner->PellowCalibrationInformation();
    body += QStringLiteral("Operating system: ") + SystemInfo::osPlatformText() + kCrLf;
    body += QStringLiteral("Application: Tessaline ") + AppInfo::longVersion() + kCrLf;
    // Without a scanner, the text of default-constructed settings takes this place, so the body
    // has a settings section either way.
    body += scanner ? scanner->ScannerSettings()->FormattedString() : ScannerSettings().FormattedString();
    body += kCrLf + QStringLiteral("Debug log: ") + kCrLf;
    for (const DebugLogItem& item : log)
        body += FormatTimeOffset(item.TimeOffset()) + QLatin1Char('\t') + item.Message() + kCrLf;
    return body;
}

HTTPSocket::FormFields BuildForm(const Request& request)
{
    const Routing routing = RoutingFor(request.tag);
    HTTPSocket::FormFields form{
        {QStringLiteral("from"), request.address},
        {QStringLiteral("recipient"), routing.recipient},
        {QStringLiteral("subject"), routing.subject},
        {QStringLiteral("sendCopy"), request.sendCopy ? QStringLiteral("True") : QStringLiteral("False")},
        {QStringLiteral("body"), request.body},
    };
    // Both attachment fields are appended together or left out together. Base64 is plain ASCII, so
    // the Latin-1 conversion loses nothing.
    if (request.attachment) {
        form.append({QStringLiteral("attachmentContents"),
                     QString::fromLatin1(ModBase64::EncodeLines(request.attachment->contents))});
        form.append({QStringLiteral("attachmentName"), request.attachment->name});
    }
    return form;
}

AttachmentProblem ReadAttachment(const QString& path, Attachment& attachment)
{
    QByteArray contents;
    // The file is read into a local array, so the caller's attachment stays untouched unless the
    // whole read succeeds.
    switch (RegularFile::ReadAll(path, kMaxAttachmentSize, contents)) {
    case RegularFile::Status::Ok: break;
    case RegularFile::Status::TooLarge: return AttachmentProblem::TooLarge;
    case RegularFile::Status::Unreadable:
    case RegularFile::Status::NotRegular: return AttachmentProblem::Unreadable;
    }
    attachment.name = QFileInfo(path).fileName();
    attachment.contents = contents;
    return AttachmentProblem::None;
}

bool IsSuccessReply(const QByteArray& body)
{
    // The whole body must match: "SUCCESS" counts, "Success" followed by a line break does not.
    return QString::fromUtf8(body).compare(QLatin1StringView("Success"), Qt::CaseInsensitive) == 0;
}

} // namespace ModSupportRequest
