// The conversion reply reader: any bytes as the service's answer. The reader streams through the reply; here the
// same rules are applied to a whole document tree, and both must come to the same answer (kind, set, message).
#include "fuzz/FuzzTarget.h"
#include "net/ModBase64.h"
#include "net/ModStandardsConversion.h"
#include "xmldict/XmlDocument.h"

#include <cstdlib>

using ModStandardsConversion::Reply;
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

// The rules on the tree: the first <status> child of <conversionResult>; its first child is the status text; the
// node right after it is an element whose first child is the set (after "Success") or the message.
std::optional<Reply> readTree(const QByteArray& content)
{
    Reply reply;
    QString error;
    const std::unique_ptr<XmlDocument> document = XmlDocument::parse(content, &error);
    if (!document) {
        // The tree refuses deep nesting that a streaming reader need not: no answer to compare.
        if (error.contains(QLatin1StringView("nested too deeply")))
            return std::nullopt;
        return reply;
    }
    const XmlNode* root = document->documentElement();
    int statusIndex = -1;
    for (int i = 0; root && root->name() == QLatin1StringView("conversionResult") && i < root->childCount(); ++i) {
        if (root->child(i)->isElement() && root->child(i)->name() == QLatin1StringView("status")) {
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
    const XmlNode* next = statusIndex + 1 < root->childCount() ? root->child(statusIndex + 1) : nullptr;
    if (!firstChildText(root->child(statusIndex), status) || !next || !next->isElement()
        || !firstChildText(next, payload))
        return reply;
    if (status.compare(QLatin1StringView("Success"), Qt::CaseInsensitive) != 0) {
        reply.kind = Reply::Kind::Refused;
        reply.message = payload;
        return reply;
    }
    const std::optional<QByteArray> decoded = ModBase64::DecodeStrict(payload.toLatin1());
    if (!decoded || decoded->isEmpty())
        return reply;
    reply.kind = Reply::Kind::Success;
    reply.setDocument = *decoded;
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const Reply streamed = ModStandardsConversion::ParseReply(content);
    const std::optional<Reply> tree = readTree(content);
    if (tree
        && (streamed.kind != tree->kind || streamed.setDocument != tree->setDocument
            || streamed.message != tree->message))
        std::abort();
    if (streamed.kind == Reply::Kind::Success && streamed.setDocument.isEmpty())
        std::abort();
    return 0;
}
