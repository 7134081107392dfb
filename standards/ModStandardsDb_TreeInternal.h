#pragma once
// Helpers shared by the tree operations' source files; not for use outside the store.
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Database.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <algorithm>
#include <charconv>
#include <functional>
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

// A standard's children within its own set: the rows "c" below the row "p" whose ID is bound, in p's set. Standard
// IDs are unique in the whole table, so a Parent_ID that names no standard of its own set (its parent was deleted)
// can name another set's standard that took the ID later; such a row stays an orphan of its own set. The unary
// plus keeps the planner on ParentIDIdx, not on an index that begins with Abbreviation and would scan the set.
inline constexpr QLatin1StringView kChildrenInSet(
    "Standards AS p JOIN Standards AS c ON c.Parent_ID=p.ID AND +c.Abbreviation IS p.Abbreviation WHERE p.ID=?");

// The parent's ID and Position of one standard, and its set, read together: one statement per step of a walk up
// the tree.
struct Link {
    QString parentId; // "" for a top-level standard, an unknown ID or a failed read
    qint32 position = 0;
    SqlValue setId;
};
// The standard's link; inSet given: a standard of another set reads as one that is not stored.
Link ReadLink(Database& db, const QString& standardId, const std::optional<SqlValue>& inSet = std::nullopt);

// Visits the standard and each of its ancestors in its own set, from the standard up (visit gets each one's link;
// a parent that is not a standard of the set is visited as one that is not stored, and ends the walk). Stops at the
// top or at the first standard seen twice (a loop of links imported from a file).
void WalkUp(Database& db, const QString& standardId, const std::function<void(const Link&)>& visit);

// True when candidate is standardId itself or lies below it in its set: the walk from candidate up reaches
// standardId.
bool IsSelfOrDescendant(Database& db, const QString& candidate, const QString& standardId);

// True when a row of the set has the ID; false when none has or the read failed (the caller's FailureWatch tells
// which).
bool IsStored(Database& db, const QString& standardId, const QString& setId);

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
