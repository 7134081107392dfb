#pragma once
// Text measured and cut as a user sees it. A character here is what shows as one on screen (a grapheme cluster):
// a letter with its accents, an emoji with its modifiers, a family joined by ZWJ, a flag; never half of a UTF-16
// surrogate pair. Regional indicators pair into flags from the first of their run, whatever stands before it
// (Qt 6.4's boundary finder, which the rest of the rules come from, pairs them wrongly after an emoji).
#include <QString>
#include <QStringView>

namespace VisibleText {

// How many characters the text shows. An unpaired surrogate counts as one.
qsizetype CharacterCount(QStringView text);

// The position (in UTF-16 units) that lies the given number of characters before position, which is taken at the
// start of its character; -1 when fewer characters precede it.
qsizetype CharactersBefore(QStringView text, qsizetype position, qsizetype characters);

// The last character boundary at or before position: cutting there splits no character. Looks only at the text
// near position (and back to the start of a run of regional indicators), so it costs the same in a text of any
// length.
qsizetype BoundaryAtOrBefore(QStringView text, qsizetype position);

// The text without unpaired surrogates, which no store of UTF-8 can hold.
QString WithoutLoneSurrogates(const QString& text);

// The text on one line: every line break (LF, CR LF, CR, vertical tab, form feed, NEL, U+2028, U+2029) becomes one
// space. A result longer than maxUnits UTF-16 units is cut at a character boundary at or before maxUnits and ends
// in "…"; only that much of the text is read, and a little more to see the character at the cut whole. A text that
// needs neither is returned as it is (no copy).
QString OneLine(const QString& text, qsizetype maxUnits);
// What OneLine reads of a text at most, in UTF-16 units: a text cut anywhere past that gives the same line.
inline constexpr qsizetype kOneLineLookAhead = 64;
constexpr qsizetype OneLineReads(qsizetype maxUnits) { return 2 * (maxUnits + kOneLineLookAhead) + 1; }

// The text as one field of a line of several (a tree row's prefix, number and content): when it holds anything
// that sets or turns the direction of text (right-to-left letters, direction controls), it comes wrapped in a
// first-strong isolate (FSI … PDI), balanced so that nothing in it reaches past its end: it cannot reorder the
// fields around it, nor they it. A text without any such character is returned as it is.
QString DirectionIsolated(const QString& text);

} // namespace VisibleText
