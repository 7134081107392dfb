// Set-file export and import of a large generated set, each beside a floor measured in the same run on the same
// data, and the peak memory of each.
//
//   setfile_bench [standards]        default 100000 (about 60 MB of XML)
//   setfile_bench standards --export-only   the export alone
//   setfile_bench --large [MiB]      one import of a file that unpacks to about MiB (default 1000) of XML
//   setfile_bench --hostile [MiB] [shape[=count]…]
//                                    hostile files (HostileSetFiles.h: one text or attribute of MiB, default 900,
//                                    and the other shapes; all of them unless some are named, each count as the
//                                    shape's description says) imported as the window does: time and peak memory
//                                    over the unpacked size
//   setfile_bench --wide [n] [chars] one export of a set of n standards (default 4) whose contents are `chars`
//                                    ampersands each (default 60,000,000): time and peak memory
//
// Standard and set IDs are random upper-case GUIDs, as the program makes them (sequential IDs would fill the ID
// index in order and flatter every insert).
// Export as the window runs it: ExportCustomSet streamed into a SetFile::Writer, against one bare SELECT + the
// same text built + gzip level 6; each also once in a child process of its own for its peak resident memory.
// Import, as the window runs it: the file unpacked as it is read (SetFile::Reader) into LoadStandardsFromXml
// with the overwrite check (HasSetForId, and GetSetName as the question would) asked once the Set ID is read,
// into a fresh encrypted database; against
// gunzip + one QXmlStreamReader pass + the same rows inserted with bare prepared statements in one transaction.
// The import alone (read + LoadStandardsFromXmlString) and a separate set-ID pass (GetSetIdFromXml, what a
// second reading of the document would add) are timed too. Each import runs in a child process of its own,
// so its peak resident memory is its own.
#include "base/MachineSettings.h"
#include "bench/HostileSetFiles.h"
#include "bench/ProcStatus.h"
#include "platform/RuntimeException.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/ModXML.h"
#include "standards/SetFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QXmlStreamReader>

#include <sqlcipher/sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace ModStandardsDb;

namespace {

QString newGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

const QString kSetId = newGuid();

void useStore(const QString& folder)
{
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), folder);
    MachineSettings::setOverride(QStringLiteral("StandardsDatabaseKey"),
                                 QString::fromLatin1(QByteArray("BenchKey#1").toBase64().toBase64()));
    ResetForTesting();
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "setfile_bench: %s\n", qPrintable(what));
    std::exit(1);
}

// ---- The generated set ------------------------------------------------------------------------------------

QString generatedText(quint32& seed, int words)
{
    static const QStringList vocabulary = {
        QStringLiteral("students"), QStringLiteral("analyse"),  QStringLiteral("the"),       QStringLiteral("&"),
        QStringLiteral("evidence"), QStringLiteral("<claims>"), QStringLiteral("\"quoted\""), QStringLiteral("it's"),
        QStringLiteral("résumé"),   QStringLiteral("€ 5"),      QStringLiteral("数学"),       QStringLiteral("and"),
        QStringLiteral("compare"),  QStringLiteral("fractions"), QStringLiteral("of"),       QStringLiteral("texts")};
    QString text;
    for (int i = 0; i < words; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (i)
            text += u' ';
        text += vocabulary.at(int((seed >> 16) % quint32(vocabulary.size())));
    }
    return text;
}

