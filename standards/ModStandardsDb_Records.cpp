// Row records: copies of one Standards or StandardLevels row.
#include "standards/ModStandardsDb.h"

namespace ModStandardsDb {

namespace {

// Copies the current row of a query result into a plain record for a standard or for a level of a
// set. The constructors read the row where the result stands and do not advance it, so a caller
// going through several rows moves on itself.
QString text(const RecordSet& rs, const QString& column) { return rs.Field(column).StringValue(); }

} // namespace

DatabaseStandard::DatabaseStandard(const RecordSet* result)
{
    // The null test must come first, as AtEnd is called through the pointer. Without a row the
    // fields keep their initial values.
    if (!result || result->AtEnd())
        return;
    const RecordSet& rs = *result;
    Abbreviation = text(rs, QStringLiteral("Abbreviation"));
    Content = text(rs, QStringLiteral("Content"));
    Grade = text(rs, QStringLiteral("Grade"));
    GroupID = text(rs, QStringLiteral("Group_ID"));
    // The position stays text here, as it is stored; whoever needs it as a number converts it.
    HeadingID = text(rs, QStringLiteral("HeadingID"));
    ID = text(rs, QStringLiteral("ID"));
    LastUpdated = rs.Field(QStringLiteral("LastUpdated")).DateTimeValue();
    Level = rs.Field(QStringLiteral("Level")).IntegerValue();
    Number = text(rs, QStringLiteral("Number"));
    ParentID = text(rs, QStringLiteral("Parent_ID"));
    Prefix = text(rs, QStringLiteral("Prefix"));
    Subject = text(rs, QStringLiteral("Subject"));
    Title = text(rs, QStringLiteral("Title"));
    Year = text(rs, QStringLiteral("Year"));
}

DatabaseStandardLevel::DatabaseStandardLevel(const RecordSet* result)
{
    if (!result || result->AtEnd())
        return;
    const RecordSet& rs = *result;
    Abbreviation = text(rs, QStringLiteral("Abbreviation"));
    Level = rs.Field(QStringLiteral("Level")).IntegerValue();
    Name = text(rs, QStringLiteral("Name"));
    NumberingFormat = text(rs, QStringLiteral("NumberingFormat"));
}

} // namespace ModStandardsDb
