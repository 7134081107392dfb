// Row records: copies of one Standards or StandardLevels row.
#include "ModStandardsDb.h"

namespace ModStandardsDb {

namespace {

QString text(const RecordSet& rs, const char* column) { return rs.Field(QLatin1String(column)).StringValue(); }

} // namespace

DatabaseStandard::DatabaseStandard(const RecordSet* result)
{
    if (!result || result->AtEnd())
        return;
    const RecordSet& rs = *result;
    Abbreviation = text(rs, "Abbreviation");
    Content = text(rs, "Content");
    Grade = text(rs, "Grade");
    GroupID = text(rs, "Group_ID");
    HeadingID = text(rs, "HeadingID");
    ID = text(rs, "ID");
    LastUpdated = rs.Field(QStringLiteral("LastUpdated")).DateTimeValue();
    Level = rs.Field(QStringLiteral("Level")).IntegerValue();
    Number = text(rs, "Number");
    ParentID = text(rs, "Parent_ID");
    Prefix = text(rs, "Prefix");
    Subject = text(rs, "Subject");
    Title = text(rs, "Title");
    Year = text(rs, "Year");
}

DatabaseStandardLevel::DatabaseStandardLevel(const RecordSet* result)
{
    if (!result || result->AtEnd())
        return;
    const RecordSet& rs = *result;
    Abbreviation = text(rs, "Abbreviation");
    Level = rs.Field(QStringLiteral("Level")).IntegerValue();
    Name = text(rs, "Name");
    NumberingFormat = text(rs, "NumberingFormat");
}

} // namespace ModStandardsDb
