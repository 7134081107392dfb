#pragma once
// The standard editor's content between the store and its text area. The text area keeps every character it is
// given but one kind of line break: LF, CR LF, CR, U+2029, U+FDD0 and U+FDD1 all become the end of a paragraph
// (U+2029 in its raw text), and its plain-text reading also turns no-break spaces into spaces and line separators
// (U+2028) into LF. These read its raw text instead and give each line break back.
#include <QString>
#include <QStringView>

#include <map>
#include <vector>

namespace ContentText {

// The raw text of a text area or of a selection in it, with each paragraph end written as LF.
QString FromRawText(const QString& raw);

// The text as a text area shows it after receiving these characters: each line break one paragraph end.
QString Shown(QStringView exact);

// The content as the text area holds it, followed through the user's edits: which stretches of it are still the
// stored content, untouched, which were carried in from the content itself (cut or copied here and pasted, or
// dragged), and which the user typed. What was left untouched or carried is stored as it was, with its own line
// breaks, wherever the edits are; what was typed as the text area shows it, a paragraph end written as LF.
//
// Positions count characters as the text area does: a line break of any kind is one. The cost of an edit grows with
// the number of places edited and the length of the edit, not with the length of the content.
class EditedContent {
public:
    // Starts over from the text the area was given (empty in add mode), with no history.
    void Reset(const QString& stored);

    // Characters that the text area is about to receive from the content itself (text cut or copied in it, pasted
    // or dropped back): when the next report adds them, they are kept as they were instead of being taken as typed,
    // and a report that takes them from one end of its stretch and adds them at the other is a move, which leaves
    // the stretch between untouched. Only the next report looks for them.
    void ExpectCarried(const QString& exact);
    void DropCarried() { mCarried.clear(); }

    // The text area reports that removed characters at position gave way to added ones, which read now as
    // addedText (the area's raw text: U+2029 for a paragraph end). A report may name more than changed (a
    // formatting pass names a whole paragraph): what reads the same as before stays untouched. A report that does
    // not fit (past the end) is taken as a change from position to the end.
    void Replace(qsizetype position, qsizetype removed, QStringView addedText);

    // The text area's undo history. After each edit the state reached is recorded under the number of steps the
    // area can undo then, and the states recorded above dropAbove are forgotten (after an edit of the user's, the
    // steps the area could redo are gone from it). When the area goes back or forth to a number, the state recorded
    // under it comes back, so a break taken back with undo is the one that was there: only when it shows what the
    // area shows now (shownNow, its raw text).
    void RecordStep(int step, int dropAbove);
    bool RecallStep(int step, QStringView shownNow);

    // Characters the text area holds, as followed.
    qsizetype Length() const { return mLength; }
    // The content to store: the stored content where untouched, the typed text elsewhere. An unchanged text gives
    // the stored content itself.
    QString Content() const;
    // The characters a stretch stands for in the content to store, for cutting or copying it.
    QString Exact(qsizetype position, qsizetype count) const { return Stretch(position, count, true); }
    // The text as the area shows it (U+2029 for a paragraph end), from position on, count characters.
    QString Shown(qsizetype position, qsizetype count) const { return Stretch(position, count, false); }

private:
    // Exact characters the content holds stretches of: the stored content first, then each text carried in.
    struct Source {
        QString text;
        // Shown positions of its CR LF pairs, two characters stored and one shown.
        std::vector<qsizetype> crLfAt;
        qsizetype shownLength = 0;
    };
    // A stretch of the text: of a source (its characters as shown, from shownStart to shownEnd) or typed.
    struct Piece {
        int source = -1; // -1: typed
        qsizetype shownStart = 0;
        qsizetype shownEnd = 0;
        QString typed; // shown form, U+2029 for a paragraph end
        bool isTyped() const { return source < 0; }
        qsizetype length() const { return isTyped() ? typed.size() : shownEnd - shownStart; }
    };
    struct State {
        std::vector<Piece> pieces;
        qsizetype length = 0;
    };
    int AddSource(const QString& exact);
    // Where a source's character at this shown position begins in its text.
    qsizetype Offset(const Source& source, qsizetype shown) const;
    // Splits the pieces so that one begins at position; the index of that piece (the number of pieces at the end).
    size_t SplitAt(qsizetype position);
    // Replaces the stretch from..to of the text with the pieces given.
    void Splice(qsizetype from, qsizetype to, std::vector<Piece> pieces);
    // A report that moved the carried text from one end of its stretch to the other; false when it is not one.
    bool MoveCarried(qsizetype position, QStringView before, QStringView addedText);
    // Characters of the text from position on, count of them: as stored (exact) or as shown.
    QString Stretch(qsizetype position, qsizetype count, bool exact) const;
    void AppendShown(QString& out, const Piece& piece, qsizetype from, qsizetype to) const;
    void AppendExact(QString& out, const Piece& piece, qsizetype from, qsizetype to) const;
    void Merge();

    std::vector<Source> mSources;
    std::vector<Piece> mPieces;
    qsizetype mLength = 0;
    // The text expected from the content itself, as a source's exact characters and as shown.
    QString mCarried;
    QString mCarriedShown;
    std::map<int, State> mSteps;
};

} // namespace ContentText
