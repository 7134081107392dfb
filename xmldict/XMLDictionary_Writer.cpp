/*
 * Turns a dictionary into an XML tree, then into text, then into a file. SaveXML calls
 * ExportXMLString, which calls ExportXML; that starts ParseStorage on the top dictionary, which
 * calls itself for nested dictionaries and arrays. The whole recursion shares one set of container
 * addresses, so a container's contents are written once per export. Line breaks and tabs are
 * ordinary text nodes in the tree, put in by IndentNode. The plist flag picks the dialect and is
 * passed down.
 */
#include "xmldict/XMLDictionary.h"

#include <QSaveFile>
#include <QSet>
#include <cmath>

namespace XMLDictionary {
namespace {

const QString kLineEnd = QStringLiteral("\n");
// Counts encoded characters: 36 bytes encode to 48 characters, giving lines of 45 and 3. As 45 is
// not a multiple of 4, the lines must be joined before decoding.
constexpr int kBase64LineWidth = 45;

QString indentText(int depth) { return kLineEnd + QString(depth, QLatin1Char('\t')); }

std::unique_ptr<XmlNode> textNode(const QString& text)
{
    return std::make_unique<XmlNode>(XmlNode::Kind::Text, text);
}

// Places indent(depth) before the node and, when closing, also as its last child.
void IndentNode(XmlNode* node, int depth, bool closing)
{
    // The node must already have a parent, so callers append it first and indent it afterwards.
    node->parent()->insertBefore(textNode(indentText(depth)), node);
    if (closing)
        node->appendChild(textNode(indentText(depth)));
}

// The storage operations the writer needs: a dictionary's entries with their keys, a collection's items without.
struct Storage {
    // At most one of the two pointers is set. With both null, as for a Value holding a null
    // container, count is 0 and nothing is written.
    DictionaryPtr dictionary;
    CollectionPtr collection;
    const void* identity() const
    {
        return dictionary ? static_cast<const void*>(dictionary.get()) : static_cast<const void*>(collection.get());
    }
    int count() const { return dictionary ? dictionary->count() : collection ? collection->count() : 0; }
    bool hasKey() const { return bool(dictionary); }
    DictKey key(int index) const { return dictionary->keyAt(index); }
    Value value(int index) const { return dictionary ? dictionary->valueAt(index) : collection->at(index); }
};

// A Boolean's value lives in the element name alone. In the plist dialect Nil, Color, FolderItem
// and Other become "false" too, so the output cannot tell them apart.
QString elementName(const Value& v, bool plist)
{
    switch (v.kind()) {
    case Value::Kind::Nil: return plist ? QStringLiteral("false") : QStringLiteral("null");
    case Value::Kind::Integer: return QStringLiteral("integer");
    case Value::Kind::Double: return QStringLiteral("real");
    case Value::Kind::Date: return QStringLiteral("date");
    case Value::Kind::String: return QStringLiteral("string");
    case Value::Kind::Boolean: return v.toBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::Color: return plist ? QStringLiteral("false") : QStringLiteral("color");
    case Value::Kind::Dictionary: return QStringLiteral("dict");
    case Value::Kind::Collection: return QStringLiteral("array");
    case Value::Kind::MemoryBlock: return QStringLiteral("data");
    case Value::Kind::FolderItem: return plist ? QStringLiteral("false") : QStringLiteral("file");
    case Value::Kind::Other: break;
    }
    return plist ? QStringLiteral("false") : QStringLiteral("null");
}

// The Base64 lines of a "data" or "file" element, each indented like the element's own tags.
void writeBase64(XmlNode* element, const QByteArray& bytes, int depth)
{
    const QString encoded = QString::fromLatin1(bytes.toBase64());
    for (qsizetype at = 0; at < encoded.size(); at += kBase64LineWidth)
        IndentNode(element->appendChild(textNode(encoded.mid(at, kBase64LineWidth))), depth, false);
}

// Appends the entries to element, with depth tabs before each entry's tags. The caller adds
// element's own closing indent after this returns, so that it comes last.
void ParseStorage(const Storage& storage, XmlNode* element, QSet<const void*>& written, int depth, bool plist)
{
    // Nothing is ever taken out of the set, so a container met again, whether inside itself or
    // merely stored in two places, becomes an element without entries.
    if (written.contains(storage.identity()))
        return;
    // Marked before the loop; marking it afterwards would let a container that holds itself
    // recurse without end.
    written.insert(storage.identity());

    for (int i = 0; i < storage.count(); ++i) {
        if (storage.hasKey()) {
            auto key = std::make_unique<XmlNode>(XmlNode::Kind::Element, QStringLiteral("key"));
            key->appendChild(textNode(storage.key(i).text()));
            IndentNode(element->appendChild(std::move(key)), depth, false);
        }
        const Value v = storage.value(i);
        const QString name = elementName(v, plist);
        auto valueElement = std::make_unique<XmlNode>(XmlNode::Kind::Element, name);
        // The raw pointer stays good after the move below, because ownership passes on while the
        // node stays where it is.
        XmlNode* e = valueElement.get();
        bool closing = false;
        switch (v.kind()) {
        case Value::Kind::Integer: e->appendChild(textNode(QString::number(v.toInteger()))); break;
        case Value::Kind::Double: e->appendChild(textNode(formatReal(v.toDouble()))); break;
        case Value::Kind::Date: e->appendChild(textNode(formatDate(v.toDate()))); break;
        case Value::Kind::String: e->appendChild(textNode(v.toString())); break;
        case Value::Kind::Color:
            if (!plist)
                e->appendChild(textNode(QLatin1Char('#') + QString::number(v.toColor().rgb, 16).toUpper()));
            break;
        case Value::Kind::Dictionary:
            ParseStorage(Storage{v.toDictionary(), nullptr}, e, written, depth + 1, plist);
            closing = true;
            break;
        case Value::Kind::Collection:
            ParseStorage(Storage{nullptr, v.toCollection()}, e, written, depth + 1, plist);
            closing = true;
            break;
        case Value::Kind::MemoryBlock:
            writeBase64(e, v.toMemoryBlock(), depth);
            closing = true;
            break;
        case Value::Kind::FolderItem:
            if (!plist) {
                writeBase64(e, v.toFolderItem().GetSaveInfo(), depth);
                closing = true;
            }
            break;
        default: break;
        }
        element->appendChild(std::move(valueElement));
        // The same depth serves both tags, so they line up. Scalars leave closing false, or their
        // text would gain a line break and tabs.
        IndentNode(e, depth, closing);
    }
}

} // namespace

// Writes up to 15 decimals, drops trailing zeros but keeps one digit after the point, and leaves
// out a lone 0 before it: 0.5 gives ".5", 12 gives "12.0", -0.25 gives "-.25".
QString formatReal(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // QString::number always uses the C locale: a point, never a comma.
    QString digits = QString::number(std::fabs(value), 'f', 15);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    qsizetype end = digits.size();
    while (end > point + 2 && digits.at(end - 1) == QLatin1Char('0'))
        --end;
    QString integerPart = digits.left(point);
    if (integerPart == QLatin1String("0"))
        integerPart.clear();
    const QString fraction = digits.mid(point, end - point);
    // A value that rounds to nothing loses its sign: -1e-16 gives ".0", not "-.0".
    const bool zero = integerPart.isEmpty() && fraction == QLatin1String(".0");
    return (value < 0 && !zero ? QStringLiteral("-") : QString()) + integerPart + fraction;
}

// Gives UTC to the whole second, and an empty string for an invalid date, which leaves the date
// element with empty text.
QString formatDate(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    return value.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// A null dictionary is exported as an empty one.
std::unique_ptr<XmlDocument> ExportXML(const DictionaryPtr& dictionary, bool plist)
{
    auto doc = std::make_unique<XmlDocument>();
    QSet<const void*> written;
    const DictionaryPtr dict = dictionary ? dictionary : Dictionary::create();
    XmlNode* root = doc->node()->appendChild(
        std::make_unique<XmlNode>(XmlNode::Kind::Element, plist ? QStringLiteral("plist") : QStringLiteral("xmldict")));
    root->setAttribute(QStringLiteral("version"), plist ? QStringLiteral("1.0") : QStringLiteral("1.1"));
    if (plist) {
        XmlNode* dictElement = root->appendChild(std::make_unique<XmlNode>(XmlNode::Kind::Element, QStringLiteral("dict")));
        ParseStorage(Storage{dict, nullptr}, dictElement, written, 1, plist);
        // Runs after ParseStorage so that the closing line break becomes the last child. The line
        // break placed before the root also ends the XML declaration's line, which ExportXMLString
        // relies on.
        IndentNode(root, 0, true);
        IndentNode(dictElement, 0, true);
    } else {
        ParseStorage(Storage{dict, nullptr}, root, written, 1, plist);
        IndentNode(root, 0, true);
    }
    doc->node()->appendChild(textNode(kLineEnd));
    return doc;
}

QString ExportXMLString(const DictionaryPtr& dictionary, bool plist)
{
    const QString text = ExportXML(dictionary, plist)->toString();
    const QString doctype = plist
        ? QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">")
        : QStringLiteral("<!DOCTYPE xmldict PUBLIC \"-//Quillmere//DTD XMLDICT 1.1//EN\" "
                         "\"http://www.quillmere.example/DTDs/XMLDictionary-1.1.dtd\">");
    // The first line feed is the one after the XML declaration, at index 38, so split is 39 and
    // the document type lands on its own line before the root.
    const qsizetype lineEnd = text.indexOf(kLineEnd);
    if (lineEnd < 0)
        return doctype + kLineEnd + text;
    const qsizetype split = lineEnd + kLineEnd.size();
    return text.left(split) + doctype + kLineEnd + text.mid(split);
}

// Unlike ExportXML, refuses a null dictionary. On failure it returns false and sets error when
// that is not null; on success error is left as it was.
bool SaveXML(const DictionaryPtr& dictionary, const QString& filePath, bool plist, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!dictionary || filePath.isEmpty())
        return fail(QStringLiteral("nothing to write"));
    QSaveFile file(filePath);
    // Unbuffered: Qt 6.4's buffered flush does not notice a short write (a full disk, a size limit), and the
    // commit would then replace the old file with a truncated one. Written directly, a short write is seen here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    QByteArray bytes;
    try {
        bytes = ExportXMLString(dictionary, plist).toUtf8();
    } catch (const std::exception& e) {
        file.cancelWriting();
        return fail(QString::fromUtf8(e.what()));
    }
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelWriting, which sets an error of its own and would hide the reason.
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    // Mac type and creator codes do not exist here; committing replaces the old file only when all was written.
    return file.commit() || fail(file.errorString());
}

} // namespace XMLDictionary
