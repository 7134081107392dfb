// Whole sets: create, rename, delete, look up, custom-numbering flag.
#include "standards/ModStandardsDb.h"

#include "platform/Clock.h"
#include "platform/ModIdentity.h"

namespace ModStandardsDb {

namespace {

// Creates, renames, deletes and looks up whole sets, and keeps their custom-numbering flag. A set
// is one row of StandardAbbreviations, and its levels and standards carry the same ID in their
// Abbreviation column. Reads go through SelectValue inside Guarded, which is given the answer for
// a failure. Renames and flag changes hand their UPDATE to a helper as a lambda, together with a
// query for the row, while creation and deletion run their statements and end the transaction
// themselves.
const QString kSets = QStringLiteral("StandardAbbreviations");
const QString kLevels = QStringLiteral("StandardLevels");
const QString kAbbreviation = QStringLiteral("Abbreviation");

} // namespace

// Used before an UPDATE, since in SQL an UPDATE that matches no row is not an error and would not
// reveal that the set is gone.
SqlStatement SetPresenceQuery(const QString& setId)
{
    return {QStringLiteral("SELECT 1 FROM StandardAbbreviations WHERE Abbreviation=?"), {setId}};
}

// Fixed width with the largest unit first, so comparing two such texts as text also orders them by
// time, to the second.
QString CurrentDateTimeText() { return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

bool CreateSetWithName(const QString& name, QString& setId, bool addDefaultLevels)
{
    return Guarded(false, [&] {
        // The caller's setId is overwritten before anything is stored, so it names a set only when
        // the result is true.
        setId = ModIdentity::GenerateGUID();
        const auto db = HeldStandardsDatabase();
        if (!db)
            return false;
        bool ok = db->Execute(CreateInsertQuery(
            kSets, {{kAbbreviation, setId}, {QStringLiteral("Name"), name},
                    {QStringLiteral("LastUpdated"), CurrentDateTimeText()}}));
        // Adds "Level 1" to "Level 5", all in the default format, and stops at the first insert
        // that fails.
        for (int n = 1; ok && addDefaultLevels && n <= 5; ++n) {
            ok = db->Execute(CreateInsertQuery(
                kLevels, {{kAbbreviation, setId}, {QStringLiteral("Level"), n},
                          {QStringLiteral("Name"), QStringLiteral("Level %1").arg(n)},
                          {QStringLiteral("NumberingFormat"), DefaultNumberingFormat()}}));
        }
        // A set without its row or with some of its levels would be half made: all or nothing.
        if (ok && db->Commit())
            return true;
        // Also reached when the commit itself failed. It ends all pending work of the connection,
        // not just the rows added here.
        db->Rollback();
        return false;
    });
}

WriteOutcome RenameSet(const QString& setId, const QString& name)
{
    return Guarded(WriteOutcome::Failed, [&] {
        Database& db = RequireDatabase();
        return WriteIfFound(db, SetPresenceQuery(setId), [&] {
            return db.Execute(CreateUpdateQuery(kSets, {{QStringLiteral("Name"), name}}, {{kAbbreviation, setId}}));
        });
    });
}

// The editor's rename: the name it opened with goes along with the new one, so that the stored
// name can be compared before it is replaced.
EditOutcome<QString> RenameSet(const QString& setId, const QString& opened, const QString& name)
{
    return Guarded(EditOutcome<QString>(), [&] {
        Database& db = RequireDatabase();
        return EditOneValue(
            db, {QStringLiteral("SELECT Name FROM StandardAbbreviations WHERE Abbreviation=?"), {setId}}, opened, name,
            [&] {
                return db.Execute(CreateUpdateQuery(kSets, {{QStringLiteral("Name"), name}}, {{kAbbreviation, setId}}));
            });
    });
}

bool DeleteSet(const QString& setId, bool commit)
{
    return Guarded(false, [&] {
        Database& db = RequireDatabase();
        bool ok = true;
        // Execute stands to the left of && so that each table is tried even after an earlier one
        // failed; ok still remembers the failure.
        for (const QString& table : {kSets, kLevels, QStringLiteral("Standards")})
            ok = db.Execute(QStringLiteral("DELETE FROM %1 WHERE Abbreviation=?").arg(table), {setId}) && ok;
        // With commit false the transaction belongs to the caller, who must roll back on false and
        // commit on true.
        if (!ok) {
            if (commit)
                db.Rollback();
            return false;
        }
        // Vacuum has to follow the commit, as SQLite refuses it inside an open transaction. Its
        // outcome does not alter the answer, because the deletion already stands.
        if (commit) {
            if (!db.Commit()) {
                db.Rollback(); // not left pending for a later commit
                return false;
            }
            // Give the freed pages back to the file.
            db.Vacuum();
        }
        return true;
    });
}

QString GetSetName(const QString& setId)
{
    return Guarded(QString(), [&] {
        return SelectValue(QStringLiteral("SELECT Name FROM StandardAbbreviations WHERE Abbreviation=?"), {setId},
                           QStringLiteral("Name"))
            .StringValue();
    });
}

QString GetSetIdForStandard(const QString& standardId)
{
    return Guarded(QString(), [&] {
        return SelectValue(QStringLiteral("SELECT Abbreviation FROM Standards WHERE ID=?"), {standardId},
                           kAbbreviation)
            .StringValue();
    });
}

bool HasSetForId(const QString& setId)
{
    return Guarded(false, [&] {
        // COUNT gives one row even for an unknown ID, so a missing set reads as 0 and not as an
        // empty result.
        return SelectValue(QStringLiteral("SELECT COUNT(*) AS cnt FROM StandardAbbreviations WHERE Abbreviation=?"),
                           {setId}, QStringLiteral("cnt"))
                   .Int64Value()
               > 0;
    });
}

bool GetAllowCustomNumbering(const QString& setId)
{
    return Guarded(false, [&] {
        // Only a stored 1 allows custom numbering; NULL, 0 and other numbers do not.
        return SelectValue(QStringLiteral("SELECT AllowCustomNumbering FROM StandardAbbreviations WHERE Abbreviation=?"),
                           {setId}, QStringLiteral("AllowCustomNumbering"))
                   .Int64Value()
               == 1;
    });
}

EditOutcome<bool> SetAllowCustomNumbering(const QString& setId, bool opened, bool allow)
{
    // The flag travels as "1" or "0" because EditOneValue is used here with texts. The CASE in the
    // query brings the stored value to the same two forms: a NULL would otherwise match neither
    // and look like a change made elsewhere.
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    const EditOutcome<QString> edit = Guarded(EditOutcome<QString>(), [&] {
        Database& db = RequireDatabase();
        return EditOneValue(
            db,
            {QStringLiteral("SELECT CASE WHEN AllowCustomNumbering=1 THEN '1' ELSE '0' END FROM StandardAbbreviations "
                            "WHERE Abbreviation=?"),
             {setId}},
            flag(opened), flag(allow), [&] {
                return db.Execute(CreateUpdateQuery(kSets, {{QStringLiteral("AllowCustomNumbering"), allow ? 1 : 0}},
                                                    {{kAbbreviation, setId}}));
            });
    });
    // Turns the stored text back into a flag; anything but "1" counts as off.
    return {edit.outcome, edit.stored == flag(true), edit.changedElsewhere};
}

WriteOutcome SetAllowCustomNumbering(const QString& setId, bool allow)
{
    return Guarded(WriteOutcome::Failed, [&] {
        Database& db = RequireDatabase();
        return WriteIfFound(db, SetPresenceQuery(setId), [&] {
            return db.Execute(CreateUpdateQuery(kSets, {{QStringLiteral("AllowCustomNumbering"), allow ? 1 : 0}},
                                                {{kAbbreviation, setId}}));
        });
    });
}

} // namespace ModStandardsDb
