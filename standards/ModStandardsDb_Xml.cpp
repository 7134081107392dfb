// Custom standards set XML: the import of a set, and the bounds the export and the import share.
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

// Elements the reader acts on. Names are compared ignoring letter case, checked by length first since the
// reader sees every element of a large document.
enum class Tag : quint8 {
    Other,
    CustomStandards,
    Levels,
    Level,
    Standard,
    SetId,
    ParentId,
    GroupId,
    HeadingId,
    Title,
    Content,
    LastUpdated,
    Prefix,
    Number,
    Standards
};

struct NamedTag {
    QStringView name;
    Tag tag;
};
constexpr NamedTag kTags[] = {
    {u"customStandards", Tag::CustomStandards},
    {u"levels", Tag::Levels},
    {u"level", Tag::Level},
    {u"standard", Tag::Standard},
    {u"standards", Tag::Standards},
    {u"setId", Tag::SetId},
    {u"parentId", Tag::ParentId},
    {u"groupId", Tag::GroupId},
    {u"headingId", Tag::HeadingId},
    {u"title", Tag::Title},
    {u"content", Tag::Content},
    {u"lastUpdated", Tag::LastUpdated},
    {u"prefix", Tag::Prefix},
    {u"number", Tag::Number},
};

Tag tagOf(QStringView name)
{
    for (const auto& entry : kTags) {
        if (entry.name.size() == name.size() && entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return entry.tag;
    }
    return Tag::Other;
}

QStringView nameOf(Tag tag)
{
    for (const auto& entry : kTags) {
        if (entry.tag == tag)
            return entry.name;
    }
    return {};
}

// Whether an element of the format stands where the format places it: the set at the top of the document (or in
// an element of another name, as sets gathered in one document stand), its lists in it, a level definition in the
// levels, a standard in the standards, a standard's values (its level among them) in the standard. parent: the
// element around it, Other for one of another name, nullopt at the top.
bool standsInPlace(Tag tag, std::optional<Tag> parent)
{
    switch (tag) {
    case Tag::Other: return true;
    case Tag::CustomStandards: return !parent || parent == Tag::Other;
    case Tag::Levels:
    case Tag::Standards: return parent == Tag::CustomStandards;
    case Tag::Level: return parent == Tag::Levels || parent == Tag::Standard;
    case Tag::Standard: return parent == Tag::Standards;
    default: return parent == Tag::Standard;
    }
}

QString kElementOutOfPlace()
{
    return Loc::text("ModStandardsDb.kElementOutOfPlace",
                     QStringLiteral("The custom standards set in this file is damaged: a \"%1\" element stands "
                                    "inside a \"%2\" element (line %3), where a set file has none. Nothing of the file "
                                    "was stored."));
}

QString kElementAtTheTop()
{
    return Loc::text("ModStandardsDb.kElementAtTheTop",
                     QStringLiteral("The custom standards set in this file is damaged: a \"%1\" element stands at the "
                                    "top of the document (line %2), where a set file has none. Nothing of the file was "
                                    "stored."));
}

qint64 gMaxSetTextBytes = Database::kMaxValueBytes;
qint64 gMaxSetRowBytes = Database::kMaxValueBytes - kRowRoom;

// Thrown through the parse when the caller declines a set: it stops the reading at once.
struct DeclinedSet {
    QString setId;
};
// Thrown the same way for a Set ID the window does not list.
struct SetIdNotKept {
    QString setId;
};

qint32 integerValue(const QString& text) { return SqlValue(text).IntegerValue(); }

} // namespace

QString kStandardTooLong()
{
    return Loc::text("ModStandardsDb.kStandardTooLong",
                     QStringLiteral("A standard in this file holds more than a standards set can keep for one "
                                    "standard: its ID and texts may take at most %1 together."));
}

QString kLevelTooLong()
{
    return Loc::text("ModStandardsDb.kLevelTooLong",
                     QStringLiteral("A level in this file holds more than a standards set can keep for one level: its "
                                    "name and numbering format may take at most %1 together."));
}

qint64 MaxSetTextBytes() { return gMaxSetTextBytes; }
qint64 MaxSetRowBytes() { return gMaxSetRowBytes; }

qint64& SetFileLimitValue(SetFileLimit limit)
{
    return limit == SetFileLimit::TextBytes ? gMaxSetTextBytes : gMaxSetRowBytes;
}

