// Structural changes to the tree: deleting a subtree, moving a standard, and closing the gaps they leave.
#include "standards/ModStandardsDb_Listing.h"
#include "standards/ModStandardsDb_Tree.h"
#include "standards/ModStandardsDb_TreeInternal.h"

#include <QSet>

#include <optional>
#include <vector>

namespace ModStandardsDb {

using namespace TreeDetail;

namespace {

// The standard and everything below it in its set (bound second), found by one recursive query. UNION (not UNION
// ALL) drops a row met a second time, so a loop of Parent_ID links ends the recursion.
const QString kSubtree = QStringLiteral("WITH RECURSIVE subtree(id) AS (SELECT ? UNION SELECT Standards.ID "
                                        "FROM Standards JOIN subtree ON Standards.Parent_ID=subtree.id "
                                        "WHERE +Standards.Abbreviation IS ?) ");

// The landing Position next to the target: after it when it is the last of the group, at the head of the group
// when it is the first, right after it within one group, right before it when coming from another group.
qint64 landingPosition(qint32 target, qint32 highest, bool sameGroup)
{
    if (highest == target)
        return qint64(target) + 1;
    if (target == 1)
        return 0;
    return sameGroup ? qint64(target) + 1 : target;
}

// Where a step of Move Up or Move Down lands: the moved standard's Position and the nearest sibling's on that
// side (none: neighbourId ""). stored: a row of the set has the moved standard's ID.
struct StepPlaces {
    bool stored = false;
    qint64 position = 0;
    QString neighbourId;
    qint64 neighbourPosition = 0;
};

// Read from the file as it is now; std::nullopt when a read failed.
std::optional<StepPlaces> readStepPlaces(Database& db, const QString& setId, const QString& standardId, qint32 step)
{
    const auto moved = db.Select(
        QStringLiteral("SELECT Abbreviation, Parent_ID, CAST(HeadingID AS INTEGER) AS hid FROM Standards WHERE ID=?"),
        {standardId});
    if (!moved)
        return std::nullopt;
    StepPlaces places;
    if (moved->AtEnd() || moved->Field(QStringLiteral("Abbreviation")).StringValue() != setId)
        return places;
    places.stored = true;
    places.position = moved->Field(QStringLiteral("hid")).Int64Value();
    // The nearest Position on that side, across any gap.
    QList<SqlValue> values{places.position};
    const QString sql = QStringLiteral("SELECT ID, CAST(HeadingID AS INTEGER) AS hid FROM Standards WHERE "
                                       "CAST(HeadingID AS INTEGER)")
                        + (step < 0 ? QStringLiteral("<") : QStringLiteral(">")) + QStringLiteral("? AND ")
                        + GroupTest(setId, moved->Field(QStringLiteral("Parent_ID")).StringValue(), values)
                        + (step < 0 ? QStringLiteral(" ORDER BY hid DESC") : QStringLiteral(" ORDER BY hid"))
                        + QStringLiteral(" LIMIT 1");
    const auto neighbour = db.Select(sql, values);
    if (!neighbour)
        return std::nullopt;
    if (!neighbour->AtEnd()) {
        places.neighbourId = neighbour->Field(QStringLiteral("ID")).StringValue();
        places.neighbourPosition = neighbour->Field(QStringLiteral("hid")).Int64Value();
    }
    return places;
}

// Whether each row of the shown subtree has the children the list shows under it, read as the list reads them;
// std::nullopt when a read failed.
std::optional<bool> isAsShown(Database& db, const ShownSubtree& shown)
{
    using Kind = ShownChildren::Kind;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (it->kind == Kind::Unknown)
            continue;
        const auto children = Listing::ChildRows(db, it.key());
        if (!children)
            return std::nullopt;
        if (it->kind != Kind::Open) {
            if (children->isEmpty() != (it->kind == Kind::None))
                return false;
            continue;
        }
        QSet<QString> stored;
        stored.reserve(children->size());
        for (const Listing::TreeRow& child : *children)
            stored.insert(child.id);
        if (stored != QSet<QString>(it->ids.cbegin(), it->ids.cend()))
            return false;
    }
    return true;
}

} // namespace

