// Custom standards set XML: export of a set and its import.
#include "standards/ModStandardsDb_Xml.h"

#include "platform/Loc.h"
#include "platform/ModIdentity.h"
#include "platform/RuntimeException.h"
#include "standards/ModStandardsDb_Listing.h"
#include "standards/SetFile.h"
#include "xmldict/XmlGuard.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace ModStandardsDb {

namespace {

// The standard's children in document order.
constexpr const char16_t* kStandardChildren[] = {u"setId", u"parentId", u"groupId",     u"level",  u"headingId",
                                                 u"title", u"content",  u"lastUpdated", u"prefix", u"number"};
// Elements the reader acts on. Names are compared ignoring letter case, checked by length first since the
// reader sees every element of a large document.
enum class Tag {
    Other, CustomStandards, Levels, Level, Standard, SetId,
    ParentId, GroupId, HeadingId, Title, Content, LastUpdated, Prefix, Number
};

Tag tagOf(QStringView name)
{
    static const struct {
        QStringView name;
        Tag tag;
    } tags[] = {
        {u"customStandards", Tag::CustomStandards}, {u"levels", Tag::Levels},
        {u"level", Tag::Level},                     {u"standard", Tag::Standard},
        {u"setId", Tag::SetId},                     {u"parentId", Tag::ParentId},
        {u"groupId", Tag::GroupId},                 {u"headingId", Tag::HeadingId},
        {u"title", Tag::Title},                     {u"content", Tag::Content},
        {u"lastUpdated", Tag::LastUpdated},         {u"prefix", Tag::Prefix},
        {u"number", Tag::Number},
    };
    for (const auto& entry : tags) {
        if (entry.name.size() == name.size() && entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return entry.tag;
    }
    return Tag::Other;
}

qint64 gMaxSetTextBytes = Database::kMaxValueBytes;
qint64 gMaxSetRowBytes = Database::kMaxValueBytes;

// Thrown through the parse when the caller declines a set: it stops the reading at once.
struct DeclinedSet {
    QString setId;
};
// Thrown the same way for a Set ID the window does not list.
struct SetIdNotKept {
    QString setId;
};

qint32 integerValue(const QString& text)
{
    return SqlValue(text).IntegerValue();
}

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
        : mOut(sink), mMaxText(bounded ? MaxSetTextBytes() : kUnbounded),
          mMaxTag(bounded ? MaxSetTagBytes() : kUnbounded), mMaxRow(bounded ? MaxSetRowBytes() : kUnbounded)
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
    void text(QUtf8StringView utf8) { checked(mOut.AppendEscaped(utf8)); }
    // Answers what the value takes once read back.
    template <typename Text> qint64 element(QStringView key, Text value)
    {
        return checked(ModXML::CreateElementWithKeyAndValue(mOut, key, value));
    }
    // A standard's ID and texts together, as the import adds them up for the one row that keeps them.
    void checkRow(qint64 bytes) const
    {
        if (bytes > mMaxRow)
            throw UnsupportedFormatException(kStandardTooLongToReadBack().arg(Loc::dataSize(mMaxRow)));
    }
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
    qint64 mMaxText;
    qint64 mMaxTag;
    qint64 mMaxRow;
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
                      out.startTag(u"level",
                                   {{QStringLiteral("number"), QString::number(row.Value(0).IntegerValue())},
                                    {QStringLiteral("numberFormat"), columnText(row, 1, number).toString()}},
                                   kTheLevelsValues());
                      out.text(columnText(row, 2, number));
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
            qint64 rowBytes = out.startTag(u"standard", {{QStringLiteral("id"), columnText(row, 0, number).toString()}},
                                           kTheStandardsValues());
            out.element(kStandardChildren[0], QStringView(setId));
            for (int child = 1; child < 10; ++child) {
                // The level is kept as a number, not a text of the row.
                if (child == 3)
                    out.element(kStandardChildren[child], QStringView(QString::number(row.Value(3).IntegerValue())));
                else
                    rowBytes += out.element(kStandardChildren[child], columnText(row, child, number));
            }
            out.checkRow(rowBytes);
            out.markup(QLatin1StringView("</standard>"));
        });
    out.markup(QLatin1StringView("</standards></customStandards>"));
    if (reads.Failed() || written != order.size())
        return ExportOutcome::ReadFailed;
    out.finish();
    return ExportOutcome::Written;
}

} // namespace

QString kStandardTooLong()
{
    return Loc::text("ModStandardsDb.kStandardTooLong",
                     QStringLiteral("A standard in this file holds more than a standards set can keep for one "
                                    "standard: its ID and texts may take at most %1 together."));
}

qint64 MaxSetTextBytes() { return gMaxSetTextBytes; }
qint64 MaxSetRowBytes() { return gMaxSetRowBytes; }

