#include "standards/XmlTextScanner.h"

#include <type_traits>

namespace ModXML {

namespace {

constexpr char16_t kCdataOpen[] = u"CDATA[";

// UTF-8 bytes of one UTF-16 unit; the two halves of a pair make the four bytes of its character.
int utf8Weight(char16_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800 || (c >= 0xD800 && c < 0xE000))
        return 2;
    return 3;
}

int utf8Weight(char32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

template <typename Unit> int unitWeight(Unit c)
{
    if constexpr (std::is_same_v<Unit, char16_t>)
        return utf8Weight(c);
    else
        return 1; // each byte of an ASCII-compatible encoding is at least one byte of UTF-8
}

// Units that end a plain run of text, in character data (quote 0) or an attribute value; everything else is
// counted without a closer look.
bool endsRun(char16_t c, char16_t quote)
{
    return c == u'<' || c == u'&' || c == u'\r' || c == u'\n' || (quote && c == quote);
}

// The same inside a CDATA section, which only "]]>" ends.
bool endsCdataRun(char16_t c)
{
    return c == u']' || c == u'>' || c == u'\r' || c == u'\n';
}

} // namespace

qint64 Utf8Length(QStringView text)
{
    qint64 length = 0;
    for (const QChar c : text)
        length += utf8Weight(c.unicode());
    return length;
}

bool XmlTextScanner::Scan(QByteArrayView bytes)
{
    return scan(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool XmlTextScanner::Scan(QStringView text) { return scan(text.utf16(), text.size()); }

template <typename Unit> bool XmlTextScanner::scan(const Unit* units, qsizetype size)
{
    qsizetype i = 0;
    while (i < size && !mRefused) {
        // The bulk of a document is plain text inside an element, a CDATA section or an attribute value.
        if (mState == State::Text || mState == State::Value || mState == State::Cdata) {
            const char16_t quote = mState == State::Value ? mQuote : 0;
            const bool cdata = mState == State::Cdata;
            qint64 weight = 0;
            const qsizetype start = i;
            while (i < size && !(cdata ? endsCdataRun(char16_t(units[i])) : endsRun(char16_t(units[i]), quote))) {
                weight += unitWeight(units[i]);
                ++i;
            }
            if (i > start) {
                if (mState == State::Cdata && mRun > 0) {
                    weight += mRun; // closing brackets that did not close
                    mRun = 0;
                }
                mAfterCr = false;
                mText += weight;
                if (mText > mMax) {
                    mRefused = true;
                    break;
                }
                continue;
            }
        }
        step(char16_t(units[i]), unitWeight(units[i]));
        ++i;
    }
    return !mRefused;
}

void XmlTextScanner::count(qint64& length, int weight)
{
    length += weight;
    if (length > mMax)
        mRefused = true;
}

void XmlTextScanner::step(char16_t c, int weight)
{
    switch (mState) {
    case State::Text:
    case State::Value:
        if (mState == State::Text && c == u'<') {
            mText = 0;
            mMarkup = 1;
            mState = State::Lt;
        } else if (mState == State::Value && c == mQuote) {
            mState = State::Tag;
            count(mMarkup, weight);
        } else if (c == u'&') {
            mReturn = mState;
            mReferenceLength = 0;
            mState = State::Reference;
        } else if (c == u'\n' && mAfterCr) {
            // the line feed of a CR LF pair: the pair is read as one character
        } else {
            count(mText, weight);
        }
        mAfterCr = c == u'\r';
        return;
    case State::Lt:
        count(mMarkup, weight);
        mState = c == u'!' ? State::Bang : c == u'?' ? State::Pi : c == u'>' ? State::Text : State::Tag;
        mRun = 0;
        return;
    case State::Bang:
        count(mMarkup, weight);
        mState = c == u'-' ? State::BangDash : c == u'[' ? State::CdataOpen : State::Decl;
        mQuote = 0;
        mDepth = 0;
        return;
    case State::BangDash:
        count(mMarkup, weight);
        mState = c == u'-' ? State::Comment : State::Decl;
        return;
    case State::Comment:
        count(mMarkup, weight);
        if (c == u'>' && mRun >= 2)
            mState = State::Text;
        mRun = c == u'-' ? mRun + 1 : 0;
        return;
    case State::CdataOpen:
        count(mMarkup, weight);
        if (c != kCdataOpen[mRun]) {
            mState = State::Decl;
        } else if (++mRun == 6) {
            mState = State::Cdata;
            mText = 0;
            mRun = 0;
            mAfterCr = false;
        }
        return;
    case State::Cdata:
        if (c == u']') {
            ++mRun; // held back: the first two may close the section
            return;
        }
        if (c == u'>' && mRun >= 2) {
            count(mText, mRun - 2);
            mState = State::Text;
            mText = 0;
            mRun = 0;
            return;
        }
        count(mText, mRun);
        mRun = 0;
        if (!(c == u'\n' && mAfterCr))
            count(mText, weight);
        mAfterCr = c == u'\r';
        return;
    case State::Pi:
        count(mMarkup, weight);
        if (c == u'>' && mRun == 1)
            mState = State::Text;
        mRun = c == u'?' ? 1 : 0;
        return;
    case State::Decl:
        count(mMarkup, weight);
        if (mQuote) {
            if (c == mQuote)
                mQuote = 0;
        } else if (c == u'"' || c == u'\'') {
            mQuote = c;
        } else if (c == u'[') {
            ++mDepth;
        } else if (c == u']') {
            mDepth = mDepth > 0 ? mDepth - 1 : 0;
        } else if (c == u'>' && mDepth == 0) {
            mState = State::Text;
        }
        return;
    case State::Tag:
        count(mMarkup, weight);
        if (c == u'"' || c == u'\'') {
            mQuote = c;
            mState = State::Value;
            mText = 0;
            mAfterCr = false;
        } else if (c == u'>') {
            mState = State::Text;
            mText = 0;
        }
        return;
    case State::Reference:
        if (c == u';') {
            endReference();
        } else if (mReferenceLength < int(std::size(mReference)) && c != u'<' && c != u'&'
                   && !(mReturn == State::Value && c == mQuote)) {
            mReference[mReferenceLength++] = c;
        } else {
            // Not a reference the reader resolves: its characters count as they stand.
            mState = mReturn;
            count(mText, 1 + mReferenceLength);
            step(c, weight);
        }
        return;
    }
}

void XmlTextScanner::endReference()
{
    mState = mReturn;
    const QStringView name(mReference, mReferenceLength);
    int weight = 0;
    if (name.startsWith(u'#')) {
        const bool hex = name.startsWith(u"#x");
        char32_t codePoint = 0;
        for (const QChar c : name.sliced(hex ? 2 : 1)) {
            const int digit = c.isDigit()                                         ? c.digitValue()
                              : hex && c.toLower() >= u'a' && c.toLower() <= u'f' ? c.toLower().unicode() - u'a' + 10
                                                                                  : -1;
            if (digit < 0 || codePoint > 0x10FFFF)
                return count(mText, 0); // the reader refuses it: nothing of it reaches the text
            codePoint = codePoint * (hex ? 16 : 10) + char32_t(digit);
        }
        weight = utf8Weight(codePoint);
    } else if (name == u"lt" || name == u"gt" || name == u"amp" || name == u"apos" || name == u"quot") {
        weight = 1;
    }
    // Any other name is an entity the document cannot declare here: the reader leaves it out of the text.
    count(mText, weight);
}

} // namespace ModXML