bool TreeDetail::MayHaveSiblingOnSide(Database& db, const QString& setId, const QString& standardId, qint32 step)
{
    const auto moved = db.Select(
        QStringLiteral("SELECT Abbreviation, Parent_ID, CAST(HeadingID AS INTEGER) AS hid FROM Standards WHERE ID=?"),
        {standardId});
    if (!moved || moved->AtEnd() || moved->Field(QStringLiteral("Abbreviation")).StringValue() != setId)
        return true;
    // Stops at the first such sibling, which in a group kept in order lies near the moved one; only where there is
    // none is the whole group read.
    QList<SqlValue> values{moved->Field(QStringLiteral("hid")).Int64Value(), standardId};
    const QString sql = QStringLiteral("SELECT 1 AS found FROM Standards WHERE CAST(HeadingID AS INTEGER)")
                        + (step < 0 ? QStringLiteral("<=") : QStringLiteral(">=")) + QStringLiteral("? AND ID<>? AND ")
                        + GroupTest(setId, moved->Field(QStringLiteral("Parent_ID")).StringValue(), values)
                        + QStringLiteral(" LIMIT 1");
    const auto sibling = db.Select(sql, values);
    return !sibling || !sibling->AtEnd();
}

bool RepairHeadingIDsForParent(const QString& setId, const QString& parentId, bool ownTransaction)
{
    try {
        Database& db = RequireDatabase();
        if (ownTransaction)
            db.BeginTransaction();
        QList<SqlValue> values;
        const QString group = GroupTest(setId, parentId, values);
        // Each row's Position as a number, and whether its stored text is exactly that number's decimal form
        // (only then can it already be at its place). Ordered here, in the order the rows were found where
        // Positions are equal, as the list orders them.
        struct Row {
            qint64 position;
            qint64 rowid;
            bool plainNumber;
        };
        std::vector<Row> rows;
        bool ok = db.ForEachRow(QStringLiteral("SELECT CAST(HeadingID AS INTEGER), rowid, HeadingID FROM Standards "
                                               "WHERE ")
                                    + group,
                                values, [&rows](const RowView& rs) {
                                    const qint64 position = rs.Int64(0);
                                    rows.push_back({position, rs.Int64(1), IsDecimalOf(rs, 2, position)});
                                });
        SortByPosition(rows, [](const Row& row) { return row.position; });
        const QString update = QStringLiteral("UPDATE Standards SET HeadingID=? WHERE rowid=?");
        for (size_t i = 0; ok && i < rows.size(); ++i) {
            // A row already at its place is left alone: closing a gap near the end of a long group then writes
            // only the rows after the gap.
            const qint64 counter = qint64(i) + 1;
            if (rows[i].plainNumber && rows[i].position == counter)
                continue;
            ok = db.Execute(update, {QString::number(counter), rows[i].rowid});
        }
        if (ok && (!ownTransaction || db.Commit()))
            return true;
    } catch (const std::exception&) {
    }
    RollBackHeld();
    return false;
}

qint32 DeleteStandardWithChildren(const QString& standardId, bool outermost)
{
    try {
        Database& db = RequireDatabase();
        const FailureWatch reads(db);
        const SqlValue set = SelectValue(QStringLiteral("SELECT Abbreviation AS a FROM Standards WHERE ID=?"),
                                         {standardId}, QStringLiteral("a"));
        const QString setId = set.StringValue();
        const QString parentId = GetParentId(standardId);
        const auto subtree =
            db.Select(kSubtree + QStringLiteral("SELECT COUNT(*) AS cnt FROM subtree"), {standardId, set});
        // Without its set and parent the gap it leaves could not be closed.
        if (subtree && !reads.Failed()) {
            const qint32 count = subtree->Field(QStringLiteral("cnt")).IntegerValue();
            // One statement for the whole subtree: a failure on any row undoes all of it.
            const bool deleted =
                db.Execute(kSubtree + QStringLiteral("DELETE FROM Standards WHERE ID IN (SELECT id FROM subtree)"),
                           {standardId, set});
            if (deleted && !outermost)
                return count;
            if (deleted && RepairHeadingIDsForParent(setId, parentId, false) && db.Commit())
                return count;
        }
    } catch (const std::exception&) {
    }
    RollBackHeld();
    return 0;
}

