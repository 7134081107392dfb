#pragma once
// XML without a document object: writers that append tags and escaped text to a piece list, an attribute reader
// with a default, and a reader that hands each element's whole text to its subclass at the element's end.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

#include <functional>
#include <utility>

class QXmlStreamReader;

namespace ModXML {

// The pieces of a document in the order they were appended. They go straight into one growing buffer, so the
// document costs one amortised copy instead of a list of small strings joined at the end.
class PieceList {
public:
    void append(QStringView piece) { mText.append(piece); }
    void append(QLatin1StringView piece) { mText.append(piece); }
    void append(QChar c) { mText.append(c); }
    void reserve(qsizetype size) { mText.reserve(size); }
    qsizetype size() const { return mText.size(); }
    // The concatenation of every piece appended so far.
    QString join() const { return mText; }
    // The same, leaving the list empty (no copy).
    QString take() { return std::exchange(mText, QString()); }

private:
    QString mText;
};

// Name and value of each attribute, in the order they are written.
using AttributePairs = QList<QPair<QString, QString>>;

// "<name a="v" …>" or, when selfClosing, "<name a="v" …/>". Names are program constants and are not escaped.
void CreateElementWithAttributes(PieceList& pieces, QStringView name, const AttributePairs& attributes,
                                 bool selfClosing);
// "<key>escaped value</key>", or "<key/>" when the value is empty.
void CreateElementWithKeyAndValue(PieceList& pieces, QStringView key, QStringView value);
// The text escaped for element content and attribute values. Characters XML 1.0 cannot carry (control
// characters, U+FFFE, U+FFFF, unpaired surrogates) and the C1 controls other than U+0085 are left out, so
// every document written can be read back.
void EscapeStringForXml(PieceList& pieces, QStringView text);
// Convenience for single values.
QString EscapeStringForXml(QStringView text);

// The named attribute's value, or the default when it is missing or empty. An exact name wins; otherwise the
// first name equal to it ignoring letter case.
QString GetValueFromAttributeList(const QXmlStreamAttributes& attributes, QStringView name,
                                  const QString& defaultValue);

// Event reader that collects the character data of the innermost element begun last. Subclasses override the
// events; at EndElement, CharacterBuffer() holds the element's text (entities resolved, pieces joined).
// No DTD or external entity is ever fetched: references to entities the document cannot resolve are skipped.
// A document whose DTD declares entities or attribute defaults is refused (XmlReaderException) before anything
// of it is expanded, and the total of its character data and attribute values is bounded (MaxTextSize,
// UnsupportedFormatException past it), so a small document cannot grow into a large one while it is read.
// One text (an element's character data, CDATA sections and references together, or one attribute value) is
// bounded too (MaxValueSize, in UTF-8 bytes): encoded input is measured as it is handed to the parser, so a text
// past the bound is refused before the parser has built it, and the rest of the document is not read.
class KorvathXMLReader {
public:
    virtual ~KorvathXMLReader();
    KorvathXMLReader(const KorvathXMLReader&) = delete;
    KorvathXMLReader& operator=(const KorvathXMLReader&) = delete;

    // Parses a whole document. Raises XmlReaderException (the reader's message with line and column) at the
    // first fault; the events before it have happened and EndDocument has not.
    void Parse(const QString& text);
    // The same from encoded bytes (UTF-8 unless the document declares otherwise): decoded once, block by block,
    // so the document is never held a second time as text. Prefer this for large documents.
    void Parse(const QByteArray& data);
    // The same from a source of encoded pieces, asked for the next one as parsing needs it; an empty piece ends
    // the document. What the source raises passes on after the parser has let go.
    using PieceSource = std::function<QByteArray()>;
    void Parse(const PieceSource& nextPiece);

    // The most text (UTF-16 units of character data and attribute values) one parse accepts.
    static constexpr qint64 kDefaultMaxTextSize = qint64(1) << 30;
    void SetMaxTextSize(qint64 units) { mMaxTextSize = units; }
    // A start tag with more attributes than this is refused (XmlReaderException) before the parser sees it: the
    // parser's time grows faster than the square of a tag's attributes, and a set file's elements carry four.
    static constexpr int kMaxAttributesPerTag = 16;
    // The most UTF-8 bytes of one text (see above).
    void SetMaxValueSize(qint64 bytes) { mMaxValueSize = bytes; }
    qint64 MaxValueSize() const { return mMaxValueSize; }
    // What a refused text is told with: the bound and the line it was met on.
    static QString kTextTooLong();

protected:
    KorvathXMLReader();

    const QString& CharacterBuffer() const { return mBufferValue; }
    // Off: character data is counted but not collected (CharacterBuffer stays empty), for readers that only
    // look at attributes.
    void SetKeepCharacters(bool keep) { mKeepCharacters = keep; }

    virtual void StartElement(QStringView name, const QXmlStreamAttributes& attributes);
    virtual void EndElement(QStringView name);
    virtual void Characters(QStringView text);
    virtual void EndDocument();

private:
    // checkInput, when given, raises what stopped the input early; it is asked before EndDocument and at the end.
    void run(QXmlStreamReader& reader, const std::function<void()>& checkInput);
    void BuildCharacterBuffer();
    void ResetCharacterBuffer();
    void countText(qint64 units, const QXmlStreamReader& reader);
    void countValue(qint64& bytes, QStringView text);
    [[noreturn]] void refuseLongText() const;

    // Character data since the last start of an element, appended in place.
    QString mBuffer;
    QString mBufferValue;
    bool mKeepCharacters = true;
    qint64 mMaxTextSize = kDefaultMaxTextSize;
    qint64 mTextSize = 0;
    qint64 mMaxValueSize = kDefaultMaxTextSize;
    // UTF-8 bytes of the character data collected since the last start of an element.
    qint64 mElementBytes = 0;
};

} // namespace ModXML
