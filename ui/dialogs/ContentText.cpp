/*
 * Keeps the edited text as a list of pieces, each a stretch of an exact source text or typed text,
 * so an edit rearranges pieces and leaves the source characters alone. Reset makes the stored
 * content source 0 and must run before Content. Replace narrows a reported change, splices new
 * pieces in and merges neighbours; RecordStep saves the resulting list for RecallStep. Pieces and
 * saved states name sources by index, so sources are only appended until the next Reset. Positions
 * count shown characters; Offset turns them into places in a source, where a CR LF takes two.
 */
#include "ui/dialogs/ContentText.h"

#include <algorithm>
#include <iterator>

namespace ContentText {
namespace {

constexpr char16_t kParagraphEnd = 0x2029;

// U+2028 is not among these, so a line separator stays an ordinary character in both the shown and
// the exact form.
constexpr bool isParagraphEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == kParagraphEnd || c == 0xFDD0 || c == 0xFDD1;
}

void appendFromRaw(QString& out, QStringView raw)
{
    for (const QChar c : raw)
        out += c.unicode() == kParagraphEnd ? QChar(u'\n') : c;
}

// A CR at the very end, or before anything but LF, is a break of its own: CR CR LF makes two
// breaks, not one.
constexpr bool isCrLf(QStringView text, qsizetype i)
{
    return text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
}

} // namespace

QString FromRawText(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    appendFromRaw(out, raw);
    return out;
}

// The text "a", CR, LF, "b" gives three characters: "a", U+2029, "b". The LF is skipped after c
// was read, so the pair is judged by its CR.
QString Shown(QStringView exact)
{
    QString out;
    out.reserve(exact.size());
    for (qsizetype i = 0; i < exact.size(); ++i) {
        const char16_t c = exact[i].unicode();
        if (isCrLf(exact, i))
            ++i;
        out += QChar(isParagraphEnd(c) ? kParagraphEnd : c);
    }
    return out;
}

int EditedContent::AddSource(const QString& exact)
{
    Source source{exact, {}, 0};
    // Here i walks the stored characters and shownLength the shown ones. For "a", CR, LF, "b" the
    // pair is noted at shown position 1 and shownLength ends at 3. The positions come out
    // ascending, which the binary search in Offset relies on.
    for (qsizetype i = 0; i < exact.size(); ++i, ++source.shownLength) {
        if (isCrLf(exact, i)) {
            source.crLfAt.push_back(source.shownLength);
            ++i;
        }
    }
    mSources.push_back(std::move(source));
    return int(mSources.size()) - 1;
}

void EditedContent::Reset(const QString& stored)
{
    mSources.clear();
    mPieces.clear();
    mSteps.clear();
    mCarried.clear();
    mCarriedShown.clear();
    const Source& source = mSources[size_t(AddSource(stored))];
    if (source.shownLength > 0)
        mPieces.push_back({0, 0, source.shownLength, {}});
    mLength = source.shownLength;
    // A fresh undo history has no steps, so the untouched content is what undoing everything comes
    // back to.
    mSteps[0] = {mPieces, mLength};
}

void EditedContent::ExpectCarried(const QString& exact)
{
    // Two forms are kept: the exact one becomes a source's text, the shown one is what can be
    // found in the area's raw text.
    mCarried = exact;
    mCarriedShown = ContentText::Shown(exact);
}

// With "a", CR, LF, "b", shown position 1 gives 1, the CR itself, and position 2 gives 3, the "b".
// A pair starting right at the position is not counted, so the result never falls between CR and
// LF.
qsizetype EditedContent::Offset(const Source& source, qsizetype shown) const
{
    // Each CR LF before the position holds one character more than it shows.
    return shown + (std::lower_bound(source.crLfAt.cbegin(), source.crLfAt.cend(), shown) - source.crLfAt.cbegin());
}

void EditedContent::AppendShown(QString& out, const Piece& piece, qsizetype from, qsizetype to) const
{
    if (piece.isTyped()) {
        out += QStringView(piece.typed).sliced(from, to - from);
        return;
    }
    const Source& source = mSources[size_t(piece.source)];
    for (qsizetype i = Offset(source, piece.shownStart + from), n = to - from; n > 0; --n) {
        const char16_t c = source.text[i].unicode();
        i += isCrLf(source.text, i) ? 2 : 1;
        out += QChar(isParagraphEnd(c) ? kParagraphEnd : c);
    }
}

