#include "standards/ModStandardsDb_Listing.h"

#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Database.h"
#include "standards/ModStandardsDb_TreeInternal.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ModStandardsDb::Listing {
namespace {

// Whether a row has children in its set is read in the same statement as the rows (through the Parent_ID index),
// instead of one count query per row; the first child found answers it.
const QString kHasChildren =
    QStringLiteral("EXISTS (SELECT 1 FROM Standards c WHERE c.Parent_ID = s.ID AND +c.Abbreviation IS s.Abbreviation)");

// The rows of one level: sql selects each one's ID and Position.
std::optional<QList<TreeRow>> levelIds(ModStandardsDb::Database& db, const QString& sql,
                                       const QList<ModStandardsDb::SqlValue>& values)
{
    std::vector<std::pair<qint64, QString>> found; // Position, ID
    const bool read = db.ForEachRow(
        sql, values, [&found](const ModStandardsDb::RowView& rs) { found.emplace_back(rs.Int64(1), rs.String(0)); });
    if (!read)
        return std::nullopt;
    // Ordered here rather than by the engine, which would carry every ID through its sorter; rows at the same
    // Position keep the order they were found in, as in SetRowsByParent.
    TreeDetail::SortByPosition(found, [](const auto& row) { return row.first; });
    QList<TreeRow> rows(qsizetype(found.size()));
    for (size_t i = 0; i < found.size(); ++i) {
        TreeRow& row = rows[qsizetype(i)];
        row.position = found[i].first;
        row.id = std::move(found[i].second);
        row.complete = false;
    }
    return rows;
}

} // namespace

bool IsListedSetId(QStringView setId)
{
    qsizetype characters = 0;
    for (qsizetype i = 0; i < setId.size() && !setId.at(i).isNull(); ++i) {
        if (setId.at(i).isHighSurrogate() && i + 1 < setId.size() && setId.at(i + 1).isLowSurrogate())
            ++i;
        if (++characters >= kMinimumListedSetIdLength)
            return true;
    }
    return false;
}

QList<ListedSet> ListedSets(ModStandardsDb::Database& db)
{
    QList<ListedSet> sets;
    auto rs = db.Select(QStringLiteral("SELECT Abbreviation, Name FROM StandardAbbreviations "
                                       "WHERE LENGTH(Abbreviation) >= ? ORDER BY Name ASC"),
                        {kMinimumListedSetIdLength});
    if (!rs)
        return sets;
    for (; !rs->AtEnd(); rs->MoveNext())
        sets.append({rs->IdxField(0).StringValue(), rs->IdxField(1).StringValue()});
    return sets;
}

std::optional<QList<TreeRow>> TopLevelRows(ModStandardsDb::Database& db, const QString& setId)
{
    // The unary plus keeps the engine off the Abbreviation index, which would visit every standard of the set;
    // the Parent_ID index goes straight to the top-level rows.
    return levelIds(db,
                    QStringLiteral("SELECT s.ID, CAST(s.HeadingID AS INTEGER) FROM Standards s "
                                   "WHERE s.Parent_ID IS NULL AND +s.Abbreviation = ?"),
                    {setId});
}

std::optional<QList<TreeRow>> ChildRows(ModStandardsDb::Database& db, const QString& parentId)
{
    return levelIds(db, QStringLiteral("SELECT c.ID, CAST(c.HeadingID AS INTEGER) FROM ") + TreeDetail::kChildrenInSet,
                    {parentId});
}

std::optional<QHash<QString, TreeRow>> RowsForIds(ModStandardsDb::Database& db, const QStringList& ids)
{
    // One statement text for every read (a short batch repeats an ID), so the connection prepares it once.
    constexpr qsizetype kIdsPerRead = 64;
    static const QString sql = QStringLiteral("SELECT s.ID, s.Title, s.Content, s.Prefix, ") + kHasChildren
                               + QStringLiteral(" FROM Standards s WHERE s.ID IN (?")
                               + QStringLiteral(",?").repeated(kIdsPerRead - 1) + QLatin1Char(')');
    QHash<QString, TreeRow> rows;
    rows.reserve(ids.size());
    for (qsizetype first = 0; first < ids.size(); first += kIdsPerRead) {
        QList<ModStandardsDb::SqlValue> values;
        values.reserve(kIdsPerRead);
        for (qsizetype i = 0; i < kIdsPerRead; ++i)
            values.append(ids.at(first + i < ids.size() ? first + i : first));
        auto rs = db.Select(sql, values);
        if (!rs)
            return std::nullopt;
        for (; !rs->AtEnd(); rs->MoveNext()) {
            TreeRow row;
            row.id = rs->IdxField(0).StringValue();
            row.title = rs->IdxField(1).StringValue();
            row.content = rs->IdxField(2).StringValue();
            row.prefix = rs->IdxField(3).StringValue();
            row.hasChildren = rs->IdxField(4).IntegerValue() != 0;
            rows.insert(row.id, row);
        }
    }
    return rows;
}

std::optional<RowsByParent> SetRowsByParent(ModStandardsDb::Database& db, const QString& setId)
{
    using Group = QList<TreeRow>;
    Group top;
    QHash<QString, Group> groups;
    const bool read = db.ForEachRow(QStringLiteral("SELECT ID, Parent_ID, Title, Content, CAST(HeadingID AS INTEGER), "
                                                   "Prefix FROM Standards WHERE +Abbreviation = ?"),
                                    {setId}, [&](const ModStandardsDb::RowView& rs) {
                                        TreeRow row;
                                        row.id = rs.String(0);
                                        row.title = rs.String(2);
                                        row.content = rs.String(3);
                                        row.position = rs.Int64(4);
                                        row.prefix = rs.String(5);
                                        (rs.IsNull(1) ? top : groups[rs.String(1)]).append(std::move(row));
                                    });
    if (!read)
        return std::nullopt;
    const auto ordered = [&groups](Group rows) {
        TreeDetail::SortByPosition(rows, [](const TreeRow& row) { return row.position; });
        for (TreeRow& row : rows)
            row.hasChildren = groups.contains(row.id);
        return rows;
    };
    RowsByParent byParent;
    byParent.topLevel = ordered(std::move(top));
    byParent.children.reserve(groups.size());
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        byParent.children.insert(it.key(), ordered(it.value()));
    return byParent;
}

} // namespace ModStandardsDb::Listing