// 1,000 top-level standards, 9 children each, 10 grandchildren under each child.
void generateSet(int total)
{
    Database& db = RequireDatabase();
    if (!db.Execute(QStringLiteral("INSERT INTO StandardAbbreviations (Abbreviation, Name, AllowCustomNumbering, "
                                   "LastUpdated) VALUES (?, ?, 1, '2024-03-04 05:06:07')"),
                    {kSetId, QStringLiteral("Benchmark \"set\" & more")}))
        fail(db.ErrorMessage());
    for (int level = 1; level <= 3; ++level)
        db.Execute(QStringLiteral("INSERT INTO StandardLevels (Abbreviation, Level, Name, NumberingFormat) "
                                  "VALUES (?, ?, ?, ?)"),
                   {kSetId, level, QStringLiteral("Level %1").arg(level), kNumeric()});
    quint32 seed = 42;
    int made = 0;
    const QString insert = QStringLiteral(
        "INSERT INTO Standards (ID, Parent_ID, Group_ID, Abbreviation, Level, HeadingID, Title, Content, "
        "LastUpdated, Prefix, Number) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    auto add = [&](const QString& parent, int level, int position, const QString& number) {
        const QString id = newGuid();
        ++made;
        const QString prefix = level == 1 ? QStringLiteral("MA.") : QString();
        if (!db.Execute(insert, {id, parent.isEmpty() ? SqlValue() : SqlValue(parent), id, kSetId, level,
                                 QString::number(position), prefix + number, generatedText(seed, 22),
                                 QStringLiteral("2024-03-04 05:06:07"), prefix, number}))
            fail(db.ErrorMessage());
        return id;
    };
    for (int a = 1; made < total; ++a) {
        const QString top = add({}, 1, a, QStringLiteral("%1.").arg(a));
        for (int b = 1; b <= 9 && made < total; ++b) {
            const QString child = add(top, 2, b, QStringLiteral("%1.%2.").arg(a).arg(b));
            for (int c = 1; c <= 10 && made < total; ++c)
                add(child, 3, c, QStringLiteral("%1.%2.%3.").arg(a).arg(b).arg(c));
        }
    }
    if (!db.Commit())
        fail(db.ErrorMessage());
}

// ---- Export and its floor ---------------------------------------------------------------------------------

// What the window does: the document goes into the file as the rows are read. The refusal's message, or "".
QString exportStore(const QString& file, const QString& setId = kSetId)
{
    try {
        SetFile::Writer writer(file);
        if (ExportCustomSet(setId, [&writer](QByteArrayView utf8) { writer.Write(utf8); }) != ExportOutcome::Written)
            fail(QStringLiteral("export read nothing"));
        writer.Commit();
        return QString();
    } catch (const RuntimeException& e) {
        return e.Message();
    }
}

QString columnText(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// One bare SELECT of the standards, the same text appended straight into one string, gzip level 6.
void exportFloor(const QString& file, const QString& head, const QString& setIdText = kSetId)
{
    sqlite3* handle = RequireDatabase().handle();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle,
                       "SELECT ID, Parent_ID, Group_ID, Level, HeadingID, Title, Content, LastUpdated, Prefix, "
                       "Number FROM Standards WHERE Abbreviation=? ORDER BY IFNULL(Level, 0), IFNULL(Parent_ID, ''), "
                       "CAST(IFNULL(HeadingID, '') AS INTEGER), ID",
                       -1, &stmt, nullptr);
    const QByteArray setId = setIdText.toUtf8();
    sqlite3_bind_text(stmt, 1, setId.constData(), int(setId.size()), SQLITE_TRANSIENT);
    static const char16_t* const names[] = {u"setId",   u"parentId", u"groupId",     u"level",  u"headingId",
                                            u"title",   u"content",  u"lastUpdated", u"prefix", u"number"};
    ModXML::PieceList text;
    text.append(head);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        text.append(QLatin1StringView("<standard id=\""));
        ModXML::EscapeStringForXml(text, columnText(stmt, 0));
        text.append(QLatin1StringView("\">"));
        for (int i = 0; i < 10; ++i) {
            const QString value = i == 0   ? setIdText
                                  : i == 3 ? QString::number(sqlite3_column_int(stmt, 3))
                                           : columnText(stmt, i);
            ModXML::CreateElementWithKeyAndValue(text, names[i], value);
        }
        text.append(QLatin1StringView("</standard>"));
    }
    sqlite3_finalize(stmt);
    text.append(QLatin1StringView("</standards></customStandards>"));
    const QByteArray utf8 = text.take().toUtf8();
    gzFile gz = gzopen(QFile::encodeName(file).constData(), "wb6");
    if (!gz || gzfwrite(utf8.constData(), 1, size_t(utf8.size()), gz) != size_t(utf8.size()) || gzclose(gz) != Z_OK)
        fail(QStringLiteral("floor could not write its file"));
}

