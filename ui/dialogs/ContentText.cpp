#include "ui/dialogs/ContentText.h"

#include <algorithm>

namespace ContentText {
namespace {

constexpr char16_t kParagraphEnd = 0x2029;

constexpr bool isParagraphEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == kParagraphEnd || c == 0xFDD0 || c == 0xFDD1;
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

void EditedContent::Reset(const QString& stored)
{
    mStored = stored;
    mCrLfAt.clear();
    qsizetype shown = 0;
    for (qsizetype i = 0; i < stored.size(); ++i, ++shown) {
        if (stored[i] == u'\r' && i + 1 < stored.size() && stored[i + 1] == u'\n') {
            mCrLfAt.push_back(shown);
            ++i;
        }
    }
    mPieces.clear();
    if (shown > 0)
        mPieces.push_back({true, 0, shown, {}});
    mLength = shown;
}

qsizetype EditedContent::StoredOffset(qsizetype shown) const
{
    // Each CR LF before the position holds one character more than it shows.
    return shown + (std::lower_bound(mCrLfAt.cbegin(), mCrLfAt.cend(), shown) - mCrLfAt.cbegin());
}

void EditedContent::AppendShown(QString& out, const Piece& piece, qsizetype from, qsizetype to) const
{
    if (!piece.stored) {
        out += QStringView(piece.typed).sliced(from, to - from);
        return;
    }
    for (qsizetype i = StoredOffset(piece.shownStart + from), n = to - from; n > 0; --n) {
        const char16_t c = mStored[i].unicode();
        i += c == u'\r' && i + 1 < mStored.size() && mStored[i + 1] == u'\n' ? 2 : 1;
        out += QChar(isParagraphEnd(c) ? kParagraphEnd : c);
    }
}

QString EditedContent::Shown(qsizetype position, qsizetype count) const
{
    QString out;
    qsizetype start = 0;
    for (const Piece& piece : mPieces) {
        const qsizetype end = start + piece.length();
        const qsizetype from = std::max(position, start);
        const qsizetype to = std::min(position + count, end);
        if (from < to)
            AppendShown(out, piece, from - start, to - start);
        start = end;
        if (start >= position + count)
            break;
    }
    return out;
}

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
            if (tail.stored) {
                mPieces[i].shownEnd = tail.shownStart + k;
                tail.shownStart += k;
            } else {
                mPieces[i].typed.truncate(k);
                tail.typed.remove(0, k);
            }
            mPieces.insert(mPieces.begin() + qsizetype(i) + 1, std::move(tail));
            return i + 1;
        }
        start += length;
    }
    return mPieces.size();
}

void EditedContent::Merge()
{
    std::vector<Piece> merged;
    merged.reserve(mPieces.size());
    for (Piece& piece : mPieces) {
        if (piece.length() == 0)
            continue;
        if (!merged.empty()) {
            Piece& last = merged.back();
            if (last.stored && piece.stored && last.shownEnd == piece.shownStart) {
                last.shownEnd = piece.shownEnd;
                continue;
            }
            if (!last.stored && !piece.stored) {
                last.typed += piece.typed;
                continue;
            }
        }
        merged.push_back(std::move(piece));
    }
    mPieces = std::move(merged);
}

void EditedContent::Replace(qsizetype position, qsizetype removed, QStringView addedText)
{
    position = std::clamp<qsizetype>(position, 0, mLength);
    removed = std::clamp<qsizetype>(removed, 0, mLength - position);
    // What reads the same at either end of the reported stretch is not the user's change.
    const QString before = Shown(position, removed);
    qsizetype head = 0;
    const qsizetype most = std::min(before.size(), addedText.size());
    while (head < most && before[head] == addedText[head])
        ++head;
    qsizetype tail = 0;
    while (tail < most - head && before[before.size() - 1 - tail] == addedText[addedText.size() - 1 - tail])
        ++tail;
    const qsizetype from = position + head;
    const qsizetype to = position + removed - tail;
    const QStringView typed = addedText.sliced(head, addedText.size() - head - tail);
    const size_t first = SplitAt(from);
    const size_t last = SplitAt(to);
    mPieces.erase(mPieces.begin() + qsizetype(first), mPieces.begin() + qsizetype(last));
    if (!typed.isEmpty())
        mPieces.insert(mPieces.begin() + qsizetype(first), Piece{false, 0, 0, typed.toString()});
    mLength += typed.size() - (to - from);
    Merge();
}

QString EditedContent::Content() const
{
    if (mPieces.size() == 1 && mPieces.front().stored && mPieces.front().shownStart == 0
        && mPieces.front().shownEnd == mLength && StoredOffset(mLength) == mStored.size())
        return mStored;
    QString out;
    out.reserve(mStored.size() + 16);
    for (const Piece& piece : mPieces) {
        if (piece.stored) {
            const qsizetype from = StoredOffset(piece.shownStart);
            out += QStringView(mStored).sliced(from, StoredOffset(piece.shownEnd) - from);
        } else {
            appendFromRaw(out, piece.typed);
        }
    }
    return out;
}

} // namespace ContentText
