#pragma once
// Helpers shared by the tree operations' source files; not for use outside the store.
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Database.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <algorithm>
#include <charconv>
#include <optional>

namespace ModStandardsDb::TreeDetail {

// The sibling-group test on Parent_ID: " IS NULL" for the top level (empty parent), "=?" with the parent bound
// otherwise. Appended right after the column name.
inline QString ParentTest(const QString& parentId, QList<SqlValue>& values)
{
    if (parentId.isEmpty())
        return QStringLiteral(" IS NULL");
    values << parentId;
    return QStringLiteral("=?");
}

// The test for one sibling group of a set, with its values appended: "+Abbreviation=? AND Parent_ID IS NULL" for
// the top level, "+Abbreviation=? AND Parent_ID=?" under a parent. The unary plus keeps the planner off the
// indexes that begin with Abbreviation, which would scan the whole set, and on ParentIDIdx, which finds the group.
inline QString GroupTest(const QString& setId, const QString& parentId, QList<SqlValue>& values)
{
    values << setId;
    return QStringLiteral("+Abbreviation=? AND Parent_ID") + ParentTest(parentId, values);
}

// The parent's ID and Position of one standard, read together: one statement per step of a walk up the tree.
struct Link {
    QString parentId; // "" for a top-level standard, an unknown ID or a failed read
    qint32 position = 0;
};
Link ReadLink(Database& db, const QString& standardId);

// True when candidate is standardId itself or lies below it: the walk from candidate up the Parent_ID links
// reaches standardId. Stops at the top or at the first standard seen twice (a loop of links).
bool IsSelfOrDescendant(Database& db, const QString& candidate, const QString& standardId);

// True when a row has the ID; false when none has or the read failed (the caller's FailureWatch tells which).
bool IsStored(Database& db, const QString& standardId);

// A first look before a move of one step begins its transaction: false only when the file, as read now, holds no
// sibling of the standard's group on that side (at or before its Position for a step below 0, at or after it
// otherwise), so that the move of the first standard up or the last one down begins nothing. True when it may
// hold one, and when the standard or the answer could not be read: the move's own transaction decides then.
bool MayHaveSiblingOnSide(Database& db, const QString& setId, const QString& standardId, qint32 step);

// Rolls back the held connection, if there is one, after a failure that left the state unknown.
void RollBackHeld();

// Whether the sibling a move found on its side ("" for none) is the one the caller showed there; true when the
// caller showed nothing to compare with.
inline bool IsShownNeighbour(const std::optional<QString>& shownNeighbourId, const QString& foundId)
{
    return !shownNeighbourId || *shownNeighbourId == foundId;
}

// True when the stored text (none: not text) is exactly the decimal form of the number ("5", not "05" or 5 as an
// integer): only such a stored Position is already what closing a gap would write.
inline bool IsDecimalText(const std::optional<QByteArrayView>& stored, qint64 number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return stored && *stored == QByteArrayView(digits, end - digits);
}

// The same for a column of a row.
inline bool IsDecimalOf(const RowView& row, int column, qint64 number)
{
    const QUtf8StringView stored = row.Utf8(column);
    return IsDecimalText(
        row.IsText(column) ? std::optional(QByteArrayView(stored.data(), stored.size())) : std::nullopt, number);
}

// Orders a sibling group's rows by Position, rows at one Position keeping the order they were found in (the order
// every listing and every gap closing shows them in). Rows are mostly stored in Position order already.
template <typename Rows, typename Position> void SortByPosition(Rows& rows, Position position)
{
    const auto byPosition = [&position](const auto& a, const auto& b) { return position(a) < position(b); };
    if (!std::is_sorted(rows.begin(), rows.end(), byPosition))
        std::stable_sort(rows.begin(), rows.end(), byPosition);
}

} // namespace ModStandardsDb::TreeDetail