// The document's head up to "<standards>", from the store's own export, which is stopped there.
QString exportHead(const QString& setId)
{
    struct Enough {};
    QByteArray head;
    try {
        ExportCustomSet(setId, [&head](QByteArrayView utf8) {
            head.append(utf8);
            if (head.contains("<standards>"))
                throw Enough{};
        });
    } catch (const Enough&) {
    }
    return QString::fromUtf8(head.left(head.indexOf("<standards>") + 11));
}

// A set file's content, unpacked as it is read: its size and a digest.
std::pair<qint64, QByteArray> contentDigest(const QString& file)
{
    SetFile::Reader reader(file);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 size = 0;
    for (QByteArray piece = reader.ReadPiece(); !piece.isEmpty(); piece = reader.ReadPiece()) {
        digest.addData(piece);
        size += piece.size();
    }
    return {size, digest.result()};
}

// ---- Import and its floor (each in a child process) -------------------------------------------------------

QByteArray gunzip(const QString& file)
{
    gzFile gz = gzopen(QFile::encodeName(file).constData(), "rb");
    if (!gz)
        fail(QStringLiteral("cannot open ") + file);
    QByteArray bytes;
    for (;;) {
        const qsizetype start = bytes.size();
        bytes.resize(start + SetFile::kReadChunkSize);
        const int n = gzread(gz, bytes.data() + start, unsigned(SetFile::kReadChunkSize));
        if (n < 0)
            fail(QStringLiteral("gzread failed"));
        bytes.resize(start + n);
        if (n == 0)
            break;
    }
    gzclose(gz);
    return bytes;
}

void bindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void importFloor(const QString& file)
{
    sqlite3* handle = RequireDatabase().handle();
    const QByteArray bytes = gunzip(file);
    sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* level = nullptr;
    sqlite3_stmt* standard = nullptr;
    sqlite3_prepare_v2(handle, "INSERT INTO StandardAbbreviations (Name, Abbreviation, LastUpdated, "
                               "AllowCustomNumbering) VALUES (?,?,?,?)", -1, &set, nullptr);
    sqlite3_prepare_v2(handle, "INSERT INTO StandardLevels (Abbreviation, Level, Name, NumberingFormat) "
                               "VALUES (?,?,?,?)", -1, &level, nullptr);
    sqlite3_prepare_v2(handle, "INSERT INTO Standards (ID, Abbreviation, Level, HeadingID, Title, Content, "
                               "LastUpdated, Prefix, Number, Parent_ID, Group_ID) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &standard, nullptr);
    // Through a device, as the store reads, so the reader decodes block by block.
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    QString setId, text, levelNumber, levelFormat;
    QString fields[10]; // id, parentId, groupId, level, headingId, title, content, lastUpdated, prefix, number
    static const QStringView childNames[] = {u"id",      u"parentId", u"groupId",     u"level",  u"headingId",
                                             u"title",   u"content",  u"lastUpdated", u"prefix", u"number"};
    bool inLevels = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            text.clear();
            const QStringView name = reader.name();
            if (name == u"customStandards") {
                const QXmlStreamAttributes a = reader.attributes();
                setId = a.value(QLatin1StringView("setId")).toString();
                bindText(set, 1, a.value(QLatin1StringView("name")).toString());
                bindText(set, 2, setId);
                bindText(set, 3, a.value(QLatin1StringView("lastUpdated")).toString());
                sqlite3_bind_int(set, 4, a.value(QLatin1StringView("allowCustomNumbering")) == u"True" ? 1 : 0);
                sqlite3_step(set);
            } else if (name == u"levels") {
                inLevels = true;
            } else if (name == u"level" && inLevels) {
                levelNumber = reader.attributes().value(QLatin1StringView("number")).toString();
                levelFormat = reader.attributes().value(QLatin1StringView("numberFormat")).toString();
            } else if (name == u"standard") {
                fields[0] = reader.attributes().value(QLatin1StringView("id")).toString();
            }
            break;
        }
        case QXmlStreamReader::Characters:
            text.append(reader.text());
            break;
        case QXmlStreamReader::EndElement: {
            const QStringView name = reader.name();
            if (name == u"levels") {
                inLevels = false;
            } else if (name == u"level" && inLevels) {
                bindText(level, 1, setId);
                sqlite3_bind_int(level, 2, levelNumber.toInt());
                bindText(level, 3, text);
                bindText(level, 4, levelFormat);
                sqlite3_step(level);
                sqlite3_reset(level);
            } else if (name == u"standard") {
                bindText(standard, 1, fields[0]);
                bindText(standard, 2, setId);
                sqlite3_bind_int(standard, 3, fields[3].toInt());
                for (int i = 4; i < 10; ++i)
                    bindText(standard, i, fields[i]);
                for (int i = 1; i <= 2; ++i) {
                    if (fields[i].isEmpty())
                        sqlite3_bind_null(standard, 9 + i);
                    else
                        bindText(standard, 9 + i, fields[i]);
                }
                if (sqlite3_step(standard) != SQLITE_DONE)
                    fail(QString::fromUtf8(sqlite3_errmsg(handle)));
                sqlite3_reset(standard);
                for (QString& field : fields)
                    field.clear();
            } else {
                for (int i = 1; i < 10; ++i) {
                    if (name == childNames[i]) {
                        fields[i] = text;
                        break;
                    }
                }
            }
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError())
        fail(reader.errorString());
    for (sqlite3_stmt* stmt : {set, level, standard})
        sqlite3_finalize(stmt);
    if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(handle)));
}

