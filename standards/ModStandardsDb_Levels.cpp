// The levels of a set: list, count, highest, append, remove the last, rename, change the format.
#include "standards/ModStandardsDb.h"

#include <limits>

namespace ModStandardsDb {

// An empty list means the set has no level rows. nullopt means the read failed, so a caller can
// tell the two apart, which the plain numbers returned by the count and the highest level below
// cannot do.
std::optional<QList<DatabaseStandardLevel>> GetStandardLevelsForSet(const QString& setId)
{
    using Result = std::optional<QList<DatabaseStandardLevel>>;
    return Guarded(Result(), [&]() -> Result {
        auto rs = RequireDatabase().Select(
            QStringLiteral("SELECT * FROM StandardLevels WHERE Abbreviation=? ORDER BY Level ASC"), {setId});
        if (!rs)
            return std::nullopt;
        QList<DatabaseStandardLevel> levels;
        for (; !rs->AtEnd(); rs->MoveNext())
            levels.append(DatabaseStandardLevel(*rs));
        return levels;
    });
}

// Counts rows, so it differs from the highest level when numbers are skipped: levels 1, 2 and 4
// give 3 here and 4 from GetHighestLevelForSet. A failed read also gives 0.
qint32 GetNumberOfLevelsForSet(const QString& setId)
{
    return Guarded(qint32(0), [&] {
        return SelectValue(QStringLiteral("SELECT COUNT(*) AS cnt FROM StandardLevels WHERE Abbreviation=?"), {setId},
                           QStringLiteral("cnt"))
            .IntegerValue();
    });
}

qint32 GetHighestLevelForSet(const QString& setId)
{
    return Guarded(qint32(0), [&] {
        // MAX over no rows still returns one row, holding NULL. The alias must match the column
        // name that SelectValue looks up.
        return SelectValue(QStringLiteral("SELECT MAX(Level) as Max FROM StandardLevels WHERE Abbreviation=?"),
                           {setId}, QStringLiteral("Max"))
            .IntegerValue();
    });
}

namespace {

// The level's row, of a set that is still there; its first column is the given one.
SqlStatement LevelPresence(const QString& setId, qint32 level, const QString& column = QStringLiteral("1"))
{
    // The column goes into the SQL text because a name cannot be bound as a value, so it must
    // never come from user input. The EXISTS makes a level row whose set is gone count as not
    // found. setId is bound twice, once for each Abbreviation test.
    return {QStringLiteral("SELECT %1 FROM StandardLevels WHERE Abbreviation=? AND Level=? AND EXISTS "
                           "(SELECT 1 FROM StandardAbbreviations WHERE Abbreviation=?)")
                .arg(column),
            {setId, level, setId}};
}

// Stores a text column of a level (a program constant) unless another program changed it meanwhile.
EditOutcome<QString> editLevel(const QString& setId, qint32 level, const QString& column, const QString& opened,
                               const QString& edited)
{
    return Guarded(EditOutcome<QString>(), [&] {
        Database& db = RequireDatabase();
        // The same column is read and written: EditOneValue takes the stored text from the first
        // column of the presence row, compares it with opened and edited, and runs the UPDATE only
        // when that comparison calls for a write. Otherwise the file keeps its text, and a
        // conflict comes back as Changed.
        return EditOneValue(db, LevelPresence(setId, level, column), opened, edited, [&] {
            return db.Execute(
                QStringLiteral("UPDATE StandardLevels SET %1=? WHERE Abbreviation=? AND level=?").arg(column),
                {edited, setId, level});
        });
    });
}

} // namespace

namespace {

// Adds a level after the set's highest one, or deletes that one, as the file holds them now (in the write's
// transaction). With shownLast, only when the highest level is still that one: Changed otherwise.
WriteOutcome changeLastLevel(const QString& setId, bool add, std::optional<qint32> shownLast)
{
    return Guarded(WriteOutcome::Failed, [&] {
        Database& db = RequireDatabase();
        // The presence query looks for the set, not a level, so a set that still has no levels can
        // get its first one. A missing set gives Gone.
        return WriteIfFound(db, SetPresenceQuery(setId), [&](const RecordSet&) {
            // Set up before the read, because GetHighestLevelForSet gives 0 on failure as well;
            // without the watch, a failed read would pass for a real highest level.
            const FailureWatch read(db);
            const qint32 highest = GetHighestLevelForSet(setId);
            if (read.Failed())
                return WriteOutcome::Failed;
            // If the caller saw 3 as the last level and the file now holds 4, nothing is deleted
            // or added, and the transaction is rolled back.
            if (shownLast && *shownLast != highest)
                return WriteOutcome::Changed;
            if (!add)
                return db.Execute(QStringLiteral("DELETE FROM StandardLevels WHERE Abbreviation=? AND Level=?"),
                                  {setId, highest})
                           ? WriteOutcome::Done
                           : WriteOutcome::Failed;
            // Adding 1 to the largest qint32 would overflow, which is undefined for signed
            // integers.
            if (highest == std::numeric_limits<qint32>::max())
                return WriteOutcome::Failed;
            // Counted from the highest number, not the row count: levels 1, 2 and 4 give 5, named
            // "Level 5", where count plus one would collide with the existing 4.
            const qint32 n = highest + 1;
            return db.Execute(CreateInsertQuery(QStringLiteral("StandardLevels"),
                                                {{QStringLiteral("Abbreviation"), setId},
                                                 {QStringLiteral("Level"), n},
                                                 {QStringLiteral("Name"), QStringLiteral("Level %1").arg(n)},
                                                 {QStringLiteral("NumberingFormat"), DefaultNumberingFormat()}}))
                       ? WriteOutcome::Done
                       : WriteOutcome::Failed;
        });
    });
}

} // namespace

WriteOutcome AddNewLevelToSet(const QString& setId) { return changeLastLevel(setId, true, std::nullopt); }

WriteOutcome AddNewLevelToSet(const QString& setId, qint32 shownLast)
{
    return changeLastLevel(setId, true, shownLast);
}

WriteOutcome DeleteLastLevelFromLevels(const QString& setId) { return changeLastLevel(setId, false, std::nullopt); }

WriteOutcome DeleteLastLevelFromLevels(const QString& setId, qint32 shownLast)
{
    return changeLastLevel(setId, false, shownLast);
}

// Overwrites whatever name is stored, with no check for another program's edit; the overload that
// takes opened makes that check. Gone when the level or its set no longer exists.
WriteOutcome UpdateLevelNameForSet(const QString& setId, qint32 level, const QString& name)
{
    return Guarded(WriteOutcome::Failed, [&] {
        Database& db = RequireDatabase();
        return WriteIfFound(db, LevelPresence(setId, level), [&] {
            return db.Execute(QStringLiteral("UPDATE StandardLevels SET Name=? WHERE Abbreviation=? AND level=?"),
                              {name, setId, level});
        });
    });
}

WriteOutcome UpdateNumberFormatForSet(const QString& setId, qint32 level, const QString& format)
{
    return Guarded(WriteOutcome::Failed, [&] {
        Database& db = RequireDatabase();
        return WriteIfFound(db, LevelPresence(setId, level), [&] {
            return db.Execute(QStringLiteral("UPDATE StandardLevels SET NumberingFormat=? WHERE Abbreviation=? "
                                             "AND level=?"),
                              {format, setId, level});
        });
    });
}

// opened is the text the edit started from and comes before the new name. Both are QString, so
// swapping them still compiles.
EditOutcome<QString> UpdateLevelNameForSet(const QString& setId, qint32 level, const QString& opened,
                                           const QString& name)
{
    return editLevel(setId, level, QStringLiteral("Name"), opened, name);
}

EditOutcome<QString> UpdateNumberFormatForSet(const QString& setId, qint32 level, const QString& opened,
                                              const QString& format)
{
    return editLevel(setId, level, QStringLiteral("NumberingFormat"), opened, format);
}

} // namespace ModStandardsDb