WriteOutcome DeleteStandardOfSet(const QString& setId, const QString& standardId, bool renumber, qint32& deleted,
                                 const std::optional<ShownSubtree>& shown)
{
    deleted = 0;
    try {
        Database& db = RequireDatabase();
        const FailureWatch reads(db);
        // Begun before the rows are looked for; the deletion joins this transaction and ends it. A standard of
        // another set is not this set's to delete.
        const bool stored = db.BeginTransaction() && IsStored(db, standardId, setId);
        const std::optional<bool> asShown = stored && shown ? isAsShown(db, *shown) : std::optional(true);
        if (!reads.Failed() && asShown) {
            if (!stored || !*asShown) {
                RollBackHeld();
                return stored ? WriteOutcome::Changed : WriteOutcome::Gone;
            }
            deleted = renumber ? DeleteStandardAndRenumberSet(setId, standardId)
                               : DeleteStandardWithChildren(standardId, true);
            return deleted > 0 ? WriteOutcome::Done : WriteOutcome::Failed;
        }
    } catch (const std::exception&) {
    }
    RollBackHeld();
    return WriteOutcome::Failed;
}

MovedStandard MoveStandardOneStep(const QString& setId, const QString& standardId, qint32 step,
                                  const std::optional<QString>& shownNeighbourId)
{
    try {
        Database& db = RequireDatabase();
        // No sibling on that side: nothing to write, whatever was shown there.
        if (!MayHaveSiblingOnSide(db, setId, standardId, step))
            return {IsShownNeighbour(shownNeighbourId, QString()) ? WriteOutcome::Done : WriteOutcome::Changed, {}};
        // What the swap goes by is read once, inside its own transaction.
        std::optional<StepPlaces> places;
        if (db.BeginTransaction())
            places = readStepPlaces(db, setId, standardId, step);
        if (places && places->stored && !IsShownNeighbour(shownNeighbourId, places->neighbourId)) {
            RollBackHeld();
            return {WriteOutcome::Changed, {}};
        }
        if (places && (!places->stored || places->neighbourId.isEmpty())) {
            RollBackHeld();
            return {places->stored ? WriteOutcome::Done : WriteOutcome::Gone, {}};
        }
        // The neighbour first, then the moved standard.
        const QString place = QStringLiteral("UPDATE Standards SET HeadingID=? WHERE ID=?");
        if (places && db.Execute(place, {QString::number(places->position), places->neighbourId})
            && db.Execute(place, {QString::number(places->neighbourPosition), standardId}) && db.Commit())
            return {WriteOutcome::Done, places->neighbourId};
    } catch (const std::exception&) {
    }
    RollBackHeld();
    return {};
}

bool UpdateParentAndPosition(const QString& setId, const QString& standardId, const QString& newParentId,
                             const QString& targetId)
{
    qint64 position = 0;
    qint32 level = 1;
    QString currentParentId;
    try {
        Database& db = RequireDatabase();
        const FailureWatch reads(db);
        currentParentId = GetParentId(standardId);
        // Only a standard of the set moves, and only within it.
        if (!IsStored(db, standardId, setId) || (!newParentId.isEmpty() && !IsStored(db, newParentId, setId)))
            return false;
        // A standard under itself would detach its subtree from the tree in a loop of links.
        if (!newParentId.isEmpty() && IsSelfOrDescendant(db, newParentId, standardId))
            return false;
        position = landingPosition(GetHeadingId(targetId), GetHighestHeadingPositionForId(setId, newParentId),
                                   newParentId == currentParentId);
        if (!newParentId.isEmpty())
            level = GetLevelForId(newParentId) + 1;
        // The landing place is worked out from these reads: none of them may stand in for one that failed.
        if (reads.Failed())
            return false;
    } catch (const std::exception&) {
        return false;
    }

    try {
        Database& db = RequireDatabase();
        db.BeginTransaction();
        // Everything at or after the landing Position moves up by the Position itself, which frees it and keeps
        // the order; the repair below makes the group dense again.
        QList<SqlValue> values{position, position};
        const QString shift = QStringLiteral("UPDATE Standards SET HeadingID=CAST(HeadingID AS INTEGER)+? "
                                             "WHERE CAST(HeadingID AS INTEGER)>=? AND ")
                              + GroupTest(setId, newParentId, values);
        const SqlStatement place = CreateUpdateQuery(
            QStringLiteral("Standards"),
            {{QStringLiteral("Parent_ID"), newParentId.isEmpty() ? SqlValue() : SqlValue(newParentId)},
             {QStringLiteral("Level"), level},
             {QStringLiteral("HeadingID"), QString::number(position)}},
            {{QStringLiteral("id"), standardId}});
        if (db.Execute(shift, values) && db.Execute(place) && RepairHeadingIDsForParent(setId, newParentId, false)
            && (newParentId == currentParentId || RepairHeadingIDsForParent(setId, currentParentId, false))
            && db.Commit())
            return true;
    } catch (const std::exception&) {
    }
    RollBackHeld();
    return false;
}

} // namespace ModStandardsDb
