#pragma once
// Helpers shared by the tree operations' source files; not for use outside the store.
#include "standards/ModStandardsDb.h"

#include <QList>
#include <QString>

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

// Rolls back the held connection, if there is one, after a failure that left the state unknown.
void RollBackHeld();

} // namespace ModStandardsDb::TreeDetail
