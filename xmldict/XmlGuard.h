#pragma once
// The guard in front of every reader of outside XML (preference files, set files, the services' replies). It sees a
// document before QXmlStreamReader does, reads it exactly as that reader will, and refuses what no document of ours
// needs before the reader spends time or memory on it:
// - an encoding other than UTF-8 (or US-ASCII), UTF-16 or UTF-32. Qt's reader decodes whatever encoding a document
//   declares (UTF-7, ISO-2022-JP, EBCDIC through ICU), so markup written in one of them would pass any check that
//   reads the bytes otherwise. UTF-16 and UTF-32 are told from the byte-order mark or the first '<', as Qt's reader
//   tells them, and a declaration must agree with what the first bytes say;
// - a document type with an internal subset (Qt's reader reads a subset whole before it reports it, its attribute
//   defaults in time that grows faster than the square of their number);
// - elements nested deeper than the reader's bound (Qt's reader keeps every open element);
// - a start tag with more attributes than the bound (Qt's time grows faster than the square of their number), or
//   whose attribute values together take more than the bound, counted as they are read;
// - for a reader that bounds one text (set files): a text longer than the bound, counted as its UTF-8 once read
//   (a reference as the character it stands for, a CR LF pair as one line feed): a run of character data with its
//   references, a CDATA section, an attribute value, and the rest of a tag, comment, processing instruction or
//   document type. The count never passes what the reader hands over, so a document within the bound is judged by
//   the reader's own text afterwards.
// The count keeps up with what the guard hands on, in every state (character data, a reference, an attribute value,
// a CDATA section, a comment, a processing instruction, a tag, a document type): of what it has let through, at
// most kMaxUncountedBytes are not counted yet. Only what may still turn out to be a delimiter or a reference waits,
// and no longer than it can: a reference's '&' and name until its ';' (then counted as the character it stands for,
// or after 12 characters as they stand), the last two ']' in a CDATA section until the next character shows whether
// they close it (a ']' before them is text at once), and the bytes of a character cut between two pieces (at the
// start, of the first four, which tell the encoding). So a text past the bound is refused within a few bytes of the
// place where it passes it, before the reader holds more of it.
// It keeps a few bytes of state, takes time linear in the document's length and gives the same answer however the
// document is cut into pieces. It never refuses a well-formed document within its limits; what it lets through of
// a malformed one, Qt's reader refuses at the first fault.
//
// Text (QStringView) is taken as QXmlStreamReader(const QString&) takes it: decoded already, so a declared encoding
// need not match its layout, but it must still be one of the above.
//
// Use, whole document in memory:
//     if (const QString refused = XmlGuard::check(bytes, limits); !refused.isEmpty()) -> refused
//     QXmlStreamReader reader(bytes); ...
// Use, streaming: XmlGuardDevice (below) between the source and QXmlStreamReader.
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringView>

#include <atomic>
#include <exception>
#include <functional>

namespace XMLDictionary {

class XmlGuard {
public:
    // Bounds shared by the readers (and by the writers, which never write a document a reader refuses).
    // A property list's or preference file's elements carry at most one attribute, a set file's four.
    static constexpr int kMaxAttributesPerTag = 16;
    // The attribute values of one start tag together, in UTF-8 bytes: what the store takes in one value.
    static constexpr qint64 kMaxTagValueBytes = qint64(64) << 20;
    // Nesting: a property list of dictionaries and arrays; a set file (customStandards, standards, standard, one
    // of its values, and an element inside that value's text, with room to spare); a service's reply.
    static constexpr int kMaxDictionaryDepth = 256;
    static constexpr int kMaxSetFileDepth = 32;
    static constexpr int kMaxReplyDepth = 16;
    // The longest XML declaration, in characters: a version, an encoding and a standalone flag take far less.
    static constexpr int kMaxDeclarationLength = 512;
    // The most the guard has let through and not counted yet, in UTF-8 bytes (see above): a reference's '&' and 12
    // characters of its name, each of at most four bytes, and three bytes of a character cut between two pieces
    // (or of the first four).
    static constexpr qint64 kMaxUncountedBytes = 64;

    struct Limits {
        int maxDepth = kMaxDictionaryDepth;
        int maxAttributesPerTag = kMaxAttributesPerTag;
        qint64 maxTagValueBytes = kMaxTagValueBytes;
        qint64 maxTextBytes = -1; // one text (see above); negative: not bounded
    };

    enum class Refusal {
        None,
        Encoding,         // declares an encoding that is not read: declaredEncoding() names it
        EncodingMismatch, // the declaration disagrees with the bytes (or a US-ASCII document holds other bytes)
        Declaration,      // an XML declaration too long to check, or one that cannot be read
        DocumentType,     // a document type with an internal subset
        Depth,
        Attributes,
        TagValues,
        Text
    };

    explicit XmlGuard(const Limits& limits);

    // The next piece of the document. Answers false once the document is refused (this piece or an earlier one).
    bool feed(QByteArrayView bytes);
    // The next piece of the document as text (UTF-16, as QXmlStreamReader(const QString&) reads it).
    bool feed(QStringView text);

