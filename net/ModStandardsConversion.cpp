#include "net/ModStandardsConversion.h"

#include "base/MachineSettings.h"
#include "net/ModBase64.h"
#include "xmldict/XmlDocument.h"

using XMLDictionary::XmlDocument;
using XMLDictionary::XmlNode;

namespace {

// The text of a node's first child, when that child is text.
bool firstChildText(const XmlNode* node, QString& text)
{
    if (!node || node->childCount() == 0)
        return false;
    const XmlNode* first = node->child(0);
    if (first->kind() != XmlNode::Kind::Text && first->kind() != XmlNode::Kind::CData)
        return false;
    text = first->text();
    return true;
}

} // namespace

namespace ModStandardsConversion {

QString ConversionURL()
{
    return QStringLiteral("https://%1/SK3Converter/StandardsConverter.ashx").arg(MachineSettings::WebServicesHost());
}

HTTPSocket::FormFields BuildForm(const QByteArray& fileBytes)
{
    return {{QStringLiteral("file"), QString::fromLatin1(ModBase64::EncodeLines(fileBytes))}};
}

Reply ParseReply(const QByteArray& content)
{
    Reply reply;
    const std::unique_ptr<XmlDocument> document = XmlDocument::parse(content);
    if (!document)
        return reply;
    const XmlNode* root = document->documentElement();
    if (!root || root->name() != QLatin1StringView("conversionResult")) {
        reply.kind = Reply::Kind::NoStatus;
        return reply;
    }
    int statusIndex = -1;
    for (int i = 0; i < root->childCount(); ++i) {
        const XmlNode* child = root->child(i);
        if (child->isElement() && child->name() == QLatin1StringView("status")) {
            statusIndex = i;
            break;
        }
    }
    if (statusIndex < 0) {
        reply.kind = Reply::Kind::NoStatus;
        return reply;
    }
    QString status;
    QString payload;
    // The node right after <status> counts, whatever it is: white space there leaves no element to read.
    const XmlNode* next = statusIndex + 1 < root->childCount() ? root->child(statusIndex + 1) : nullptr;
    if (!firstChildText(root->child(statusIndex), status) || !next || !next->isElement()
        || !firstChildText(next, payload))
        return reply;

    if (status.compare(QLatin1StringView("Success"), Qt::CaseInsensitive) != 0) {
        reply.kind = Reply::Kind::Refused;
        reply.message = payload;
        return reply;
    }
    // A character outside Latin-1 becomes '?', which the strict decoder refuses like any other stranger.
    const std::optional<QByteArray> decoded = ModBase64::DecodeStrict(payload.toLatin1());
    if (!decoded || decoded->isEmpty())
        return reply;
    reply.kind = Reply::Kind::Success;
    reply.setDocument = *decoded;
    return reply;
}

} // namespace ModStandardsConversion
