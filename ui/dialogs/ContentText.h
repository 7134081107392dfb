#pragma once
// The standard editor's content between the store and its text area. The text area keeps every character it is
// given but one kind of line break: LF, CR LF, CR, U+2029, U+FDD0 and U+FDD1 all become the end of a paragraph
// (U+2029 in its raw text), and its plain-text reading also turns no-break spaces into spaces and line separators
// (U+2028) into LF. These read its raw text instead and give each line break back.
#include <QString>
#include <QStringView>

#include <vector>

namespace ContentText {

// The raw text of a text area or of a selection in it, with each paragraph end written as LF.
QString FromRawText(const QString& raw);

// The content as the text area holds it, followed through the user's edits: which stretches of it are still the
// stored content, untouched, and which the user typed. What was left untouched is stored as it was, with its own
// line breaks, wherever the edits are; what was typed as the text area shows it, paragraph ends written as LF.
//
// Positions count characters as the text area does: a line break of any kind is one. The cost of an edit grows with
// the number of places edited and the length of the edit, not with the length of the content.
class EditedContent {
public:
    // Starts over from the text the area was given (empty in add mode).
    void Reset(const QString& stored);

    // The text area reports that removed characters at position gave way to added ones, which read now as
    // addedText (the area's raw text: U+2029 for a paragraph end). A report may name more than changed (a
    // formatting pass names a whole paragraph): what reads the same as before stays untouched. A report that does
    // not fit (past the end) is taken as a change from position to the end.
    void Replace(qsizetype position, qsizetype removed, QStringView addedText);

    // Characters the text area holds, as followed.
    qsizetype Length() const { return mLength; }
    // The content to store: the stored content where untouched, the typed text elsewhere. An unchanged text gives
    // the stored content itself.
    QString Content() const;
    // The text as the area shows it (U+2029 for a paragraph end), from position on, count characters.
    QString Shown(qsizetype position, qsizetype count) const;

private:
    // A stretch of the text: of the stored content (its characters as shown, from shownStart to shownEnd) or typed.
    struct Piece {
        bool stored = false;
        qsizetype shownStart = 0;
        qsizetype shownEnd = 0;
        QString typed; // shown form, U+2029 for a paragraph end
        qsizetype length() const { return stored ? shownEnd - shownStart : typed.size(); }
    };
    // Where the stored content's character at this shown position begins in the stored text.
    qsizetype StoredOffset(qsizetype shown) const;
    // Splits the pieces so that one begins at position; the index of that piece (the number of pieces at the end).
    size_t SplitAt(qsizetype position);
    void AppendShown(QString& out, const Piece& piece, qsizetype from, qsizetype to) const;
    void Merge();

    QString mStored;
    // Shown positions of the stored content's CR LF pairs, two characters stored and one shown.
    std::vector<qsizetype> mCrLfAt;
    std::vector<Piece> mPieces;
    qsizetype mLength = 0;
};

} // namespace ContentText
