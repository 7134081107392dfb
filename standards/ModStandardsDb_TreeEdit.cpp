// Adding standards at the end of a sibling group and editing their texts.
#include "standards/ModStandardsDb_Tree.h"
#include "standards/ModStandardsDb_TreeInternal.h"

#include "platform/ModIdentity.h"

#include <algorithm>
#include <climits>

namespace ModStandardsDb {

using namespace TreeDetail;

namespace {

// Inserts the row and commits; the new ID, or "" with the connection rolled back. parentId empty: top level.
QString insertStandard(const QString& setId, const QString& parentId, qint64 position, qint32 level,
                       const QString& prefix, const QString& number, const QString& content)
{
    try {
        Database& db = RequireDatabase();
        // Title is worked out here from prefix and number, so the three columns of a new row agree
        // from the start.
        const QString title = TitleForPrefixAndNumber(prefix, number);
        const QString now = CurrentDateTimeText();
        const QString id = ModIdentity::GenerateGUID();
        // A top-level row gets no Parent_ID value at all, because GroupTest finds the top level by
        // IS NULL and an empty string would not match.
        ColumnValues pairs{{QStringLiteral("ID"), id}};
        if (!parentId.isEmpty())
            pairs.append({QStringLiteral("Parent_ID"), parentId});
        // The Position goes in as plain decimal text, the form IsDecimalText accepts, so a later
        // RepairHeadingIDsForParent skips this row when it already stands at its place. Group_ID
        // starts as the row's own ID.
        pairs << ColumnValue{QStringLiteral("HeadingID"), QString::number(position)}
              << ColumnValue{QStringLiteral("LastUpdated"), now} << ColumnValue{QStringLiteral("Group_ID"), id}
              << ColumnValue{QStringLiteral("Abbreviation"), setId} << ColumnValue{QStringLiteral("Level"), level}
              << ColumnValue{QStringLiteral("Title"), title} << ColumnValue{QStringLiteral("Content"), content}
              << ColumnValue{QStringLiteral("Prefix"), prefix} << ColumnValue{QStringLiteral("Number"), number};
        // The commit also ends a transaction the caller has begun, so AddStandard's checks and
        // this row take effect together.
        if (db.Execute(CreateInsertQuery(QStringLiteral("Standards"), pairs)) && db.Commit())
            return id;
    } catch (const std::exception&) {
    }
    RollBackHeld();
    return QString();
}

} // namespace

// A prefix of nothing but spaces counts as none. Otherwise the two are joined untrimmed and
// without a separator: "A." and "3" give "A.3", while " " and "3" give "3".
QString TitleForPrefixAndNumber(const QString& prefix, const QString& number)
{
    return prefix.trimmed().isEmpty() ? number : prefix + number;
}

QString AddRoot(const QString& setId, const QString& prefix, const QString& number, const QString& content)
{
    try {
        const FailureWatch reads(RequireDatabase());
        // Computed in 64 bits: a clamped highest Position of 2^31-1 must not wrap round to the front.
        const qint64 position = qint64(GetHighestHeadingPositionForId(setId, QString())) + 1;
        // A highest Position that could not be read is no reason to place the standard first.
        if (reads.Failed())
            return QString();
        return insertStandard(setId, QString(), position, 1, prefix, number, content);
    } catch (const std::exception&) {
        // insertStandard catches its own standard exceptions and rolls back, so one caught here
        // comes from the steps before it, when nothing has been written.
        return QString();
    }
}

QString AddChild(const QString& setId, const QString& parentId, const QString& prefix, const QString& number,
                 const QString& content)
{
    // An empty parent would store Parent_ID '' (not NULL): a row no query of the tree ever finds.
    if (parentId.isEmpty())
        return QString();
    try {
        const FailureWatch reads(RequireDatabase());
        const qint64 position = qint64(GetHighestHeadingPositionForId(setId, parentId)) + 1;
        const qint32 level = GetLevelForId(parentId) + 1;
        // One check covers both reads: a wrong level would be stored as readily as a wrong
        // Position.
        if (reads.Failed())
            return QString();
        return insertStandard(setId, parentId, position, level, prefix, number, content);
    } catch (const std::exception&) {
        return QString();
    }
}

// Overwrites all the texts without comparing them with what is stored; EditStandard is the variant
// that notices a change made in between.
WriteOutcome UpdateStandard(const QString& standardId, const QString& prefix, const QString& number,
                            const QString& content)
{
    return Guarded(WriteOutcome::Failed, [&] {
        Database& db = RequireDatabase();
        const SqlStatement update = CreateUpdateQuery(
            QStringLiteral("Standards"),
            {{QStringLiteral("Title"), TitleForPrefixAndNumber(prefix, number)},
             {QStringLiteral("Prefix"), prefix},
             {QStringLiteral("Number"), number},
             {QStringLiteral("Content"), content}},
            {{QStringLiteral("id"), standardId}});
        // The row is looked for first because an UPDATE that matches no row still succeeds in SQL.
        return WriteIfFound(db, {QStringLiteral("SELECT 1 FROM Standards WHERE ID=?"), {standardId}},
                            [&] { return db.Execute(update); });
    });
}

// Compares each text three ways: as opened, as edited and as stored now. Only columns judged Write
// go into the UPDATE, and a conflict in one text holds back the others too.
EditOutcome<StandardTexts> EditStandard(const QString& standardId, const StandardTexts& opened,
                                        const StandardTexts& edited)
{
    return Guarded(EditOutcome<StandardTexts>(), [&] {
        Database& db = RequireDatabase();
        EditOutcome<StandardTexts> edit;
        edit.outcome = WriteIfFound(
            db, {QStringLiteral("SELECT Prefix, Number, Content FROM Standards WHERE ID=?"), {standardId}},
            [&](const RecordSet& found) {
                const StandardTexts stored{found.IdxField(0).StringValue(), found.IdxField(1).StringValue(),
                                           found.IdxField(2).StringValue()};
                // Set before anything is decided, so the caller gets the current texts even when
                // the outcome is Changed or Failed.
                edit.stored = stored;
                // Tells of a difference in any of the three texts, whether or not it conflicts
                // with this edit.
                edit.changedElsewhere = !(stored == opened);
                // Starts from the stored texts, so that a field left alone keeps its current value
                // when Title is rebuilt.
                StandardTexts result = stored;
                ColumnValues pairs;
                bool conflict = false;
                const auto compare = [&](const QString& column, QString StandardTexts::*field) {
                    switch (CompareEdit(opened.*field, edited.*field, stored.*field)) {
                    case EditedValue::Keep: return;
                    case EditedValue::Conflict: conflict = true; return;
                    case EditedValue::Write: break;
                    }
                    result.*field = edited.*field;
                    pairs.append({column, edited.*field});
                };
                compare(QStringLiteral("Prefix"), &StandardTexts::prefix);
                compare(QStringLiteral("Number"), &StandardTexts::number);
                compare(QStringLiteral("Content"), &StandardTexts::content);
                // Tested only after all three comparisons and before the write, so an edit is
                // never stored in part.
                if (conflict)
                    return WriteOutcome::Changed;
                if (pairs.isEmpty())
                    return WriteOutcome::Done;
                // Title follows the merged texts, not the edited ones: with "A." and "3" stored
                // and only the number edited to "4", it becomes "A.4". An edit of Content alone
                // leaves Title as it is.
                if (result.prefix != stored.prefix || result.number != stored.number)
                    pairs.prepend({QStringLiteral("Title"), TitleForPrefixAndNumber(result.prefix, result.number)});
                if (!db.Execute(
                        CreateUpdateQuery(QStringLiteral("Standards"), pairs, {{QStringLiteral("id"), standardId}})))
                    return WriteOutcome::Failed;
                // Replaced only once the UPDATE has succeeded; until then it holds what was read.
                edit.stored = result;
                return WriteOutcome::Done;
            });
        return edit;
    });
}

// Checks, reads and insert share one transaction, which insertStandard ends. Without a number,
// NumberForPlace supplies one; a number given as an empty string is stored as it is.
AddedStandard AddStandard(const QString& setId, const QString& parentId, const QString& prefix,
                          const std::optional<QString>& number, const QString& content)
{
    try {
        Database& db = RequireDatabase();
        const FailureWatch reads(db);
        // Begun before anything is read: the set, the parent (a standard of the set) and the place stay as read until
        // the row is in.
        const bool begun = db.BeginTransaction();
        const bool stored = begun && HasSetForId(setId) && (parentId.isEmpty() || IsStored(db, parentId, setId));
        // Gone needs a begun transaction and reads that all succeeded; otherwise a failed read
        // would pass for a missing set or parent. Such a failure falls through to the rollback at
        // the end.
        if (begun && !reads.Failed() && !stored) {
            RollBackHeld();
            return {WriteOutcome::Gone, {}, {}};
        }
        const qint64 position = qint64(GetHighestHeadingPositionForId(setId, parentId)) + 1;
        const qint32 level = parentId.isEmpty() ? 1 : GetLevelForId(parentId) + 1;
        // Only the argument is clamped to 32 bits: Position 2147483648 is passed as 2147483647 but
        // stored in full.
        const QString numberToStore =
            number ? *number : NumberForPlace(setId, parentId, qint32(std::min<qint64>(position, INT_MAX)));
        // Neither the place nor the number may come from a read that failed.
        if (begun && !reads.Failed()) {
            // On an empty ID the rollback has already been done, so that path returns without
            // another.
            const QString id = insertStandard(setId, parentId, position, level, prefix, numberToStore, content);
            if (!id.isEmpty())
                return {WriteOutcome::Done, id, numberToStore};
            return {};
        }
    } catch (const std::exception&) {
    }
    // Reached when the transaction did not begin, a read failed or an exception was caught.
    RollBackHeld();
    return {};
}

} // namespace ModStandardsDb
