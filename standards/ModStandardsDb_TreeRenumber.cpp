// Recomputing every standard's full number and title from the Positions and the set's level formats.
//
// The numbers are worked out in memory from one read of the standards to visit and one read of the set's levels,
// then stored with one prepared UPDATE per standard. Looking each number up from the database (a walk up the tree
// and a format query per level, for every standard) gives the same result at many times the cost.
#include "standards/ModStandardsDb_Tree.h"
#include "standards/ModStandardsDb_TreeInternal.h"

#include <QHash>

#include <algorithm>

namespace ModStandardsDb {

using namespace TreeDetail;

namespace {

// The standards below the starting group, parents before their children: the recursion takes the rows in the
// order it found them (breadth first). UNION drops a row met a second time, so a loop of Parent_ID links below a
// named parent ends the recursion; loops can never be reached from the top level, where every walk starts at a
// row whose Parent_ID is NULL.
QString visitQuery(bool wholeSet)
{
    // The unary plus keeps the planner on ParentIDIdx rather than an index that scans the whole set.
    const QString start =
        wholeSet ? QStringLiteral("+Abbreviation=? AND Parent_ID IS NULL") : QStringLiteral("Parent_ID=?");
    return QStringLiteral("WITH RECURSIVE visit(Row, ID, Parent_ID, Position, Prefix) AS ("
                          "SELECT rowid, ID, Parent_ID, CAST(HeadingID AS INTEGER), Prefix FROM Standards WHERE ")
           + start
           + QStringLiteral(" UNION SELECT s.rowid, s.ID, s.Parent_ID, CAST(s.HeadingID AS INTEGER), s.Prefix "
                            "FROM Standards AS s JOIN visit ON s.Parent_ID=visit.ID) "
                            "SELECT Row, ID, Parent_ID, Position, Prefix FROM visit");
}

// The formats of the set's levels by level number. std::nullopt when they cannot be read.
std::optional<QHash<qint64, QString>> readLevelFormats(Database& db, const QString& setId)
{
    auto rs = db.Select(QStringLiteral("SELECT Level, NumberingFormat FROM StandardLevels WHERE Abbreviation=?"),
                        {setId});
    if (!rs)
        return std::nullopt;
    QHash<qint64, QString> formats;
    for (; !rs->AtEnd(); rs->MoveNext()) {
        const qint64 level = rs->Field(QStringLiteral("Level")).Int64Value();
        if (!formats.contains(level))
            formats.insert(level, rs->Field(QStringLiteral("NumberingFormat")).StringValue());
    }
    return formats;
}

// Full numbers with their depth, built from the parent's.
struct Numbered {
    QString number;
    qint32 depth = 0;
};

// One row's new texts, addressed by its rowid.
struct Change {
    qint64 row;
    QString number;
    QString title;
};

// Computes and stores the numbers; false on the first failure (the caller rolls back).
bool renumber(Database& db, const QString& setId, const QString& parentId)
{
    const auto formats = readLevelFormats(db, setId);
    if (!formats)
        return false;
    const auto element = [&formats](qint32 depth, qint32 position) {
        return FormatPosition(formats->value(depth), position) + u'.';
    };

    QHash<QString, Numbered> numbers;
    if (!parentId.isEmpty()) {
        // The parent's own number is not stored here, but its descendants' numbers start with it.
        const QList<qint32> chain = GetHeadingIdChainForId(parentId);
        Numbered parent;
        for (const qint32 position : chain)
            parent.number += element(++parent.depth, position);
        numbers.insert(parentId, parent);
    }

    auto rs = db.Select(visitQuery(parentId.isEmpty()), {parentId.isEmpty() ? setId : parentId});
    if (!rs)
        return false;
    numbers.reserve(numbers.size() + rs->RowCount());
    QList<Change> changes;
    changes.reserve(rs->RowCount());
    for (; !rs->AtEnd(); rs->MoveNext()) {
        const QString id = rs->IdxField(1).StringValue();
        const QString parent = rs->IdxField(2).StringValue();
        Numbered own;
        if (!parent.isEmpty()) {
            const auto it = numbers.constFind(parent);
            if (it == numbers.constEnd())
                return false;
            own = it.value();
        }
        own.number += element(++own.depth, rs->IdxField(3).IntegerValue());
        changes.append({rs->IdxField(0).Int64Value(), own.number, rs->IdxField(4).StringValue() + own.number});
        numbers.insert(id, own);
    }

    // Written in the table's own order, so that consecutive updates mostly touch the page just written instead
    // of reading and decrypting a page per row.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.row < b.row; });
    const QString update = QStringLiteral("UPDATE Standards SET Number=?, Title=? WHERE rowid=?");
    for (const Change& change : std::as_const(changes)) {
        if (!db.Execute(update, {change.number, change.title, change.row}))
            return false;
    }
    return true;
}

} // namespace

bool RenumberAllStandardsForSet(const QString& setId, const QString& parentId)
{
    try {
        Database& db = RequireDatabase();
        const bool wholeSet = parentId.isEmpty();
        if (wholeSet)
            db.BeginTransaction();
        if (renumber(db, setId, parentId) && (!wholeSet || db.Commit()))
            return true;
    } catch (const std::exception&) {
    }
    RollBackHeld();
    return false;
}

} // namespace ModStandardsDb