    bool refused() const { return mRefusal != Refusal::None; }
    Refusal refusal() const { return mRefusal; }
    const Limits& limits() const { return mLimits; }
    // What the guard has been fed and not counted yet, in UTF-8 bytes: at most kMaxUncountedBytes.
    qint64 uncounted() const { return mHeld + mPending.size(); }
    // The encoding a refused document declares, as it is written.
    QString declaredEncoding() const { return mDeclaredEncoding; }
    // Why the document was refused, with line and column, e.g. "a start tag has more than 16 attributes (line 3,
    // column 40)"; empty while it is not.
    QString errorString() const { return mError; }

    // The whole document at once: the reason it is refused, or an empty text.
    static QString check(QByteArrayView bytes, const Limits& limits);
    static QString check(QStringView text, const Limits& limits);

private:
    enum class State : quint8 {
        Text,     // character data
        Lt,       // after '<'
        Bang,     // after "<!"
        BangDash, // after "<!-"
        Comment,
        CdataOpen, // matching "[CDATA["
        Cdata,
        Pi,    // processing instruction (or the XML declaration)
        Decl,  // document type declaration, or another "<!…" the reader refuses anyway
        Tag,   // start tag, outside quotes
        Value, // attribute value
        EndTag,
        Reference // '&' in character data or an attribute value
    };
    enum class Layout : quint8 { Undetected, Bytes, Ascii, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Text };

    void detect();
    void feedBytes(const uchar* p, const uchar* end);
    void feedUnits(const uchar* p, const uchar* end);
    // A run of plain bytes in character data, an attribute value or a CDATA section; answers where it stopped.
    const uchar* run(const uchar* p, const uchar* end);
    // One character or code unit (only ASCII ones change the state); weight: the UTF-8 bytes it adds to a text,
    // counted: whether it starts a character (for the column). It is held (mHeld) until the state it meets counts
    // it (countText, countMarkup) or finds that it adds nothing to what the reader keeps (drop).
    void step(char32_t c, int weight, bool counted = true);
    void dispatch(char32_t c, int weight);
    void countText(qint64 weight);
    void countMarkup(qint64 weight);
    void drop(qint64 weight) { mHeld -= weight; }
    void endReference();
    void startTag();
    void checkDeclaration();
    void checkEncoding(QByteArrayView name);
    void refuse(Refusal refusal, const QString& reason);

    Limits mLimits;
    Refusal mRefusal = Refusal::None;
    State mState = State::Text;
    State mReturn = State::Text; // where a reference goes back to
    Layout mLayout = Layout::Undetected;
    bool mMarked = false; // the layout came from a byte-order mark
    char16_t mQuote = 0;
    bool mAfterCr = false;
    bool mSlash = false; // '/' just before the end of a start tag
    int mRun = 0;        // '-', ']' (at most two) or '?' just seen, or the part of "[CDATA[" matched
    int mDepth = 0;
    int mAttributes = 0;
    qint64 mText = 0;
    qint64 mMarkup = 0;
    qint64 mTagValues = 0;
    char16_t mReference[12] = {};
    int mReferenceLength = 0;
    qint64 mReferenceWeight = 0; // of the '&' and the name so far
    qint64 mHeld = 0;            // UTF-8 bytes fed and neither counted nor dropped yet
    qint64 mChars = 0; // characters seen (a byte-order mark not counted)
    qint64 mLine = 1;
    qint64 mColumn = 0;
    bool mInDeclaration = false; // inside the document's leading "<?xml …?>"
    QByteArray mDeclaration;
    QByteArray mPending; // bytes not yet a whole code unit, or the first bytes before the layout is known
    QString mDeclaredEncoding;
    QString mError;
};

// A read-only sequential device handing QXmlStreamReader a source's pieces once the guard has seen them. Each read
// is filled as far as the source allows, so the reader meets the XML declaration whole in its first read and
// decodes every byte as the guard did. A refusal, a failure of the source (kept for failure()) or a cancel ends the
// data: the reader then stops as at an early end, so check stopped() FIRST once it does.
class XmlGuardDevice : public QIODevice {
public:
    // The next piece of the document, asked for as reading needs it; an empty piece ends the document.
    using PieceSource = std::function<QByteArray()>;

    XmlGuardDevice(PieceSource next, const XmlGuard::Limits& limits, const std::atomic<bool>* cancel = nullptr);
    // A document held whole, handed as one piece.
    static PieceSource whole(const QByteArray& document);

    const XmlGuard& guard() const { return mGuard; }
    bool stopped() const { return mGuard.refused() || mFailure || mCancelled; }
    bool cancelled() const { return mCancelled; }
    // What the source raised, if anything.
    std::exception_ptr failure() const { return mFailure; }

    bool isSequential() const override { return true; }
    bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool pull();

    PieceSource mNext;
    XmlGuard mGuard;
    const std::atomic<bool>* mCancel;
    QByteArray mPiece;
    qsizetype mOffset = 0;
    bool mEnded = false;
    bool mCancelled = false;
    std::exception_ptr mFailure;
};

} // namespace XMLDictionary
