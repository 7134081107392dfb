// Custom standards set XML: the export of a set, streamed into its sink as the rows are read.
#include "standards/ModStandardsDb_Xml.h"

#include "platform/Loc.h"
#include "platform/RuntimeException.h"
#include "xmldict/XmlGuard.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace ModStandardsDb {

namespace {

// The standard's children in document order, and the text of its row each one holds (the set's ID and the
// level, a number, are not counted here).
constexpr const char16_t* kStandardChildren[] = {u"setId", u"parentId", u"groupId",     u"level",  u"headingId",
                                                 u"title", u"content",  u"lastUpdated", u"prefix", u"number"};
constexpr RowBytes::Text kStandardTexts[] = {
    RowBytes::kTexts, RowBytes::ParentId, RowBytes::GroupId,     RowBytes::kTexts, RowBytes::HeadingId,
    RowBytes::Title,  RowBytes::Content,  RowBytes::LastUpdated, RowBytes::Prefix, RowBytes::Number};

QString kTextTooLongToReadBack()
{
    return Loc::text("ModStandardsDb.kTextTooLongToReadBack",
                     QStringLiteral("A text of this standards set is longer than a set file may carry and still be "
                                    "read back: one text may take at most %1."));
}

QString kStandardTooLongToReadBack()
{
    return Loc::text("ModStandardsDb.kStandardTooLongToReadBack",
                     QStringLiteral("A standard of this standards set holds more than a set file may carry for one "
                                    "standard and still be read back: its ID and texts may take at most %1 "
                                    "together."));
}

QString kValuesTooLongToReadBack()
{
    return Loc::text("ModStandardsDb.kValuesTooLongToReadBack",
                     QStringLiteral("%1 take more together than a set file may carry in one element and still be "
                                    "read back: at most %2."));
}

QString kLevelTooLongToReadBack()
{
    return Loc::text("ModStandardsDb.kLevelTooLongToReadBack",
                     QStringLiteral("A level of this standards set holds more than a set file may carry for one level "
                                    "and still be read back: its name and numbering format may take at most %1 "
                                    "together."));
}

// An ID that would not come back from the file as it is stored: the standard (%1), which of its IDs (%2) and the
// ID (%3).
QString kIdNotCarried()
{
    return Loc::text("ModStandardsDb.kIdNotCarried",
                     QStringLiteral("The standard \"%1\" cannot be written to a set file as it is: %2 \"%3\" holds "
                                    "characters a set file cannot carry, so the file would not read back as the set "
                                    "is. Nothing was written."));
}
QString kIdNotText()
{
    return Loc::text("ModStandardsDb.kIdNotText",
                     QStringLiteral("The standard \"%1\" cannot be written to a set file as it is: %2 \"%3\" is not "
                                    "stored as text (UTF-8), so the file would not read back as the set is. Nothing "
                                    "was written."));
}
QString kIdEmpty()
{
    return Loc::text("ModStandardsDb.kIdEmpty",
                     QStringLiteral("The standard \"%1\" cannot be written to a set file as it is: its ID is empty, "
                                    "and a set file gives such a standard a new ID, so the file would not read back "
                                    "as the set is. Nothing was written."));
}
QString kItsId() { return Loc::text("ModStandardsDb.kItsId", QStringLiteral("its ID")); }
QString kItsParentsId() { return Loc::text("ModStandardsDb.kItsParentsId", QStringLiteral("the ID of its parent")); }
QString kItsGroupsId() { return Loc::text("ModStandardsDb.kItsGroupsId", QStringLiteral("its group's ID")); }
QString kSetIdNotCarried()
{
    return Loc::text("ModStandardsDb.kSetIdNotCarried",
                     QStringLiteral("The set's ID \"%1\" holds characters a set file cannot carry, so the file would "
                                    "not read back as the set is. Nothing was written."));
}

// Whose values a start tag carries, for the message when they are too long together.
QString kTheSetsValues()
{
    return Loc::text("ModStandardsDb.kTheSetsValues", QStringLiteral("The set's name, ID and date"));
}
QString kTheLevelsValues()
{
    return Loc::text("ModStandardsDb.kTheLevelsValues", QStringLiteral("A level's number and numbering format"));
}
QString kTheStandardsValues()
{
    return Loc::text("ModStandardsDb.kTheStandardsValues", QStringLiteral("A standard's ID"));
}

// A column as the whole-result reader reads it (SqlValue::StringValue), in UTF-8: a text or a block of bytes as
// stored, a number as its decimal text, NULL as nothing. number holds the text of a number.
QUtf8StringView columnText(const RowView& row, int column, QByteArray& number)
{
    const SqlValue::Kind kind = row.Kind(column);
    if (kind == SqlValue::Kind::Null)
        return {};
    if (kind == SqlValue::Kind::Text || kind == SqlValue::Kind::Blob)
        return row.Utf8(column);
    number = row.Value(column).StringValue().toUtf8();
    return QUtf8StringView(number);
}

// At most this many characters of a text a message shows.
constexpr qsizetype kShownCharacters = 100;

QString shortened(QStringView text)
{
    if (text.size() <= kShownCharacters)
        return text.toString();
    const qsizetype cut =
        QChar::isHighSurrogate(text[kShownCharacters - 1].unicode()) ? kShownCharacters - 1 : kShownCharacters;
    return text.first(cut).toString() + QChar(0x2026);
}

// The same for UTF-8 that may be long: only its beginning is decoded.
QString shortened(QUtf8StringView utf8)
{
    // Each character shown takes at most four bytes; the cut falls where a character begins.
    qsizetype end = std::min<qsizetype>(utf8.size(), 4 * kShownCharacters + 4);
    while (end < utf8.size() && end > 0 && (quint8(utf8.data()[end]) & 0xC0) == 0x80)
        --end;
    const QString text = QString::fromUtf8(utf8.data(), end);
    return end < utf8.size() && text.size() <= kShownCharacters ? text + QChar(0x2026) : shortened(QStringView(text));
}

// Raises UnsupportedFormatException when the ID in the row's column would not come back from a set file as it is
// stored: as another ID (a character the format leaves out, bytes that are not text) or, for the standard's own ID
// (required), as none. A missing parent's or group's ID comes back as none, as it is. standard: its name, asked for
// only then.
void requireCarried(const RowView& row, int column, bool required, const QString& which,
                    const std::function<QString()>& standardName)
{
    const SqlValue::Kind kind = row.Kind(column);
    if (kind == SqlValue::Kind::Integer || kind == SqlValue::Kind::Real)
        return; // the column's text affinity stores none: read back as the text it is written as
    const QUtf8StringView bytes = kind == SqlValue::Kind::Null ? QUtf8StringView() : row.Utf8(column);
    if (bytes.isEmpty()) {
        if (required)
            throw UnsupportedFormatException(kIdEmpty().arg(standardName()));
        return;
    }
    if (kind == SqlValue::Kind::Blob || !QByteArrayView(bytes.data(), bytes.size()).isValidUtf8())
        throw UnsupportedFormatException(kIdNotText().arg(standardName(), which, shortened(bytes)));
    // Most IDs are GUIDs: printable ASCII is carried as it is.
    const bool printable =
        std::all_of(bytes.data(), bytes.data() + bytes.size(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (printable)
        return;
    const QString id = QString::fromUtf8(bytes);
    if (!ModXML::CarriedWhole(id))
        throw UnsupportedFormatException(
            kIdNotCarried().arg(standardName(), which, shortened(ModXML::WithLeftOutShown(id))));
}

// A sort key as SQLite compares it: NULL first, then numbers by value, then texts, then blocks of bytes, each
// of those by its bytes.
struct SortKey {
    SqlValue::Kind kind = SqlValue::Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArrayView bytes; // of a text or a block of bytes; owned by the row or by a SortValue

    static SortKey of(const RowView& row, int column)
    {
        SortKey key;
        key.kind = row.Kind(column);
        if (key.kind == SqlValue::Kind::Integer)
            key.integer = row.Int64(column);
        else if (key.kind == SqlValue::Kind::Real)
            key.real = row.Value(column).DoubleValue();
        else if (key.kind != SqlValue::Kind::Null) {
            const QUtf8StringView text = row.Utf8(column);
            key.bytes = QByteArrayView(text.data(), text.size());
        }
        return key;
    }
};

int sign(auto a, auto b) { return (a > b) - (a < b); }

// An integer against a real, as SQLite compares them: exactly, also past the range where doubles hold every
// integer.
int compareIntegerReal(qint64 i, double r)
{
    if (r < -9223372036854775808.0)
        return 1;
    if (r >= 9223372036854775808.0)
        return -1;
    const qint64 whole = qint64(r);
    if (i != whole)
        return sign(i, whole);
    return sign(double(i), r);
}

int compare(const SortKey& a, const SortKey& b)
{
    const auto rank = [](SqlValue::Kind kind) {
        switch (kind) {
        case SqlValue::Kind::Null: return 0;
        case SqlValue::Kind::Integer:
        case SqlValue::Kind::Real: return 1;
        case SqlValue::Kind::Text: return 2;
        case SqlValue::Kind::Blob: return 3;
        }
        return 0;
    };
    if (rank(a.kind) != rank(b.kind))
        return sign(rank(a.kind), rank(b.kind));
    switch (rank(a.kind)) {
    case 0: return 0;
    case 1:
        if (a.kind == SqlValue::Kind::Integer && b.kind == SqlValue::Kind::Integer)
            return sign(a.integer, b.integer);
        if (a.kind == SqlValue::Kind::Real && b.kind == SqlValue::Kind::Real)
            return sign(a.real, b.real);
        return a.kind == SqlValue::Kind::Integer ? compareIntegerReal(a.integer, b.real)
                                                 : -compareIntegerReal(b.integer, a.real);
    default: {
        const int bytes = std::memcmp(a.bytes.data(), b.bytes.data(), size_t(qMin(a.bytes.size(), b.bytes.size())));
        return bytes ? sign(bytes, 0) : sign(a.bytes.size(), b.bytes.size());
    }
    }
}

// A SortKey that keeps its own bytes.
struct SortValue {
    SortKey key;
    QByteArray storage;

    SortValue() = default;
    explicit SortValue(const SortKey& from) : key(from), storage(from.bytes.toByteArray()) { key.bytes = storage; }
    SortValue(const SortValue& other) : key(other.key), storage(other.storage) { key.bytes = storage; }
    SortValue& operator=(const SortValue& other)
    {
        key = other.key;
        storage = other.storage;
        key.bytes = storage;
        return *this;
    }
};

// The rowids of a set's standards in the export's order: by level, parent's ID, position and ID, values that
// survive an export and import unchanged (NULL and "" read alike), so exporting the imported set gives the same
// text again. SQLite sorts in memory here, so it is given small keys only and never whole rows (whose texts it
// would hold all at once): the level, the parent's ID and the position, then the rowid. The set's rows are found
// through its index and read in the table's own order, a page at a time, not in the index's. Standards equal in
// all three keys (there are none in a set the program keeps) are put in the order of their IDs afterwards.
bool standardsInOrder(Database& db, const QString& setId, QList<qint64>& order)
{
    struct Run {
        qsizetype start;
        qsizetype end;
    };
    QList<Run> ties;
    SortValue level;
    SortValue parent;
    qint64 position = 0;
    qsizetype runStart = 0;
    const auto endRun = [&] {
        if (order.size() - runStart > 1)
            ties.append({runStart, order.size()});
        runStart = order.size();
    };
    const bool read = db.ForEachRow(
        QStringLiteral("SELECT rowid, IFNULL(Level, 0), IFNULL(Parent_ID, ''), CAST(IFNULL(HeadingID, '') AS INTEGER) "
                       "FROM Standards WHERE rowid IN (SELECT rowid FROM Standards WHERE Abbreviation=?) "
                       "ORDER BY 2, 3, 4, 1"),
        {setId}, [&](const RowView& row) {
            const SortKey rowLevel = SortKey::of(row, 1);
            const SortKey rowParent = SortKey::of(row, 2);
            const qint64 rowPosition = row.Int64(3);
            if (order.isEmpty() || rowPosition != position || compare(rowParent, parent.key) != 0
                || compare(rowLevel, level.key) != 0) {
                endRun();
                level = SortValue(rowLevel);
                parent = SortValue(rowParent);
                position = rowPosition;
            }
            order.append(row.Int64(0));
        });
    if (!read)
        return false;
    endRun();
    for (const Run& run : std::as_const(ties)) {
        std::vector<std::pair<SortValue, qint64>> ids;
        if (!db.ForEachRowFor(QStringLiteral("SELECT ID, rowid FROM Standards WHERE rowid=?"),
                              order.mid(run.start, run.end - run.start), [&ids](const RowView& row) {
                                  ids.emplace_back(SortValue(SortKey::of(row, 0)), row.Int64(1));
                              }))
            return false;
        std::sort(ids.begin(), ids.end(),
                  [](const auto& a, const auto& b) { return compare(a.first.key, b.first.key) < 0; });
        for (size_t i = 0; i < ids.size(); ++i)
            order[run.start + qsizetype(i)] = ids[i].second;
    }
    return true;
}

// The document onto a stream, refusing what the import would refuse (unbounded: nothing).
class SetWriter {
public:
    SetWriter(const DocumentSink& sink, bool bounded)
        : mOut(sink), mBounded(bounded), mMaxText(bounded ? MaxSetTextBytes() : kUnbounded),
          mMaxTag(bounded ? MaxSetTagBytes() : kUnbounded)
    {
    }

    // Answers what the values take together once read back.
    qint64 startTag(QStringView name, const ModXML::AttributePairs& attributes, const QString& whose)
    {
        qint64 together = 0;
        for (const auto& attribute : attributes)
            together += checked(ModXML::ReadBackLength(attribute.second));
        if (together > mMaxTag)
            throw UnsupportedFormatException(kValuesTooLongToReadBack().arg(whose, Loc::dataSize(mMaxTag)));
        ModXML::CreateElementWithAttributes(mOut, name, attributes, false);
        return together;
    }
    // Answers what the text takes once read back.
    qint64 text(QUtf8StringView utf8) { return checked(mOut.AppendEscaped(utf8)); }
    // Answers what the value takes once read back.
    template <typename Text> qint64 element(QStringView key, Text value)
    {
        return checked(ModXML::CreateElementWithKeyAndValue(mOut, key, value));
    }
    // The texts of a standard's or a level's row together, as the import adds them up for the row that keeps them.
    void checkRow(const RowBytes& row, const QString& refusal) const
    {
        if (mBounded && !row.Fits())
            throw UnsupportedFormatException(refusal.arg(Loc::dataSize(row.RoomBesideSetId())));
    }
    bool Bounded() const { return mBounded; }
    void markup(QLatin1StringView markup) { mOut.Pieces().append(markup); }
    void finish() { mOut.Finish(); }

private:
    static constexpr qint64 kUnbounded = std::numeric_limits<qint64>::max();

    qint64 checked(qint64 bytes) const
    {
        if (bytes > mMaxText)
            throw UnsupportedFormatException(kTextTooLongToReadBack().arg(Loc::dataSize(mMaxText)));
        return bytes;
    }

    ModXML::Utf8Stream mOut;
    bool mBounded;
    qint64 mMaxText;
    qint64 mMaxTag;
};

ExportOutcome exportSet(const QString& setId, const DocumentSink& sink, bool bounded)
{
    const std::shared_ptr<Database> connection = GetStandardsDatabase();
    if (!connection)
        return ExportOutcome::ReadFailed;
    Database& db = *connection;
    // Every read of the set goes into the text: a file with a part left out or read as its default would carry a
    // different set.
    const FailureWatch reads(db);
    // One read transaction for all the reads, so the document is the set as it stood at one moment, also when
    // another program changes it meanwhile. Work of the connection's own that is pending is left alone.
    struct ReadTransaction {
        Database& db;
        bool began = !db.InTransaction() && db.BeginTransaction();
        ~ReadTransaction()
        {
            if (began)
                db.Rollback();
        }
    } snapshot{db};
    const auto set =
        db.Select(QStringLiteral("SELECT LastUpdated FROM StandardAbbreviations WHERE Abbreviation=?"), {setId});
    if (!set || set->AtEnd())
        return set && !reads.Failed() ? ExportOutcome::NoSet : ExportOutcome::ReadFailed;

    // Every row holds the set's ID: one that would come back as another ID would make the file another set.
    if (bounded && !ModXML::CarriedWhole(setId))
        throw UnsupportedFormatException(kSetIdNotCarried().arg(shortened(ModXML::WithLeftOutShown(setId))));
    const qint64 setIdBytes = ModXML::ReadBackLength(setId);

    SetWriter out(sink, bounded);
    out.startTag(u"customStandards",
                 {{QStringLiteral("name"), GetSetName(setId)},
                  {QStringLiteral("setId"), setId},
                  {QStringLiteral("lastUpdated"), set->IdxField(0).StringValue()},
                  {QStringLiteral("allowCustomNumbering"),
                   GetAllowCustomNumbering(setId) ? QStringLiteral("True") : QStringLiteral("False")}},
                 kTheSetsValues());
    out.markup(QLatin1StringView("<levels>"));
    // The rows are handed over one at a time and written at once: neither the set nor its document is held.
    QByteArray number;
    db.ForEachRow(QStringLiteral("SELECT Level, NumberingFormat, Name FROM StandardLevels WHERE Abbreviation=? "
                                 "ORDER BY IFNULL(Level, 0), NumberingFormat, Name"),
                  {setId}, [&](const RowView& row) {
                      const QString format = columnText(row, 1, number).toString();
                      out.startTag(u"level",
                                   {{QStringLiteral("number"), QString::number(row.Value(0).IntegerValue())},
                                    {QStringLiteral("numberFormat"), format}},
                                   kTheLevelsValues());
                      RowBytes level;
                      level.Set(RowBytes::SetId, setIdBytes);
                      level.Set(RowBytes::Name, out.text(columnText(row, 2, number)));
                      // An empty format is read back as the one a level without a format gets.
                      level.Set(RowBytes::NumberingFormat,
                                ModXML::ReadBackLength(format.isEmpty() ? DefaultNumberingFormat() : format));
                      out.checkRow(level, kLevelTooLongToReadBack());
                      out.markup(QLatin1StringView("</level>"));
                  });
    out.markup(QLatin1StringView("</levels><standards>"));
    QList<qint64> order;
    if (!standardsInOrder(db, setId, order))
        return ExportOutcome::ReadFailed;
    qsizetype written = 0;
    db.ForEachRowFor(
        QStringLiteral("SELECT ID, Parent_ID, Group_ID, Level, HeadingID, Title, Content, LastUpdated, "
                       "Prefix, Number FROM Standards WHERE rowid=?"),
        order, [&](const RowView& row) {
            ++written;
            if (out.Bounded()) {
                // Named as the list shows it.
                const auto standard = [&] {
                    return shortened(QStringView(shortened(columnText(row, 5, number)) + QStringLiteral(" - ")
                                                 + shortened(columnText(row, 6, number))));
                };
                requireCarried(row, 0, true, kItsId(), standard);
                requireCarried(row, 1, false, kItsParentsId(), standard);
                requireCarried(row, 2, false, kItsGroupsId(), standard);
            }
            RowBytes texts;
            texts.Set(RowBytes::SetId, setIdBytes);
            texts.Set(RowBytes::Id,
                      out.startTag(u"standard", {{QStringLiteral("id"), columnText(row, 0, number).toString()}},
                                   kTheStandardsValues()));
            out.element(kStandardChildren[0], QStringView(setId));
            for (int child = 1; child < 10; ++child) {
                // The level is kept as a number, not a text of the row.
                if (child == 3)
                    out.element(kStandardChildren[child], QStringView(QString::number(row.Value(3).IntegerValue())));
                else
                    texts.Set(kStandardTexts[child],
                              out.element(kStandardChildren[child], columnText(row, child, number)));
            }
            out.checkRow(texts, kStandardTooLongToReadBack());
            out.markup(QLatin1StringView("</standard>"));
        });
    out.markup(QLatin1StringView("</standards></customStandards>"));
    if (reads.Failed() || written != order.size())
        return ExportOutcome::ReadFailed;
    out.finish();
    return ExportOutcome::Written;
}

} // namespace

ExportOutcome ExportCustomSet(const QString& setId, const DocumentSink& sink) { return exportSet(setId, sink, true); }

QString ExportCustomSet(const QString& setId)
{
    return Guarded(QString(), [&] {
        QByteArray document;
        const DocumentSink sink = [&document](QByteArrayView utf8) { document.append(utf8); };
        return exportSet(setId, sink, false) == ExportOutcome::Written ? QString::fromUtf8(document) : QString();
    });
}

} // namespace ModStandardsDb
