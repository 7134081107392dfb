#pragma once
// The standard editor's content between the store and its text area. The text area keeps every character it is
// given but one kind of line break: LF, CR LF, CR, U+2029, U+FDD0 and U+FDD1 all become the end of a paragraph
// (U+2029 in its raw text), and its plain-text reading also turns no-break spaces into spaces and line separators
// (U+2028) into LF. These functions read its raw text instead and give each line break back.
#include <QString>

namespace ContentText {

// The raw text of a text area or of a selection in it, with each paragraph end written as LF.
QString FromRawText(const QString& raw);

// The content to store after editing: stored is the content the text area was given, raw what it holds now. What
// the user left as it was (the longest common start and end) is taken from stored, with its own line breaks;
// what lies between is the text area's, paragraph ends written as LF. An unchanged text gives stored itself.
QString Edited(const QString& stored, const QString& raw);

} // namespace ContentText
