// Strict Base64 against a decoder written here from the definition: the same texts refused, the same bytes from
// the others, whether the text comes whole or in pieces, and what decodes is encoded again to the same bytes.
//
// The definition: white space (blank, tab, CR, LF) is dropped; what is left is whole groups of four characters of
// the alphabet A-Z a-z 0-9 + /, except that the last group may end in "=" or "==". Bits left over in a padded
// group's last character are ignored (both decoders accept "QR==" as "A").
#include "fuzz/FuzzTarget.h"
#include "net/ModBase64.h"

#include <QString>

#include <cstdlib>
#include <optional>

namespace {

int valueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::optional<QByteArray> referenceDecode(const QByteArray& text)
{
    QByteArray compact;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            compact.append(c);
    if (compact.size() % 4 != 0)
        return std::nullopt;
    QByteArray out;
    for (qsizetype at = 0; at < compact.size(); at += 4) {
        const bool last = at + 4 == compact.size();
        int padding = 0;
        int v[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const char c = compact[at + i];
            if (c == '=') {
                // Only in the last group, only in its last two places, and only padding after it.
                if (!last || i < 2 || (i == 2 && compact[at + 3] != '='))
                    return std::nullopt;
                ++padding;
                continue;
            }
            v[i] = valueOf(c);
            if (v[i] < 0)
                return std::nullopt;
        }
        const quint32 bits = quint32(v[0]) << 18 | quint32(v[1]) << 12 | quint32(v[2]) << 6 | quint32(v[3]);
        out.append(char(bits >> 16));
        if (padding < 2)
            out.append(char(bits >> 8 & 0xFF));
        if (padding < 1)
            out.append(char(bits & 0xFF));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QByteArray> decoded = ModBase64::DecodeStrict(text);
    const std::optional<QByteArray> expected = referenceDecode(text);
    if (decoded.has_value() != expected.has_value() || (decoded && *decoded != *expected))
        std::abort();
    if (decoded && ModBase64::DecodeStrict(ModBase64::EncodeLines(*decoded)) != decoded)
        std::abort();
    // Fed in pieces (of a size the input picks), and as UTF-16 text, the decoder answers the same.
    ModBase64::StrictDecoder pieces;
    const qsizetype step = 1 + (size > 0 ? data[0] % 7 : 0);
    for (qsizetype at = 0; at < text.size(); at += step)
        pieces.Add(QByteArrayView(text.constData() + at, qMin(step, text.size() - at)));
    ModBase64::StrictDecoder wide;
    wide.Add(QString::fromLatin1(text));
    if (pieces.Finish() != decoded || wide.Finish() != decoded)
        std::abort();
    // Any bytes, encoded, come back whole.
    if (ModBase64::DecodeStrict(ModBase64::EncodeLines(text)) != text)
        std::abort();
    return 0;
}
