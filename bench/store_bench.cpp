// Standards store throughput: ~100,000 standards four levels deep inserted in one transaction through the store
// (statement builder + wrapper, the road a set import takes) and read back as row records, against the same work
// done with bare prepared SQLCipher statements on the same encrypted file in the same run (the floor).
// Usage: store_bench [rounds] [cache_size...]   e.g. store_bench 3 store -2000 -16384
// ("store": the page cache the wrapper sets on every connection; a number: PRAGMA cache_size with it)
#include "base/MachineSettings.h"
#include "standards/ModStandardsDb.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

using namespace ModStandardsDb;

namespace {

// Indexed by the zero-based depth in makeRows, so the array needs one entry for each level. The
// total is 100,110 rows, and about 99% of them sit on the fourth level.
constexpr int kFanOut[4] = {10, 10, 10, 99}; // 10 + 100 + 1,000 + 99,000 standards

// One generated standard, built before any timing starts so that both sides insert the same
// prepared strings. An empty parent selects the INSERT without Parent_ID in storeInsert and
// floorInsert alike.
struct Row {
    QString id;
    QString parent; // empty: top level
    int level;
    QString heading;
    QString title;
    QString content;
    QString number;
};

// Appends in pre-order, so a parent precedes its children in the list and is inserted before them.
// Numbers grow by one part per level: heading 2 under parent number "3.7." gives "3.7.2." at level
// 3. The id passed down belongs to the local row, not to the list element, so the reference stays
// valid when the list reallocates during recursion.
void makeRows(QList<Row>& rows, const QString& parent, const QString& parentNumber, int depth)
{
    for (int i = 1; i <= kFanOut[depth]; ++i) {
        Row r;
        r.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        r.parent = parent;
        r.level = depth + 1;
        r.heading = QString::number(i);
        r.number = parentNumber + r.heading + u'.';
        r.title = QStringLiteral("STD ") + r.number;
        r.content = QStringLiteral("Students can explain what standard %1 asks of them, with examples.").arg(r.number);
        rows.append(r);
        // Stops the recursion at the last entry of kFanOut; one level more would index past its
        // end.
        if (depth + 1 < 4)
            makeRows(rows, r.id, r.number, depth + 1);
    }
}

const QString kNow = QStringLiteral("2024-01-02 03:04:05");

// Returns the seconds for the whole batch. Building the statement for each row and the final
// commit both lie inside the timed span, because they are part of what a caller of the store pays.
double storeInsert(Database& db, const QString& setId, const QList<Row>& rows)
{
    QElapsedTimer t;
    t.start();
    for (const Row& r : rows) {
        ColumnValues pairs{{QStringLiteral("ID"), r.id},
                           {QStringLiteral("Abbreviation"), setId},
                           {QStringLiteral("Level"), r.level},
                           {QStringLiteral("HeadingID"), r.heading},
                           {QStringLiteral("Title"), r.title},
                           {QStringLiteral("Content"), r.content},
                           {QStringLiteral("LastUpdated"), kNow},
                           {QStringLiteral("Prefix"), QStringLiteral("STD ")},
                           {QStringLiteral("Number"), r.number}};
        // Top-level rows leave the column out instead of passing an empty string. floorInsert
        // makes the same distinction with its two statements, so both sides write the same shape
        // of row.
        if (!r.parent.isEmpty())
            pairs.append({QStringLiteral("Parent_ID"), r.parent});
        pairs.append({QStringLiteral("Group_ID"), r.id});
        if (!db.Execute(CreateInsertQuery(QStringLiteral("Standards"), pairs)))
            qFatal("store insert failed: %s", qPrintable(db.ErrorMessage()));
    }
    if (!db.Commit())
        qFatal("commit failed");
    return t.nsecsElapsed() / 1e9;
}

// Binds text as UTF-16 to the one-based parameter i. The length is in bytes, hence twice the
// number of code units. SQLITE_TRANSIENT makes SQLite copy the text, which is needed because some
// callers pass a temporary that is gone before sqlite3_step runs.
void bindText(sqlite3_stmt* st, int i, const QString& s)
{
    // SQLite binds NULL when given a null pointer. Pointing at this static zero with length 0
    // stores an empty string instead.
    static const char16_t empty = 0;
    sqlite3_bind_text16(st, i, s.isEmpty() ? static_cast<const void*>(&empty) : s.utf16(), int(s.size() * 2),
                        SQLITE_TRANSIENT);
}

// The counterpart of storeInsert: each statement is prepared once and reused for all rows.
// Preparing, beginning, committing and finalizing are all timed.
double floorInsert(sqlite3* h, const QString& setId, const QList<Row>& rows)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* top = nullptr;
    sqlite3_stmt* child = nullptr;
    const char* cols = "INSERT INTO Standards (ID, Abbreviation, Level, HeadingID, Title, Content, LastUpdated, "
                       "Prefix, Number%1, Group_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?%2, ?)";
    // Empty arguments remove both markers, leaving 10 columns and 10 placeholders. The child
    // version below fills them and has 11 of each, with Parent_ID between Number and Group_ID.
    const QByteArray topSql = QString::fromLatin1(cols).arg(QString(), QString()).toUtf8();
    const QByteArray childSql = QString::fromLatin1(cols).arg(QStringLiteral(", Parent_ID"), QStringLiteral(", ?")).toUtf8();
    sqlite3_prepare_v2(h, topSql.constData(), -1, &top, nullptr);
    sqlite3_prepare_v2(h, childSql.constData(), -1, &child, nullptr);
    // Without an explicit transaction SQLite would commit after every INSERT, and the time would
    // be dominated by those commits.
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    for (const Row& r : rows) {
        sqlite3_stmt* st = r.parent.isEmpty() ? top : child;
        // The running index must follow the column order of the SQL text. Group_ID lands on
        // parameter 10 for a top-level row and on 11 for a child.
        int i = 1;
        bindText(st, i++, r.id);
        bindText(st, i++, setId);
        sqlite3_bind_int64(st, i++, r.level);
        bindText(st, i++, r.heading);
        bindText(st, i++, r.title);
        bindText(st, i++, r.content);
        bindText(st, i++, kNow);
        bindText(st, i++, QStringLiteral("STD "));
        bindText(st, i++, r.number);
        if (!r.parent.isEmpty())
            bindText(st, i++, r.parent);
        bindText(st, i++, r.id);
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("floor insert failed: %s", sqlite3_errmsg(h));
        // A stepped statement must be reset before it can be bound again. Reset keeps the old
        // bindings, which does no harm here since each row binds all of its parameters anew.
        sqlite3_reset(st);
    }
    if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("floor commit failed");
    sqlite3_finalize(top);
    sqlite3_finalize(child);
    return t.nsecsElapsed() / 1e9;
}