qint64& SetFileLimitValue(SetFileLimit limit)
{
    return limit == SetFileLimit::TextBytes ? gMaxSetTextBytes : gMaxSetRowBytes;
}

qint64 MaxSetTagBytes() { return std::min(XMLDictionary::XmlGuard::kMaxTagValueBytes, MaxSetRowBytes()); }

ExportOutcome ExportCustomSet(const QString& setId, const DocumentSink& sink) { return exportSet(setId, sink, true); }

QString ExportCustomSet(const QString& setId)
{
    return Guarded(QString(), [&] {
        QByteArray document;
        const DocumentSink sink = [&document](QByteArrayView utf8) { document.append(utf8); };
        return exportSet(setId, sink, false) == ExportOutcome::Written ? QString::fromUtf8(document) : QString();
    });
}

KVCSReader::KVCSReader(std::shared_ptr<Database> db, bool getSetIdOnly)
    : mGetSetIdOnly(getSetIdOnly), mDB(std::move(db))
{
    if (!mDB)
        throw NilObjectException(QStringLiteral("The standards database is not available."));
    mDB->SetAutoCommit(false);
    // The set-ID pass looks at one attribute: the document's text is neither kept nor copied.
    SetKeepCharacters(!getSetIdOnly);
    // The text a set file may expand to is bounded like its unpacked bytes.
    SetMaxTextSize(SetFile::kMaxDecompressedSize);
    SetMaxValueSize(MaxSetTextBytes());
    SetMaxTagSize(MaxSetRowBytes());
    SetMaxDepth(XMLDictionary::XmlGuard::kMaxSetFileDepth);
}

void KVCSReader::execute(const SqlStatement& statement)
{
    if (!mDB->Execute(statement))
        failed();
}

void KVCSReader::failed()
{
    if (!mErrored)
        mFailure = mDB->ErrorMessage();
    mErrored = true;
}

void KVCSReader::StartElement(QStringView name, const QXmlStreamAttributes& attributes)
{
    const Tag tag = tagOf(name);
    if (mGetSetIdOnly) {
        if (tag == Tag::CustomStandards) {
            mSawCustomStandards = true;
            mSetId = ModXML::GetValueFromAttributeList(attributes, u"setId", QString());
            if (mSetId.isEmpty())
                mSetId = ModIdentity::GenerateGUID();
        }
        return;
    }
    switch (tag) {
    case Tag::CustomStandards:
        startSet(attributes);
        break;
    case Tag::Standard:
        // A standard without an ID gets one, as a set does: an empty ID would leave it without commands in the
        // window and make the next such standard a duplicate.
        mStandardId = ModXML::GetValueFromAttributeList(attributes, u"id", QString());
        mMadeStandardId = mStandardId.isEmpty();
        if (mMadeStandardId)
            mStandardId = ModIdentity::GenerateGUID();
        mRowBytes = 0;
        for (const QString* field : rowFields())
            mRowBytes += ModXML::Utf8Length(*field);
        break;
    case Tag::Levels:
        mInLevels = true;
        break;
    case Tag::Level:
        if (mInLevels) {
            mLevel = integerValue(ModXML::GetValueFromAttributeList(attributes, u"number", QStringLiteral("0")));
            mNumberFormat = ModXML::GetValueFromAttributeList(attributes, u"numberFormat", DefaultNumberingFormat());
        }
        break;
    default:
        break;
    }
}

void KVCSReader::startSet(const QXmlStreamAttributes& attributes)
{
    mSawCustomStandards = true;
    mWriting = -1;
    mSetName = ModXML::GetValueFromAttributeList(attributes, u"name", QString());
    mSetId = ModXML::GetValueFromAttributeList(attributes, u"setId", QString());
    if (mSetId.isEmpty())
        mSetId = ModIdentity::GenerateGUID();
    mLastUpdated = ModXML::GetValueFromAttributeList(attributes, u"lastUpdated", QString());
    const bool allowCustomNumbering =
        ModXML::GetValueFromAttributeList(attributes, u"allowCustomNumbering", QStringLiteral("False"))
            .compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0;

    // The window would never show such a set (nor let it be exported or deleted), and the ID may be one of the
    // scanning program's own sets: refused before anything is asked or written.
    if (!Listing::IsListedSetId(mSetId))
        throw SetIdNotKept{mSetId};
    if (mConfirm && !mConfirm(mSetId))
        throw DeclinedSet{mSetId};
    if (!DeleteSet(mSetId, false)) {
        mErrored = true;
        return;
    }
    // The set's rows were just deleted: what was written for it earlier in the document is gone too.
    const auto written = std::find_if(mWrittenSets.begin(), mWrittenSets.end(),
                                      [this](const auto& set) { return set.SetId() == mSetId; });
    mWriting = written - mWrittenSets.begin();
    if (written != mWrittenSets.end())
        *written = ImportedTree::ParentOrder(mSetId);
    else
        mWrittenSets.emplace_back(mSetId);
    execute(CreateInsertQuery(QStringLiteral("StandardAbbreviations"),
                              {{QStringLiteral("Name"), mSetName},
                               {QStringLiteral("Abbreviation"), mSetId},
                               {QStringLiteral("LastUpdated"), mLastUpdated},
                               {QStringLiteral("AllowCustomNumbering"), allowCustomNumbering ? 1 : 0}}));
}

