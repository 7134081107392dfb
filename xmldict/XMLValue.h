#pragma once
// The values an XML dictionary holds: scalars by value, dictionaries and collections by reference, so one
// container stored in two places (or in itself) is still one object.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <variant>

namespace XMLDictionary {

class Dictionary;
class Collection;
using DictionaryPtr = std::shared_ptr<Dictionary>;
using CollectionPtr = std::shared_ptr<Collection>;

// An RGB colour packed as red * 65536 + green * 256 + blue.
struct Color {
    quint32 rgb = 0;
    static Color fromRgb(int red, int green, int blue)
    {
        return Color{quint32(((red & 0xFF) << 16) | ((green & 0xFF) << 8) | (blue & 0xFF))};
    }
    int red() const { return int((rgb >> 16) & 0xFF); }
    int green() const { return int((rgb >> 8) & 0xFF); }
    int blue() const { return int(rgb & 0xFF); }
    bool operator==(const Color&) const = default;
};

// A reference to a file or folder. Its save information is the absolute path in UTF-8.
struct FolderItem {
    QString path;
    QByteArray GetSaveInfo() const { return path.toUtf8(); }
    static FolderItem fromSaveInfo(const QByteArray& info) { return FolderItem{QString::fromUtf8(info)}; }
    bool operator==(const FolderItem&) const = default;
};

// A value of a kind neither dialect can hold (64-bit integer, single real, currency, foreign object).
struct OtherValue {
    QString description;
    bool operator==(const OtherValue&) const = default;
};

class Value {
public:
    enum class Kind { Nil, Integer, Double, Date, String, Boolean, Color, Dictionary, Collection, MemoryBlock,
                      FolderItem, Other };

    Value() = default;
    static Value integer(qint32 v) { return Value(Data(std::in_place_index<1>, v)); }
    static Value real(double v) { return Value(Data(std::in_place_index<2>, v)); }
    static Value date(const QDateTime& v) { return Value(Data(std::in_place_index<3>, v)); }
    static Value string(const QString& v) { return Value(Data(std::in_place_index<4>, v)); }
    static Value boolean(bool v) { return Value(Data(std::in_place_index<5>, v)); }
    static Value color(XMLDictionary::Color v) { return Value(Data(std::in_place_index<6>, v)); }
    static Value dictionary(DictionaryPtr v) { return Value(Data(std::in_place_index<7>, std::move(v))); }
    static Value collection(CollectionPtr v) { return Value(Data(std::in_place_index<8>, std::move(v))); }
    static Value memoryBlock(const QByteArray& v) { return Value(Data(std::in_place_index<9>, v)); }
    static Value folderItem(const XMLDictionary::FolderItem& v) { return Value(Data(std::in_place_index<10>, v)); }
    static Value other(const QString& description)
    {
        return Value(Data(std::in_place_index<11>, OtherValue{description}));
    }

    Kind kind() const { return Kind(mData.index()); }
    bool isNil() const { return kind() == Kind::Nil; }
    // Each accessor answers an empty value of its type when the value is of another kind.
    qint32 toInteger() const { return get<1>(); }
    double toDouble() const { return get<2>(); }
    QDateTime toDate() const { return get<3>(); }
    QString toString() const { return get<4>(); }
    bool toBoolean() const { return get<5>(); }
    XMLDictionary::Color toColor() const { return get<6>(); }
    DictionaryPtr toDictionary() const { return get<7>(); }
    CollectionPtr toCollection() const { return get<8>(); }
    QByteArray toMemoryBlock() const { return get<9>(); }
    XMLDictionary::FolderItem toFolderItem() const { return get<10>(); }
    QString otherDescription() const { return get<11>().description; }

    // Scalars compare by content, dictionaries and collections by identity.
    bool operator==(const Value& other) const { return mData == other.mData; }

private:
    using Data = std::variant<std::monostate, qint32, double, QDateTime, QString, bool, XMLDictionary::Color,
                              DictionaryPtr, CollectionPtr, QByteArray, XMLDictionary::FolderItem, OtherValue>;
    explicit Value(Data d) : mData(std::move(d)) {}
    template <std::size_t I> std::variant_alternative_t<I, Data> get() const
    {
        if (const auto* p = std::get_if<I>(&mData))
            return *p;
        return {};
    }
    Data mData;
};

// A dictionary key: an Integer or a String, compared exactly.
class DictKey {
public:
    DictKey(qint32 v) : mIsInteger(true), mInteger(v) {}
    DictKey(const QString& v) : mText(v) {}
    DictKey(const char* v) : mText(QString::fromUtf8(v)) {}
    bool isInteger() const { return mIsInteger; }
    qint32 integer() const { return mInteger; }
    // The key as written in a "key" element: a String unchanged, an Integer in decimal.
    QString text() const { return mIsInteger ? QString::number(mInteger) : mText; }
    Value toValue() const { return mIsInteger ? Value::integer(mInteger) : Value::string(mText); }
    bool operator==(const DictKey& o) const
    {
        return mIsInteger == o.mIsInteger && (mIsInteger ? mInteger == o.mInteger : mText == o.mText);
    }
    friend size_t qHash(const DictKey& k, size_t seed = 0)
    {
        return k.mIsInteger ? qHash(k.mInteger, seed ^ 0x9e37) : qHash(k.mText, seed);
    }

private:
    bool mIsInteger = false;
    qint32 mInteger = 0;
    QString mText;
};

// A map from keys to values that enumerates its entries in the order they were first stored.
class Dictionary {
public:
    static DictionaryPtr create() { return std::make_shared<Dictionary>(); }

    int count() const { return int(mEntries.size()); }
    DictKey keyAt(int index) const { return mEntries.at(index).first; }
    Value valueAt(int index) const { return mEntries.at(index).second; }
    bool hasKey(const DictKey& key) const { return mIndex.contains(key); }
    // Nil when the key is absent.
    Value value(const DictKey& key) const;
    // Replaces the value in place when the key is present, else appends the entry.
    void setValue(const DictKey& key, const Value& value);
    // False when the key is absent.
    bool remove(const DictKey& key);
    void clear();

private:
    QList<std::pair<DictKey, Value>> mEntries;
    QHash<DictKey, int> mIndex;
};

// A list of values, numbered from 0 here.
class Collection {
public:
    static CollectionPtr create() { return std::make_shared<Collection>(); }
    int count() const { return int(mItems.size()); }
    Value at(int index) const { return mItems.at(index); }
    void add(const Value& value) { mItems.append(value); }
    void clear() { mItems.clear(); }

private:
    QList<Value> mItems;
};

} // namespace XMLDictionary
