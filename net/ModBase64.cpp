#include "net/ModBase64.h"

namespace ModBase64 {

QByteArray EncodeLines(const QByteArray& bytes)
{
    const QByteArray plain = bytes.toBase64();
    QByteArray out;
    out.reserve(plain.size() + plain.size() / kLineWidth * 2);
    for (qsizetype at = 0; at < plain.size(); at += kLineWidth) {
        if (at > 0)
            out.append("\r\n");
        out.append(plain.mid(at, kLineWidth));
    }
    return out;
}

std::optional<QByteArray> DecodeStrict(const QByteArray& text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            compact.append(c);
    }
    // Qt checks the length only when the text has padding; without it, a cut-off group is quietly dropped.
    if (compact.size() % 4 != 0)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace ModBase64