// What the window does with a set file it is handed (TessalineWindow::ImportSet): unpacked as it is read, the
// overwrite question asked once the Set ID is read and answered yes. The refusal's message, or "" when stored.
QString importAsWindow(const QString& file, QString& setId, QString& askedAbout)
{
    try {
        SetFile::Reader reader(file);
        const auto confirm = [&askedAbout](const QString& id) {
            askedAbout = id;
            if (HasSetForId(id))
                GetSetName(id);
            return true;
        };
        const ModXML::KorvathXMLReader::PieceSource xml = [&reader] { return reader.ReadPiece(); };
        return LoadStandardsFromXml(xml, confirm, setId) == LoadOutcome::Stored ? QString()
                                                                                : QStringLiteral("not stored");
    } catch (const RuntimeException& e) {
        return e.Message();
    }
}

void importWholePath(const QString& file, const QString& expectedSetId)
{
    QString setId, askedAbout;
    const QString refused = importAsWindow(file, setId, askedAbout);
    if (!refused.isEmpty() || setId != expectedSetId || askedAbout != expectedSetId)
        fail(QStringLiteral("import failed: ") + refused);
}

// A hostile file through the window's import: what became of it goes to stderr (it should be refused).
void importHostile(const QString& file)
{
    QString setId, askedAbout;
    const QString refused = importAsWindow(file, setId, askedAbout);
    if (refused.isEmpty())
        std::fprintf(stderr, "    STORED: the hostile file was imported\n");
    else
        std::fprintf(stderr, "    refused: %s\n", qPrintable(refused.left(160)));
}

void importStore(const QString& file, const QString& expectedSetId)
{
    const QByteArray xml = SetFile::ReadSetFile(file);
    QString setId;
    if (!LoadStandardsFromXmlString(xml, setId) || setId != expectedSetId)
        fail(QStringLiteral("import failed"));
}

// Child: opens the store in the folder (a fresh one for an import), then times one export or import; prints
// "seconds baselineKiB peakKiB rows".
int importChild(const QString& mode, const QString& file, const QString& folder, const QString& setId)
{
    useStore(folder);
    if (!GetStandardsDatabase())
        fail(QStringLiteral("no database"));
    const QString head = mode == u"export-floor" ? exportHead(setId) : QString();
    const long baseline = ProcStatus::peakKiB();
    QElapsedTimer timer;
    timer.start();
    if (mode == u"export") {
        const QString refused = exportStore(file, setId);
        if (!refused.isEmpty())
            std::fprintf(stderr, "    refused: %s\n", qPrintable(refused.left(300)));
    } else if (mode == u"export-floor") {
        exportFloor(file, head, setId);
    } else if (mode == u"floor")
        importFloor(file);
    else if (mode == u"setid")
        GetSetIdFromXml(SetFile::ReadSetFile(file), false);
    else if (mode == u"import")
        importStore(file, setId);
    else if (mode == u"hostile")
        importHostile(file);
    else
        importWholePath(file, setId);
    const double elapsed = seconds(timer);
    const qint64 rows = SelectValue(QStringLiteral("SELECT COUNT(*) AS n FROM Standards"), {}, QStringLiteral("n"))
                            .Int64Value();
    std::printf("%.6f %ld %ld %lld\n", elapsed, baseline, ProcStatus::peakKiB(), rows);
    return 0;
}

