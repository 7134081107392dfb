/*
 * Parses XML into a tree of nodes and writes such a tree back as text. Both parse functions first
 * let XmlGuard check the raw input, and only then does build turn the stream reader's tokens into
 * nodes, keeping a pointer to the innermost open element. A refusal or parse error gives a null
 * document and, if asked for, a message. Writing recurses from the top node into one output
 * string, with appendSafe escaping text and attribute values on the way.
 */
#include "xmldict/XmlDocument.h"

#include <QXmlStreamReader>

namespace XMLDictionary {
namespace {

bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends text without the characters XML 1.0 cannot carry, escaping through `escape` (which answers the
// replacement for one BMP character, or nothing to keep it).
template <typename Escape> void appendSafe(QString& out, const QString& text, Escape escape)
{
    const qsizetype n = text.size();
    out.reserve(out.size() + n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A proper surrogate pair is copied whole, as it is one character beyond the BMP; a high
        // half without its low half is dropped.
        if (c.isHighSurrogate()) {
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                out.append(c);
                out.append(text.at(++i));
            }
            continue;
        }
        if (c.isLowSurrogate() || !allowedInXml(c.unicode()))
            continue;
        if (const char* replacement = escape(c.unicode()))
            out.append(QLatin1String(replacement));
        else
            out.append(c);
    }
}

// A literal carriage return would be read back as a line feed, so it goes out as a reference.
// Escaping > keeps "]]>" from appearing in text.
const char* textEscape(char16_t c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\r': return "&#13;";
    default: return nullptr;
    }
}

// Parsers turn a literal tab or line break in an attribute value into a space, so these go out as
// references. The double quote is escaped because write() uses it as the delimiter.
const char* attributeEscape(char16_t c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return nullptr;
    }
}

std::unique_ptr<XmlDocument> refuse(const QString& message, QString* errorMessage)
{
    if (errorMessage)
        *errorMessage = message;
    return nullptr;
}

// The guard has refused deeper documents already; the recursive readers and writers rely on the bound.
std::unique_ptr<XmlDocument> build(QXmlStreamReader& reader, int maxDepth, XmlDocument::Names names,
                                   QString* errorMessage)
{
    const bool plain = names == XmlDocument::Names::Plain;
    // Must be set before the first token is read. For an element a:b, Plain keeps "a:b" as the
    // name, while the other mode keeps only "b".
    reader.setNamespaceProcessing(!plain);
    auto doc = std::make_unique<XmlDocument>();
    // The innermost open element, or the document node when depth is 0.
    XmlNode* current = doc->node();
    int depth = 0;
    auto fail = [&](const QString& message) { return refuse(message, errorMessage); };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // depth counts open elements, so with maxDepth 2 a third nested element is refused.
            if (++depth > maxDepth)
                return fail(QStringLiteral("elements nested too deeply"));
            auto element = std::make_unique<XmlNode>(XmlNode::Kind::Element,
                                                     (plain ? reader.qualifiedName() : reader.name()).toString());
            for (const QXmlStreamAttribute& a : reader.attributes())
                element->setAttribute(a.qualifiedName().toString(), a.value().toString());
            current = current->appendChild(std::move(element));
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = current->parent();
            break;
        case QXmlStreamReader::Characters:
            if (current != doc->node())
                current->appendChild(std::make_unique<XmlNode>(
                    reader.isCDATA() ? XmlNode::Kind::CData : XmlNode::Kind::Text, reader.text().toString()));
            break;
        case QXmlStreamReader::Comment:
            if (current != doc->node())
                current->appendChild(std::make_unique<XmlNode>(XmlNode::Kind::Comment, reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (current != doc->node()) {
                auto pi = std::make_unique<XmlNode>(XmlNode::Kind::ProcessingInstruction,
                                                    reader.processingInstructionTarget().toString());
                pi->setText(reader.processingInstructionData().toString());
                current->appendChild(std::move(pi));
            }
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the parser did not expand (external, or undeclared): never fetched, never guessed.
            return fail(QStringLiteral("unresolved entity reference &%1;").arg(reader.name()));
        default:
            break;
        }
    }
    // A syntax error or an input that ends too early also ends the loop, so it is told apart from
    // success here. The partly built tree is freed on return.
    if (reader.hasError())
        return fail(QStringLiteral("%1 (line %2, column %3)")
                        .arg(reader.errorString())
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber()));
    if (!doc->documentElement())
        return fail(QStringLiteral("no root element"));
    return doc;
}

} // namespace

QString escapeText(const QString& text)
{
    QString out;
    appendSafe(out, text, textEscape);
    return out;
}

// Drops the characters XML cannot carry but escapes nothing: "a&b" stays as it is.
QString xmlSafe(const QString& text)
{
    QString out;
    appendSafe(out, text, [](char16_t) -> const char* { return nullptr; });
    return out;
}

