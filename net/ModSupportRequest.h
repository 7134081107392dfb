#pragma once
// The support request sent to the maker's e-mail service: the address rule, the message body (CR LF line ends,
// with the system, the program's version, the scanner's text and the debug log) and the form posted to
// https://<WebServicesHost>/EmailService/Emailer.ashx. A reply body of "Success" (any letter case, nothing
// trimmed) means the message was accepted, whatever the HTTP status.
#include "net/HTTPSocket.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class DebugLogItem;
class Scanner;

namespace ModSupportRequest {

// Attachments are limited to this many bytes (a file of exactly this size is accepted).
inline constexpr qint64 kMaxAttachmentSize = 1048576;

QString EmailServiceURL();

// The address rule, applied to an address already trimmed by the caller: letters, digits and "._%+-", "@",
// letters, digits, "." and "-", then "." and two to four letters, where a letter is an ASCII letter of either case.
bool IsEmailValid(const QString& address);

// Recipient and subject by the request type's tag (letter case ignored).
struct Routing {
    QString recipient;
    QString subject;
};
Routing RoutingFor(const QString& tag);

// Seconds with exactly five decimals and no leading zero before the point: 500000 µs → ".50000".
QString FormatTimeOffset(double microseconds);

// The message body. address and information are trimmed here; scanner may be nullptr (no scanner text).
QString ComposeBody(const QString& address, const QString& information, const Scanner* scanner,
                    const QList<DebugLogItem>& log);

struct Attachment {
    QString name; // without its folder
    QByteArray contents;
};

struct Request {
    QString address; // trimmed
    QString tag;
    bool sendCopy = true;
    QString body;
    std::optional<Attachment> attachment;
};

// The form in the service's order: from, recipient, subject, sendCopy, body[, attachmentContents, attachmentName].
HTTPSocket::FormFields BuildForm(const Request& request);

// Reads an attachment whole, refusing one larger than kMaxAttachmentSize (it may have grown since it was chosen)
// and anything but a regular file (a named pipe or a device put in its place: Unreadable, without waiting).
enum class AttachmentProblem { None, Unreadable, TooLarge };
AttachmentProblem ReadAttachment(const QString& path, Attachment& attachment);

bool IsSuccessReply(const QByteArray& body);

} // namespace ModSupportRequest
