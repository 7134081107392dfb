#include "ui/dialogs/ContentText.h"

namespace ContentText {
namespace {

constexpr char16_t kParagraphEnd = 0x2029;

// One character of the stored text as the text area holds it: a line break of any kind is one paragraph end.
struct Unit {
    char16_t shown;
    qsizetype length; // in the stored text: 2 for CR LF
};

constexpr bool isParagraphEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == kParagraphEnd || c == 0xFDD0 || c == 0xFDD1;
}

// The unit that starts at i.
Unit unitAt(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        return {kParagraphEnd, 2};
    return {isParagraphEnd(c) ? kParagraphEnd : c, 1};
}

// The unit that ends at end, starting no earlier than from.
Unit unitBefore(QStringView text, qsizetype end, qsizetype from)
{
    const char16_t c = text[end - 1].unicode();
    if (c == u'\n' && end - 2 >= from && text[end - 2] == u'\r')
        return {kParagraphEnd, 2};
    return {isParagraphEnd(c) ? kParagraphEnd : c, 1};
}

void appendFromRaw(QString& out, QStringView raw)
{
    for (const QChar c : raw)
        out += c.unicode() == kParagraphEnd ? QChar(u'\n') : c;
}

} // namespace

QString FromRawText(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    appendFromRaw(out, raw);
    return out;
}

QString Edited(const QString& stored, const QString& raw)
{
    // The common start: s in stored, r in raw.
    qsizetype s = 0;
    qsizetype r = 0;
    while (s < stored.size() && r < raw.size()) {
        const Unit unit = unitAt(stored, s);
        if (unit.shown != raw[r].unicode())
            break;
        s += unit.length;
        ++r;
    }
    // The common end, not reaching into the common start.
    qsizetype storedEnd = stored.size();
    qsizetype rawEnd = raw.size();
    while (storedEnd > s && rawEnd > r) {
        const Unit unit = unitBefore(stored, storedEnd, s);
        if (unit.shown != raw[rawEnd - 1].unicode())
            break;
        storedEnd -= unit.length;
        --rawEnd;
    }
    if (s == storedEnd && r == rawEnd)
        return stored;
    QString out;
    out.reserve(s + (rawEnd - r) + (stored.size() - storedEnd));
    out += QStringView(stored).first(s);
    appendFromRaw(out, QStringView(raw).sliced(r, rawEnd - r));
    out += QStringView(stored).sliced(storedEnd);
    return out;
}

} // namespace ContentText
