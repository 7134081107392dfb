#include "standards/ModStandardsDb_Listing.h"

#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Database.h"
#include "standards/ModStandardsDb_TreeInternal.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ModStandardsDb::Listing {
namespace {

// Whether a row has children is read in the same statement as the rows (through the Parent_ID index), instead
// of one count query per row; the first child found answers it.
const QString kHasChildren = QStringLiteral("EXISTS (SELECT 1 FROM Standards c WHERE c.Parent_ID = s.ID)");

// A text column as a row reads it: the first kRowTextBytes bytes (the statement's first value) of what the store
// holds, as text, so the engine hands over no more of it whatever it holds. Cut by bytes, not by characters: the
// engine takes a lead byte with every continuation byte after it for one character, however many follow, and
// stops at a NUL. A number is read as it is.
QString rowText(QLatin1StringView column)
{
    return QStringLiteral("CASE WHEN typeof(%1) IN ('integer', 'real') THEN %1 "
                          "ELSE CAST(substr(CAST(%1 AS BLOB), 1, ?1) AS TEXT) END")
        .arg(column);
}

// Where UTF-8 cut at a byte count ends without the character cut in two, if any.
qsizetype withoutCutCharacter(QUtf8StringView utf8)
{
    const qsizetype n = utf8.size();
    for (qsizetype i = n - 1; i >= 0 && i >= n - 4; --i) {
        const auto byte = quint8(utf8.data()[i]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its character began before it
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return i + length > n ? i : n;
    }
    return n;
}

// A text read by rowText, as the start of what Select() reads of the whole: decoded the same way, a character
// cut at the end left out.
QString startOfText(const ModStandardsDb::RowView& row, int column)
{
    if (row.Kind(column) != ModStandardsDb::SqlValue::Kind::Text)
        return row.Value(column).StringValue();
    const QUtf8StringView utf8 = row.Utf8(column);
    return utf8.size() < kRowTextBytes ? utf8.toString() : utf8.first(withoutCutCharacter(utf8)).toString();
}

std::optional<QList<TreeRow>> levelIds(ModStandardsDb::Database& db, const QString& where,
                                       const QList<ModStandardsDb::SqlValue>& values)
{
    std::vector<std::pair<qint64, QString>> found; // Position, ID
    const bool read = db.ForEachRow(
        QStringLiteral("SELECT s.ID, CAST(s.HeadingID AS INTEGER) FROM Standards s ") + where, values,
        [&found](const ModStandardsDb::RowView& rs) { found.emplace_back(rs.Int64(1), rs.String(0)); });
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
    return levelIds(db, QStringLiteral("WHERE s.Parent_ID IS NULL AND +s.Abbreviation = ?"), {setId});
}

std::optional<QList<TreeRow>> ChildRows(ModStandardsDb::Database& db, const QString& parentId)
{
    return levelIds(db, QStringLiteral("WHERE s.Parent_ID = ?"), {parentId});
}

std::optional<QHash<QString, TreeRow>> RowsForIds(ModStandardsDb::Database& db, const QStringList& ids)
{
    // One statement text for every read (a short batch repeats an ID), so the connection prepares it once. Each
    // row's texts are read only as far as a row shows them.
    constexpr qsizetype kIdsPerRead = 64;
    static const QString sql = QStringLiteral("SELECT s.ID, ") + rowText(QLatin1StringView("s.Title"))
                               + QStringLiteral(", ") + rowText(QLatin1StringView("s.Content")) + QStringLiteral(", ")
                               + rowText(QLatin1StringView("s.Prefix")) + QStringLiteral(", ") + kHasChildren
                               + QStringLiteral(" FROM Standards s WHERE s.ID IN (?")
                               + QStringLiteral(",?").repeated(kIdsPerRead - 1) + QLatin1Char(')');
    QHash<QString, TreeRow> rows;
    rows.reserve(ids.size());
    for (qsizetype first = 0; first < ids.size(); first += kIdsPerRead) {
        QList<ModStandardsDb::SqlValue> values;
        values.reserve(kIdsPerRead + 1);
        values.append(qint64(kRowTextBytes));
        for (qsizetype i = 0; i < kIdsPerRead; ++i)
            values.append(ids.at(first + i < ids.size() ? first + i : first));
        const bool read = db.ForEachRow(sql, values, [&rows](const ModStandardsDb::RowView& rs) {
            TreeRow row;
            row.id = rs.String(0);
            row.title = startOfText(rs, 1);
            row.content = startOfText(rs, 2);
            row.prefix = startOfText(rs, 3);
            row.hasChildren = rs.Int64(4) != 0;
            rows.insert(row.id, row);
        });
        if (!read)
            return std::nullopt;
    }
    return rows;
}

std::optional<RowsByParent> SetRowsByParent(ModStandardsDb::Database& db, const QString& setId)
{
    using Group = QList<TreeRow>;
    Group top;
    QHash<QString, Group> groups;
    const bool read = db.ForEachRow(QStringLiteral("SELECT ID, Parent_ID, CAST(HeadingID AS INTEGER) FROM Standards "
                                                   "WHERE +Abbreviation = ?"),
                                    {setId}, [&](const ModStandardsDb::RowView& rs) {
                                        TreeRow row;
                                        row.id = rs.String(0);
                                        row.position = rs.Int64(2);
                                        row.complete = false;
                                        (rs.IsNull(1) ? top : groups[rs.String(1)]).append(std::move(row));
                                    });
    if (!read)
        return std::nullopt;
    const auto ordered = [](Group rows) {
        TreeDetail::SortByPosition(rows, [](const TreeRow& row) { return row.position; });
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
