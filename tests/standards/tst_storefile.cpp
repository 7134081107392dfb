// The store's file replaced, removed or moved by another program while the program holds it open, as sync and
// backup tools do: they write a fresh copy and rename it over the file, delete it, or move its folder. A write
// reports success only when it reached the file the database path names; when the path names another file (or
// none) the write is rolled back, its journal does not stay beside the file now there, and the file the path
// names is left exactly as the other program made it. Real encrypted files in a private shared folder; the
// import is paused between its statements by handing it its document in pieces.
#include "tests/support/StandardsFixture.h"

#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Listing.h"
#include "standards/ModStandardsDb_Xml.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace ModStandardsDb;
using TestSupport::ScopedStandardsStore;

Q_DECLARE_METATYPE(TestSupport::FileChange)

namespace {

// A set as a set file carries it, with count top-level standards; split in two pieces after `first` of them.
QList<QByteArray> setDocument(const QString& setId, const QString& name, int count, int first)
{
    QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<customStandards setId=\"" + setId.toUtf8()
                      + "\" name=\"" + name.toUtf8() + "\" lastUpdated=\"2024-05-06 07:08:09\">"
                      + "<levels><level number=\"1\" numberFormat=\"Numeric\">Level 1</level></levels><standards>";
    QByteArray rest;
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray standard = "<standard id=\"" + setId.toUtf8() + "-" + n + "\"><level>1</level><headingId>" + n
                                    + "</headingId><title>" + n + ".</title><content>standard " + n
                                    + "</content><number>" + n + ".</number></standard>";
        (i <= first ? head : rest) += standard;
    }
    rest += "</standards></customStandards>\n";
    return {head, rest};
}

const QString kFreshSet = u"FRESHSET-000-0001"_s;

// The Set ID of the one set the scene's store holds.
QString kOldSetId(Database& db)
{
    const auto rs = db.Select(u"SELECT Abbreviation FROM StandardAbbreviations"_s);
    return rs ? rs->IdxField(0).StringValue() : QString();
}
const QString kImportedSet = u"IMPORTED-000-0001"_s;

using TestSupport::FileChange;
using TestSupport::StoredRowsOf;

// The store's file holding the set "Old", and a fresh copy holding the set "Fresh" waiting outside the maker's
// folder, on the same file system, for the other program to move it into place.
struct Scene {
    ScopedStandardsStore store;
    QString path = store.databaseFile();
    QString fresh = QDir(store.sharedFolder()).filePath(u"fresh.rdb"_s);

    Scene()
    {
        if (!GetStandardsDatabase())
            qFatal("no store");
        QString setId;
        if (!CreateSetWithName(u"Old"_s, setId, true))
            qFatal("no set");
        TestSupport::WriteStoreFile(fresh, kFreshSet, u"Fresh"_s);
    }
    // Does the change; answers what the path's file holds right after it.
    QStringList change(FileChange how)
    {
        TestSupport::ChangeStoreFile(store, how, fresh);
        return StoredRowsOf(path);
    }
    QString movedFile() const { return QDir(TestSupport::MovedMakerFolder(store)).filePath(u"StandardsDB.rdb"_s); }
};

} // namespace

class TestStoreFile : public QObject {
    Q_OBJECT
private slots:
    void changeDuringAnImport_data();
    void changeDuringAnImport();
    void changeJustBeforeTheCommit_data();
    void changeJustBeforeTheCommit();
    void longStatementStopsWhenTheFileIsReplaced();
};

namespace {

void addChangeRows()
{
    QTest::addColumn<FileChange>("how");
    QTest::newRow("a fresh copy renamed over it") << FileChange::RenamedOver;
    QTest::newRow("deleted") << FileChange::Deleted;
    QTest::newRow("its folder moved away") << FileChange::FolderMoved;
    QTest::newRow("its folder replaced by one with a fresh copy") << FileChange::FolderReplaced;
}

bool fileThere(FileChange how) { return how == FileChange::RenamedOver || how == FileChange::FolderReplaced; }

// After the failed write: the store lets go of the connection and opens the file the path names now (making none
// where there is none), and a write there is stored there.
void reopenAndWrite(Scene& scene, FileChange how)
{
    QVERIFY(HeldStandardsDatabase()->Moved());
    const std::shared_ptr<Database> reopened = ReopenStandardsDatabase();
    if (!fileThere(how)) {
        QVERIFY(!reopened);
        QCOMPARE(StandardsDBProblem(), OpenProblem::Missing);
        QCOMPARE(StandardsDBProblemPath(), scene.path);
        // Nor does the next store operation make one.
        QString setId;
        QVERIFY(!CreateSetWithName(u"New"_s, setId, true));
        QVERIFY(!GetStandardsDatabase());
        QCOMPARE(StoredRowsOf(scene.path), QStringList{u"missing"_s});
        return;
    }
    QVERIFY(reopened);
    QVERIFY(!reopened->Moved());
    QCOMPARE(GetStandardsDatabase(), reopened);
    const QList<Listing::ListedSet> sets = Listing::ListedSets(*reopened);
    QCOMPARE(sets.size(), 1);
    QCOMPARE(sets.first().setId, kFreshSet);
    QCOMPARE(RenameSet(kFreshSet, u"Renamed"_s), WriteOutcome::Done);
    QVERIFY(StoredRowsOf(scene.path).join(u'\n').contains(u"Renamed"_s));
}

} // namespace