// The one string is the name of an element or the target of a processing instruction; for other
// kinds it is the content.
XmlNode::XmlNode(Kind kind, const QString& nameOrText) : mKind(kind)
{
    if (kind == Kind::Element || kind == Kind::ProcessingInstruction)
        mName = nameOrText;
    else
        mText = nameOrText;
}

XmlNode* XmlNode::firstChildElement() const
{
    for (const auto& c : mChildren)
        if (c->isElement())
            return c.get();
    return nullptr;
}

// Takes ownership of node, which must not be null. The returned pointer stays valid while the
// child remains in the tree, as the list holds pointers and can grow without moving the node.
XmlNode* XmlNode::appendChild(std::unique_ptr<XmlNode> node)
{
    node->mParent = this;
    mChildren.append(std::shared_ptr<XmlNode>(std::move(node)));
    return mChildren.last().get();
}

// If before is not a child of this node, the new node goes at the end. With children key, dict and
// before pointing to dict, at is 1 and the result is key, node, dict.
XmlNode* XmlNode::insertBefore(std::unique_ptr<XmlNode> node, const XmlNode* before)
{
    node->mParent = this;
    // From the end: the writer indents the child it has just appended.
    qsizetype at = mChildren.size();
    for (qsizetype i = mChildren.size() - 1; i >= 0; --i)
        if (mChildren.at(i).get() == before) {
            at = i;
            break;
        }
    mChildren.insert(at, std::shared_ptr<XmlNode>(std::move(node)));
    return mChildren.at(at).get();
}

// Ignores case and returns the first match. A missing attribute gives an empty string, as an empty
// value does, so hasAttribute is needed to tell them apart.
QString XmlNode::attribute(const QString& name) const
{
    for (const auto& [n, v] : mAttributes)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

bool XmlNode::hasAttribute(const QString& name) const
{
    for (const auto& a : mAttributes)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Matches the exact case, unlike attribute(): "Version" and "version" are stored as two
// attributes. A replaced value keeps its place in the output order.
void XmlNode::setAttribute(const QString& name, const QString& value)
{
    for (auto& a : mAttributes)
        if (a.first == name) {
            a.second = value;
            return;
        }
    mAttributes.append({name, value});
}

QString XmlNode::toXml() const
{
    QString out;
    write(out);
    return out;
}

void XmlNode::write(QString& out) const
{
    switch (mKind) {
    case Kind::Document:
        for (const auto& c : mChildren)
            c->write(out);
        break;
    case Kind::Element:
        out += QLatin1Char('<') + mName;
        for (const auto& [n, v] : mAttributes) {
            out += QLatin1Char(' ') + n + QLatin1String("=\"");
            appendSafe(out, v, attributeEscape);
            out += QLatin1Char('"');
        }
        // One child, even a text node with empty text, is enough to get separate start and end
        // tags.
        if (mChildren.isEmpty()) {
            out += QLatin1String("/>");
            break;
        }
        out += QLatin1Char('>');
        for (const auto& c : mChildren)
            c->write(out);
        out += QLatin1String("</") + mName + QLatin1Char('>');
        break;
    case Kind::Text:
        appendSafe(out, mText, textEscape);
        break;
    case Kind::CData:
        out += QLatin1String("<![CDATA[") + mText + QLatin1String("]]>");
        break;
    case Kind::Comment:
        out += QLatin1String("<!--") + mText + QLatin1String("-->");
        break;
    case Kind::ProcessingInstruction:
        out += QLatin1String("<?") + mName;
        if (!mText.isEmpty())
            out += QLatin1Char(' ') + mText;
        out += QLatin1String("?>");
        break;
    }
}

XmlDocument::XmlDocument() : mDocument(std::make_unique<XmlNode>(XmlNode::Kind::Document)) {}

// The declaration names UTF-8, so the text must be encoded that way when stored. No line break is
// added after it here; one follows only if the tree begins with it.
QString XmlDocument::toString() const
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + mDocument->toXml();
}

std::unique_ptr<XmlDocument> XmlDocument::parse(const QByteArray& bytes, QString* errorMessage,
                                                const XmlGuard::Limits& limits, Names names)
{
    // An empty answer means the input is accepted; otherwise it is the reason for refusal. The
    // check comes first so that the reader does no work on refused input.
    if (const QString refused = XmlGuard::check(bytes, limits); !refused.isEmpty())
        return refuse(refused, errorMessage);
    QXmlStreamReader reader(bytes);
    return build(reader, limits.maxDepth, names, errorMessage);
}

std::unique_ptr<XmlDocument> XmlDocument::parse(const QString& text, QString* errorMessage,
                                                const XmlGuard::Limits& limits, Names names)
{
    if (const QString refused = XmlGuard::check(QStringView(text), limits); !refused.isEmpty())
        return refuse(refused, errorMessage);
    QXmlStreamReader reader(text);
    return build(reader, limits.maxDepth, names, errorMessage);
}

} // namespace XMLDictionary