// Times the query plus the construction of a DatabaseStandard for each row. A null result set
// skips the loop and then fails the row count check.
double storeRead(Database& db, const QString& setId, int expected)
{
    QElapsedTimer t;
    t.start();
    auto rs = db.Select(QStringLiteral("SELECT * FROM Standards WHERE Abbreviation=?"), {setId});
    int n = 0;
    qint64 check = 0;
    for (; rs && !rs->AtEnd(); rs->MoveNext()) {
        const DatabaseStandard s(*rs);
        // Uses two fields of each record. Levels start at 1, so the sum is positive as soon as
        // rows with their levels have been read, and zero means the fields came back empty.
        check += s.Level + s.Title.size();
        ++n;
    }
    if (n != expected || check == 0)
        qFatal("store read %d rows, expected %d", n, expected);
    return t.nsecsElapsed() / 1e9;
}

// Copies the column into a QString, because SQLite's buffer is only valid until the next step,
// reset or finalize. SQL NULL arrives as a null pointer with 0 bytes and becomes a null QString.
QString columnText(sqlite3_stmt* st, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
}

// Converts every column to a string, so the floor also pays for fetching whole rows, as the store
// does when it fills a record.
double floorRead(sqlite3* h, const QString& setId, int expected)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT * FROM Standards WHERE Abbreviation=?", -1, &st, nullptr);
    bindText(st, 1, setId);
    const int columns = sqlite3_column_count(st);
    int n = 0;
    qint64 check = 0;
    QList<QString> row(columns);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            row[c] = columnText(st, c);
        // Picks fields by position in SELECT *, so the two indexes depend on the column order of
        // the Standards table. toInt gives 0 for text that is not a number.
        check += row[6].toInt() + row[8].size();
        ++n;
    }
    sqlite3_finalize(st);
    if (n != expected || check == 0)
        qFatal("floor read %d rows, expected %d", n, expected);
    return t.nsecsElapsed() / 1e9;
}

// Keeps the shortest time of each side separately, so the two values may come from different
// rounds. The start values of 1e9 seconds lose to any real measurement.
struct Best {
    double store = 1e9;
    double floor = 1e9;
    void add(double s, double f)
    {
        store = std::min(store, s);
        floor = std::min(floor, f);
    }
};

