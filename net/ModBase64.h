#pragma once
// Base64 as the maker's services exchange it: files go out wrapped in lines of 76 characters; text from a server
// is decoded strictly, since Qt's lenient decoder skips characters it does not know and would turn a damaged reply
// into wrong data instead of an error.
#include <QByteArray>
#include <optional>

namespace ModBase64 {

inline constexpr int kLineWidth = 76;

// The Base64 text of bytes in lines of kLineWidth characters joined by CR LF (no line end after the last line).
QByteArray EncodeLines(const QByteArray& bytes);

// Decodes after removing white space (line breaks, blanks, tabs); nullopt for any other character outside the
// alphabet, for misplaced padding, and for a length that is not a whole number of four-character groups (padded
// or not: "QQ" and "QUJDQ" are refused, not read as "A" and "ABC").
std::optional<QByteArray> DecodeStrict(const QByteArray& text);

} // namespace ModBase64
