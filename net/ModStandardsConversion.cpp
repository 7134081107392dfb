#include "net/ModStandardsConversion.h"

#include "base/MachineSettings.h"
#include "net/ModBase64.h"
#include "xmldict/XmlGuard.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace ModStandardsConversion {

QString ConversionURL()
{
    return QStringLiteral("https://%1/SK3Converter/StandardsConverter.ashx").arg(MachineSettings::WebServicesHost());
}

std::optional<QByteArray> BuildFormBody(QIODevice& file, qint64 maxBytes)
{
    // 57 bytes make one Base64 line of 76 characters: pieces of whole lines join into the same text as the file
    // encoded at once.
    constexpr qint64 kPiece = 57 * 16384;
    QByteArray body = QByteArrayLiteral("file=");
    body.reserve(body.size() + std::max<qint64>(maxBytes, 0) * 8 / 5 + 64);
    QByteArray piece;
    qint64 left = maxBytes;
    for (bool first = true;; first = false) {
        const qint64 want = std::min(kPiece, left);
        piece.resize(want);
        qint64 got = 0;
        while (got < want) {
            const qint64 n = file.read(piece.data() + got, want - got);
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            got += n;
        }
        piece.truncate(got);
        left -= got;
        if (got == 0 && !first)
            break;
        if (!first)
            body += "%0D%0A"; // the line end between the last line of one piece and the first of the next
        body += QUrl::toPercentEncoding(QString::fromLatin1(ModBase64::EncodeLines(piece)));
        if (got < kPiece)
            break;
    }
    // A byte past the size that was checked: the file grew since, and is not what was checked.
    char past = 0;
    if (left == 0 && file.read(&past, 1) != 0)
        return std::nullopt;
    return body;
}

namespace {

// Where the reader stands, in the order the reply's parts come.
enum class Stage {
    Prologue,      // before the root element
    LookForStatus, // among the root's children, before <status>
    StatusText,    // right after <status>: its first child must be text
    InStatus,      // inside <status>, after its first child
    AfterStatus,   // right after </status>: the next node must be an element
    PayloadText,   // right after that element's start: its first child must be text
    Rest           // the rest of the document, read only to check it is well-formed
};

} // namespace

Reply ParseReply(const QByteArray& content, const std::atomic<bool>* cancel)
{
    // Read through a device, the reader decodes a few kilobytes at a time instead of the whole reply at once, and
    // the guard in front refuses what no reply needs (another encoding, a document type of its own, deep nesting,
    // crowded tags) before Qt's reader spends its time on it.
    XMLDictionary::XmlGuard::Limits limits;
    limits.maxDepth = XMLDictionary::XmlGuard::kMaxReplyDepth;
    XMLDictionary::XmlGuardDevice device(XMLDictionary::XmlGuardDevice::whole(content), limits, cancel);
    QXmlStreamReader reader(&device);

    Stage stage = Stage::Prologue;
    bool conversionResult = false;
    bool sawStatus = false;
    bool usable = true; // every node the reply needs is there
    bool success = false;
    QString message;
    std::optional<ModBase64::StrictDecoder> decoder;
    int depth = 0;
    while (!reader.atEnd()) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return {};
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD: continue; // no more than an external identifier: the guard saw to that
        case QXmlStreamReader::EntityReference:
            return {}; // an entity the reader did not expand is never fetched or guessed
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::NoToken: continue;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::Characters:
            if (depth == 0)
                continue; // around the root element: no node of the reply
            break;
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::EndElement: break;
        }

        const bool start = token == QXmlStreamReader::StartElement;
        const bool end = token == QXmlStreamReader::EndElement;
        const bool text = token == QXmlStreamReader::Characters;
        switch (stage) {
        case Stage::Prologue:
            // The first node inside depth 0 is the root element.
            conversionResult = reader.name() == QLatin1StringView("conversionResult");
            stage = conversionResult ? Stage::LookForStatus : Stage::Rest;
            break;
        case Stage::LookForStatus:
            if (start && depth == 1 && reader.name() == QLatin1StringView("status")) {
                sawStatus = true;
                stage = Stage::StatusText;
            }
            break;
        case Stage::StatusText:
            if (text)
                success = reader.text().compare(QLatin1StringView("Success"), Qt::CaseInsensitive) == 0;
            else
                usable = false;
            stage = end ? Stage::AfterStatus : Stage::InStatus;
            break;
        case Stage::InStatus:
            if (end && depth == 2)
                stage = Stage::AfterStatus;
            break;
        case Stage::AfterStatus:
            // The node directly after </status>: white space, a comment or the root's end leave no element.
            if (!start)
                usable = false;
            stage = start ? Stage::PayloadText : Stage::Rest;
            break;
        case Stage::PayloadText:
            if (!text)
                usable = false;
            else if (success) // decoded straight from the reader's text: no copy of it is made
                usable = decoder.emplace(reader.text().size()).Add(reader.text());
            else
                message = reader.text().toString();
            stage = Stage::Rest;
            break;
        case Stage::Rest: break;
        }
        if (start)
            ++depth;
        else if (end)
            --depth;
    }
    Reply reply;
    if (reader.hasError() || device.stopped())
        return reply;
    if (!conversionResult || !sawStatus) {
        reply.kind = Reply::Kind::NoStatus;
        return reply;
    }
    if (!usable || stage != Stage::Rest)
        return reply;
    if (!success) {
        reply.kind = Reply::Kind::Refused;
        reply.message = std::move(message);
        return reply;
    }
    std::optional<QByteArray> decoded = decoder->Finish();
    if (!decoded || decoded->isEmpty())
        return reply;
    reply.kind = Reply::Kind::Success;
    reply.setDocument = std::move(*decoded);
    return reply;
}

} // namespace ModStandardsConversion