void TestStoreFile::changeDuringAnImport_data() { addChangeRows(); }

// The import has run its first statements (its journal exists) when the other program acts; then the rest of the
// document arrives and the import ends.
void TestStoreFile::changeDuringAnImport()
{
    QFETCH(FileChange, how);
    Scene scene;
    const QStringList oldRows = StoredRowsOf(scene.path);
    QList<QByteArray> pieces = setDocument(kImportedSet, u"Imported"_s, 400, 150);
    QStringList afterChange;
    bool journalDuring = false;
    int asked = 0;
    const auto source = [&]() -> QByteArray {
        if (++asked == 2) {
            journalDuring = QFileInfo::exists(scene.path + u"-journal"_s);
            afterChange = scene.change(how);
        }
        return pieces.isEmpty() ? QByteArray() : pieces.takeFirst();
    };
    QString setId;
    QString failure;
    const LoadOutcome outcome = LoadStandardsFromXml(source, {}, setId, &failure);
    QVERIFY2(journalDuring, "the import had not begun writing when the file was changed");

    QCOMPARE(outcome, LoadOutcome::Failed);
    // The path's file holds what the other program left there, and no journal of ours lies beside it.
    QCOMPARE(StoredRowsOf(scene.path), afterChange);
    QVERIFY(!QFileInfo::exists(scene.path + u"-journal"_s));
    // A folder moved away still holds the old file, without the import.
    if (how == FileChange::FolderMoved || how == FileChange::FolderReplaced)
        QCOMPARE(StoredRowsOf(scene.movedFile()), oldRows);
    reopenAndWrite(scene, how);
}

void TestStoreFile::changeJustBeforeTheCommit_data() { addChangeRows(); }

// The last statement has run when the other program acts; nothing runs between that and the commit.
void TestStoreFile::changeJustBeforeTheCommit()
{
    QFETCH(FileChange, how);
    Scene scene;
    const QStringList oldRows = StoredRowsOf(scene.path);
    Database& db = RequireDatabase();
    QStringList afterChange;
    const WriteOutcome outcome = WriteIfFound(db, SetPresenceQuery(kOldSetId(db)), [&] {
        const bool written = db.Execute(u"UPDATE StandardAbbreviations SET Name='Changed'"_s);
        afterChange = scene.change(how);
        return written;
    });
    QCOMPARE(outcome, WriteOutcome::Failed);
    QCOMPARE(StoredRowsOf(scene.path), afterChange);
    QVERIFY(!QFileInfo::exists(scene.path + u"-journal"_s));
    if (how == FileChange::FolderMoved || how == FileChange::FolderReplaced)
        QCOMPARE(StoredRowsOf(scene.movedFile()), oldRows);
    reopenAndWrite(scene, how);
}

// One long statement (a copy of many rows) is under way when the other program renames a fresh copy over the file:
// the statement stops within moments, and its journal is gone from beside the new file as soon as it has.
void TestStoreFile::longStatementStopsWhenTheFileIsReplaced()
{
    Scene scene;
    Database& db = RequireDatabase();
    QVERIFY(db.Execute(u"CREATE TABLE Scratch (n INTEGER, t TEXT)"_s));
    QVERIFY(db.Commit());
    std::atomic<bool> renamed{false};
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        TestSupport::ChangeStoreFile(scene.store, FileChange::RenamedOver, scene.fresh);
        renamed = true;
    });
    QElapsedTimer clock;
    clock.start();
    const bool done = db.Execute(u"INSERT INTO Scratch (n, t) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                 "FROM c WHERE x < 20000000) SELECT x, printf('%08d', x) FROM c"_s);
    const qint64 took = clock.elapsed();
    other.join();
    QVERIFY(renamed);
    QVERIFY2(!done, qPrintable(u"the statement ran to its end in %1 ms"_s.arg(took)));
    QCOMPARE(db.ErrorCode(), Database::kFileMovedCode);
    QVERIFY(db.Moved());
    QVERIFY(!db.InTransaction());
    QVERIFY(!QFileInfo::exists(scene.path + u"-journal"_s));
    QVERIFY(!db.Commit());
}

QTEST_GUILESS_MAIN(TestStoreFile)
#include "tst_storefile.moc"
