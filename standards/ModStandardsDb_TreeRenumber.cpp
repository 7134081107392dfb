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
#include <functional>
#include <optional>

#include <algorithm>
#include <vector>

namespace ModStandardsDb {

using namespace TreeDetail;

namespace {

// The standards of the set below the starting group, parents before their children: the recursion takes the rows
// in the order it found them (breadth first); a row of another set is never taken, also where its Parent_ID names
// a standard of this set. Each row comes with its parent's rowid (NULL for the starting group), so the numbers are
// chained by integers rather than by ID texts. Below a named parent, UNION drops a row met a second time, so a
// loop of Parent_ID links ends the recursion. From the top level no row can be met twice (IDs are unique, and a
// loop can never be reached from a row whose Parent_ID is NULL), so the whole set is walked with UNION ALL, which
// spares comparing every row with the rows before it. Bound: the start (the set, or the parent and the set), then
// the set.
QString visitQuery(bool wholeSet)
{
    // The unary plus keeps the planner on ParentIDIdx rather than an index that scans the whole set.
    const QString start = wholeSet ? QStringLiteral("+Abbreviation=? AND Parent_ID IS NULL")
                                   : QStringLiteral("Parent_ID=? AND +Abbreviation=?");
    return QStringLiteral("WITH RECURSIVE visit(Row, ParentRow, ID, Position, Prefix, Number, Title, Stored) AS ("
                          "SELECT rowid, NULL, ID, CAST(HeadingID AS INTEGER), Prefix, Number, Title, HeadingID "
                          "FROM Standards WHERE ")
           + start + (wholeSet ? QStringLiteral(" UNION ALL") : QStringLiteral(" UNION"))
           + QStringLiteral(" SELECT s.rowid, visit.Row, s.ID, CAST(s.HeadingID AS INTEGER), s.Prefix, s.Number, "
                            "s.Title, s.HeadingID FROM Standards AS s JOIN visit ON s.Parent_ID=visit.ID "
                            "WHERE +s.Abbreviation=?) "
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

QByteArrayView bytesOf(QUtf8StringView text) { return QByteArrayView(text.data(), text.size()); }

// What a row holds that its numbering is compared with: its prefix, and its number, title and HeadingID where
// they are text (none otherwise: a NULL or a block of bytes is rewritten even when it reads the same, so that the
// row ends as a full rewrite would leave it).
struct StoredTexts {
    QByteArrayView prefix;
    std::optional<QByteArrayView> number;
    std::optional<QByteArrayView> title;
    std::optional<QByteArrayView> heading;
};

std::optional<QByteArrayView> textOf(const RowView& row, int column)
{
    return row.IsText(column) ? std::optional(bytesOf(row.Utf8(column))) : std::nullopt;
}

// The columns of the visit query's rows: Prefix 3, Number 4, Title 5, HeadingID 6.
StoredTexts storedTextsOf(const RowView& row)
{
    return {bytesOf(row.Utf8(3)), textOf(row, 4), textOf(row, 5), textOf(row, 6)};
}

// A title is the prefix followed by the number, compared without building it.
bool titleIs(QByteArrayView title, QByteArrayView prefix, QByteArrayView number)
{
    return title.size() == prefix.size() + number.size() && title.first(prefix.size()) == prefix
           && title.sliced(prefix.size()) == number;
}

// A sibling group whose Positions become 1, 2, ... in their order while the set is read: the top level, or the
// children of the row parentRow. A standard among them was just deleted, or one of them moves one place.
struct GapGroup {
    std::optional<qint64> parentRow;
    // A move: this row changes places with the sibling next to it in Position order, the one before it for a step
    // below 0, else the one after it.
    std::optional<qint64> movedRow;
    qint32 step = 0;
    // The group's rows are kept until all of them are read, and then placed: for a move, and for a group whose
    // rows are not stored in Position order (otherwise each is placed as it comes, which costs no copies).
    bool whole = false;

    // The group was met while reading.
    bool seen = false;
    // Its rows came out of Position order while whole was false: the pass stopped, nothing is written.
    bool outOfOrder = false;
    // The row the moved one changed places with; none when there is none on that side, and nothing is written.
    std::optional<qint64> neighbourRow;
    // The group's Positions were not 1..n in their order: gaps (or repeats) another program left were closed.
    bool closed = false;

    // The same group, nothing found yet, to be read whole.
    GapGroup ReadWhole() const
    {
        GapGroup again;
        again.parentRow = parentRow;
        again.movedRow = movedRow;
        again.step = step;
        again.whole = true;
        return again;
    }
};

// A member of the gap group, kept until the whole group has been read: its place is its turn among them all.
struct GapRow {
    qint64 row = 0;
    qint64 position = 0;
    // Its stored texts, one after the other in the group's buffer, and which of them are text.
    qsizetype at = 0;
    qsizetype sizes[4] = {};
    bool isText[3] = {};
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
        // Below a standard of another set, nothing of this set is numbered.
        if (!IsStored(db, parentId, setId))
            return !chainRead.Failed();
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
    // Run before a level becomes the one above (set below, once the gap group's handling is known).
    std::function<bool()> beforeNextLevel = [] { return true; };
    const auto find = [&](qint64 row) -> const Placed* {
        const auto it = std::lower_bound(above.rows.cbegin(), above.rows.cend(), Placed{row, 0, 0, 0}, byRow);
        return it != above.rows.cend() && it->row == row ? &*it : nullptr;
    };
    // The parent's number and depth; false when the parent was not read.
    const auto parentNumber = [&](qint64 parentRow, QByteArrayView& number, qint32& depth) {
        const Placed* found = find(parentRow);
        if (!found) {
            // The first row of a new level: the level just read is now the one above, complete with the gap
            // group's rows when it holds them.
            if (!beforeNextLevel())
                return false;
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

    // Numbers the row below the parent number given, compares it with what is stored and keeps it for the rows
    // below it. The number is built in one buffer used again for every row.
    QByteArray number;
    const auto place = [&](const StoredTexts& stored, qint64 row, QByteArrayView parent, qint32 depth,
                           qint64 position) {
        number.resize(0);
        number.append(parent);
        appendElement(number, depth, qint32(std::clamp<qint64>(position, INT_MIN, INT_MAX)));
        if (stored.number != QByteArrayView(number) || !stored.title
            || !titleIs(*stored.title, stored.prefix, number)) {
            const QString text = QString::fromUtf8(number);
            changes.append({row, text, QString::fromUtf8(stored.prefix) + text});
        }
        level.rows.push_back({row, level.numbers.size(), number.size(), depth});
        level.numbers.append(number);
    };

    // The gap group's members: each one's place is its turn in Position order, rows at one Position keeping the
    // order they came in (as when the gap is closed on its own), the moved row and its neighbour exchanged. They
    // come in the table's order. Read whole, they are kept as they come and placed once the group is complete,
    // before the first row below them; otherwise each is placed as it comes, which holds while that order is
    // Position order, as in a group kept in order.
    std::vector<GapRow> gapRows;
    QByteArray gapBytes;
    Numbered gapParent;
    qint64 turns = 0;   // members placed
    qint64 arrived = 0; // members come, read in order
    qint64 lastPosition = 0;
    const auto keepGapRow = [&](const RowView& rs) {
        const StoredTexts stored = storedTextsOf(rs);
        GapRow kept{rs.Int64(0), rs.Int64(2), gapBytes.size(), {}, {}};
        const std::optional<QByteArrayView> texts[4] = {stored.prefix, stored.number, stored.title, stored.heading};
        for (int i = 0; i < 4; ++i) {
            kept.sizes[i] = texts[i] ? texts[i]->size() : 0;
            if (i > 0)
                kept.isText[i - 1] = texts[i].has_value();
            if (texts[i])
                gapBytes.append(*texts[i]);
        }
        gapRows.push_back(kept);
    };
    // Places a member at the next turn.
    const auto placeNext = [&](const StoredTexts& stored, qint64 row) {
        const qint64 turn = ++turns;
        if (!IsDecimalText(stored.heading, turn))
            moved.append({row, turn});
        place(stored, row, gapParent.number, gapParent.depth + 1, turn);
    };
    const auto placeKept = [&] {
        for (const GapRow& r : gapRows) {
            QByteArrayView texts[4];
            for (qsizetype k = 0, at = r.at; k < 4; at += r.sizes[k++])
                texts[k] = QByteArrayView(gapBytes).sliced(at, r.sizes[k]);
            const auto text = [&](int k) { return r.isText[k - 1] ? std::optional(texts[k]) : std::nullopt; };
            placeNext({texts[0], text(1), text(2), text(3)}, r.row);
        }
        gapRows.clear();
        gapBytes.resize(0);
    };
    // A member read in order, placed as it comes; false when it comes out of order (the pass stops).
    const auto arriveInOrder = [&](const RowView& rs) {
        const qint64 position = rs.Int64(2);
        if (arrived++ > 0 && position < lastPosition) {
            gap->outOfOrder = true;
            return false;
        }
        lastPosition = position;
        placeNext(storedTextsOf(rs), rs.Int64(0));
        return true;
    };
    // The group is complete: its members are placed (read whole: now, in Position order). False when the pass is to
    // stop: a failure, or a move with no sibling on its side.
    const auto completeGroup = [&]() {
        if (!gap)
            return true;
        if (!gap->whole || gapRows.empty())
            return true;
        SortByPosition(gapRows, [](const GapRow& r) { return r.position; });
        for (size_t i = 0; i < gapRows.size() && !gap->closed; ++i)
            gap->closed = gapRows[i].position != qint64(i) + 1;
        if (gap->movedRow) {
            const auto it =
                std::find_if(gapRows.begin(), gapRows.end(), [&](const GapRow& r) { return r.row == *gap->movedRow; });
            if (it == gapRows.end())
                return false;
            const auto other = gap->step < 0 ? (it == gapRows.begin() ? gapRows.end() : it - 1) : it + 1;
            if (other == gapRows.end())
                return false;
            std::iter_swap(it, other);
            gap->neighbourRow = it->row;
        }
        placeKept();
        return true;
    };
    beforeNextLevel = [&] { return completeGroup(); };

    const auto visit = [&](const RowView& rs) {
        const qint64 row = rs.Int64(0);
        if (!ok)
            return;
        const bool inGap = gap && (gap->parentRow ? !rs.IsNull(1) && rs.Int64(1) == *gap->parentRow : rs.IsNull(1));
        if (inGap) {
            if (!gap->seen) {
                gapParent = start;
                if (gap->parentRow) {
                    QByteArrayView parent;
                    if (!parentNumber(*gap->parentRow, parent, gapParent.depth)) {
                        ok = false;
                        return;
                    }
                    gapParent.number = parent.toByteArray();
                }
            }
            gap->seen = true;
            if (gap->whole)
                keepGapRow(rs);
            else if (!arriveInOrder(rs))
                ok = false;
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
        place(storedTextsOf(rs), row, parent, depth + 1, rs.Int64(2));
    };
    // The read stops at the first failure (or a move without a neighbour): nothing is written then.
    const QList<SqlValue> bound = wholeSet ? QList<SqlValue>{setId, setId} : QList<SqlValue>{parentId, setId, setId};
    const bool read = db.ForEachRowWhile(visitQuery(wholeSet), bound, [&](const RowView& rs) {
        visit(rs);
        return ok;
    });
    if (!read || !ok || !completeGroup())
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

// renumber() closing the gap group: as its rows come, or, when they come out of Position order, in a second
// reading that keeps the group whole (gap then holds what that reading found).
bool renumberClosing(Database& db, const QString& setId, GapGroup& gap)
{
    const bool ok = renumber(db, setId, QString(), &gap);
    if (ok || !gap.outOfOrder)
        return ok;
    gap = gap.ReadWhole();
    return renumber(db, setId, QString(), &gap);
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
            const SqlValue parentRow =
                SelectValue(QStringLiteral("SELECT rowid AS r FROM Standards WHERE ID=? AND Abbreviation=?"),
                            {parentId, setId}, QStringLiteral("r"));
            if (!parentRow.IsNull())
                gap.parentRow = parentRow.Int64Value();
        }
        const QString standardSet = GetSetIdForStandard(standardId);
        // Where the standard stands decides what is closed up and renumbered: nothing is deleted on a guess.
        if (reads.Failed())
            return 0;
        // A standard of another set, or below a parent that is not a standard of the set: the two steps one after
        // the other.
        if (standardSet != setId || (!parentId.isEmpty() && !gap.parentRow)) {
            const qint32 deleted = DeleteStandardWithChildren(standardId, true);
            return deleted > 0 && RenumberAllStandardsForSet(setId) ? deleted : (deleted > 0 ? -deleted : 0);
        }
        db.BeginTransaction();
        const qint32 deleted = DeleteStandardWithChildren(standardId, false);
        if (deleted <= 0)
            return 0;
        bool ok = renumberClosing(db, setId, gap);
        // A group the set's tree does not reach (a broken chain of parents) is closed on its own, as the deletion
        // alone would close it.
        if (ok && !gap.seen)
            ok = RepairHeadingIDsForParent(setId, parentId, false);
        if (ok && db.Commit())
            return deleted;
    } catch (const std::exception&) {
    }
    RollBackHeld();
    return 0;
}

MovedStandard MoveStandardAndRenumberSet(const QString& setId, const QString& standardId, qint32 step,
                                         const std::optional<QString>& shownNeighbourId)
{
    try {
        Database& db = RequireDatabase();
        if (!MayHaveSiblingOnSide(db, setId, standardId, step))
            return {IsShownNeighbour(shownNeighbourId, QString()) ? WriteOutcome::Done : WriteOutcome::Changed, {}};
        const FailureWatch reads(db);
        // Everything the move goes by is read in its own transaction, from the file as it is then.
        const bool begun = db.BeginTransaction();
        const auto moved = db.Select(
            QStringLiteral("SELECT s.rowid AS r, s.Abbreviation AS a, s.Parent_ID AS p, (SELECT rowid FROM "
                           "Standards WHERE ID=s.Parent_ID AND Abbreviation=s.Abbreviation) AS pr FROM Standards AS s "
                           "WHERE s.ID=?"),
            {standardId});
        if (begun && moved && (moved->AtEnd() || moved->Field(QStringLiteral("a")).StringValue() != setId)) {
            RollBackHeld();
            return {WriteOutcome::Gone, {}};
        }
        if (!begun || !moved || reads.Failed()) {
            RollBackHeld();
            return {};
        }
        GapGroup gap;
        gap.movedRow = moved->Field(QStringLiteral("r")).Int64Value();
        gap.step = step;
        // A move leaves its group out of the table's order, so the next one would read it twice.
        gap.whole = true;
        const bool underParent = !moved->Field(QStringLiteral("p")).IsNull();
        if (underParent && !moved->Field(QStringLiteral("pr")).IsNull())
            gap.parentRow = moved->Field(QStringLiteral("pr")).Int64Value();
        const bool ok = (!underParent || gap.parentRow) && renumberClosing(db, setId, gap);
        if (!reads.Failed() && !gap.seen) {
            // Below a parent the set's tree does not reach (a broken chain of parents) no number applies: the two
            // places are exchanged and nothing else.
            RollBackHeld();
            return MoveStandardOneStep(setId, standardId, step, shownNeighbourId);
        }
        if (!reads.Failed() && !gap.neighbourRow) {
            // The first moved up or the last moved down: nothing changes.
            RollBackHeld();
            return {IsShownNeighbour(shownNeighbourId, QString()) ? WriteOutcome::Done : WriteOutcome::Changed, {}};
        }
        if (ok && gap.neighbourRow) {
            const SqlValue neighbourId = SelectValue(QStringLiteral("SELECT ID FROM Standards WHERE rowid=?"),
                                                     {*gap.neighbourRow}, QStringLiteral("ID"));
            // Another sibling than the one shown there: everything done in this transaction is undone.
            if (!neighbourId.IsNull() && !IsShownNeighbour(shownNeighbourId, neighbourId.StringValue())) {
                RollBackHeld();
                return {WriteOutcome::Changed, {}};
            }
            if (!neighbourId.IsNull() && db.Commit())
                return {WriteOutcome::Done, neighbourId.StringValue(), gap.closed};
        }
    } catch (const std::exception&) {
    }
    RollBackHeld();
    return {};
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
