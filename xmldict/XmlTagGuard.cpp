/*
 * Runs a document through a state machine, one character at a time, that keeps its place across
 * chunks and stops for good at the first refusal. Once four bytes have come in, feed() has
 * detect() fix the layout, then passes bytes to feedBytes() or feedUnits(), which turn them into
 * characters for step(); text goes to step() directly. step() moves mState, counts attributes and
 * collects a leading instruction, which checkDeclaration() compares with the detected layout. A
 * non-empty mError is the refused state that the feeding loops test. The device runs what it reads
 * through its own guard before handing it on.
 */
#include "xmldict/XmlTagGuard.h"

#include <QSysInfo>

#include <algorithm>
#include <cstring>

namespace XMLDictionary {
namespace {

// The longest "<?xml …?>", its runs of white space counted as one: a version, an encoding and a standalone flag
// take far less; a longer one could hide its encoding from the check below, and is refused.
constexpr qsizetype kMaxDeclaration = 512;

bool isXmlSpace(char32_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool isQuote(char32_t c) { return c == u'"' || c == u'\''; }

} // namespace

XmlTagGuard::XmlTagGuard(int maxAttributes) : mMax(maxAttributes) {}

// Input that ends inside an open tag or comment is no refusal, so the answer is then empty; so it
// is for fewer than four bytes, which stay in mPending unscanned.
QString XmlTagGuard::check(QByteArrayView bytes, int maxAttributes)
{
    XmlTagGuard guard(maxAttributes);
    guard.feed(bytes);
    return guard.errorString();
}

QString XmlTagGuard::check(QStringView text, int maxAttributes)
{
    XmlTagGuard guard(maxAttributes);
    guard.feed(text);
    return guard.errorString();
}

// The first reason stands, since later calls change nothing. `reason` must come with its own
// numbers filled in and no place markers left, because the line and column are put into the joined
// text.
void XmlTagGuard::refuse(const QString& reason)
{
    if (!refused())
        mError = QStringLiteral("%1 (line %2, column %3)").arg(reason).arg(mLine).arg(mColumn);
}

// Leaves mLayout at Undetected, by which checkDeclaration() knows that the input was text and
// ignores the declared encoding.
bool XmlTagGuard::feed(QStringView text)
{
    for (qsizetype i = 0; i < text.size() && !refused(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == 0xFEFF && mChars == 0)
            continue;
        if (c >= 0xDC00 && c <= 0xDFFF)
            continue; // the second half of a character already counted
        step(c);
    }
    return !refused();
}

bool XmlTagGuard::feed(QByteArrayView bytes)
{
    if (refused())
        return false;
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = p + bytes.size();
    if (mLayout == Layout::Undetected) {
        // Like Qt's reader, decide from the first four bytes.
        const qsizetype take = std::min<qsizetype>(4 - mPending.size(), end - p);
        // Chunks may be shorter than four bytes: with chunks of 1, 1 and 10 bytes, 1, 1 and 2 are
        // taken here, and the other 8 are scanned below.
        mPending.append(reinterpret_cast<const char*>(p), take);
        p += take;
        if (mPending.size() < 4)
            return true;
        detect();
        // mPending must be empty before feedUnits() runs, which would take anything in it for the
        // start of a split code unit.
        QByteArray first = std::exchange(mPending, {});
        // Left in place, the mark would count as a character, and a "<?" behind it would no longer
        // be found at mChars == 2.
        if (mLayout == Layout::Bytes && first.startsWith("\xEF\xBB\xBF"))
            first.remove(0, 3); // a UTF-8 byte-order mark
        if (mLayout == Layout::Bytes)
            feedBytes(reinterpret_cast<const uchar*>(first.constData()),
                      reinterpret_cast<const uchar*>(first.constData()) + first.size());
        else
            feedUnits(reinterpret_cast<const uchar*>(first.constData()),
                      reinterpret_cast<const uchar*>(first.constData()) + first.size());
    }
    if (mLayout == Layout::Bytes)
        feedBytes(p, end);
    else
        feedUnits(p, end);
    return !refused();
}

// Needs four bytes in mPending. The four-byte patterns are tested before the two-byte ones because
// they overlap: FF FE 00 00 also begins with the UTF-16LE mark FF FE, and '<' 00 00 00 with '<'
// 00.
void XmlTagGuard::detect()
{
    const auto b = [this](int i) { return uchar(mPending.at(i)); };
    mLayoutFromMark = true;
    if (b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF)
        mLayout = Layout::Utf32BE;
    else if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0)
        mLayout = Layout::Utf32LE;
    else if (b(0) == 0xFE && b(1) == 0xFF)
        mLayout = Layout::Utf16BE;
    else if (b(0) == 0xFF && b(1) == 0xFE)
        mLayout = Layout::Utf16LE;
    else {
        mLayoutFromMark = false;
        if (b(0) == 0 && b(1) == 0 && b(2) == 0 && b(3) == '<')
            mLayout = Layout::Utf32BE;
        else if (b(0) == '<' && b(1) == 0 && b(2) == 0 && b(3) == 0)
            mLayout = Layout::Utf32LE;
        else if (b(0) == 0 && b(1) == '<')
            mLayout = Layout::Utf16BE;
        else if (b(0) == '<' && b(1) == 0)
            mLayout = Layout::Utf16LE;
        else
            mLayout = Layout::Bytes;
    }
}

void XmlTagGuard::feedBytes(const uchar* p, const uchar* end)
{
    while (p < end && !refused()) {
        if (mState == State::Content) {
            // Text between tags: only the next '<' matters; lines and columns are counted in one go.
            const auto* lt = static_cast<const uchar*>(std::memchr(p, '<', size_t(end - p)));
            const auto* stop = lt ? lt : end;
            const auto* p0 = p;
            for (; p < stop; ++p) {
                if (*p == '\n') {
                    ++mLine;
                    mColumn = 0;
                } else if ((*p & 0xC0) != 0x80) {
                    ++mColumn;
                }
            }
            // This adds bytes, not characters, which is enough here: mChars is only compared with
            // 0 and 2, to find the start of the document.
            mChars += stop - p0;
            if (!lt)
                break;
        }
        const uchar c = *p++;
        if ((c & 0xC0) == 0x80)
            continue; // the rest of a character already counted
        step(c);
    }
}

// Code units may be split between chunks. Five bytes of UTF-16 give two units and leave one byte
// in mPending, which the next call completes before it goes on.
void XmlTagGuard::feedUnits(const uchar* p, const uchar* end)
{
    const bool wide = mLayout == Layout::Utf32LE || mLayout == Layout::Utf32BE;
    const bool big = mLayout == Layout::Utf16BE || mLayout == Layout::Utf32BE;
    const qsizetype width = wide ? 4 : 2;
    // Puts the unit together from its highest byte down, whichever end that is at: 3C 00 in
    // UTF-16LE and 00 3C in UTF-16BE both give 0x3C, '<'.
    auto unit = [&](const uchar* u) {
        char32_t c = 0;
        for (qsizetype i = 0; i < width; ++i)
            c |= char32_t(u[big ? i : width - 1 - i]) << (8 * (width - 1 - i));
        return c;
    };
    auto one = [&](char32_t c) {
        if (c == 0xFEFF && mChars == 0)
            return;
        // The second half of a surrogate pair is dropped so that a pair counts as one column;
        // UTF-32 has no pairs.
        if (!wide && c >= 0xDC00 && c <= 0xDFFF)
            return;
        step(c);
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

void XmlTagGuard::step(char32_t c)
{
    // The position moves on before the state is looked at, so a refusal names the very character
    // that caused it.
    ++mChars;
    if (c == u'\n') {
        ++mLine;
        mColumn = 0;
    } else {
        ++mColumn;
    }
    switch (mState) {
    case State::Content:
        if (c == u'<')
            mState = State::Lt;
        return;
    case State::Lt:
        if (c == u'!') {
            mState = State::Bang;
        } else if (c == u'?') {
            mState = State::Pi;
            mReturn = State::Content;
            mRun = 0;
            mInDeclaration = mChars == 2; // "<?" opening the document: its XML declaration
            mDeclaration.clear();
        } else if (c == u'/') {
            mState = State::EndTag;
        } else {
            mState = State::StartTag;
            mAttributes = 0;
        }
        return;
    case State::Bang:
        if (c == u'-') {
            mState = State::BangDash;
        } else if (c == u'[') {
            mState = State::CData;
            mRun = 0;
        } else {
            mState = State::Doctype;
            // An attribute value leaves its quote in mQuote when it ends, so it must be cleared
            // here, or the declaration would seem to start inside a quoted text.
            mQuote = 0;
            mInSubset = false;
        }
        return;
    case State::BangDash:
        // The dashes of the opening must not count towards the end: with a run of 2 carried over,
        // "<!-->" would close the comment at once.
        mRun = 0;
        mReturn = State::Content;
        mState = c == u'-' ? State::Comment : State::Content;
        return;
    case State::Comment:
        if (c == u'>' && mRun >= 2)
            mState = mReturn;
        else
            mRun = c == u'-' ? std::min(mRun + 1, 2) : 0;
        return;
    case State::CData:
        // The run stops at 2 but is not reset by a further ']', so "]]]>" goes 1, 2, 2 and still
        // closes the section. Comments count their dashes in the same way.
        if (c == u'>' && mRun >= 2)
            mState = State::Content;
        else
            mRun = c == u']' ? std::min(mRun + 1, 2) : 0;
        return;
    case State::Pi:
        if (c == u'>' && mRun == 1) {
            mState = mReturn;
            if (std::exchange(mInDeclaration, false))
                checkDeclaration();
            return;
        }
        // Set before the early return, since the end of an instruction must be found whether or
        // not its text is being collected.
        mRun = c == u'?' ? 1 : 0;
        if (!mInDeclaration || (isXmlSpace(c) && mDeclaration.endsWith(' ')))
            return;
        if (mDeclaration.size() >= kMaxDeclaration) {
            mInDeclaration = false;
            refuse(QStringLiteral("the XML declaration is longer than %1 characters").arg(kMaxDeclaration));
            return;
        }
        // Each character is stored as one byte, so the size checked above counts characters; one
        // outside ASCII becomes a filler that cannot pass for a letter, quote or space.
        mDeclaration.append(isXmlSpace(c) ? ' ' : c < 0x80 ? char(c) : '\x7f');
        return;
    case State::Doctype:
        // Inside quotes only the same quote matters, so the "]>" in an entity value such as "a]>b"
        // ends neither the subset nor the declaration.
        if (mQuote) {
            if (c == mQuote)
                mQuote = 0;
        } else if (isQuote(c)) {
            mQuote = c;
        } else if (c == u'[') {
            mInSubset = true;
        } else if (c == u']') {
            mInSubset = false;
        } else if (c == u'>' && !mInSubset) {
            mState = State::Content;
        } else if (c == u'<' && mInSubset) {
            mState = State::DoctypeLt;
        }
        return;
    case State::DoctypeLt:
        if (c == u'?') {
            mState = State::Pi;
            // Comments and instructions in the subset are followed on their own because an
            // apostrophe in them opens no quoted text. mInSubset stays set meanwhile, so the scan
            // resumes in the subset. One mReturn is enough, as neither kind nests.
            mReturn = State::Doctype;
            mRun = 0;
            return;
        }
        if (c == u'!') {
            mState = State::DoctypeBang;
            return;
        }
        mState = State::Doctype; // a stray '<' in the subset: malformed, and nothing the subset can hide
        return;
    case State::DoctypeBang:
        mState = c == u'-' ? State::DoctypeBangDash : State::Doctype; // "<!ENTITY …": a declaration's quotes count
        return;
    case State::DoctypeBangDash:
        if (c == u'-') {
            mState = State::Comment;
            mReturn = State::Doctype;
            mRun = 0;
        } else {
            mState = State::Doctype;
        }
        return;
    case State::StartTag:
        if (isQuote(c)) {
            mQuote = c;
            mState = State::AttributeValue;
        } else if (c == u'=') {
            // With a limit of 16, the 17th '=' refuses the tag without waiting for its end. In <a
            // b="x=1>2" c='y'> the count is 2, because the '=' and '>' in the first value are
            // passed over in AttributeValue.
            if (++mAttributes > mMax)
                refuse(QStringLiteral("a start tag has more than %1 attributes").arg(mMax));
        } else if (c == u'>') {
            mState = State::Content;
        }
        return;
    case State::AttributeValue:
        if (c == mQuote)
            mState = State::StartTag;
        return;
    case State::EndTag:
        if (c == u'>')
            mState = State::Content;
        return;
    }
}

// Refuses only when a complete encoding value is found and names another layout. With no encoding,
// or with one that lacks its '=' or quotes, it returns and leaves the document to the reader.
void XmlTagGuard::checkDeclaration()
{
    // mDeclaration holds what follows "<?": "xml version='1.0' encoding='…'" (the closing '?' included).
    if (!mDeclaration.startsWith("xml") || mDeclaration.size() < 4 || !QChar::isSpace(uchar(mDeclaration.at(3))))
        return;
    const qsizetype at = mDeclaration.indexOf("encoding");
    if (at < 0 || mLayout == Layout::Undetected)
        return;
    qsizetype i = at + 8;
    const auto skipSpace = [&] {
        while (i < mDeclaration.size() && QChar::isSpace(uchar(mDeclaration.at(i))))
            ++i;
    };
    skipSpace();
    if (i >= mDeclaration.size() || mDeclaration.at(i) != '=')
        return;
    ++i;
    skipSpace();
    if (i >= mDeclaration.size() || !isQuote(char32_t(mDeclaration.at(i))))
        return;
    const char quote = mDeclaration.at(i++);
    const qsizetype close = mDeclaration.indexOf(quote, i);
    if (close < 0)
        return;
    // Names are matched as Qt matches them: letter case and punctuation aside.
    QByteArray name;
    for (const char c : mDeclaration.mid(i, close - i))
        if (QChar::isLetterOrNumber(uchar(c)))
            name.append(char(QChar::toLower(uchar(c))));
    // A name not listed below counts as a byte encoding: "UTF-8" becomes "utf8" and fits
    // Layout::Bytes, but is refused in a document laid out as UTF-16.
    Layout declared = Layout::Bytes;
    bool marked = true; // the name states the byte order
    constexpr bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (name == "utf16" || name == "ucs2") {
        // Without a byte-order mark Qt's decoder takes these in the machine's byte order.
        declared = little ? Layout::Utf16LE : Layout::Utf16BE;
        marked = false;
    } else if (name == "utf32" || name == "ucs4") {
        declared = little ? Layout::Utf32LE : Layout::Utf32BE;
        marked = false;
    } else if (name == "utf16le") {
        declared = Layout::Utf16LE;
    } else if (name == "utf16be") {
        declared = Layout::Utf16BE;
    } else if (name == "utf32le") {
        declared = Layout::Utf32LE;
    } else if (name == "utf32be") {
        declared = Layout::Utf32BE;
    }
    const auto wide = [](Layout l) { return l == Layout::Utf32LE || l == Layout::Utf32BE; };
    const auto bytes = [](Layout l) { return l == Layout::Bytes; };
    bool matches = declared == mLayout;
    // A name without a byte order yields to the byte-order mark, as long as the unit width agrees.
    // On a little-endian machine, "UTF-16" in a document marked FE FF passes though `declared` is
    // Utf16LE; "UTF-32" there is refused, and so is "UTF-16" in big-endian bytes without a mark.
    if (!matches && !marked && mLayoutFromMark)
        matches = !bytes(mLayout) && wide(mLayout) == wide(declared);
    if (!matches)
        refuse(QStringLiteral("the encoding declaration does not match the document's bytes"));
}

// The source is not owned and must be open for reading. Should it be deleted first, the QPointer
// turns null and reads answer 0.
XmlTagGuardDevice::XmlTagGuardDevice(QIODevice* source, int maxAttributes) : mSource(source), mGuard(maxAttributes) {}

qint64 XmlTagGuardDevice::readData(char* data, qint64 maxSize)
{
    if (mGuard.refused() || !mSource)
        return 0;
    const qint64 n = mSource->read(data, maxSize);
    // The bytes are already in `data` when the guard sees them, but answering 0 keeps the whole
    // chunk from the caller, including what came before the refused character. A 0 or a negative
    // result from the source is passed on as it is.
    if (n > 0 && !mGuard.feed(QByteArrayView(data, n)))
        return 0;
    return n;
}

} // namespace XMLDictionary
