#pragma once
// Follows a document's markup as it arrives, before the XML reader sees it, and measures every text the reader
// would build whole in memory: a run of character data (references included: the reader joins them into one
// token), a CDATA section, an attribute value, and the rest of a tag, a comment, a processing instruction or a
// document type declaration. Each is measured as its UTF-8 once read: a reference counts as the character it
// stands for, a CR LF pair as the one line feed it becomes. The count never passes what the reader will hand
// over, so a document the scanner lets through is judged exactly by the reader's own text afterwards.
//
// Bytes are taken as an ASCII-compatible encoding (UTF-8, or a one-byte encoding, where each byte is at least
// one UTF-8 byte of the text); a UTF-16 or UTF-32 document is scanned as decoded text.
#include <QByteArrayView>
#include <QStringView>

namespace ModXML {

// The length of the text written as UTF-8.
qint64 Utf8Length(QStringView text);

class XmlTextScanner {
public:
    explicit XmlTextScanner(qint64 maxBytes) : mMax(maxBytes) {}

    // False once one text has passed the limit; nothing more is looked at after that.
    bool Scan(QByteArrayView bytes);
    bool Scan(QStringView text);
    bool Refused() const { return mRefused; }
    qint64 Limit() const { return mMax; }

private:
    enum class State { Text, Lt, Bang, BangDash, Comment, CdataOpen, Cdata, Pi, Decl, Tag, Value, Reference };

    template <typename Unit> bool scan(const Unit* units, qsizetype size);
    // One unit of the document; weight: the UTF-8 bytes it stands for in a text.
    void step(char16_t c, int weight);
    void count(qint64& length, int weight);
    void endReference();

    qint64 mMax;
    bool mRefused = false;
    State mState = State::Text;
    // The text being measured (character data, CDATA section or attribute value) and the markup around it.
    qint64 mText = 0;
    qint64 mMarkup = 0;
    bool mAfterCr = false;
    // Comment dashes, CDATA closing brackets, PI question mark, the "[CDATA[" matched so far.
    int mRun = 0;
    // Document type declaration: quote in force (0 for none) and the depth of its internal subset.
    char16_t mQuote = 0;
    int mDepth = 0;
    // A reference inside character data or an attribute value: where it returns and what it has read.
    State mReturn = State::Text;
    char16_t mReference[12] = {};
    int mReferenceLength = 0;
};

} // namespace ModXML
