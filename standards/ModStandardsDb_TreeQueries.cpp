// Read-only questions about the tree of standards: children, rows, Positions, depths and parents.
#include "standards/ModStandardsDb_Tree.h"
#include "standards/ModStandardsDb_TreeInternal.h"

#include <QSet>

#include <algorithm>

namespace ModStandardsDb {

namespace TreeDetail {

// Without inSet the row is looked up by ID alone; with it the row must also belong to that set.
// When Select gives no result, the default Link is returned, and its empty parentId makes WalkUp
// stop.
Link ReadLink(Database& db, const QString& standardId, const std::optional<SqlValue>& inSet)
{
    static const QString sql =
        QStringLiteral("SELECT CAST(HeadingID AS INTEGER) AS hid, Parent_ID, Abbreviation FROM Standards WHERE ID=?");
    // IS also matches NULL with NULL, so a walk that began at a standard without a set can still
    // go on; with = it would match no row.
    const auto rs = inSet ? db.Select(sql + QStringLiteral(" AND Abbreviation IS ?"), {standardId, *inSet})
                          : db.Select(sql, {standardId});
    if (!rs)
        return {};
    return {rs->Field(QStringLiteral("Parent_ID")).StringValue(), rs->Field(QStringLiteral("hid")).IntegerValue(),
            rs->Field(QStringLiteral("Abbreviation"))};
}

// Visits the standard itself first and then its ancestors, nearest first: for C below B below A,
// the order is C, B, A. An empty ID visits nothing.
void WalkUp(Database& db, const QString& standardId, const std::function<void(const Link&)>& visit)
{
    QSet<QString> seen;
    std::optional<SqlValue> set;
    // A parent already seen ends the walk, so links A to B to A give two visits and not an endless
    // loop.
    for (QString current = standardId; !current.isEmpty() && !seen.contains(current);) {
        seen.insert(current);
        const Link link = ReadLink(db, current, set);
        // The starting standard's set bounds the walk.
        if (!set)
            set = link.setId;
        visit(link);
        current = link.parentId;
    }
}

// A Link carries the parent's ID but not its own, so the standard itself is tested apart from the
// walk. The walk runs to its end even after a match.
bool IsSelfOrDescendant(Database& db, const QString& candidate, const QString& standardId)
{
    bool found = candidate == standardId;
    WalkUp(db, candidate, [&](const Link& link) { found = found || link.parentId == standardId; });
    return found;
}

// A failed query gives false just as a missing row does; renumber() tells the two apart with a
// FailureWatch around the call.
bool IsStored(Database& db, const QString& standardId, const QString& setId)
{
    const auto rs = db.Select(QStringLiteral("SELECT COUNT(*) AS cnt FROM Standards WHERE ID=? AND Abbreviation=?"),
                              {standardId, setId});
    return rs && rs->Field(QStringLiteral("cnt")).Int64Value() > 0;
}

// Does nothing when no database is held, so failure paths can call it however far they got.
void RollBackHeld()
{
    if (const auto db = HeldStandardsDatabase())
        db->Rollback();
}

} // namespace TreeDetail

using namespace TreeDetail;

qint32 GetChildCount(const QString& standardId)
{
    return Guarded(qint32(0), [&] {
        return SelectValue(QStringLiteral("SELECT COUNT(*) AS cnt FROM ") + kChildrenInSet, {standardId},
                           QStringLiteral("cnt"))
            .IntegerValue();
    });
}

std::optional<DatabaseStandard> GetDatabaseStandardForId(const QString& standardId)
{
    const auto rs = RequireDatabase().Select(QStringLiteral("SELECT * FROM Standards WHERE ID=?"), {standardId});
    if (!rs)
        return std::nullopt;
    return DatabaseStandard(*rs);
}

// The cast reads leading digits, so a stored "05" gives 5 and text without leading digits gives 0.
qint32 GetHeadingId(const QString& standardId)
{
    return SelectValue(QStringLiteral("SELECT CAST(HeadingID AS INTEGER) AS hid FROM Standards WHERE ID=?"),
                       {standardId}, QStringLiteral("hid"))
        .IntegerValue();
}

// WalkUp collects from the standard upwards, so the list is reversed to begin at the top level:
// Position 3 below a top-level standard at Position 2 gives {2, 3}. An empty ID gives an empty
// list.
QList<qint32> GetHeadingIdChainForId(const QString& standardId)
{
    QList<qint32> chain;
    WalkUp(RequireDatabase(), standardId, [&chain](const Link& link) { chain.append(link.position); });
    std::reverse(chain.begin(), chain.end());
    return chain;
}

qint32 GetHighestHeadingPositionForId(const QString& setId, const QString& parentId)
{
    return Guarded(qint32(0), [&] {
        QList<SqlValue> values;
        // The cast makes MAX compare numbers; as text, "9" would beat "10". GroupTest also fills
        // values, so it must run before the query is bound.
        const QString sql = QStringLiteral("SELECT MAX(CAST(HeadingID AS INTEGER)) AS Max FROM Standards WHERE ")
                            + GroupTest(setId, parentId, values);
        return SelectValue(sql, values, QStringLiteral("Max")).IntegerValue();
    });
}

QString GetLastChildForParent(const QString& setId, const QString& parentId)
{
    return Guarded(QString(), [&] {
        QList<SqlValue> values;
        // When siblings share the highest Position, which of them is returned is not fixed.
        const QString sql = QStringLiteral("SELECT id FROM Standards WHERE ") + GroupTest(setId, parentId, values)
                            + QStringLiteral(" ORDER BY CAST(HeadingID AS INTEGER) DESC LIMIT 1");
        return SelectValue(sql, values, QStringLiteral("id")).StringValue();
    });
}

qint32 GetLevelForId(const QString& standardId)
{
    // Each standard on the way up counts once, so a loop of links ends the walk.
    qint32 depth = 0;
    WalkUp(RequireDatabase(), standardId, [&depth](const Link&) { ++depth; });
    // An empty ID visits nothing and still counts as level 1.
    return std::max(depth, 1);
}

QString GetNewestChild(const QString& setId, const QString& parentId)
{
    QList<SqlValue> values;
    // SQLite sorts NULL lowest, so rows without a LastUpdated come last here.
    const QString sql = QStringLiteral("SELECT id FROM Standards WHERE ") + GroupTest(setId, parentId, values)
                        + QStringLiteral(" ORDER BY LastUpdated DESC LIMIT 1");
    const auto rs = RequireDatabase().Select(sql, values);
    if (!rs || rs->RowCount() == 0)
        return QString();
    return rs->Field(QStringLiteral("id")).StringValue();
}

QString GetParentId(const QString& standardId)
{
    return Guarded(QString(), [&] {
        return SelectValue(QStringLiteral("SELECT Parent_ID FROM Standards WHERE ID=?"), {standardId},
                           QStringLiteral("Parent_ID"))
            .StringValue();
    });
}

std::optional<DatabaseStandard> GetStandardAtHeadingIdForParent(const QString& setId, const QString& parentId,
                                                                 qint32 position)
{
    return Guarded(std::optional<DatabaseStandard>(), [&]() -> std::optional<DatabaseStandard> {
        // The stored text is compared, not its number: "05" is not found for 5.
        QList<SqlValue> values{QString::number(position)};
        // GroupTest appends its values behind the position, which matches the order of the
        // placeholders.
        const QString sql = QStringLiteral("SELECT * FROM Standards WHERE HeadingID=? AND ")
                            + GroupTest(setId, parentId, values) + QStringLiteral(" LIMIT 1");
        const auto rs = RequireDatabase().Select(sql, values);
        if (!rs || rs->AtEnd())
            return std::nullopt;
        return DatabaseStandard(*rs);
    });
}

// Works for a place where no standard stands yet, since only the parent's chain is read. With
// plain decimal formats, a parent chain {2, 3} and position 4 give "2.3.4."; an empty parentId
// gives "4.". The closing full stop matches what renumber() stores.
QString NumberForPlace(const QString& setId, const QString& parentId, qint32 position)
{
    QList<qint32> positions = GetHeadingIdChainForId(parentId);
    positions << position;
    QString number;
    qint32 level = 0;
    for (const qint32 at : std::as_const(positions))
        number += GetNumberForLevelWithFormat(setId, ++level, at) + u'.';
    return number;
}

} // namespace ModStandardsDb