struct ChildResult {
    double seconds = 0;
    long baselineKiB = 0;
    long peakKiB = 0;
    qint64 rows = 0;
};

// One import in a child process; nothing when it failed or did not end in time (said on stdout).
std::optional<ChildResult> tryChild(const QString& mode, const QString& file, const QString& folder,
                                    const QString& setId, int timeoutMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--import-child"), mode, file, folder, setId});
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        std::printf("    child %s did not end within %d s\n", qPrintable(mode), timeoutMs / 1000);
        return std::nullopt;
    }
    const QStringList parts = QString::fromUtf8(child.readAllStandardOutput()).split(u' ');
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || parts.size() != 4) {
        std::printf("    child %s ended abnormally (exit %d)\n", qPrintable(mode), child.exitCode());
        return std::nullopt;
    }
    return ChildResult{parts[0].toDouble(), parts[1].toLong(), parts[2].toLong(), parts[3].trimmed().toLongLong()};
}

ChildResult runChild(const QString& mode, const QString& file, const QString& folder, const QString& setId = kSetId)
{
    const std::optional<ChildResult> result = tryChild(mode, file, folder, setId, 3600000);
    if (!result)
        fail(QStringLiteral("child %1 failed").arg(mode));
    return *result;
}

// A hostile import that takes longer than this is reported as not ending.
constexpr int kHostileChildSeconds = 900;

// A set file written straight from the generator (no source database), for sizes a database would take long to
// fill: the same tree shape and texts as generateSet. Answers the number of standards and the set's ID.
std::pair<qint64, QString> writeLargeFile(const QString& file, qint64 targetBytes)
{
    gzFile gz = gzopen(QFile::encodeName(file).constData(), "wb6");
    if (!gz)
        fail(QStringLiteral("cannot write ") + file);
    const QString setId = newGuid();
    qint64 written = 0;
    const auto flush = [&](ModXML::PieceList& pieces) {
        const QByteArray utf8 = pieces.take().toUtf8();
        if (gzwrite(gz, utf8.constData(), unsigned(utf8.size())) != int(utf8.size()))
            fail(QStringLiteral("gzwrite failed"));
        written += utf8.size();
    };
    ModXML::PieceList pieces;
    ModXML::CreateElementWithAttributes(pieces, u"customStandards",
                                        {{QStringLiteral("name"), QStringLiteral("Large set")},
                                         {QStringLiteral("setId"), setId},
                                         {QStringLiteral("lastUpdated"), QStringLiteral("2024-03-04 05:06:07")},
                                         {QStringLiteral("allowCustomNumbering"), QStringLiteral("False")}},
                                        false);
    pieces.append(QLatin1StringView("<levels>"));
    for (int level = 1; level <= 3; ++level) {
        ModXML::CreateElementWithAttributes(
            pieces, u"level",
            {{QStringLiteral("number"), QString::number(level)}, {QStringLiteral("numberFormat"), kNumeric()}}, false);
        pieces.append(QStringLiteral("Level %1</level>").arg(level));
    }
    pieces.append(QLatin1StringView("</levels><standards>"));
    static const char16_t* const names[] = {u"setId",   u"parentId", u"groupId",     u"level",  u"headingId",
                                            u"title",   u"content",  u"lastUpdated", u"prefix", u"number"};
    quint32 seed = 42;
    qint64 made = 0;
    const qint64 tail = 40; // "</standards></customStandards>"
    const auto add = [&](const QString& parent, int level, int position, const QString& number) {
        const QString id = newGuid();
        const QString prefix = level == 1 ? QStringLiteral("MA.") : QString();
        const QString values[] = {setId, parent, id, QString::number(level), QString::number(position),
                                  prefix + number, generatedText(seed, 22), QStringLiteral("2024-03-04 05:06:07"),
                                  prefix, number};
        ModXML::CreateElementWithAttributes(pieces, u"standard", {{QStringLiteral("id"), id}}, false);
        for (int i = 0; i < 10; ++i)
            ModXML::CreateElementWithKeyAndValue(pieces, names[i], values[i]);
        pieces.append(QLatin1StringView("</standard>"));
        if (++made % 10000 == 0)
            flush(pieces);
        return id;
    };
    // Each standard is about 600 bytes: stop a few short of the target so the file stays below it.
    const auto room = [&] { return written + pieces.size() * 2 + 4096 + tail < targetBytes; };
    for (int a = 1; room(); ++a) {
        const QString top = add({}, 1, a, QStringLiteral("%1.").arg(a));
        for (int b = 1; b <= 9 && room(); ++b) {
            const QString child = add(top, 2, b, QStringLiteral("%1.%2.").arg(a).arg(b));
            for (int c = 1; c <= 10 && room(); ++c)
                add(child, 3, c, QStringLiteral("%1.%2.%3.").arg(a).arg(b).arg(c));
        }
    }
    pieces.append(QLatin1StringView("</standards></customStandards>"));
    flush(pieces);
    if (gzclose(gz) != Z_OK)
        fail(QStringLiteral("gzclose failed"));
    std::printf("large file: %lld standards, %.1f MiB of XML, %.1f MiB compressed\n", static_cast<long long>(made),
                double(written) / 1048576.0, double(QFileInfo(file).size()) / 1048576.0);
    return {made, setId};
}

