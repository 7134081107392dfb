#include "shell/VisibleText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace VisibleText {

qsizetype CharacterCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

qsizetype CharactersBefore(QStringView text, qsizetype position, qsizetype characters)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    qsizetype at = finder.isAtBoundary() ? position : finder.toPreviousBoundary();
    for (qsizetype i = 0; i < characters; ++i) {
        if (at <= 0)
            return -1;
        at = finder.toPreviousBoundary();
    }
    return at;
}

qsizetype BoundaryAtOrBefore(QStringView text, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    if (position == 0 || position == text.size())
        return position;
    // Clusters are short: a window around the position decides where one ends. A window start inside a cluster is
    // taken for a boundary by the finder, so only boundaries after the window's first unit are trusted.
    constexpr qsizetype kContext = 64;
    const qsizetype from = std::max<qsizetype>(0, position - kContext);
    const QStringView window = text.sliced(from, std::min(text.size(), position + kContext) - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(position - from);
    const qsizetype boundary = finder.isAtBoundary() ? position - from : finder.toPreviousBoundary();
    if (boundary > 0 || from == 0)
        return from + std::max<qsizetype>(boundary, 0);
    // One cluster longer than the window: at least keep a surrogate pair whole.
    return text.at(position).isLowSurrogate() && text.at(position - 1).isHighSurrogate() ? position - 1 : position;
}

QString WithoutLoneSurrogates(const QString& text)
{
    if (text.isValidUtf16())
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (!c.isSurrogate()) {
            out += c;
        }
    }
    return out;
}

namespace {

constexpr bool isLineBreak(char16_t c)
{
    // LF, VT, FF and CR are 0x0A to 0x0D.
    return c < 0x20 ? (c >= u'\n' && c <= u'\r') : (c == 0x0085 || c == 0x2028 || c == 0x2029);
}

} // namespace

QString OneLine(const QString& text, qsizetype maxUnits)
{
    // Most texts are short single lines: they are returned as they are, without a copy.
    if (text.size() <= maxUnits
        && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return isLineBreak(c.unicode()); }))
        return text;
    QString out;
    out.reserve(std::min(text.size(), maxUnits + 1));
    // One unit past the limit tells whether the text is cut.
    for (qsizetype i = 0; i < text.size() && out.size() <= maxUnits; ++i) {
        const QChar c = text.at(i);
        if (!isLineBreak(c.unicode())) {
            out += c;
            continue;
        }
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        out += u' ';
    }
    if (out.size() > maxUnits) {
        out.truncate(BoundaryAtOrBefore(out, maxUnits));
        out += QChar(0x2026);
    }
    return out;
}

} // namespace VisibleText
