#pragma once
// A pre-scanner that sees an XML document before QXmlStreamReader does and refuses a start tag with more attributes
// than its reader allows. Qt's reader spends time that grows faster than the square of the number of attributes on
// one tag (a 0.3 MB tag of 32,768 attributes takes seconds), so a tag no file of ours carries is stopped here, in
// time linear in the document's length and with a few bytes of state.
//
// The scanner follows the markup only as far as it needs to: tags, quoted attribute values, comments, CDATA
// sections, processing instructions and the document type declaration with its internal subset. In a start tag it
// counts the `=` outside quoted values (each attribute has exactly one). It never refuses a well-formed document
// whose tags are within the limit; what it lets through of a malformed document, Qt's reader refuses at the first
// fault, before it reaches any later tag.
//
// Bytes are taken in the encoding QXmlStreamReader would detect: UTF-8 (or any encoding that keeps ASCII as single
// bytes), UTF-16 or UTF-32 from a byte-order mark or from how the first '<' is laid out. An encoding declaration
// that names another layout (which would make Qt's reader decode the document again differently) is refused.
// Text (QStringView) is taken as it stands, as QXmlStreamReader(const QString&) takes it, declaration ignored.
//
// Use, whole document in memory:
//     if (const QString refused = XmlTagGuard::check(bytes, kMaxAttributes); !refused.isEmpty())
//         -> the reader's own error path, with `refused` as the reason
//     QXmlStreamReader reader(bytes); ...
// Use, streaming (chunk by chunk, e.g. while unpacking): XmlTagGuard guard(kMaxAttributes); then
// guard.feed(chunk) before each chunk reaches the reader (answers false once refused; errorString() tells why).
// Use, through a device: XmlTagGuardDevice guarded(&source, kMaxAttributes); guarded.open(QIODevice::ReadOnly);
// QXmlStreamReader reader(&guarded); once the reader stops (with or without an error of its own), check
// guarded.guard().refused() FIRST: a refusal ends the device's data, which Qt's reader sees as an early end.
//
// Each reader states its own limit as a named constant (XmlDocument: kMaxAttributesPerTag below).
#include <QByteArrayView>
#include <QIODevice>
#include <QPointer>
#include <QString>
#include <QStringView>

namespace XMLDictionary {

class XmlTagGuard {
public:
    // A property list's or preference file's elements carry at most one attribute, an update reply's a handful:
    // the limit of XmlDocument, the reader of all three.
    static constexpr int kMaxAttributesPerTag = 16;

    explicit XmlTagGuard(int maxAttributes);

    // The next piece of the document. Answers false once the document is refused (this piece or an earlier one).
    bool feed(QByteArrayView bytes);
    // The next piece of the document as text (UTF-16, as QXmlStreamReader(const QString&) reads it).
    bool feed(QStringView text);

    bool refused() const { return !mError.isEmpty(); }
    // Why the document was refused, with line and column, e.g. "a start tag has more than 16 attributes (line 3,
    // column 40)"; empty while it is not.
    QString errorString() const { return mError; }

    // The whole document at once: the reason it is refused, or an empty text.
    static QString check(QByteArrayView bytes, int maxAttributes);
    static QString check(QStringView text, int maxAttributes);

private:
    enum class State : quint8 {
        Content,
        Lt,          // after '<'
        Bang,        // after "<!"
        BangDash,    // after "<!-"
        Comment,     // inside "<!--", until "-->"
        CData,       // inside "<![", until "]]>"
        Pi,          // inside "<?", until "?>"
        Doctype,     // inside "<!DOCTYPE", until its '>' outside quotes and the internal subset
        DoctypeLt,   // '<' in the internal subset
        DoctypeBang, // "<!" in the internal subset
        DoctypeBangDash,
        StartTag, // inside a start tag, outside quotes
        AttributeValue,
        EndTag
    };
    enum class Layout : quint8 { Undetected, Bytes, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

    void detect();
    void feedBytes(const uchar* p, const uchar* end);
    void feedUnits(const uchar* p, const uchar* end);
    // One character (an ASCII byte or a code unit; only ASCII ones change the state).
    void step(char32_t c);
    void refuse(const QString& reason);
    void checkDeclaration();

    int mMax;
    State mState = State::Content;
    State mReturn = State::Content; // where a comment or processing instruction goes back to
    Layout mLayout = Layout::Undetected;
    bool mLayoutFromMark = false;
    char32_t mQuote = 0;
    bool mInSubset = false;
    int mRun = 0; // '-', ']' or '?' just seen, towards the end of a comment, CDATA section or instruction
    int mAttributes = 0;
    qint64 mChars = 0; // characters seen (a byte-order mark not counted)
    qint64 mLine = 1;
    qint64 mColumn = 0;
    bool mInDeclaration = false; // inside the document's leading "<?xml …?>"
    QByteArray mDeclaration;
    QByteArray mPending; // bytes not yet a whole code unit, or the first bytes before the layout is known
    QString mError;
};

// A read-only sequential device handing on another device's bytes once the guard has seen them. After a refusal
// it answers no more data (Qt's reader then stops); guard().refused() tells that apart from the source's end.
class XmlTagGuardDevice : public QIODevice {
public:
    XmlTagGuardDevice(QIODevice* source, int maxAttributes);

    const XmlTagGuard& guard() const { return mGuard; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QPointer<QIODevice> mSource;
    XmlTagGuard mGuard;
};

} // namespace XMLDictionary
