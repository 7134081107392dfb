/*
 * Turns bytes into Base64 text broken into lines, and reads such text back while refusing anything
 * malformed. Decoding is a small state machine: both Add overloads pass one character at a time to
 * add, which gathers groups of four, so text may be split anywhere between calls. The first bad
 * character sets mFailed for good, and Finish then yields nothing.
 */
#include "net/ModBase64.h"

namespace ModBase64 {

QByteArray EncodeLines(const QByteArray& bytes)
{
    const QByteArray plain = bytes.toBase64();
    QByteArray out;
    // Room for the text plus a two-byte break per full line; no break follows the last line.
    out.reserve(plain.size() + plain.size() / kLineWidth * 2);
    for (qsizetype at = 0; at < plain.size(); at += kLineWidth) {
        if (at > 0)
            out.append("\r\n");
        out.append(plain.mid(at, kLineWidth));
    }
    return out;
}

namespace {

int valueOf(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

} // namespace

StrictDecoder::StrictDecoder(qsizetype expectedSize) { mOut.reserve(expectedSize / 4 * 3 + 3); }

bool StrictDecoder::add(char16_t c)
{
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
        return true;
    // A padded group ends the data: only whitespace may follow it.
    if (mPadded)
        return false;
    if (c == u'=') {
        // Only in a group's last two places.
        if (mHave < 2)
            return false;
        ++mPadding;
    } else {
        const int value = valueOf(c);
        if (value < 0 || mPadding > 0) // nothing but padding after padding
            return false;
        // The first character lands in bits 18–23, the fourth in bits 0–5. "TWE=" gives 19, 22, 4
        // and one padding, hence the two bytes "Ma".
        mBits |= quint32(value) << (6 * (3 - mHave));
    }
    if (++mHave < 4)
        return true;
    mOut.append(char(mBits >> 16));
    if (mPadding < 2)
        mOut.append(char(mBits >> 8 & 0xFF));
    if (mPadding < 1)
        mOut.append(char(mBits & 0xFF));
    mPadded = mPadding > 0;
    mBits = 0;
    mHave = 0;
    mPadding = 0;
    return true;
}

bool StrictDecoder::Add(QByteArrayView text)
{
    for (qsizetype i = 0; i < text.size() && !mFailed; ++i)
        mFailed = !add(char16_t(static_cast<unsigned char>(text[i])));
    return !mFailed;
}

bool StrictDecoder::Add(QStringView text)
{
    for (qsizetype i = 0; i < text.size() && !mFailed; ++i)
        mFailed = !add(text[i].unicode());
    return !mFailed;
}

std::optional<QByteArray> StrictDecoder::Finish()
{
    // A group left incomplete is a failure, whereas empty input gives an empty array.
    if (mFailed || mHave != 0)
        return std::nullopt;
    return std::exchange(mOut, QByteArray());
}

std::optional<QByteArray> DecodeStrict(const QByteArray& text)
{
    StrictDecoder decoder(text.size());
    // The result can be ignored because Finish reports the same failure.
    decoder.Add(QByteArrayView(text));
    return decoder.Finish();
}

} // namespace ModBase64
