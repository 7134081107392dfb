#include "standards/ModStandardsDb_Listing.h"

#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Database.h"
#include "standards/ModStandardsDb_TreeInternal.h"

#include <QStringDecoder>

#include <algorithm>
#include <utility>
#include <vector>

namespace ModStandardsDb::Listing {
namespace {

// Whether a row has children in its set is read in the same statement as the rows (through the Parent_ID index),
// instead of one count query per row; the first child found answers it.
const QString kHasChildren =
    QStringLiteral("EXISTS (SELECT 1 FROM Standards c WHERE c.Parent_ID = s.ID AND +c.Abbreviation IS s.Abbreviation)");

// A text column as a row reads it: whole when it takes at most kRowTextBytes bytes (the statement's first value),
// and then a NULL; else NULL, and then what it is ('text' or 'blob'). A long one's start is read apart
// (Database::ReadValueStart), from only the pages it lies on: a statement would read the whole value, every page
// of it, and a screenful of contents of 64 MiB would take seconds. Its length and kind are read without it.
QString rowText(QLatin1StringView column)
{
    return QStringLiteral("CASE WHEN octet_length(%1) > ?1 THEN NULL ELSE %1 END, "
                          "CASE WHEN octet_length(%1) > ?1 THEN typeof(%1) END")
        .arg(column);
}

// Where UTF-8 cut at a byte count ends without the character cut in two, if any.
qsizetype withoutCutCharacter(QByteArrayView utf8)
{
    const qsizetype n = utf8.size();
    for (qsizetype i = n - 1; i >= 0 && i >= n - 4; --i) {
        const auto byte = quint8(utf8[i]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its character began before it
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return i + length > n ? i : n;
    }
    return n;
}

// The start of a long value as the file holds it, decoded as a statement's whole value is read (a block of bytes
// and a text of a UTF-8 file as UTF-8), a character cut at the end left out: the start of what Select() reads.
QString startOfValue(const QByteArray& bytes, bool text, QStringView fileEncoding)
{
    if (text && fileEncoding.startsWith(u"UTF-16", Qt::CaseInsensitive)) {
        // Decoded with state: a surrogate or byte cut at the end stays in the decoder, out of the text. A leading
        // U+FEFF goes, as the engine's own conversion drops it.
        QStringDecoder decoder(fileEncoding.endsWith(u"be", Qt::CaseInsensitive) ? QStringDecoder::Utf16BE
                                                                                 : QStringDecoder::Utf16LE);
        return decoder(bytes);
    }
    return QUtf8StringView(bytes.constData(), withoutCutCharacter(bytes)).toString();
}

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
    // One statement text for every read (a short batch repeats an ID), so the connection prepares it once. Each
    // row's texts are read only as far as a row shows them.
    constexpr qsizetype kIdsPerRead = 64;
    static const QString sql = QStringLiteral("SELECT s.ID, s.rowid, ") + rowText(QLatin1StringView("s.Title"))
                               + QStringLiteral(", ") + rowText(QLatin1StringView("s.Content")) + QStringLiteral(", ")
                               + rowText(QLatin1StringView("s.Prefix")) + QStringLiteral(", ") + kHasChildren
                               + QStringLiteral(" FROM Standards s WHERE s.ID IN (?")
                               + QStringLiteral(",?").repeated(kIdsPerRead - 1) + QLatin1Char(')');
    const auto encoding = db.Select(QStringLiteral("PRAGMA encoding"));
    if (!encoding)
        return std::nullopt;
    const QString fileEncoding = encoding->IdxField(0).StringValue();
    QHash<QString, TreeRow> rows;
    rows.reserve(ids.size());
    for (qsizetype first = 0; first < ids.size(); first += kIdsPerRead) {
        QList<ModStandardsDb::SqlValue> values;
        values.reserve(kIdsPerRead + 1);
        values.append(qint64(kRowTextBytes));
        for (qsizetype i = 0; i < kIdsPerRead; ++i)
            values.append(ids.at(first + i < ids.size() ? first + i : first));
        bool startsRead = true;
        const bool read = db.ForEachRow(sql, values, [&](const ModStandardsDb::RowView& rs) {
            // The text in the given column, or the start of the long one the next column names.
            const auto text = [&](int column, const char* name) {
                if (rs.IsNull(column + 1))
                    return rs.Value(column).StringValue();
                const auto start = db.ReadValueStart("Standards", name, rs.Int64(1), int(kRowTextBytes));
                startsRead = startsRead && start.has_value();
                return start ? startOfValue(*start, rs.String(column + 1) == u"text", fileEncoding) : QString();
            };
            TreeRow row;
            row.id = rs.String(0);
            row.title = text(2, "Title");
            row.content = text(4, "Content");
            row.prefix = text(6, "Prefix");
            row.hasChildren = rs.Int64(8) != 0;
            rows.insert(row.id, row);
        });
        if (!read || !startsRead)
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
