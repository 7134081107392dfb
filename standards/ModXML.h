#pragma once
// XML without a document object: writers that append tags and escaped text to a piece list, an attribute reader
// with a default, and a reader that hands each element's whole text to its subclass at the element's end.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringEncoder>
#include <QStringView>
#include <QUtf8StringView>
#include <QXmlStreamAttributes>

#include <functional>
#include <utility>

class QXmlStreamReader;

namespace XMLDictionary {
class XmlGuard;
}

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
    // The text so far, and emptying the list while keeping its room for what comes next.
    QStringView text() const { return mText; }
    void clearKeepingRoom() { mText.resize(0); }

private:
    QString mText;
};

// The length of the text written as UTF-8.
qint64 Utf8Length(QStringView text);

// Name and value of each attribute, in the order they are written.
using AttributePairs = QList<QPair<QString, QString>>;

// Where escaped text goes: a reader changes white space differently in element text and in attribute values.
enum class XmlPlace { ElementText, AttributeValue };

// "<name a="v" …>" or, when selfClosing, "<name a="v" …/>". Names are program constants and are not escaped.
void CreateElementWithAttributes(PieceList& pieces, QStringView name, const AttributePairs& attributes,
                                 bool selfClosing);
// "<key>escaped value</key>", or "<key/>" when the value is empty.
void CreateElementWithKeyAndValue(PieceList& pieces, QStringView key, QStringView value);
// The text escaped for element content or an attribute value. Characters XML 1.0 cannot carry (control
// characters, U+FFFE, U+FFFF, unpaired surrogates) and the C1 controls other than U+0085 are left out, so
// every document written can be read back. White space a reader would change is written as a character
// reference, so every reader gives it back as it was: CR (&#13;) everywhere, tab (&#9;) and LF (&#10;) in
// attribute values.
void EscapeStringForXml(PieceList& pieces, QStringView text, XmlPlace place = XmlPlace::ElementText);
// Convenience for single values.
QString EscapeStringForXml(QStringView text, XmlPlace place = XmlPlace::ElementText);

// The UTF-8 bytes a reader gets back for the text once it is escaped: what EscapeStringForXml leaves out does not
// count, every other character counts its UTF-8 length (an escaped one the character it stands for).
qint64 ReadBackLength(QStringView text);
// Whether a reader gets the text back exactly as it is, in element text and attribute values alike: nothing of it
// is a character EscapeStringForXml leaves out.
bool CarriedWhole(QStringView text);
// The text as a message shows it: every character EscapeStringForXml leaves out written as its code point
// ("<U+0001>").
QString WithLeftOutShown(QStringView text);

// A document handed to a sink as UTF-8 while it is made, so that it is never held whole. The writers append to
// it as to a piece list; Pass() hands what they appended to the sink once it passes kPassSize characters, and
// Finish() the rest. Texts are escaped slice by slice, so a long one is never held escaped whole either. What
// reaches the sink, joined, is byte for byte the piece list's text encoded as UTF-8.
class Utf8Stream {
public:
    using Sink = std::function<void(QByteArrayView utf8)>;
    static constexpr qsizetype kPassSize = 64 * 1024;

    explicit Utf8Stream(Sink sink) : mSink(std::move(sink)) {}

    PieceList& Pieces() { return mPieces; }
    void Pass()
    {
        if (mPieces.size() >= kPassSize)
            handOn();
    }
    void Finish() { handOn(); }

    // EscapeStringForXml, slice by slice; answers the text's ReadBackLength. The UTF-8 form is decoded as
    // QString::fromUtf8 decodes it.
    qint64 AppendEscaped(QStringView text, XmlPlace place = XmlPlace::ElementText);
    qint64 AppendEscaped(QUtf8StringView utf8, XmlPlace place = XmlPlace::ElementText);

private:
    void handOn();

    Sink mSink;
    PieceList mPieces;
    QStringEncoder mEncoder{QStringEncoder::Utf8};
    QByteArray mBytes;
};

// The writers above for a stream; a value is escaped slice by slice. The element's writer answers the value's
// ReadBackLength.
void CreateElementWithAttributes(Utf8Stream& out, QStringView name, const AttributePairs& attributes, bool selfClosing);
qint64 CreateElementWithKeyAndValue(Utf8Stream& out, QStringView key, QStringView value);
qint64 CreateElementWithKeyAndValue(Utf8Stream& out, QStringView key, QUtf8StringView value);

// The named attribute's value, or the default when it is missing or empty. An exact name wins; otherwise the
// first name equal to it ignoring letter case.
QString GetValueFromAttributeList(const QXmlStreamAttributes& attributes, QStringView name,
                                  const QString& defaultValue);

// Event reader that collects the character data of the innermost element begun last. Subclasses override the
// events; at EndElement, CharacterBuffer() holds the element's text (entities resolved, pieces joined).
// No DTD or external entity is ever fetched: references to entities the document cannot resolve are skipped.
// The document passes the XML guard (xmldict/XmlGuard.h) before the parser sees it, so what a set file never needs
// is refused before the parser spends time or memory on it, and the rest of the document is not read:
// - an encoding other than UTF-8, UTF-16 or UTF-32, a document type with an internal subset, or elements nested
//   deeper than SetMaxDepth allows: UnsupportedFormatException with a message for the user;
// - a start tag with more than kMaxAttributesPerTag attributes, or a declaration that disagrees with the bytes:
//   XmlReaderException;
// - one text (an element's character data, CDATA sections and references together, or one attribute value) past
//   MaxValueSize, or the attribute values of one start tag past SetMaxTagSize's bound together, in UTF-8 bytes,
//   measured as the input is handed to the parser: UnsupportedFormatException.
// The total of its character data and attribute values is bounded too (MaxTextSize, UnsupportedFormatException
// past it), so a small document cannot grow into a large one while it is read.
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
    // The most UTF-8 bytes the attribute values of one start tag take together.
    static constexpr qint64 kDefaultMaxTagSize = qint64(64) << 20;
    void SetMaxTagSize(qint64 bytes) { mMaxTagSize = bytes; }
    // The deepest nesting read; a set file needs a handful of levels.
    static constexpr int kDefaultMaxDepth = 32;
    void SetMaxDepth(int depth) { mMaxDepth = depth; }
    // What refused documents are told with.
    static QString kTextTooLong();     // %1: the bound
    static QString kTagTooLong();      // %1: the bound
    static QString kEncodingNotRead(); // %1: the encoding the document declares
    static QString kOwnDocumentType();
    static QString kNestedTooDeeply(); // %1: the bound

protected:
    KorvathXMLReader();

    const QString& CharacterBuffer() const { return mBufferValue; }
    // The line of the document the parse has reached (0 outside a parse), for messages about the element just read.
    qint64 LineNumber() const;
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
    // Raises what the guard found, as the class comment says.
    [[noreturn]] void raiseRefusal(const XMLDictionary::XmlGuard& guard) const;

    // Character data since the last start of an element, appended in place.
    QString mBuffer;
    QString mBufferValue;
    bool mKeepCharacters = true;
    qint64 mMaxTextSize = kDefaultMaxTextSize;
    qint64 mTextSize = 0;
    qint64 mMaxValueSize = kDefaultMaxTextSize;
    qint64 mMaxTagSize = kDefaultMaxTagSize;
    int mMaxDepth = kDefaultMaxDepth;
    // UTF-8 bytes of the character data collected since the last start of an element.
    qint64 mElementBytes = 0;
    // The parser of the parse under way.
    const QXmlStreamReader* mReader = nullptr;
};

} // namespace ModXML