void EditedContent::AppendExact(QString& out, const Piece& piece, qsizetype from, qsizetype to) const
{
    if (piece.isTyped()) {
        appendFromRaw(out, QStringView(piece.typed).sliced(from, to - from));
        return;
    }
    const Source& source = mSources[size_t(piece.source)];
    // The end is converted as well, not the length: shown 1 to 2 of "a", CR, LF, "b" becomes 1 to
    // 3 and takes both characters of the pair.
    const qsizetype start = Offset(source, piece.shownStart + from);
    out += QStringView(source.text).sliced(start, Offset(source, piece.shownStart + to) - start);
}

QString EditedContent::Stretch(qsizetype position, qsizetype count, bool exact) const
{
    QString out;
    qsizetype start = 0;
    for (const Piece& piece : mPieces) {
        const qsizetype end = start + piece.length();
        // Cuts the wanted stretch to this piece. With pieces of 3 and 2 characters, position 2 and
        // count 2 take the last character of the first and the first of the second.
        const qsizetype from = std::max(position, start);
        const qsizetype to = std::min(position + count, end);
        if (from < to)
            exact ? AppendExact(out, piece, from - start, to - start)
                  : AppendShown(out, piece, from - start, to - start);
        start = end;
        if (start >= position + count)
            break;
    }
    return out;
}

// A position already on a boundary splits nothing. Inside a piece, the front part stays at i and
// the rest goes in behind it, so indexes up to i remain valid.
size_t EditedContent::SplitAt(qsizetype position)
{
    qsizetype start = 0;
    for (size_t i = 0; i < mPieces.size(); ++i) {
        const qsizetype length = mPieces[i].length();
        if (position == start)
            return i;
        if (position < start + length) {
            Piece tail = mPieces[i];
            const qsizetype k = position - start;
            if (tail.isTyped()) {
                mPieces[i].typed.truncate(k);
                tail.typed.remove(0, k);
            } else {
                mPieces[i].shownEnd = tail.shownStart + k;
                tail.shownStart += k;
            }
            mPieces.insert(mPieces.begin() + qsizetype(i) + 1, std::move(tail));
            return i + 1;
        }
        start += length;
    }
    return mPieces.size();
}

void EditedContent::Splice(qsizetype from, qsizetype to, std::vector<Piece> pieces)
{
    // The start is split first: the later split at or behind it cannot shift the index in first.
    // With from equal to to, nothing is erased and this is a plain insertion.
    const size_t first = SplitAt(from);
    const size_t last = SplitAt(to);
    mPieces.erase(mPieces.begin() + qsizetype(first), mPieces.begin() + qsizetype(last));
    qsizetype added = 0;
    for (const Piece& piece : pieces)
        added += piece.length();
    mPieces.insert(mPieces.begin() + qsizetype(first), std::make_move_iterator(pieces.begin()),
                   std::make_move_iterator(pieces.end()));
    mLength += added - (to - from);
}

// Drops empty pieces and joins neighbours. When typed text between two halves of the stored
// content is deleted, the halves become one piece again, which lets Content recognise an unchanged
// text.
void EditedContent::Merge()
{
    std::vector<Piece> merged;
    merged.reserve(mPieces.size());
    for (Piece& piece : mPieces) {
        if (piece.length() == 0)
            continue;
        if (!merged.empty()) {
            Piece& last = merged.back();
            if (!last.isTyped() && last.source == piece.source && last.shownEnd == piece.shownStart) {
                last.shownEnd = piece.shownEnd;
                continue;
            }
            if (last.isTyped() && piece.isTyped()) {
                last.typed += piece.typed;
                continue;
            }
        }
        merged.push_back(std::move(piece));
    }
    mPieces = std::move(merged);
}

bool EditedContent::MoveCarried(qsizetype position, QStringView before, QStringView addedText)
{
    // Dragged within the area: the text went from one end of the stretch to the other, and what lies between is
    // as it was. The text moved is the carried one, with the characters it had.
    const qsizetype n = before.size();
    const qsizetype k = mCarriedShown.size();
    if (k == 0 || k >= n || addedText.size() != n)
        return false;
    // Carried "A" turning "ABC" into "BCA" is a forward move, carried "C" turning it into "CAB" a
    // backward one.
    const bool forward = addedText.first(n - k) == before.sliced(k) && addedText.sliced(n - k) == mCarriedShown;
    const bool backward = addedText.first(k) == mCarriedShown && addedText.sliced(k) == before.first(n - k);
    if (!forward && !backward)
        return false;
    const int source = AddSource(mCarried);
    const Piece moved{source, 0, k, {}};
    // The later end of the stretch is changed first in both cases, so the positions of the earlier
    // end still hold.
    if (forward) {
        Splice(position + n, position + n, {moved});
        Splice(position, position + k, {});
    } else {
        Splice(position + n - k, position + n, {});
        Splice(position, position, {moved});
    }
    return true;
}

