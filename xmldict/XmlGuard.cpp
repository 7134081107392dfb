#include "xmldict/XmlGuard.h"

#include <QStringConverter>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

namespace XMLDictionary {
namespace {

constexpr char16_t kCdataOpen[] = u"CDATA[";

bool isXmlSpace(char32_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool isQuote(char32_t c) { return c == u'"' || c == u'\''; }

// UTF-8 bytes of one UTF-16 unit; the two halves of a pair make the four bytes of their character.
int utf8Weight(char16_t unit)
{
    if (unit < 0x80)
        return 1;
    if (unit < 0x800 || (unit >= 0xD800 && unit < 0xE000))
        return 2;
    return 3;
}

int utf8Weight(char32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// How the runs through text treat a byte: one that starts a character, one that continues it, or one the state
// machine must see.
enum : uchar { Plain = 0, Continuation = 1, Stop = 2 };
using ByteTable = std::array<uchar, 256>;

constexpr ByteTable byteTable(std::initializer_list<char> stops, bool asciiOnly)
{
    ByteTable table{};
    for (int b = 0x80; b < 0x100; ++b)
        table[size_t(b)] = asciiOnly ? Stop : (b & 0xC0) == 0x80 ? Continuation : Plain;
    for (const char c : stops)
        table[uchar(c)] = Stop;
    return table;
}

// Character data ends at markup, a reference or a line end (a CR LF pair is one character once read); an attribute
// value also at a quote; a CDATA section at what may close it.
constexpr ByteTable kTextBytes = byteTable({'<', '&', '\r', '\n'}, false);
constexpr ByteTable kValueBytes = byteTable({'"', '\'', '&', '\r', '\n'}, false);
constexpr ByteTable kCdataBytes = byteTable({']', '>', '\r', '\n'}, false);
constexpr ByteTable kAsciiTextBytes = byteTable({'<', '&', '\r', '\n'}, true);
constexpr ByteTable kAsciiValueBytes = byteTable({'"', '\'', '&', '\r', '\n'}, true);
constexpr ByteTable kAsciiCdataBytes = byteTable({']', '>', '\r', '\n'}, true);

// The encodings a document may declare. Names are matched as Qt's own converters match them (letter case, '-' and
// '_' aside), so none of them reaches a converter of another library.
enum class Declared { Other, Utf8, Ascii, Utf16, Utf16LE, Utf16BE, Utf32, Utf32LE, Utf32BE };

Declared declared(QByteArrayView name)
{
    QByteArray key;
    for (const char c : name) {
        if (c != '-' && c != '_')
            key.append(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    static const std::pair<const char*, Declared> known[] = {
        {"utf8", Declared::Utf8},   {"usascii", Declared::Ascii},   {"ascii", Declared::Ascii},
        {"utf16", Declared::Utf16}, {"utf16le", Declared::Utf16LE}, {"utf16be", Declared::Utf16BE},
        {"utf32", Declared::Utf32}, {"utf32le", Declared::Utf32LE}, {"utf32be", Declared::Utf32BE},
    };
    for (const auto& [spelling, kind] : known) {
        if (key == spelling)
            return kind;
    }
    return Declared::Other;
}

} // namespace

XmlGuard::XmlGuard(const Limits& limits) : mLimits(limits) {}

QString XmlGuard::check(QByteArrayView bytes, const Limits& limits)
{
    XmlGuard guard(limits);
    guard.feed(bytes);
    return guard.errorString();
}

QString XmlGuard::check(QStringView text, const Limits& limits)
{
    XmlGuard guard(limits);
    guard.feed(text);
    return guard.errorString();
}

void XmlGuard::refuse(Refusal refusal, const QString& reason)
{
    if (refused())
        return;
    mRefusal = refusal;
    mError = QStringLiteral("%1 (line %2, column %3)").arg(reason).arg(mLine).arg(mColumn);
}

bool XmlGuard::feed(QStringView text)
{
    if (mLayout == Layout::Undetected)
        mLayout = Layout::Text;
    for (qsizetype i = 0; i < text.size() && !refused(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == 0xFEFF && mChars == 0)
            continue; // a byte-order mark: the reader's decoder drops it
        step(c, utf8Weight(c), !QChar::isLowSurrogate(c));
    }
    return !refused();
}

bool XmlGuard::feed(QByteArrayView bytes)
{
    if (refused())
        return false;
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = p + bytes.size();
    if (mLayout == Layout::Undetected) {
        // Like Qt's reader, decide from the first four bytes.
        const qsizetype take = std::min<qsizetype>(4 - mPending.size(), end - p);
        mPending.append(reinterpret_cast<const char*>(p), take);
        p += take;
        if (mPending.size() < 4)
            return true;
        detect();
        QByteArray first = std::exchange(mPending, {});
        if (mLayout == Layout::Bytes && first.startsWith("\xEF\xBB\xBF"))
            first.remove(0, 3); // a UTF-8 byte-order mark, which the decoder drops
        const auto* f = reinterpret_cast<const uchar*>(first.constData());
        if (mLayout == Layout::Bytes)
            feedBytes(f, f + first.size());
        else
            feedUnits(f, f + first.size());
    }
    if (mLayout == Layout::Bytes || mLayout == Layout::Ascii)
        feedBytes(p, end);
    else
        feedUnits(p, end);
    return !refused();
}

void XmlGuard::detect()
{
    // Qt's reader asks the same function about the same bytes.
    const QByteArrayView first(mPending);
    switch (QStringConverter::encodingForData(first, u'<').value_or(QStringConverter::Utf8)) {
    case QStringConverter::Utf16LE: mLayout = Layout::Utf16LE; break;
    case QStringConverter::Utf16BE: mLayout = Layout::Utf16BE; break;
    case QStringConverter::Utf32LE: mLayout = Layout::Utf32LE; break;
    case QStringConverter::Utf32BE: mLayout = Layout::Utf32BE; break;
    default: mLayout = Layout::Bytes; break;
    }
    mMarked = first.startsWith("\xFE\xFF") || first.startsWith("\xFF\xFE") || first.startsWith("\xEF\xBB\xBF")
              || first.startsWith(QByteArrayView("\0\0\xFE\xFF", 4));
}

const uchar* XmlGuard::run(const uchar* p, const uchar* end)
{
    const bool ascii = mLayout == Layout::Ascii;
    const ByteTable& table = mState == State::Text    ? (ascii ? kAsciiTextBytes : kTextBytes)
                             : mState == State::Value ? (ascii ? kAsciiValueBytes : kValueBytes)
                                                      : (ascii ? kAsciiCdataBytes : kCdataBytes);
    if (table[*p] == Stop)
        return p;
    if (mState == State::Cdata && mRun > 0) {
        countText(std::exchange(mRun, 0)); // closing brackets that did not close
        if (refused())
            return p;
    }
    mAfterCr = false;
    // The run ends at the byte that passes a bound, so a refusal names the same place however the document is cut.
    qint64 room = std::numeric_limits<qint64>::max();
    if (mLimits.maxTextBytes >= 0)
        room = mLimits.maxTextBytes - mText;
    if (mState == State::Value)
        room = std::min(room, mLimits.maxTagValueBytes - mTagValues - mText);
    const uchar* stop = end - p > room ? p + std::max<qint64>(room, 0) + 1 : end;
    const uchar* start = p;
    qint64 characters = 0;
    for (; p < stop; ++p) {
        const uchar kind = table[*p];
        if (kind == Stop)
            break;
        characters += kind == Plain;
    }
    mChars += characters;
    mColumn += characters;
    mHeld += p - start;
    countText(p - start);
    return p;
}

void XmlGuard::feedBytes(const uchar* p, const uchar* end)
{
    while (p < end && !refused()) {
        if (mState == State::Text || mState == State::Value || mState == State::Cdata) {
            p = run(p, end);
            if (p == end || refused())
                return;
        }
        const uchar c = *p++;
        if (c < 0x80) {
            step(c, 1);
        } else if (mLayout == Layout::Ascii) {
            // US-ASCII is decoded by another converter, which reads such a byte differently from UTF-8.
            refuse(Refusal::EncodingMismatch, QStringLiteral("a byte beyond ASCII in a document declared US-ASCII"));
        } else {
            step(c, 1, (c & 0xC0) != 0x80); // part of a character outside ASCII: never markup
        }
    }
}

void XmlGuard::feedUnits(const uchar* p, const uchar* end)
{
    const bool wide = mLayout == Layout::Utf32LE || mLayout == Layout::Utf32BE;
    const bool big = mLayout == Layout::Utf16BE || mLayout == Layout::Utf32BE;
    const qsizetype width = wide ? 4 : 2;
    auto unit = [&](const uchar* u) {
        char32_t c = 0;
        for (qsizetype i = 0; i < width; ++i)
            c |= char32_t(u[big ? i : width - 1 - i]) << (8 * (width - 1 - i));
        return c;
    };
    auto one = [&](char32_t c) {
        if (c == 0xFEFF && mChars == 0)
            return; // a byte-order mark
        if (wide)
            step(c, utf8Weight(c));
        else
            step(c, utf8Weight(char16_t(c)), !QChar::isLowSurrogate(c));
    };
    if (!mPending.isEmpty()) {
        const qsizetype take = std::min<qsizetype>(width - mPending.size(), end - p);
        mPending.append(reinterpret_cast<const char*>(p), take);
        p += take;
        if (mPending.size() < width)
            return;
        one(unit(reinterpret_cast<const uchar*>(mPending.constData())));
        mPending.clear();
    }
    for (; end - p >= width && !refused(); p += width)
        one(unit(p));
    if (!refused())
        mPending.append(reinterpret_cast<const char*>(p), end - p);
}

void XmlGuard::countText(qint64 weight)
{
    mHeld -= weight;
    mText += weight;
    if (mLimits.maxTextBytes >= 0 && mText > mLimits.maxTextBytes)
        refuse(Refusal::Text, QStringLiteral("a text takes more than %1 bytes").arg(mLimits.maxTextBytes));
    else if (mState == State::Value && mTagValues + mText > mLimits.maxTagValueBytes)
        refuse(Refusal::TagValues, QStringLiteral("the attribute values of a start tag take more than %1 bytes")
                                       .arg(mLimits.maxTagValueBytes));
}

void XmlGuard::countMarkup(qint64 weight)
{
    mHeld -= weight;
    if (mLimits.maxTextBytes < 0)
        return;
    mMarkup += weight;
    if (mMarkup > mLimits.maxTextBytes)
        refuse(Refusal::Text, QStringLiteral("markup takes more than %1 bytes").arg(mLimits.maxTextBytes));
}

void XmlGuard::startTag()
{
    mState = State::Tag;
    mAttributes = 0;
    mTagValues = 0;
    mSlash = false;
    if (++mDepth > mLimits.maxDepth)
        refuse(Refusal::Depth, QStringLiteral("elements are nested more than %1 deep").arg(mLimits.maxDepth));
}

void XmlGuard::step(char32_t c, int weight, bool counted)
{
    if (counted) {
        ++mChars;
        if (c == u'\n') {
            ++mLine;
            mColumn = 0;
        } else {
            ++mColumn;
        }
    }
    mHeld += weight;
    dispatch(c, weight);
}

void XmlGuard::dispatch(char32_t c, int weight)
{
    switch (mState) {
    case State::Text:
    case State::Value:
        if (mState == State::Text && c == u'<') {
            mText = 0;
            mMarkup = 0;
            countMarkup(weight);
            mState = State::Lt;
        } else if (mState == State::Value && c == mQuote) {
            mTagValues += mText;
            mState = State::Tag;
            countMarkup(weight);
        } else if (c == u'&') {
            mReturn = mState;
            mReferenceLength = 0;
            mReferenceWeight = weight;
            mState = State::Reference;
        } else if (c == u'\n' && mAfterCr) {
            drop(weight); // the line feed of a CR LF pair is read as part of the pair
        } else {
            countText(weight);
        }
        mAfterCr = c == u'\r';
        return;
    case State::Lt:
        countMarkup(weight);
        mRun = 0;
        if (c == u'!') {
            mState = State::Bang;
        } else if (c == u'?') {
            mState = State::Pi;
            mInDeclaration = mChars == 2; // "<?" opening the document: its XML declaration
            mDeclaration.clear();
        } else if (c == u'/') {
            mState = State::EndTag;
        } else if (c == u'>') {
            mState = State::Text; // "<>": the reader refuses it
        } else {
            startTag();
        }
        return;
    case State::Bang:
        countMarkup(weight);
        mQuote = 0;
        mState = c == u'-' ? State::BangDash : c == u'[' ? State::CdataOpen : State::Decl;
        return;
    case State::BangDash:
        countMarkup(weight);
        mRun = 0;
        mState = c == u'-' ? State::Comment : State::Decl;
        return;
    case State::Comment:
        countMarkup(weight);
        if (c == u'>' && mRun >= 2)
            mState = State::Text;
        mRun = c == u'-' ? mRun + 1 : 0;
        return;
    case State::CdataOpen:
        countMarkup(weight);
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
            // Held back: the last two may close the section. One before them is text now.
            if (mRun == 2)
                countText(1);
            else
                ++mRun;
            mAfterCr = false;
            return;
        }
        if (c == u'>' && mRun == 2) {
            drop(mRun + weight); // "]]>" ends the section and is no part of its text
            mState = State::Text;
            mText = 0;
            mRun = 0;
            return;
        }
        countText(std::exchange(mRun, 0));
        if (c == u'\n' && mAfterCr)
            drop(weight);
        else
            countText(weight);
        mAfterCr = c == u'\r';
        return;
    case State::Pi:
        countMarkup(weight);
        if (c == u'>' && mRun == 1) {
            mState = State::Text;
            if (std::exchange(mInDeclaration, false))
                checkDeclaration();
            return;
        }
        mRun = c == u'?' ? 1 : 0;
        if (!mInDeclaration)
            return;
        if (mDeclaration.size() >= kMaxDeclarationLength) {
            mInDeclaration = false;
            refuse(Refusal::Declaration,
                   QStringLiteral("the XML declaration is longer than %1 characters").arg(kMaxDeclarationLength));
            return;
        }
        mDeclaration.append(c < 0x80 ? char(c) : '\x7f');
        return;
    case State::Decl:
        countMarkup(weight);
        if (mQuote) {
            if (c == mQuote)
                mQuote = 0;
        } else if (isQuote(c)) {
            mQuote = char16_t(c);
        } else if (c == u'[') {
            refuse(Refusal::DocumentType, QStringLiteral("the document type has an internal subset"));
        } else if (c == u'>') {
            mState = State::Text;
        }
        return;
    case State::Tag:
        countMarkup(weight);
        if (isQuote(c)) {
            mQuote = char16_t(c);
            mState = State::Value;
            mText = 0;
            mAfterCr = false;
            mSlash = false;
        } else if (c == u'=') {
            mSlash = false;
            if (++mAttributes > mLimits.maxAttributesPerTag)
                refuse(Refusal::Attributes,
                       QStringLiteral("a start tag has more than %1 attributes").arg(mLimits.maxAttributesPerTag));
        } else if (c == u'>') {
            mState = State::Text;
            mText = 0;
            if (mSlash)
                --mDepth; // an empty element ends where it starts
        } else {
            mSlash = c == u'/';
        }
        return;
    case State::EndTag:
        countMarkup(weight);
        if (c == u'>') {
            mState = State::Text;
            mText = 0;
            mDepth = std::max(mDepth - 1, 0);
        }
        return;
    case State::Reference:
        if (c == u';') {
            mReferenceWeight += weight;
            endReference();
        } else if (mReferenceLength < int(std::size(mReference)) && c != u'<' && c != u'&'
                   && !(mReturn == State::Value && c == mQuote)) {
            mReference[mReferenceLength++] = char16_t(c);
            mReferenceWeight += weight;
        } else {
            // Not a reference the reader resolves: its characters count as they stand.
            mState = mReturn;
            countText(mReferenceWeight);
            if (!refused())
                dispatch(c, weight);
        }
        return;
    }
}

void XmlGuard::endReference()
{
    mState = mReturn;
    const QStringView name(mReference, mReferenceLength);
    // The reference, "&…;", stands for one character of this weight, or for nothing.
    const auto standsFor = [&](int weight) {
        drop(mReferenceWeight - weight);
        countText(weight);
    };
    if (name.startsWith(u'#')) {
        const bool hex = name.startsWith(u"#x");
        char32_t codePoint = 0;
        for (const QChar c : name.sliced(hex ? 2 : 1)) {
            const int digit = c.isDigit()                                         ? c.digitValue()
                              : hex && c.toLower() >= u'a' && c.toLower() <= u'f' ? c.toLower().unicode() - u'a' + 10
                                                                                  : -1;
            if (digit < 0 || codePoint > 0x10FFFF)
                return standsFor(0); // the reader refuses it: nothing of it reaches the text
            codePoint = codePoint * (hex ? 16 : 10) + char32_t(digit);
        }
        return standsFor(utf8Weight(codePoint));
    }
    if (name == u"lt" || name == u"gt" || name == u"amp" || name == u"apos" || name == u"quot")
        return standsFor(1);
    // Any other name is an entity the document cannot declare here: the reader leaves it out of the text.
    standsFor(0);
}

void XmlGuard::checkDeclaration()
{
    // mDeclaration holds what follows "<?", the closing '?' included: "xml version='1.0' encoding='…'?".
    QByteArrayView text(mDeclaration);
    text.chop(1);
    qsizetype i = 0;
    while (i < text.size() && !isXmlSpace(uchar(text[i])))
        ++i;
    if (text.first(i) != QByteArrayView("xml"))
        return; // a processing instruction of another target
    const auto skipSpace = [&] {
        while (i < text.size() && isXmlSpace(uchar(text[i])))
            ++i;
    };
    const auto unreadable = [this] {
        refuse(Refusal::Declaration, QStringLiteral("the XML declaration cannot be read"));
    };
    // Every pseudo-attribute is looked at: the reader acts on each encoding it names, a second one too.
    for (;;) {
        skipSpace();
        if (i >= text.size())
            return;
        const qsizetype nameStart = i;
        while (i < text.size() && !isXmlSpace(uchar(text[i])) && text[i] != '=')
            ++i;
        const QByteArrayView name = text.sliced(nameStart, i - nameStart);
        skipSpace();
        if (i >= text.size() || text[i] != '=')
            return unreadable();
        ++i;
        skipSpace();
        if (i >= text.size() || !isQuote(uchar(text[i])))
            return unreadable();
        const char quote = text[i++];
        const qsizetype close = text.indexOf(quote, i);
        if (close < 0)
            return unreadable();
        const QByteArrayView value = text.sliced(i, close - i);
        i = close + 1;
        if (name.compare("encoding", Qt::CaseInsensitive) == 0) {
            checkEncoding(value);
            if (refused())
                return;
        }
    }
}

void XmlGuard::checkEncoding(QByteArrayView name)
{
    const Declared kind = declared(name);
    if (kind == Declared::Other) {
        mDeclaredEncoding = QString::fromLatin1(name);
        refuse(Refusal::Encoding,
               QStringLiteral("the document declares the encoding \"%1\", which is not read").arg(mDeclaredEncoding));
        return;
    }
    if (mLayout == Layout::Text)
        return; // decoded already: the reader does not decode it again
    // Qt's reader decodes the document again in the declared encoding: it must be the one the bytes are in.
    constexpr bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    bool matches = false;
    switch (kind) {
    case Declared::Utf8: matches = mLayout == Layout::Bytes || mLayout == Layout::Ascii; break;
    case Declared::Ascii:
        // Read by another converter from the document's first byte: a byte-order mark would become text.
        matches = (mLayout == Layout::Bytes || mLayout == Layout::Ascii) && !mMarked;
        if (matches)
            mLayout = Layout::Ascii;
        break;
    case Declared::Utf16:
        // Without a byte-order mark Qt's decoder takes this in the machine's byte order.
        matches = mMarked ? mLayout == Layout::Utf16LE || mLayout == Layout::Utf16BE
                          : mLayout == (little ? Layout::Utf16LE : Layout::Utf16BE);
        break;
    case Declared::Utf32:
        matches = mMarked ? mLayout == Layout::Utf32LE || mLayout == Layout::Utf32BE
                          : mLayout == (little ? Layout::Utf32LE : Layout::Utf32BE);
        break;
    case Declared::Utf16LE: matches = mLayout == Layout::Utf16LE; break;
    case Declared::Utf16BE: matches = mLayout == Layout::Utf16BE; break;
    case Declared::Utf32LE: matches = mLayout == Layout::Utf32LE; break;
    case Declared::Utf32BE: matches = mLayout == Layout::Utf32BE; break;
    case Declared::Other: break;
    }
    if (!matches)
        refuse(Refusal::EncodingMismatch,
               QStringLiteral("the encoding declaration does not match the document's bytes"));
}

XmlGuardDevice::XmlGuardDevice(PieceSource next, const XmlGuard::Limits& limits, const std::atomic<bool>* cancel)
    : mNext(std::move(next)), mGuard(limits), mCancel(cancel)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

XmlGuardDevice::PieceSource XmlGuardDevice::whole(const QByteArray& document)
{
    return [doc = document]() mutable { return std::exchange(doc, QByteArray()); };
}

bool XmlGuardDevice::atEnd() const { return stopped() || (mEnded && mOffset >= mPiece.size()); }

bool XmlGuardDevice::pull()
{
    try {
        mPiece = mNext();
    } catch (...) {
        mFailure = std::current_exception();
        return false;
    }
    mOffset = 0;
    if (mPiece.isEmpty()) {
        mEnded = true;
        return false;
    }
    return true;
}

qint64 XmlGuardDevice::readData(char* data, qint64 maxSize)
{
    if (stopped())
        return -1;
    if (mCancel && mCancel->load(std::memory_order_relaxed)) {
        mCancelled = true;
        return -1;
    }
    qint64 filled = 0;
    while (filled < maxSize) {
        if (mOffset >= mPiece.size() && (mEnded || !pull()))
            break;
        const qsizetype n = qsizetype(std::min<qint64>(maxSize - filled, mPiece.size() - mOffset));
        const QByteArrayView bytes(mPiece.constData() + mOffset, n);
        if (!mGuard.feed(bytes))
            return -1;
        std::memcpy(data + filled, bytes.data(), size_t(n));
        mOffset += n;
        filled += n;
    }
    // What came before a failure of the source is handed on; the failure ends the data at the next read.
    return filled > 0 || !mFailure ? filled : -1;
}

} // namespace XMLDictionary