int largeImport(qint64 mebibytes)
{
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("large.kvcs"));
    const auto [standards, setId] = writeLargeFile(file, mebibytes * 1048576);
    const qint64 xmlBytes = SetFile::ReadSetFile(file).size();
    const QString folder = work.filePath(QStringLiteral("store"));
    QDir().mkpath(folder);
    const ChildResult result = runChild(QStringLiteral("store"), file, folder, setId);
    if (result.rows != standards)
        fail(QStringLiteral("the import stored %1 of %2 rows").arg(result.rows).arg(standards));
    const double decompressedMiB = double(xmlBytes) / 1048576.0;
    std::printf("whole import path: %.1f s, peak RSS %.1f MiB (process before the import %.1f MiB), "
                "decompressed %.1f MiB, peak/decompressed %.2f (target below 3.00)\n",
                result.seconds, double(result.peakKiB) / 1024.0, double(result.baselineKiB) / 1024.0,
                decompressedMiB, double(result.peakKiB) / 1024.0 / decompressedMiB);
    return 0;
}

// ---- Hostile set files (HostileSetFiles.h) ------------------------------------------------------------------

// args: [MiB] [shape[=count] ...]; no shape named: every shape.
int hostileImports(const QStringList& args)
{
    const qint64 mebibytes = !args.isEmpty() && args.first().toLongLong() > 0 ? args.first().toLongLong() : 900;
    const bool anyNamed =
        std::any_of(args.begin(), args.end(), [](const QString& arg) { return arg.toLongLong() <= 0; });
    std::vector<HostileSetFiles::Shape> chosen;
    for (HostileSetFiles::Shape shape : HostileSetFiles::shapes(mebibytes * 1048576)) {
        bool named = false;
        for (const QString& arg : args) {
            const QStringList parts = arg.split(u'=');
            if (parts.first() == QLatin1StringView(shape.key)) {
                named = true;
                if (parts.size() > 1)
                    shape.count = parts.last().toLongLong();
            }
        }
        if (named || !anyNamed)
            chosen.push_back(shape);
    }
    std::printf("hostile set files, each imported as the window does in a child process of its own (at most %d s); "
                "peak/decompressed: goal at most 1.70\n",
                kHostileChildSeconds);
    for (const HostileSetFiles::Shape& shape : chosen) {
        QTemporaryDir work;
        const QString file = work.filePath(QStringLiteral("hostile.kvcs"));
        HostileSetFiles::ShapeWriter out(file);
        shape.write(out, shape.count);
        const qint64 unpacked = out.finish();
        const QString folder = work.filePath(QStringLiteral("store"));
        QDir().mkpath(folder);
        std::printf("%s: ", shape.key);
        std::printf(shape.description, static_cast<long long>(shape.count));
        std::printf(", %.1f MiB unpacked, %.2f MiB file\n", double(unpacked) / 1048576.0,
                    double(QFileInfo(file).size()) / 1048576.0);
        std::fflush(stdout);
        const std::optional<ChildResult> result =
            tryChild(QStringLiteral("hostile"), file, folder, kSetId, kHostileChildSeconds * 1000);
        if (result)
            std::printf("    %.3f s, peak RSS %.1f MiB (process before the import %.1f MiB), peak/decompressed %.3f\n",
                        result->seconds, double(result->peakKiB) / 1024.0, double(result->baselineKiB) / 1024.0,
                        double(result->peakKiB) * 1024.0 / double(unpacked));
        std::fflush(stdout);
    }
    return 0;
}

