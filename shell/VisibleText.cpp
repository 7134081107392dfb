#include "shell/VisibleText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace VisibleText {

namespace {

constexpr bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Whether a regional indicator (a surrogate pair) starts at i.
bool indicatorAt(QStringView text, qsizetype i)
{
    return i >= 0 && i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()
           && isRegionalIndicator(QChar::surrogateToUcs4(text.at(i), text.at(i + 1)));
}

// How many regional indicators directly precede position.
qsizetype indicatorsBefore(QStringView text, qsizetype position)
{
    qsizetype count = 0;
    while (indicatorAt(text, position - 2)) {
        position -= 2;
        ++count;
    }
    return count;
}

// Where the characters of text begin and end: at[i] tells whether a boundary lies before unit i (at[size] is the
// end). Qt 6.4's finder pairs regional indicators wrongly after an emoji or a pictographic symbol (an emoji and
// two flags come out as 2, 2, 4 and 2 units), so between two indicators the pairing is counted here, from the
// first indicator of their run: indicatorsBefore tells how many of the run precede the text.
std::vector<bool> boundaries(QStringView text, qsizetype indicatorsBefore = 0)
{
    std::vector<bool> at(size_t(text.size()) + 1, false);
    at.front() = true;
    at.back() = true;
    if (text.isEmpty())
        return at;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = finder.toNextBoundary(); p != -1; p = finder.toNextBoundary())
        at[size_t(p)] = true;
    qsizetype run = indicatorsBefore; // indicators directly before i
    for (qsizetype i = 0; i < text.size();) {
        const bool indicator = indicatorAt(text, i);
        if (indicator && run > 0)
            at[size_t(i)] = run % 2 == 0;
        run = indicator ? run + 1 : 0;
        i += indicator ? 2 : 1;
    }
    return at;
}

} // namespace

qsizetype CharacterCount(QStringView text)
{
    const std::vector<bool> at = boundaries(text);
    return std::count(at.cbegin() + 1, at.cend(), true);
}

qsizetype CharactersBefore(QStringView text, qsizetype position, qsizetype characters)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    const std::vector<bool> at = boundaries(text);
    while (!at[size_t(position)])
        --position;
    for (qsizetype i = 0; i < characters; ++i) {
        if (position <= 0)
            return -1;
        do
            --position;
        while (!at[size_t(position)]);
    }
    return position;
}

qsizetype BoundaryAtOrBefore(QStringView text, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    if (position == 0 || position == text.size())
        return position;
    // Clusters are short: a window around the position decides where one ends. A window start inside a cluster is
    // taken for a boundary by the finder, so only boundaries after the window's first unit are trusted. Regional
    // indicators pair from the start of their run, which may lie before the window.
    constexpr qsizetype kContext = 64;
    qsizetype from = std::max<qsizetype>(0, position - kContext);
    if (from > 0 && text.at(from).isLowSurrogate() && text.at(from - 1).isHighSurrogate())
        --from;
    const QStringView window = text.sliced(from, std::min(text.size(), position + kContext) - from);
    const std::vector<bool> at = boundaries(window, indicatorsBefore(text, from));
    qsizetype boundary = position - from;
    while (boundary > 0 && !at[size_t(boundary)])
        --boundary;
    if (boundary > 0 || from == 0)
        return from + boundary;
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
    // Past the limit, as much as a character at the limit may need to be seen whole (a flag, a letter with its
    // marks) tells whether the text is cut and where. Each unit of the line takes one or two of the text (CR LF).
    QString out;
    out.reserve(std::min(text.size(), maxUnits + kOneLineLookAhead));
    for (qsizetype i = 0; i < text.size() && out.size() < maxUnits + kOneLineLookAhead; ++i) {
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

namespace {

// Characters that set or turn the direction of the text around them: right-to-left letters, Arabic digits and the
// direction controls.
bool turnsDirection(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI: return true;
    default: return false;
    }
}

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

} // namespace

QString DirectionIsolated(const QString& text)
{
    bool turns = false;
    qsizetype open = 0;  // isolates the text begins and does not end
    qsizetype stray = 0; // isolate ends the text has no beginning for
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!turnsDirection(c))
            continue;
        turns = true;
        if (c >= 0x2066 && c <= 0x2068)
            ++open;
        else if (c == kPopDirectionalIsolate && open > 0)
            --open;
        else if (c == kPopDirectionalIsolate)
            ++stray;
    }
    if (!turns)
        return text;
    // Each isolate end the text has no beginning for closes one isolate of its own; the isolates it leaves open
    // are closed before the field's own.
    return QString(stray + 1, QChar(kFirstStrongIsolate)) + text + QString(open + 1, QChar(kPopDirectionalIsolate));
}

} // namespace VisibleText