void EditedContent::Replace(qsizetype position, qsizetype removed, QStringView addedText)
{
    position = std::clamp<qsizetype>(position, 0, mLength);
    removed = std::clamp<qsizetype>(removed, 0, mLength - position);
    const QString before = Shown(position, removed);
    const bool carried = !mCarriedShown.isEmpty();
    // Tried before the ends are compared: in a move they usually differ, and the text between
    // would then count as typed.
    if (carried && MoveCarried(position, before, addedText)) {
        DropCarried();
        Merge();
        return;
    }
    // What reads the same at either end of the reported stretch is not the user's change.
    qsizetype head = 0;
    const qsizetype most = std::min(before.size(), addedText.size());
    while (head < most && before[head] == addedText[head])
        ++head;
    qsizetype tail = 0;
    // Limited to what head left over, so no character is counted twice: "aa" becoming "aaa" gives
    // head 2, tail 0 and one typed "a".
    while (tail < most - head && before[before.size() - 1 - tail] == addedText[addedText.size() - 1 - tail])
        ++tail;
    const QStringView typed = addedText.sliced(head, addedText.size() - head - tail);
    std::vector<Piece> pieces;
    // Pasted from the content itself: the characters it had, within what was added.
    const qsizetype at = carried ? typed.indexOf(mCarriedShown) : -1;
    if (at >= 0) {
        // The typed parts around the carried text may be empty; Merge removes them.
        pieces.push_back({-1, 0, 0, typed.first(at).toString()});
        pieces.push_back({AddSource(mCarried), 0, mCarriedShown.size(), {}});
        pieces.push_back({-1, 0, 0, typed.sliced(at + mCarriedShown.size()).toString()});
    } else if (!typed.isEmpty()) {
        pieces.push_back({-1, 0, 0, typed.toString()});
    }
    DropCarried();
    Splice(position + head, position + removed - tail, std::move(pieces));
    Merge();
}

void EditedContent::RecordStep(int step, int dropAbove)
{
    // Erased before storing: with steps 0 to 3 recorded, undoing to 1 and typing gives step 2 with
    // dropAbove 1, so the old 2 and 3 go and the new 2 is stored.
    mSteps.erase(mSteps.upper_bound(dropAbove), mSteps.end());
    mSteps[step] = {mPieces, mLength};
}

bool EditedContent::RecallStep(int step, QStringView shownNow)
{
    const auto found = mSteps.find(step);
    // Equal lengths also keep the slices of shownNow below within its bounds.
    if (found == mSteps.end() || found->second.length != shownNow.size())
        return false;
    State current{std::move(mPieces), mLength};
    // Copied, not moved, so the same step can be recalled again by later undo and redo.
    mPieces = found->second.pieces;
    mLength = found->second.length;
    // Only a state that reads as the area does now: anything else would store what the user does not see.
    qsizetype start = 0;
    bool same = true;
    for (const Piece& piece : mPieces) {
        QString shown;
        AppendShown(shown, piece, 0, piece.length());
        same = shownNow.sliced(start, shown.size()) == shown;
        if (!same)
            break;
        start += shown.size();
    }
    if (!same) {
        mPieces = std::move(current.pieces);
        mLength = current.length;
    }
    return same;
}

QString EditedContent::Content() const
{
    const Source& stored = mSources.front();
    // One piece spanning all of source 0 means nothing differs, so the stored text is returned
    // without being rebuilt.
    if (mPieces.size() == 1 && mPieces.front().source == 0 && mPieces.front().shownStart == 0
        && mPieces.front().shownEnd == stored.shownLength)
        return stored.text;
    QString out;
    out.reserve(stored.text.size() + 16);
    for (const Piece& piece : mPieces)
        AppendExact(out, piece, 0, piece.length());
    return out;
}

} // namespace ContentText
