/*
 * Reads XML into a dictionary in layers. The file, text and byte entry points parse their input
 * and hand the document to the LoadXML overload that checks its root and version. ParseXML then
 * walks the child elements and pairs keys with values, while elementValue converts one element and
 * calls ParseXML again for a dict or an array. Storage carries the target down this recursion, so
 * values go straight into the caller's dictionary and keys the document doesn't mention keep their
 * values. The checks come before the first store, which is why a refused document changes nothing.
 */
#include "xmldict/XMLDictionary.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QLocale>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

namespace XMLDictionary {
namespace {

// Ignores letter case, so "Dict" and "DICT" are read like "dict".
bool named(const XmlNode* node, const char* name)
{
    return node->name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Stores a value: in a dictionary under the key (nothing without a key), in a collection as a new last item.
struct Storage {
    // Each Storage built here has one of the two pointers set; if both were, store() would use the
    // dictionary.
    DictionaryPtr dictionary;
    CollectionPtr collection;

    // Gives an empty Value without a key, for a key not stored yet and inside a collection.
    Value byKey(const std::optional<QString>& key) const
    {
        return dictionary && key && dictionary->hasKey(*key) ? dictionary->value(*key) : Value();
    }
    void store(const std::optional<QString>& key, const Value& value) const
    {
        if (dictionary) {
            if (key)
                dictionary->setValue(*key, value);
        } else if (collection) {
            // A key written inside an array is ignored and its value is still added.
            collection->add(value);
        }
    }
};

qint32 toInt32(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (d <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(d); // the fraction is cut off
}

// Stops at the first character that is no hex digit; no digits give 0. Each digit shifts the value
// by four bits, so "ff" becomes 15, then 255, and with more than eight digits just the last eight
// count.
quint32 readHex(const QString& text)
{
    quint32 v = 0;
    for (const QChar c : text) {
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (digit < 0)
            break;
        v = (v << 4) | quint32(digit);
    }
    return v;
}

// Declared ahead because elementValue and ParseXML call each other.
void ParseXML(const XmlNode* element, const Storage& storage);

// The value an element gives, or nothing for an element of no recognised name (or a date that reads as none).
std::optional<Value> elementValue(const XmlNode* e, const Storage& storage, const std::optional<QString>& pendingKey)
{
    // An empty Value is still a value and gets stored, unlike the std::nullopt at the end, which
    // stores nothing.
    if (named(e, "null"))
        return Value();
    // Text without a leading number is stored as 0, not skipped.
    if (named(e, "integer"))
        return Value::integer(toInt32(readNumber(NodeContents(e))));
    if (named(e, "real"))
        return Value::real(readReal(NodeContents(e)));
    if (named(e, "date")) {
        // An empty date is a stored "no date"; a text that is no date stores nothing.
        const QString text = NodeContents(e).trimmed();
        const QDateTime d = readDate(text);
        return d.isValid() || text.isEmpty() ? std::optional<Value>(Value::date(d)) : std::nullopt;
    }
    if (named(e, "string"))
        return Value::string(NodeContents(e));
    if (named(e, "dict")) {
        // Starts from the dictionary already under this key, so nested levels merge as well:
        // stored a=1, b=2 and a document with b=3 give a=1, b=3.
        const Value existing = storage.byKey(pendingKey);
        DictionaryPtr dict =
            existing.kind() == Value::Kind::Dictionary ? existing.toDictionary() : Dictionary::create();
        ParseXML(e, Storage{dict, nullptr});
        return Value::dictionary(dict);
    }
    if (named(e, "array")) {
        // Starts empty, so unlike a dict an array replaces the stored one instead of adding to it.
        CollectionPtr items = Collection::create();
        ParseXML(e, Storage{nullptr, items});
        return Value::collection(items);
    }
    // Base64 decoding that skips everything outside the alphabet (the line ends and TABs between the lines).
    const auto base64 = [e] {
        // isLetterOrNumber() also accepts letters outside ASCII, hence the second test. The "="
        // padding is dropped too, which fromBase64 doesn't need: "TWE=" is decoded from "TWE" to
        // "Ma".
        QByteArray clean;
        for (const QChar c : NodeContents(e))
            if (c.isLetterOrNumber() && c.unicode() < 128)
                clean.append(char(c.unicode()));
            else if (c == QLatin1Char('+') || c == QLatin1Char('/'))
                clean.append(char(c.unicode()));
        return QByteArray::fromBase64(clean);
    };
    if (named(e, "data"))
        return Value::memoryBlock(base64());
    if (named(e, "file"))
        return Value::folderItem(FolderItem::fromSaveInfo(base64()));
    if (named(e, "true"))
        return Value::boolean(true);
    if (named(e, "false"))
        return Value::boolean(false);
    // The first character is skipped whatever it is: "#ff8000" gives 0xff8000.
    if (named(e, "color"))
        return Value::color(Color{readHex(NodeContents(e).mid(1))});
    return std::nullopt;
}

void ParseXML(const XmlNode* element, const Storage& storage)
{
    std::optional<QString> pendingKey;
    for (int i = 0; i < element->childCount(); ++i) {
        const XmlNode* child = element->child(i);
        // Skips what stands between the elements, such as line ends and indentation.
        if (!child->isElement())
            continue;
        // A second key in a row is not taken as a key: it falls through to elementValue, which
        // doesn't know the name, and clears the first. In a dictionary, key a, key b, integer 1
        // therefore stores nothing.
        if (named(child, "key") && !pendingKey) {
            pendingKey = NodeContents(child);
            continue;
        }
        if (const std::optional<Value> v = elementValue(child, storage, pendingKey))
            storage.store(pendingKey, *v);
        // Cleared even when nothing was stored, so an unknown element uses up its key and the next
        // value can't land under it.
        pendingKey.reset();
    }
}

} // namespace

QString NodeContents(const XmlNode* node)
{
    QString text;
    for (int i = 0; i < node->childCount(); ++i) {
        const XmlNode* c = node->child(i);
        text += c->kind() == XmlNode::Kind::Text ? c->text() : c->toXml();
    }
    return text;
}

// Finds the longest number at the start by hand and converts only that part, because QLocale
// refuses a text with anything after the number. " -12.5e3px" is cut to "-12.5e3" and gives
// -12500.
double readNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto digitAt = [&](qsizetype at) { return at < n && text.at(at).unicode() >= '0' && text.at(at).unicode() <= '9'; };
    while (i < n && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "-" and "."
    // give 0.
    qsizetype digits = 0;
    while (digitAt(i)) {
        ++i;
        ++digits;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (digitAt(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    // The exponent is taken only when a digit follows it: "2em" ends after the 2 and gives 2.
    qsizetype end = i;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (text.at(j) == QLatin1Char('-') || text.at(j) == QLatin1Char('+')))
            ++j;
        if (digitAt(j)) {
            while (digitAt(j))
                ++j;
            end = j;
        }
    }
    QString number = text.mid(start, end - start);
    if (number.startsWith(QLatin1Char('+')))
        number.remove(0, 1);
    bool ok = false;
    const double v = QLocale::c().toDouble(number, &ok);
    if (ok)
        return v;
    // Out of range: the C library's answer (infinity or zero), still independent of the locale.
    return std::strtod(number.toLatin1().constData(), nullptr);
}

// The special words must be the whole trimmed text; "info" goes on to readNumber and gives 0. The
// sign of a NaN is ignored.
double readReal(const QString& text)
{
    QString word = text.trimmed().toLower();
    const bool negative = word.startsWith(QLatin1Char('-'));
    if (negative || word.startsWith(QLatin1Char('+')))
        word.remove(0, 1);
    if (word == u"nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (word == u"inf" || word == u"infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return readNumber(text);
}

QDateTime readDate(const QString& text)
{
    QDateTime d = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!d.isValid())
        return d;
    // Drops the milliseconds before the conversion to local time.
    d.setTime(QTime(d.time().hour(), d.time().minute(), d.time().second()));
    // The day can change here: "2024-03-04T23:30:00Z" becomes 01:30 on 5 March where local time is
    // two hours ahead of UTC.
    return d.toLocalTime();
}

bool LoadXML(const DictionaryPtr& dictionary, const XmlDocument& document)
{
    const XmlNode* root = document.documentElement();
    if (!dictionary || !root)
        return false;
    if (named(root, "plist")) {
        const XmlNode* dict = root->firstChildElement();
        if (!dict || !named(dict, "dict"))
            return false;
        // Versions are compared as numbers, and one that doesn't start with a number counts as 0
        // and is accepted.
        if (readNumber(root->attribute(QStringLiteral("version"))) > readNumber(QStringLiteral("1.0")))
            return false;
        ParseXML(dict, Storage{dictionary, nullptr});
        return true;
    }
    // Any root not named "plist" is read as the other dialect, with the root itself as the
    // dictionary.
    if (readNumber(root->attribute(QStringLiteral("version"))) > readNumber(QStringLiteral("1.1")))
        return false;
    ParseXML(root, Storage{dictionary, nullptr});
    return true;
}

bool LoadXMLBytes(const DictionaryPtr& dictionary, const QByteArray& bytes)
{
    const auto doc = XmlDocument::parse(bytes, nullptr, {}, XmlDocument::Names::Plain);
    return doc && LoadXML(dictionary, *doc);
}

bool LoadXMLText(const DictionaryPtr& dictionary, const QString& text)
{
    const auto doc = XmlDocument::parse(text, nullptr, {}, XmlDocument::Names::Plain);
    return doc && LoadXML(dictionary, *doc);
}

namespace {
// Atomic, so the limit can be changed while another thread reads it.
std::atomic<qint64> sMaxFileBytes{kMaxFileBytes};
} // namespace

qint64 MaxFileBytes()
{
    return sMaxFileBytes;
}

void SetMaxFileBytesForTesting(qint64 bytes)
{
    sMaxFileBytes = bytes > 0 ? bytes : kMaxFileBytes;
}

FileRead ReadFileBytes(QFile& file, QByteArray& bytes)
{
    // Callers can't tell a file that is not regular from one that failed to read: both are
    // Unreadable.
    switch (RegularFile::ReadWhole(file, MaxFileBytes(), bytes)) {
    case RegularFile::Status::Ok: return FileRead::Ok;
    case RegularFile::Status::TooLarge: return FileRead::TooLarge;
    case RegularFile::Status::Unreadable:
    case RegularFile::Status::NotRegular: break;
    }
    return FileRead::Unreadable;
}

bool LoadXML(const DictionaryPtr& dictionary, const QString& filePath)
{
    return LoadXML(dictionary, filePath, nullptr);
}

bool LoadXML(const DictionaryPtr& dictionary, const QString& filePath, QString* failure)
{
    // Returns false so that each exit can give its reason in one return statement. On success the
    // caller's string is left as it was.
    const auto fail = [failure](const QString& why) {
        if (failure)
            *failure = why;
        return false;
    };
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("it could not be opened"));
    QByteArray bytes;
    switch (ReadFileBytes(file, bytes)) {
    case FileRead::Ok: break;
    case FileRead::Unreadable: return fail(QStringLiteral("it could not be read"));
    case FileRead::TooLarge:
        return fail(QStringLiteral("it is larger than %1 bytes, the most a preference file may hold").arg(MaxFileBytes()));
    }
    file.close();
    QString error;
    const auto doc = XmlDocument::parse(bytes, &error, {}, XmlDocument::Names::Plain);
    if (!doc)
        return fail(QStringLiteral("it is not well-formed XML: %1").arg(error));
    // fail() runs only when the overload answers false, so a wrong first element and a version
    // that is too high share this reason.
    return LoadXML(dictionary, *doc) || fail(QStringLiteral("it is not an XML dictionary"));
}

} // namespace XMLDictionary
