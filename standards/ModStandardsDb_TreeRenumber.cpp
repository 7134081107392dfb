// Recomputing every standard's full number and title from the Positions and the set's level formats.
//
// The numbers are worked out in memory from one read of the standards to visit and one read of the set's levels,
// then stored with one prepared UPDATE per standard whose stored number or title differs. Looking each number up
// from the database (a walk up the tree and a format query per level, for every standard) gives the same result at
// many times the cost; rewriting rows that already hold their texts costs most of the rest, since after an add, a
// move or a delete only the rows behind the change get new numbers.
#include "standards/ModStandardsDb_Tree.h"
#include "standards/ModStandardsDb_TreeInternal.h"

#include <QAnyStringView>
#include <QByteArrayView>
#include <QHash>
#include <QSet>

#include <charconv>
#include <climits>
#include <optional>

#include <algorithm>
#include <vector>

namespace ModStandardsDb {

using namespace TreeDetail;

namespace {

// The standards below the starting group, parents before their children: the recursion takes the rows in the
// order it found them (breadth first). Each row comes with its parent's rowid (NULL for the starting group), so
// the numbers are chained by integers rather than by ID texts. Below a named parent, UNION drops a row met a
// second time, so a loop of Parent_ID links ends the recursion. From the top level no row can be met twice (IDs
// are unique, and a loop can never be reached from a row whose Parent_ID is NULL), so the whole set is walked
// with UNION ALL, which spares comparing every row with the rows before it.
QString visitQuery(bool wholeSet)
{
    // The unary plus keeps the planner on ParentIDIdx rather than an index that scans the whole set.
    const QString start =
        wholeSet ? QStringLiteral("+Abbreviation=? AND Parent_ID IS NULL") : QStringLiteral("Parent_ID=?");
    return QStringLiteral("WITH RECURSIVE visit(Row, ParentRow, ID, Position, Prefix, Number, Title, Stored) AS ("
                          "SELECT rowid, NULL, ID, CAST(HeadingID AS INTEGER), Prefix, Number, Title, HeadingID "
                          "FROM Standards WHERE ")
           + start + (wholeSet ? QStringLiteral(" UNION ALL") : QStringLiteral(" UNION"))
           + QStringLiteral(" SELECT s.rowid, visit.Row, s.ID, CAST(s.HeadingID AS INTEGER), s.Prefix, s.Number, "
                            "s.Title, s.HeadingID FROM Standards AS s JOIN visit ON s.Parent_ID=visit.ID) "
                            "SELECT Row, ParentRow, Position, Prefix, Number, Title, Stored FROM visit");
}

// The formats of the set's levels by level number. std::nullopt when they cannot be read.
std::optional<QHash<qint64, QString>> readLevelFormats(Database& db, const QString& setId)
{
    auto rs =
        db.Select(QStringLiteral("SELECT Level, NumberingFormat FROM StandardLevels WHERE Abbreviation=?"), {setId});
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

// Full numbers with their depth, built from the parent's. Kept as UTF-8, as SQLite hands over the stored
// ones, so they are compared byte for byte.
struct Numbered {
    QByteArray number;
    qint32 depth = 0;
};

// One row's new texts, addressed by its rowid.
struct Change {
    qint64 row;
    QString number;
    QString title;
};

// True when the stored value is already this text: a NULL or a block of bytes is rewritten even when it reads
// the same, so that the row ends as a full rewrite would leave it.
QByteArrayView bytesOf(QUtf8StringView text) { return QByteArrayView(text.data(), text.size()); }

bool holdsText(const RowView& row, int column, QByteArrayView text)
{
    return row.IsText(column) && bytesOf(row.Utf8(column)) == text;
}

// The same for a title, which is the prefix followed by the number, compared without building it.
bool titleIs(QByteArrayView title, QByteArrayView prefix, QByteArrayView number)
{
    return title.size() == prefix.size() + number.size() && title.first(prefix.size()) == prefix
           && title.sliced(prefix.size()) == number;
}

bool holdsTitle(const RowView& row, int titleColumn, int prefixColumn, QByteArrayView number)
{
    return row.IsText(titleColumn) && titleIs(bytesOf(row.Utf8(titleColumn)), bytesOf(row.Utf8(prefixColumn)), number);
}

// A sibling group whose Positions become 1, 2, ... in their order while the set is read, because a standard
// among them was just deleted: the top level, or the children of the row parentRow.
struct GapGroup {
    std::optional<qint64> parentRow;
    // The group was met while reading.
    bool seen = false;
    // Its members came out of Position order: nothing was written, and the gap is to be closed on its own.
    bool outOfOrder = false;
};

// Computes and stores the numbers (and, with a gap group, that group's Positions); false on the first failure
// (the caller rolls back).
bool renumber(Database& db, const QString& setId, const QString& parentId, GapGroup* gap = nullptr)
{
    const auto formats = readLevelFormats(db, setId);
    if (!formats)
        return false;
    // Each level's format is looked up once, not once per standard.
    QHash<qint32, PositionFormatter> formatters;
    const auto formatterOf = [&](qint32 depth) {
        auto it = formatters.constFind(depth);
        if (it == formatters.constEnd())
            it = formatters.insert(depth, FormatterFor(formats->value(depth)));
        return it.value();
    };
    // Appends this level's element and a full stop to a number.
    const PositionFormatter numeric = FormatterFor(QString());
    const auto appendElement = [&](QByteArray& number, qint32 depth, qint32 position) {
        const PositionFormatter formatter = formatterOf(depth);
        if (formatter == numeric) {
            char digits[16];
            const auto end = std::to_chars(digits, digits + sizeof digits, position).ptr;
            number.append(digits, end - digits);
        } else {
            number += formatter(position).toUtf8();
        }
        number += '.';
    };

    // The starting group's parent: nothing above the top level, or the named parent's own number, which is not
    // stored here but begins its descendants' numbers.
    Numbered start;
    if (!parentId.isEmpty()) {
        const FailureWatch chainRead(db);
        for (const qint32 position : GetHeadingIdChainForId(parentId))
            appendElement(start.number, ++start.depth, position);
        if (chainRead.Failed())
            return false;
    }

    // The rows come level by level (the recursion's queue is first in, first out), so a row's parent is always
    // in the level read before its own: only that level's numbers are kept, one after another in one buffer,
    // with the rows ordered by rowid to be searched.
    struct Placed {
        qint64 row;
        qsizetype at;
        qsizetype size;
        qint32 depth;
    };
    struct Level {
        std::vector<Placed> rows;
        QByteArray numbers;
    };
    Level above;
    Level level;
    const auto byRow = [](const Placed& a, const Placed& b) { return a.row < b.row; };
    const auto find = [&](qint64 row) -> const Placed* {
        const auto it = std::lower_bound(above.rows.cbegin(), above.rows.cend(), Placed{row, 0, 0, 0}, byRow);
        return it != above.rows.cend() && it->row == row ? &*it : nullptr;
    };
    // The parent's number and depth; false when the parent was not read.
    const auto parentNumber = [&](qint64 parentRow, QByteArrayView& number, qint32& depth) {
        const Placed* found = find(parentRow);
        if (!found) {
            // The first row of a new level: the level just read is now the one above.
            if (!std::is_sorted(level.rows.cbegin(), level.rows.cend(), byRow))
                std::sort(level.rows.begin(), level.rows.end(), byRow);
            above = std::move(level);
            level = Level();
            found = find(parentRow);
        }
        if (!found)
            return false;
        number = QByteArrayView(above.numbers).sliced(found->at, found->size);
        depth = found->depth;
        return true;
    };
    // Below a named parent a loop of Parent_ID links brings a row once more under another parent row: its first
    // place counts. From the top level no row comes twice.
    const bool wholeSet = parentId.isEmpty();
    QSet<qint64> seen;
    QList<Change> changes;
    QList<std::pair<qint64, qint64>> moved; // rowid, new Position
    bool ok = true;

    // The gap group's members come one after another. When they come in Position order, as a group kept in
    // order does, each one's place is its turn among them (rows at one Position keep the order they came in, as
    // when the gap is closed on its own), known at once. Out of order, the pass stops and the caller closes the
    // gap and renumbers in two steps.
    qint64 gapPlaces = 0;
    qint64 lastPosition = 0;
    Numbered gapParent;

    // Numbers the row below the parent number given, compares it with what is stored and keeps it for the rows
    // below it. The number is built in one buffer used again for every row.
    QByteArray number;
    const auto place = [&](const RowView& rs, qint64 row, QByteArrayView parent, qint32 depth, qint64 position) {
        number.resize(0);
        number.append(parent);
        appendElement(number, depth, qint32(std::clamp<qint64>(position, INT_MIN, INT_MAX)));
        if (!holdsText(rs, 4, number) || !holdsTitle(rs, 5, 3, number)) {
            const QString text = QString::fromUtf8(number);
            changes.append({row, text, rs.String(3) + text});
        }
        level.rows.push_back({row, level.numbers.size(), number.size(), depth});
        level.numbers.append(number);
    };

    const auto visit = [&](const RowView& rs) {
        const qint64 row = rs.Int64(0);
        if (!ok)
            return;
        const bool inGap = gap && (gap->parentRow ? !rs.IsNull(1) && rs.Int64(1) == *gap->parentRow : rs.IsNull(1));
        if (inGap) {
            const qint64 position = rs.Int64(2);
            if (gapPlaces == 0) {
                gapParent = start;
                if (gap->parentRow) {
                    QByteArrayView parent;
                    if (!parentNumber(*gap->parentRow, parent, gapParent.depth)) {
                        ok = false;
                        return;
                    }
                    gapParent.number = parent.toByteArray();
                }
            } else if (position < lastPosition) {
                gap->outOfOrder = true;
                ok = false;
                return;
            }
            gap->seen = true;
            lastPosition = position;
            const qint64 turn = ++gapPlaces;
            if (!IsDecimalOf(rs, 6, turn))
                moved.append({row, turn});
            place(rs, row, gapParent.number, gapParent.depth + 1, turn);
            return;
        }
        if (!wholeSet) {
            if (seen.contains(row))
                return;
            seen.insert(row);
        }
        QByteArrayView parent = start.number;
        qint32 depth = start.depth;
        if (!rs.IsNull(1) && !parentNumber(rs.Int64(1), parent, depth)) {
            ok = false;
            return;
        }
        place(rs, row, parent, depth + 1, rs.Int64(2));
    };
    // The read stops at the first failure (or a gap group out of order): nothing is written then.
    const bool read = db.ForEachRowWhile(visitQuery(wholeSet), {wholeSet ? setId : parentId}, [&](const RowView& rs) {
        visit(rs);
        return ok;
    });
    if (!read || !ok)
        return false;

    const QString reposition = QStringLiteral("UPDATE Standards SET HeadingID=? WHERE rowid=?");
    for (const auto& [row, position] : std::as_const(moved)) {
        if (!db.Execute(reposition, {QString::number(position), row}))
            return false;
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

qint32 DeleteStandardAndRenumberSet(const QString& setId, const QString& standardId)
{
    try {
        Database& db = RequireDatabase();
        const FailureWatch reads(db);
        const QString parentId = GetParentId(standardId);
        GapGroup gap;
        if (!parentId.isEmpty()) {
            const SqlValue parentRow = SelectValue(QStringLiteral("SELECT rowid AS r FROM Standards WHERE ID=?"),
                                                   {parentId}, QStringLiteral("r"));
            if (!parentRow.IsNull())
                gap.parentRow = parentRow.Int64Value();
        }
        const QString standardSet = GetSetIdForStandard(standardId);
        // Where the standard stands decides what is closed up and renumbered: nothing is deleted on a guess.
        if (reads.Failed())
            return 0;
        // A standard of another set, or below a parent that is not stored: the two steps one after the other.
        if (standardSet != setId || (!parentId.isEmpty() && !gap.parentRow)) {
            const qint32 deleted = DeleteStandardWithChildren(standardId, true);
            return deleted > 0 && RenumberAllStandardsForSet(setId) ? deleted : (deleted > 0 ? -deleted : 0);
        }
        db.BeginTransaction();
        const qint32 deleted = DeleteStandardWithChildren(standardId, false);
        if (deleted <= 0)
            return 0;
        bool ok = renumber(db, setId, QString(), &gap);
        // Out of order: the two steps after all, in the same transaction. A group the set's tree does not reach
        // (a broken chain of parents) is closed on its own too, as the deletion alone would close it.
        if (!ok && gap.outOfOrder)
            ok = RepairHeadingIDsForParent(setId, parentId, false) && renumber(db, setId, QString());
        else if (ok && !gap.seen)
            ok = RepairHeadingIDsForParent(setId, parentId, false);
        if (ok && db.Commit())
            return deleted;
    } catch (const std::exception&) {
    }
    RollBackHeld();
    return 0;
}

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