void KVCSReader::EndElement(QStringView name)
{
    if (mGetSetIdOnly)
        return;
    switch (tagOf(name)) {
    case Tag::Levels:
        mInLevels = false;
        break;
    case Tag::Level:
        if (mInLevels) {
            requireSet();
            mLevelName = CharacterBuffer();
            execute(CreateInsertQuery(QStringLiteral("StandardLevels"),
                                      {{QStringLiteral("Abbreviation"), mSetId},
                                       {QStringLiteral("Level"), mLevel},
                                       {QStringLiteral("Name"), mLevelName},
                                       {QStringLiteral("NumberingFormat"), mNumberFormat}}));
        } else {
            mLevel = integerValue(CharacterBuffer());
        }
        break;
    case Tag::Standard:
        insertStandard();
        break;
    case Tag::ParentId: keepText(mParentId); break;
    case Tag::GroupId: keepText(mGroupId); break;
    case Tag::HeadingId: keepText(mHeadingId); break;
    case Tag::Title: keepText(mTitle); break;
    case Tag::Content: keepText(mContent); break;
    case Tag::LastUpdated: keepText(mLastUpdated); break;
    case Tag::Prefix: keepText(mPrefix); break;
    case Tag::Number: keepText(mNumber); break;
    default:
        // setId: every standard is stored under the document's Set ID.
        break;
    }
}

void KVCSReader::requireSet() const
{
    if (!mSawCustomStandards) {
        throw UnsupportedFormatException(
            QStringLiteral("The document holds levels or standards outside a custom standards set (before its "
                           "customStandards element)."));
    }
}

void KVCSReader::keepText(QString& field)
{
    // One row holds the standard's ID and texts: more than it may take is refused as soon as reading passes it,
    // not held in full until the standard ends and the store refuses it.
    mRowBytes += ModXML::Utf8Length(CharacterBuffer()) - ModXML::Utf8Length(field);
    field = CharacterBuffer();
    if (mRowBytes > MaxSetRowBytes()) {
        throw UnsupportedFormatException(kStandardTooLong().arg(Loc::dataSize(MaxSetRowBytes())));
    }
}

void KVCSReader::insertStandard()
{
    requireSet();
    ColumnValues pairs{{QStringLiteral("ID"), mStandardId},
                       {QStringLiteral("Abbreviation"), mSetId},
                       {QStringLiteral("Level"), mLevel},
                       {QStringLiteral("HeadingID"), mHeadingId},
                       {QStringLiteral("Title"), mTitle},
                       {QStringLiteral("Content"), mContent},
                       {QStringLiteral("LastUpdated"), mLastUpdated},
                       {QStringLiteral("Prefix"), mPrefix},
                       {QStringLiteral("Number"), mNumber}};
    if (!mParentId.isEmpty())
        pairs.append({QStringLiteral("Parent_ID"), mParentId});
    if (!mGroupId.isEmpty())
        pairs.append({QStringLiteral("Group_ID"), mGroupId});
    execute(CreateInsertQuery(QStringLiteral("Standards"), pairs));
    if (mWriting >= 0)
        mWrittenSets[size_t(mWriting)].Add(mStandardId, mMadeStandardId, mParentId);
    for (QString* field : rowFields())
        field->clear();
    mRowBytes = 0;
}

void KVCSReader::EndDocument()
{
    if (mGetSetIdOnly)
        return;
    if (!mSawCustomStandards) {
        throw UnsupportedFormatException(
            QStringLiteral("The document holds no custom standards set (it has no customStandards element)."));
    }
    for (const ImportedTree::ParentOrder& set : mWrittenSets) {
        if (!mErrored && !set.ParentsCameFirst())
            placeUnreachable(set.SetId());
    }
    if (mErrored || !mDB->Commit()) {
        failed();
        mDB->Rollback();
        mRepairs = ImportRepairs();
    }
}