// Rates are rows per second, but the ratio compares times, so higher means a slower store. With
// 100,110 rows, 2 s for the store and 1 s for the floor print 50055, 100110 and 2.00.
void report(const char* what, const Best& best, int rows)
{
    std::printf("  %-7s store %9.0f rows/s   floor %9.0f rows/s   ratio %.2f\n", what, rows / best.store,
                rows / best.floor, best.store / best.floor);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Text that is not a number converts to 0 and is raised to one round, so there is always a
    // measurement to report.
    const int rounds = args.isEmpty() ? 3 : std::max(1, args.first().toInt());
    QStringList cacheSizes = args.mid(1);
    if (cacheSizes.isEmpty())
        cacheSizes = {QStringLiteral("store"), QStringLiteral("-2000")};

    QTemporaryDir shared;
    // The overrides must be in place before the loop first opens the database. The temporary
    // folder is deleted with its contents when main returns.
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), shared.path());
    MachineSettings::setOverride(QStringLiteral("StandardsDatabaseKey"),
                                 QString::fromLatin1(QByteArrayLiteral("bench-key").toBase64().toBase64()));

    QList<Row> rows;
    makeRows(rows, QString(), QString(), 0);
    const int n = int(rows.size());

    for (const QString& cache : cacheSizes) {
        // Each cache size starts from a newly created file, so an earlier pass cannot affect its
        // layout or size.
        ResetForTesting();
        QFile::remove(StandardsDBFile());
        auto db = GetStandardsDatabase();
        if (!db)
            qFatal("no database");
        // SQLite reads a negative cache_size as KiB and a positive one as a number of pages: -2000
        // allows about 2 MB.
        if (cache != QStringLiteral("store"))
            db->Execute(QStringLiteral("PRAGMA cache_size=%1").arg(cache.toInt()));
        // Read back so the report shows the value in effect, which matters for "store", where the
        // argument itself names no number.
        const QString pragma = SelectValue(QStringLiteral("PRAGMA cache_size"), {}, QStringLiteral("cache_size")).StringValue();

        Best insert, read;
        for (int round = 0; round < rounds; ++round) {
            // Each round: a set through the store and one through bare statements, then both deleted again.
            QString storeSet;
            if (!CreateSetWithName(QStringLiteral("store"), storeSet, true))
                qFatal("CreateSetWithName failed");
            const QString floorSet = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            QList<Row> floorRows = rows;
            // Both copies are in the table at the same time, so the floor rows need ids of their
            // own. Ids and parent links get the same prefix, which keeps the tree intact. This
            // happens outside the timed functions.
            for (Row& r : floorRows) {
                r.id.prepend(u'F');
                if (!r.parent.isEmpty())
                    r.parent.prepend(u'F');
            }
            const bool floorFirst = round % 2 == 1; // alternate so neither side always finds a warm cache
            // The 0 is only a placeholder: when the floor goes second, it is overwritten before
            // add() sees it. The reads below follow the same pattern.
            double fi = floorFirst ? floorInsert(db->handle(), floorSet, floorRows) : 0;
            const double si = storeInsert(*db, storeSet, rows);
            if (!floorFirst)
                fi = floorInsert(db->handle(), floorSet, floorRows);
            insert.add(si, fi);
            double fr = floorFirst ? floorRead(db->handle(), floorSet, n) : 0;
            const double sr = storeRead(*db, storeSet, n);
            if (!floorFirst)
                fr = floorRead(db->handle(), floorSet, n);
            read.add(sr, fr);
            QElapsedTimer del;
            del.start();
            // The next round inserts the same row ids again, so both sets have to be gone and
            // committed by then. The time spent here is in neither result.
            if (!DeleteSet(storeSet, false) || !db->Execute(QStringLiteral("DELETE FROM Standards WHERE Abbreviation=?"), {floorSet})
                || !db->Commit())
                qFatal("cleanup failed");
        }
        std::printf("store_bench: %d standards in 4 levels, encrypted file, cache_size %s (%s), best of %d\n", n,
                    qPrintable(cache), qPrintable(pragma), rounds);
        report("insert", insert, n);
        report("read", read, n);
        // Taken after the last deletion, so the difference shows how much space Vacuum gives back
        // from the emptied tables.
        const qint64 before = QFileInfo(db->DatabaseFile()).size();
        QElapsedTimer vac;
        vac.start();
        db->Vacuum();
        std::printf("  vacuum %lld -> %lld bytes in %.2f s\n", before, QFileInfo(db->DatabaseFile()).size(),
                    vac.nsecsElapsed() / 1e9);
        // Lets go of this reference before the next pass resets the store and removes the file.
        db.reset();
    }
    // Runs while the temporary folder still exists, since that is removed only when main returns.
    ResetForTesting();
    return 0;
}
