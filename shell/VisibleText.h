#pragma once
// Text measured and cut as a user sees it. A character here is what shows as one on screen (a grapheme cluster):
// a letter with its accents, an emoji with its modifiers, a flag; never half of a UTF-16 surrogate pair.
#include <QString>
#include <QStringView>

namespace VisibleText {

// How many characters the text shows. An unpaired surrogate counts as one.
qsizetype CharacterCount(QStringView text);

// The position (in UTF-16 units) that lies the given number of characters before position, which is taken at the
// start of its character; -1 when fewer characters precede it.
qsizetype CharactersBefore(QStringView text, qsizetype position, qsizetype characters);

// The last character boundary at or before position: cutting there splits no character. Looks only at the text
// near position, so it costs the same in a text of any length.
qsizetype BoundaryAtOrBefore(QStringView text, qsizetype position);

// The text without unpaired surrogates, which no store of UTF-8 can hold.
QString WithoutLoneSurrogates(const QString& text);

// The text on one line: every line break (LF, CR LF, CR, vertical tab, form feed, NEL, U+2028, U+2029) becomes one
// space. A result longer than maxUnits UTF-16 units is cut at a character boundary at or before maxUnits and ends
// in "…"; only that much of the text is read. A text that needs neither is returned as it is (no copy).
QString OneLine(const QString& text, qsizetype maxUnits);

} // namespace VisibleText