void KVCSReader::placeUnreachable(const QString& setId)
{
    // Every standard of the set, in the order written, in one pass over the set's rows: a walk down the tree, row
    // by row through the Parent_ID index, takes about twice as long.
    std::vector<ImportedTree::Written> standards;
    const bool read =
        mDB->ForEachRow(QStringLiteral("SELECT ID, Parent_ID FROM Standards WHERE Abbreviation=? ORDER BY rowid"),
                        {setId}, [&standards](const RowView& row) {
                            standards.push_back({row.String(0), row.String(1)});
                        });
    if (!read) {
        failed();
        return;
    }
    const QStringList unreachable = ImportedTree::TopLevelAmong(standards);
    standards = {};
    if (unreachable.isEmpty())
        return;

    // After the set's own top-level standards, in document order.
    const auto last = mDB->Select(QStringLiteral("SELECT MAX(CAST(HeadingID AS INTEGER)) FROM Standards "
                                                 "WHERE +Abbreviation=? AND Parent_ID IS NULL"),
                                  {setId});
    if (!last) {
        failed();
        return;
    }
    qint64 position = std::max<qint64>(last->IdxField(0).Int64Value(), 0);
    for (const QString& id : unreachable) {
        execute(CreateUpdateQuery(
            QStringLiteral("Standards"),
            {{QStringLiteral("Parent_ID"), SqlValue()}, {QStringLiteral("HeadingID"), QString::number(++position)}},
            {{QStringLiteral("ID"), id}}));
        ++mRepairs.placedAtTopLevel;
        if (mRepairs.named.size() < ImportRepairs::kNamedAtMost) {
            const auto texts =
                mDB->Select(QStringLiteral("SELECT SUBSTR(Title, 1, ?), SUBSTR(Content, 1, ?) FROM Standards WHERE ID=?"),
                            {ImportRepairs::kNamedCharacters, ImportRepairs::kNamedCharacters, id});
            if (texts && !texts->AtEnd())
                mRepairs.named.append({id, texts->IdxField(0).StringValue(), texts->IdxField(1).StringValue()});
        }
    }
}

namespace {

template <typename Xml>
QString setIdFromXml(const Xml& xml, bool quiet)
{
    try {
        KVCSReader reader(GetStandardsDatabase(), true);
        reader.Parse(xml);
        return reader.SetID();
    } catch (const std::exception&) {
        if (quiet)
            return QString();
        throw;
    }
}

template <typename Xml>
LoadOutcome loadFromXml(const Xml& xml, const ConfirmSetId& confirm, QString& setId, QString* failure,
                        ImportRepairs* repairs)
{
    std::shared_ptr<Database> db = GetStandardsDatabase();
    try {
        KVCSReader reader(db, false);
        reader.SetConfirmSetId(confirm);
        try {
            reader.Parse(xml);
        } catch (...) {
            // The end of the document never came, so neither a commit nor a rollback ended the import's
            // statements: drop them here, before anything else on the connection can commit them.
            if (reader.SawCustomStandards())
                db->Rollback();
            throw;
        }
        setId = reader.SetID();
        if (reader.mErrored && failure)
            *failure = reader.mFailure;
        if (repairs)
            *repairs = reader.Repairs();
        return reader.mErrored ? LoadOutcome::Failed : LoadOutcome::Stored;
    } catch (const DeclinedSet& declined) {
        setId = declined.setId;
        return LoadOutcome::Declined;
    } catch (const SetIdNotKept& refused) {
        setId = refused.setId;
        return LoadOutcome::SetIdNotKept;
    } catch (...) {
        setId.clear();
        throw;
    }
}

} // namespace

QString GetSetIdFromXml(const QString& xml, bool quiet) { return setIdFromXml(xml, quiet); }
QString GetSetIdFromXml(const QByteArray& xml, bool quiet) { return setIdFromXml(xml, quiet); }
bool LoadStandardsFromXmlString(const QString& xml, QString& setId, QString* failure)
{
    return loadFromXml(xml, {}, setId, failure, nullptr) == LoadOutcome::Stored;
}
bool LoadStandardsFromXmlString(const QByteArray& xml, QString& setId, QString* failure)
{
    return loadFromXml(xml, {}, setId, failure, nullptr) == LoadOutcome::Stored;
}
LoadOutcome LoadStandardsFromXml(const QByteArray& xml, const ConfirmSetId& confirm, QString& setId, QString* failure,
                                 ImportRepairs* repairs)
{
    return loadFromXml(xml, confirm, setId, failure, repairs);
}
LoadOutcome LoadStandardsFromXml(const ModXML::KorvathXMLReader::PieceSource& xml, const ConfirmSetId& confirm,
                                 QString& setId, QString* failure, ImportRepairs* repairs)
{
    return loadFromXml(xml, confirm, setId, failure, repairs);
}

} // namespace ModStandardsDb
