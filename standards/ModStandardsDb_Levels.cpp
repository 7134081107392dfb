// The levels of a set: list, count, highest, append, remove the last, rename, change the format.
#include "standards/ModStandardsDb.h"

#include <limits>

namespace ModStandardsDb {

std::optional<QList<DatabaseStandardLevel>> GetStandardLevelsForSet(const QString& setId)
{
    using Result = std::optional<QList<DatabaseStandardLevel>>;
    return Guarded(Result(), [&]() -> Result {
        auto rs = RequireDatabase().Select(
            QStringLiteral("SELECT * FROM StandardLevels WHERE Abbreviation=? ORDER BY Level ASC"), {setId});
        QList<DatabaseStandardLevel> levels;
        if (!rs)
            return levels;
        for (; !rs->AtEnd(); rs->MoveNext())
            levels.append(DatabaseStandardLevel(*rs));
        return levels;
    });
}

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
        return SelectValue(QStringLiteral("SELECT MAX(Level) as Max FROM StandardLevels WHERE Abbreviation=?"),
                           {setId}, QStringLiteral("Max"))
            .IntegerValue();
    });
}

bool AddNewLevelToSet(const QString& setId)
{
    return Guarded(false, [&] {
        const qint32 highest = GetHighestLevelForSet(setId);
        if (highest == std::numeric_limits<qint32>::max())
            return false;
        const qint32 n = highest + 1;
        return ExecuteAndCommit(CreateInsertQuery(
            QStringLiteral("StandardLevels"),
            {{QStringLiteral("Abbreviation"), setId}, {QStringLiteral("Level"), n},
             {QStringLiteral("Name"), QStringLiteral("Level %1").arg(n)},
             {QStringLiteral("NumberingFormat"), DefaultNumberingFormat()}}));
    });
}

bool DeleteLastLevelFromLevels(const QString& setId)
{
    return Guarded(false, [&] {
        return ExecuteAndCommit({QStringLiteral("DELETE FROM StandardLevels WHERE Abbreviation=? AND Level="
                                                "(SELECT MAX(Level) FROM StandardLevels WHERE Abbreviation=?)"),
                                 {setId, setId}});
    });
}

bool UpdateLevelNameForSet(const QString& setId, qint32 level, const QString& name)
{
    return Guarded(false, [&] {
        return ExecuteAndCommit(
            {QStringLiteral("UPDATE StandardLevels SET Name=? WHERE Abbreviation=? AND level=?"), {name, setId, level}});
    });
}

bool UpdateNumberFormatForSet(const QString& setId, qint32 level, const QString& format)
{
    return Guarded(false, [&] {
        return ExecuteAndCommit({QStringLiteral("UPDATE StandardLevels SET NumberingFormat=? WHERE Abbreviation=? "
                                                "AND level=?"),
                                 {format, setId, level}});
    });
}

} // namespace ModStandardsDb
