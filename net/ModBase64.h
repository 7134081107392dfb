#pragma once
// Base64 as the maker's services exchange it: files go out wrapped in lines of 76 characters; text from a server
// is decoded strictly, since Qt's lenient decoder skips characters it does not know and would turn a damaged reply
// into wrong data instead of an error.
#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <optional>

namespace ModBase64 {

inline constexpr int kLineWidth = 76;

// The Base64 text of bytes in lines of kLineWidth characters joined by CR LF (no line end after the last line).
QByteArray EncodeLines(const QByteArray& bytes);

// Strict decoding, fed a piece at a time (text that arrives in pieces, or that must not be copied whole before it
// is decoded). The rules: white space (blank, tab, CR, LF) is dropped; what is left is whole groups of four
// characters of A-Z a-z 0-9 + /, of which the last may end in "=" or "=="; nothing but white space follows padding.
// Bits left over in a padded group's last character are ignored ("QR==" is "A", as Qt reads it).
class StrictDecoder {
public:
    // expectedSize: the length of the whole text, when known, so the bytes are allocated once.
    explicit StrictDecoder(qsizetype expectedSize = 0);
    // False from the first character that breaks the rules on.
    bool Add(QByteArrayView text);
    bool Add(QStringView text);
    // The decoded bytes; nullopt when a rule was broken or the text ended inside a group.
    std::optional<QByteArray> Finish();

private:
    bool add(char16_t c);

    QByteArray mOut;
    quint32 mBits = 0;
    int mHave = 0;        // characters of the group so far, padding included
    int mPadding = 0;     // "=" in the group so far
    bool mPadded = false; // a group ended in padding: only white space may follow
    bool mFailed = false;
};

// The whole text at once; nullopt for any character outside the alphabet, for misplaced padding, and for a length
// that is not a whole number of four-character groups (padded or not: "QQ" and "QUJDQ" are refused, not read as
// "A" and "ABC", as Qt's own decoder would when no padding is present).
std::optional<QByteArray> DecodeStrict(const QByteArray& text);

} // namespace ModBase64
