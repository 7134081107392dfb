// The store's folder is writable by every local user and program. What they leave or do there must never hold the
// program, nor be taken for the store's own file: a named pipe, a device or a socket where SQLite keeps the journal
// is refused at once, naming it, whether it was there before the start or came before a read or a write, and the
// store works again once it has gone. A file that another program rewrote in place (a sync tool writing into it,
// a copy over it, a truncation) is not the database the connection opened: the connection is left as for a file
// renamed over it, and the store opens what the path names now with the checks of the start. Real encrypted files
// in a private shared folder.
#include "tests/support/PlantedFiles.h"
#include "tests/support/StandardsFixture.h"

#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Listing.h"

#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ModStandardsDb;
using TestSupport::Planted;
using TestSupport::ScopedStandardsStore;

Q_DECLARE_METATYPE(TestSupport::Planted)

namespace {

const QString kFreshSet = u"FRESHSET-000-0001"_s;

// The store's file with one set, "Old".
struct Store {
    ScopedStandardsStore store;
    QString path = store.databaseFile();
    QString journal = path + u"-journal"_s;
    QString setId;

    Store()
    {
        if (!GetStandardsDatabase() || !CreateSetWithName(u"Old"_s, setId, true))
            qFatal("no store");
    }
};

// How another program rewrites the file in place: the inode stays, the content does not.
enum class InPlace { CopiedOver, TruncatedToHalf, Emptied };

void rewrite(InPlace how, const QString& path, const QString& other)
{
    QFile file(path);
    switch (how) {
    case InPlace::CopiedOver: {
        QFile source(other);
        if (!source.open(QIODevice::ReadOnly) || !file.open(QIODevice::ReadWrite | QIODevice::Truncate)
            || file.write(source.readAll()) != source.size())
            qFatal("the other program cannot copy over the file");
        break;
    }
    case InPlace::TruncatedToHalf:
        if (!file.resize(QFileInfo(path).size() / 2))
            qFatal("the other program cannot truncate the file");
        break;
    case InPlace::Emptied:
        if (!file.resize(0))
            qFatal("the other program cannot empty the file");
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(InPlace)

class TestPlantedFiles : public QObject {
    Q_OBJECT
private slots:
    void releaserFreesOnlyACallThatWaits_data();
    void releaserFreesOnlyACallThatWaits();
    void plantedAsTheJournal_data();
    void plantedAsTheJournal();
    void plantedAsTheFile_data();
    void plantedAsTheFile();
    void rewrittenInPlace_data();
    void rewrittenInPlace();
};

// How a call may meet a pipe planted where it expects a file.
enum class PipeCall { OpenToRead, OpenToWrite, OpenWithoutBlocking, WritePastWhatItHolds, SlowWithoutBlocking };
Q_DECLARE_METATYPE(PipeCall)

void TestPlantedFiles::releaserFreesOnlyACallThatWaits_data()
{
    QTest::addColumn<PipeCall>("call");
    QTest::addColumn<bool>("waits");
    QTest::newRow("open to read") << PipeCall::OpenToRead << true;
    QTest::newRow("open to write") << PipeCall::OpenToWrite << true;
    QTest::newRow("write past what it holds") << PipeCall::WritePastWhatItHolds << true;
    QTest::newRow("open without blocking") << PipeCall::OpenWithoutBlocking << false;
    QTest::newRow("slow, without blocking") << PipeCall::SlowWithoutBlocking << false;
}

// The tests' judge of "the call waited for the pipe" goes by where the call sleeps, not by how long it takes: a
// call held by the pipe is freed and told, one that is merely slow (a busy machine) is not.
void TestPlantedFiles::releaserFreesOnlyACallThatWaits()
{
    QFETCH(PipeCall, call);
    QFETCH(bool, waits);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"pipe"_s);
    QVERIFY(TestSupport::plant(Planted::Pipe, path));
    const QByteArray native = QFile::encodeName(path);
    TestSupport::PipeReleaser releaser(path);
    int fd = -1;
    switch (call) {
    case PipeCall::OpenToRead: fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC); break;
    case PipeCall::OpenToWrite: fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC); break;
    case PipeCall::OpenWithoutBlocking: fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); break;
    case PipeCall::SlowWithoutBlocking:
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QThread::msleep(300);
        break;
    case PipeCall::WritePastWhatItHolds: {
        fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        const QByteArray data(1 << 20, 'x');
        qsizetype written = 0;
        while (fd >= 0 && written < data.size()) {
            const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
            if (n <= 0)
                break;
            written += n;
        }
        QCOMPARE(written, data.size());
        break;
    }
    }
    const bool released = releaser.finish();
    if (fd >= 0)
        ::close(fd);
    QVERIFY(fd >= 0);
    QCOMPARE(released, waits);
}

void TestPlantedFiles::plantedAsTheJournal_data()
{
    QTest::addColumn<Planted>("what");
    QTest::addColumn<QString>("when");
    for (const Planted what : {Planted::Pipe, Planted::Device, Planted::Socket})
        for (const char* when : {"before the start", "before a read", "before a write"})
            QTest::addRow("%s, %s", TestSupport::plantedName(what), when) << what << QString::fromLatin1(when);
}