qint64 MaxSetTagBytes() { return std::min(XMLDictionary::XmlGuard::kMaxTagValueBytes, MaxSetRowBytes()); }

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
    enter(name, quint8(tag));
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
        // Its texts are counted as its elements give them; one it gives none of is counted with the row.
        mRow = RowBytes();
        mRow.Set(RowBytes::SetId, ModXML::Utf8Length(mSetId));
        mRow.Set(RowBytes::Id, ModXML::Utf8Length(mStandardId));
        checkRow();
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

void KVCSReader::enter(QStringView name, quint8 kind)
{
    const Tag tag = Tag(kind);
    const std::optional<Tag> parent = mOpen.empty() ? std::nullopt : std::optional(Tag(mOpen.back().first));
    if (!standsInPlace(tag, parent)) {
        const QString line = QString::number(LineNumber());
        if (!parent)
            throw UnsupportedFormatException(kElementAtTheTop().arg(name, line));
        const QString around = *parent == Tag::Other ? mOpen.back().second : nameOf(*parent).toString();
        throw UnsupportedFormatException(kElementOutOfPlace().arg(name, around, line));
    }
    // Only another element's name is kept, for the message about an element inside it.
    mOpen.emplace_back(kind, tag == Tag::Other ? name.toString() : QString());
}

void KVCSReader::EndElement(QStringView name)
{
    if (mGetSetIdOnly)
        return;
    if (!mOpen.empty())
        mOpen.pop_back();
    switch (tagOf(name)) {
    case Tag::Levels:
        mInLevels = false;
        break;
    case Tag::Level:
        if (mInLevels) {
            insertLevel();
        } else {
            mLevel = integerValue(CharacterBuffer());
        }
        break;
    case Tag::Standard:
        insertStandard();
        break;
    case Tag::ParentId: keepText(mParentId, RowBytes::ParentId); break;
    case Tag::GroupId: keepText(mGroupId, RowBytes::GroupId); break;
    case Tag::HeadingId: keepText(mHeadingId, RowBytes::HeadingId); break;
    case Tag::Title: keepText(mTitle, RowBytes::Title); break;
    case Tag::Content: keepText(mContent, RowBytes::Content); break;
    case Tag::LastUpdated: keepText(mLastUpdated, RowBytes::LastUpdated); break;
    case Tag::Prefix: keepText(mPrefix, RowBytes::Prefix); break;
    case Tag::Number: keepText(mNumber, RowBytes::Number); break;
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

void KVCSReader::keepText(QString& field, RowBytes::Text text)
{
    // One row holds the standard's ID and texts: more than it may take is refused as soon as reading passes it,
    // not held in full until the standard ends and the store refuses it.
    field = CharacterBuffer();
    mRow.Set(text, ModXML::Utf8Length(field));
    checkRow();
}

void KVCSReader::checkRow() const
{
    if (!mRow.Fits())
        throw UnsupportedFormatException(kStandardTooLong().arg(Loc::dataSize(mRow.RoomBesideSetId())));
}

void KVCSReader::insertLevel()
{
    requireSet();
    mLevelName = CharacterBuffer();
    RowBytes row;
    row.Set(RowBytes::SetId, ModXML::Utf8Length(mSetId));
    row.Set(RowBytes::Name, ModXML::Utf8Length(mLevelName));
    row.Set(RowBytes::NumberingFormat, ModXML::Utf8Length(mNumberFormat));
    if (!row.Fits())
        throw UnsupportedFormatException(kLevelTooLong().arg(Loc::dataSize(row.RoomBesideSetId())));
    execute(CreateInsertQuery(QStringLiteral("StandardLevels"), {{QStringLiteral("Abbreviation"), mSetId},
                                                                 {QStringLiteral("Level"), mLevel},
                                                                 {QStringLiteral("Name"), mLevelName},
                                                                 {QStringLiteral("NumberingFormat"), mNumberFormat}}));
}

void KVCSReader::insertStandard()
{
    requireSet();
    // The date of a standard that gives none is the one read before it (the set's, for the first standard), which
    // its row holds too.
    mRow.Set(RowBytes::LastUpdated, ModXML::Utf8Length(mLastUpdated));
    checkRow();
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
    mRow = RowBytes();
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