// ---- A set of a few very long texts ------------------------------------------------------------------------

// Exports, as the window does and in a child process of its own, a set of n standards whose contents are `chars`
// ampersands each: every one of them is written "&amp;", five bytes for one.
int wideExport(int count, qint64 chars)
{
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    useStore(source);
    Database& db = RequireDatabase();
    if (!db.Execute(QStringLiteral("INSERT INTO StandardAbbreviations (Abbreviation, Name, AllowCustomNumbering, "
                                   "LastUpdated) VALUES (?, 'Wide', 0, '2024-03-04 05:06:07')"),
                    {kSetId})
        || !db.Execute(QStringLiteral("INSERT INTO StandardLevels (Abbreviation, Level, Name, NumberingFormat) "
                                      "VALUES (?, 1, 'Level 1', 'Numeric')"),
                       {kSetId})
        || !db.Commit())
        fail(db.ErrorMessage());
    for (int i = 1; i <= count; ++i) {
        if (!db.Execute(QStringLiteral("INSERT INTO Standards (ID, Abbreviation, Level, HeadingID, Title, Content, "
                                       "Prefix, Number) VALUES (?, ?, 1, ?, ?, ?, '', ?)"),
                        {newGuid(), kSetId, QString::number(i), QStringLiteral("%1.").arg(i), QString(chars, u'&'),
                         QStringLiteral("%1.").arg(i)})
            || !db.Commit())
            fail(db.ErrorMessage());
    }
    const QString file = work.filePath(QStringLiteral("wide.kvcs"));
    std::printf("%d standards of %lld ampersands each (%.1f MiB of XML for their contents)\n", count,
                static_cast<long long>(chars), double(count) * double(chars) * 5 / 1048576.0);
    std::fflush(stdout);
    const ChildResult result = runChild(QStringLiteral("export"), file, source);
    std::printf("export: %.2f s, peak RSS %.1f MiB (process before the export %.1f MiB), %s\n", result.seconds,
                double(result.peakKiB) / 1024.0, double(result.baselineKiB) / 1024.0,
                QFileInfo::exists(file)
                    ? qPrintable(QStringLiteral("set file %1 MB").arg(double(QFileInfo(file).size()) / 1e6, 0, 'f', 1))
                    : "no file written");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == u"--import-child")
        return importChild(args[2], args[3], args[4], args[5]);
    if (args.size() > 1 && args[1] == u"--hostile")
        return hostileImports(args.mid(2));
    if (args.size() > 1 && args[1] == u"--wide")
        return wideExport(args.size() > 2 ? args[2].toInt() : 4, args.size() > 3 ? args[3].toLongLong() : 60000000);
    if (args.size() > 1 && args[1] == u"--large")
        return largeImport(args.size() > 2 ? args[2].toLongLong() : 1000);

    const int total = args.size() > 1 ? args[1].toInt() : 100000;
    const bool exportOnly = args.contains(QStringLiteral("--export-only"));
    const int kRounds = exportOnly ? 3 : 5;
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    useStore(source);
    if (!GetStandardsDatabase())
        fail(QStringLiteral("no database"));
    QElapsedTimer timer;
    timer.start();
    generateSet(total);
    std::printf("generated %d standards in %.2f s\n", total, seconds(timer));

    // The document's head, taken from the store's own export, so the floor builds the same text.
    const QString head = exportHead(kSetId);
    const QString storeFile = work.filePath(QStringLiteral("store.kvcs"));
    const QString floorFile = work.filePath(QStringLiteral("floor.kvcs"));
    double exportBest = 1e9, exportFloorBest = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        timer.restart();
        const QString refused = exportStore(storeFile);
        if (!refused.isEmpty())
            fail(refused);
        exportBest = std::min(exportBest, seconds(timer));
        timer.restart();
        exportFloor(floorFile, head);
        exportFloorBest = std::min(exportFloorBest, seconds(timer));
    }
    const auto [xmlBytes, digest] = contentDigest(storeFile);
    if (contentDigest(floorFile).second != digest)
        fail(QStringLiteral("the floor built another text"));
    // Each once more in a child process of its own, for its peak memory.
    const ChildResult exportPeak =
        runChild(QStringLiteral("export"), work.filePath(QStringLiteral("peak.kvcs")), source);
    const ChildResult floorPeak =
        runChild(QStringLiteral("export-floor"), work.filePath(QStringLiteral("peak-floor.kvcs")), source);
    std::printf("XML %.1f MB, set file %.1f MB\n", double(xmlBytes) / 1e6,
                double(QFileInfo(storeFile).size()) / 1e6);
    std::printf("export: store %.3f s, floor %.3f s, ratio %.2f (target 1.30)\n", exportBest, exportFloorBest,
                exportBest / exportFloorBest);
    std::printf("export peak RSS: store %.1f MiB, floor %.1f MiB (process before the export %.1f MiB)\n",
                double(exportPeak.peakKiB) / 1024.0, double(floorPeak.peakKiB) / 1024.0,
                double(exportPeak.baselineKiB) / 1024.0);
    if (exportOnly)
        return 0;

    ChildResult wholeBest{1e9}, importBest{1e9}, floorBest{1e9}, setIdBest{1e9};
    long importPeak = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto fresh = [&](const char* what) {
            const QString folder = work.filePath(QStringLiteral("%1-%2").arg(QLatin1StringView(what)).arg(round));
            QDir().mkpath(folder);
            return folder;
        };
        const ChildResult whole = runChild(QStringLiteral("store"), storeFile, fresh("store"));
        const ChildResult store = runChild(QStringLiteral("import"), storeFile, fresh("import"));
        const ChildResult floor = runChild(QStringLiteral("floor"), storeFile, fresh("floor"));
        const ChildResult setId = runChild(QStringLiteral("setid"), storeFile, fresh("setid"));
        if (whole.rows != total || store.rows != total || floor.rows != total)
            fail(QStringLiteral("an import stored %1 / %2 / %3 rows").arg(whole.rows).arg(store.rows).arg(floor.rows));
        importPeak = std::max(importPeak, whole.peakKiB);
        for (auto [best, got] : {std::pair{&wholeBest, &whole}, std::pair{&importBest, &store},
                                 std::pair{&floorBest, &floor}, std::pair{&setIdBest, &setId}}) {
            if (got->seconds < best->seconds)
                *best = *got;
        }
    }
    std::printf("import as the window runs it (read, overwrite check, import): store %.3f s, "
                "floor %.3f s, ratio %.2f (target 1.30)\n",
                wholeBest.seconds, floorBest.seconds, wholeBest.seconds / floorBest.seconds);
    std::printf("import alone (read + import): %.3f s, ratio %.2f\n", importBest.seconds,
                importBest.seconds / floorBest.seconds);
    std::printf("a separate set-ID pass (read + one parse, no writes): %.3f s\n", setIdBest.seconds);
    const double decompressedMiB = double(xmlBytes) / 1048576.0;
    std::printf("import peak RSS %.1f MiB (process before the import %.1f MiB), decompressed %.1f MiB, "
                "peak/decompressed %.2f (target below 3.00)\n",
                double(importPeak) / 1024.0, double(wholeBest.baselineKiB) / 1024.0, decompressedMiB,
                double(importPeak) / 1024.0 / decompressedMiB);
    return 0;
}