// Each call returns at once, fails and names what is in the way; the planted thing is left as it is. Once it has
// gone the same call works.
void TestPlantedFiles::plantedAsTheJournal()
{
    QFETCH(Planted, what);
    QFETCH(QString, when);
    if (!TestSupport::canPlant(what))
        QSKIP("only root can make a device node");
    Store s;
    if (when == u"before the start")
        ResetForTesting();
    QVERIFY(TestSupport::plant(what, s.journal));

    // What names the thing in the way: the store's problem, or the failed call's refusal; null when it worked.
    const auto call = [&]() -> QString {
        if (when == u"before the start") {
            if (GetStandardsDatabase())
                return {};
            return StandardsDBProblem() == OpenProblem::NotAFile ? StandardsDBProblemPath() : u"another problem"_s;
        }
        Database& db = RequireDatabase();
        const bool done = when == u"before a read" ? db.Select(u"SELECT Name FROM StandardAbbreviations"_s).has_value()
                                                   : RenameSet(s.setId, u"New"_s) == WriteOutcome::Done;
        if (done)
            return {};
        const auto refused = db.RefusedFile();
        return db.ErrorCode() == Database::kFileRefusedCode && refused ? refused->path : db.ErrorMessage();
    };
    QString refusal;
    {
        TestSupport::PipeReleaser releaser(s.journal);
        refusal = call();
        QVERIFY2(!releaser.finish(), "the call waited for another program to open the pipe");
    }
    QCOMPARE(refusal, s.journal);
    QVERIFY(TestSupport::stillPlanted(what, s.journal));
    if (when != u"before the start")
        QVERIFY(!RequireDatabase().Moved());

    QVERIFY(QFile::remove(s.journal));
    if (when == u"before the start")
        QVERIFY(ReopenStandardsDatabase());
    else
        QVERIFY2(call().isNull(), qPrintable(RequireDatabase().ErrorMessage()));
    QCOMPARE(Listing::ListedSets(RequireDatabase()).size(), 1);
}

void TestPlantedFiles::plantedAsTheFile_data()
{
    QTest::addColumn<Planted>("what");
    for (const Planted what : {Planted::Pipe, Planted::Device, Planted::Socket})
        QTest::newRow(TestSupport::plantedName(what)) << what;
}

// Where the database itself belongs: neither opened nor replaced by a new file, and named.
void TestPlantedFiles::plantedAsTheFile()
{
    QFETCH(Planted, what);
    if (!TestSupport::canPlant(what))
        QSKIP("only root can make a device node");
    ScopedStandardsStore store;
    store.makeMakerFolder();
    QVERIFY(TestSupport::plant(what, store.databaseFile()));
    {
        TestSupport::PipeReleaser releaser(store.databaseFile());
        QVERIFY(!GetStandardsDatabase());
        QVERIFY2(!releaser.finish(), "the store waited for another program to open the pipe");
    }
    QCOMPARE(StandardsDBProblem(), OpenProblem::NotAFile);
    QCOMPARE(StandardsDBProblemPath(), store.databaseFile());
    QVERIFY(StandardsDBInTheWay());
    QCOMPARE(StandardsDBInTheWay()->kind, what == Planted::Pipe     ? SharedFolderFile::Kind::NamedPipe
                                          : what == Planted::Socket ? SharedFolderFile::Kind::Socket
                                                                    : SharedFolderFile::Kind::Device);
    QVERIFY(TestSupport::stillPlanted(what, store.databaseFile()));
    QVERIFY(!StandardsDBProblemChanged());

    // Once it has gone, a new file is made as at a first start.
    QVERIFY(QFile::remove(store.databaseFile()));
    QVERIFY(StandardsDBProblemChanged());
    QVERIFY(GetStandardsDatabase());
    QVERIFY(QFileInfo(store.databaseFile()).isFile());
}

void TestPlantedFiles::rewrittenInPlace_data()
{
    QTest::addColumn<InPlace>("how");
    QTest::newRow("another store file copied over it") << InPlace::CopiedOver;
    QTest::newRow("truncated to half") << InPlace::TruncatedToHalf;
    QTest::newRow("emptied") << InPlace::Emptied;
}

// The connection's next use finds that the file is no longer the database it opened, and leaves it; nothing of
// the write reaches the file. Opened anew, the path's file shows what it holds, or is refused as the start would.
void TestPlantedFiles::rewrittenInPlace()
{
    QFETCH(InPlace, how);
    Store s;
    const QString other = QDir(s.store.sharedFolder()).filePath(u"other.rdb"_s);
    TestSupport::WriteStoreFile(other, kFreshSet, u"Fresh"_s);
    Database& db = RequireDatabase();
    rewrite(how, s.path, other);
    const QByteArray after = [&] {
        QFile f(s.path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    QCOMPARE(RenameSet(s.setId, u"New"_s), WriteOutcome::Failed);
    QVERIFY2(db.Moved(), qPrintable(db.ErrorMessage()));
    QVERIFY(db.Damaged());
    QVERIFY(!db.StoredBeforeLeft());
    // Every later call is refused, as for a file renamed over it.
    QVERIFY(!db.Select(u"SELECT 1"_s));
    QCOMPARE(db.ErrorCode(), Database::kFileMovedCode);
    QVERIFY(!db.InTransaction());
    QFile f(s.path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), after);
    QVERIFY(!QFileInfo::exists(s.journal));

    const std::shared_ptr<Database> reopened = ReopenStandardsDatabase();
    switch (how) {
    case InPlace::CopiedOver:
        QVERIFY(reopened);
        QCOMPARE(Listing::ListedSets(*reopened).size(), 1);
        QCOMPARE(Listing::ListedSets(*reopened).first().setId, kFreshSet);
        break;
    case InPlace::TruncatedToHalf:
        QVERIFY(!reopened);
        QCOMPARE(StandardsDBProblem(), OpenProblem::Refused);
        QCOMPARE(StandardsDBProblemPath(), s.path);
        break;
    case InPlace::Emptied:
        QVERIFY(!reopened);
        QCOMPARE(StandardsDBProblem(), OpenProblem::Missing);
        QCOMPARE(QFileInfo(s.path).size(), 0);
        break;
    }
}

QTEST_GUILESS_MAIN(TestPlantedFiles)
#include "tst_plantedfiles.moc"
