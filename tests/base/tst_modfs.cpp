/*
 * Checks the lookup of the maker's folder under the shared documents folder and the opening of
 * permissions for all users. GetKVTSharedDocsFolder creates the folder or uses the one it finds,
 * returns an empty path on failure instead of raising, and records its steps in the trace log;
 * GetSharedDocumentsFolder and SetFullPrivelegesForAllUsers do raise. An override and two
 * temporary folders keep the cases away from the real places. Results are read from the file
 * system itself, as permission bits and trace lines.
 */
#include "tests/support/TestSupport.h"
#include "platform/RuntimeException.h"
#include "base/Exceptions.h"
#include "base/MachineSettings.h"
#include "base/ModDebugTrace.h"
#include "base/ModFS.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The maker's shared folder inside a temporary shared documents folder, with the trace log in a temporary
// user preferences folder.
class TestModFS : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void createsMakerFolderForEveryone();
    void existingFolderIsUsedAsItIs();
    void missingSharedFolderGivesNoItem();
    void unwritableTraceFolderLeavesLookupWorking();
    void linkToMakerFolder_data();
    void linkToMakerFolder();
    void fullPrivileges_data();
    void fullPrivileges();
    void fullPrivilegesRefusesLinks();
    void fullPrivilegesWithoutItemRaises();
    void fileHandlingExceptionNumbers();
    void exceptionMessagePassesThrough_data();
    void exceptionMessagePassesThrough();

private:
    QString shared() const { return mShared->path(); }
    QString maker() const { return QDir(shared()).filePath(QStringLiteral("Korvath")); }
    QStringList traceLines() const;

    std::unique_ptr<TestSupport::ScopedConfigHome> mHome;
    std::unique_ptr<QTemporaryDir> mShared;
};

// Uses lstat, so a link is looked at itself and not followed. A missing item gives -1, which
// equals no real mode.
static int modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type but keeps the set-id and sticky bits, so comparing with 0777
    // also shows that none of those are set.
    return int(st.st_mode & 07777);
}

QStringList TestModFS::traceLines() const
{
    QStringList lines;
    // If the trace folder was never made, the listing is empty and so is the result.
    const QDir dir(ModDebugTrace::TraceFolder());
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            lines += QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}

void TestModFS::init()
{
    mHome = std::make_unique<TestSupport::ScopedConfigHome>();
    mShared = std::make_unique<QTemporaryDir>();
    ModDebugTrace::ResetForTesting();
    // Comes after mShared is created, since it passes on that folder's path.
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), shared());
}

void TestModFS::cleanup()
{
    // The override and the trace log let go of the temporary folders before these are deleted.
    MachineSettings::clearOverrides();
    ModDebugTrace::ResetForTesting();
    mShared.reset();
    mHome.reset();
}

void TestModFS::createsMakerFolderForEveryone()
{
    // A narrow umask must not leave the folder closed to other users.
    const mode_t old = ::umask(077);
    const QString folder = ModFS::GetKVTSharedDocsFolder();
    ::umask(old);

    QCOMPARE(folder, maker());
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(modeOf(folder), 0777);
    const QStringList lines = traceLines();
    // One entry line, one completion line and no exception line: the call went through once and to
    // its end.
    QVERIFY(lines.filter(QStringLiteral("GetKVTSharedDocsFolder entered")).size() == 1);
    QVERIFY(lines.filter(QStringLiteral("GetKVTSharedDocsFolder completed succcessfully")).size() == 1);
    QVERIFY(lines.filter(QStringLiteral("exited with exception")).isEmpty());
}

void TestModFS::existingFolderIsUsedAsItIs()
{
    QVERIFY(QDir(shared()).mkdir(QStringLiteral("Korvath")));
    // Set with chmod because mkdir depends on the umask. 0750 is neither what the lookup gives a
    // new folder nor a usual default, so any change to it would show.
    QVERIFY(::chmod(QFile::encodeName(maker()).constData(), 0750) == 0);
    QCOMPARE(ModFS::GetKVTSharedDocsFolder(), maker());
    QCOMPARE(modeOf(maker()), 0750);
}

void TestModFS::missingSharedFolderGivesNoItem()
{
    // Replaces the override from init with a path that does not exist.
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), QDir(shared()).filePath(QStringLiteral("gone")));
    try {
        ModFS::GetSharedDocumentsFolder();
        QFAIL("no exception");
    } catch (const FileHandlingException& e) {
        QCOMPARE(e.Message(), QStringLiteral("SpecialFolder.SharedAppData not found!"));
        QCOMPARE(e.ErrorNumber(), 2147483647);
    }
    // The same failure as above, but this call catches it and answers with an empty path; the
    // trace then shows entry and exception, and no completion.
    QCOMPARE(ModFS::GetKVTSharedDocsFolder(), QString());
    const QStringList lines = traceLines();
    QVERIFY(lines.filter(QStringLiteral("GetKVTSharedDocsFolder entered")).size() == 1);
    QVERIFY(lines.filter(QStringLiteral("GetKVTSharedDocsFolder exited with exception")).size() == 1);
    QVERIFY(lines.filter(QStringLiteral("completed")).isEmpty());
}

void TestModFS::unwritableTraceFolderLeavesLookupWorking()
{
    // A file where the trace folder goes stands for a read-only ~/.config (root writes through permissions).
    QFile blocker(QDir(mHome->path()).filePath(QStringLiteral("Korvath")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The trace lines are lost, yet the lookup must still create and return its folder. The
    // blocker lies in the preferences folder and the result in the shared one, so they do not
    // collide.
    QCOMPARE(ModFS::GetKVTSharedDocsFolder(), maker());
    QVERIFY(QFileInfo(maker()).isDir());
}

// A "Korvath" link is followed only when root or this user made it: in a folder every user can write to,
// anyone else's link would redirect the database and key files.
void TestModFS::linkToMakerFolder_data()
{
    QTest::addColumn<bool>("foreignOwner");
    QTest::newRow("own link") << false;
    QTest::newRow("link made by another user") << true;
}

void TestModFS::linkToMakerFolder()
{
    QFETCH(bool, foreignOwner);
    // Giving a file to another user needs root, so without it this row is skipped and not failed.
    if (foreignOwner && ::geteuid() != 0)
        QSKIP("only root can make a link owned by another user");
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), maker()));
    // lchown changes the link itself; chown would change the folder it points to and leave the
    // link's owner as it was.
    if (foreignOwner)
        QVERIFY(::lchown(QFile::encodeName(maker()).constData(), 65534, 65534) == 0);

    const QString folder = ModFS::GetKVTSharedDocsFolder();
    // For an accepted link the path of the link is returned, not that of its target. A refused one
    // gives an empty path and one exception line in the trace.
    QCOMPARE(folder, foreignOwner ? QString() : maker());
    QCOMPARE(traceLines().filter(QStringLiteral("exited with exception")).size(), foreignOwner ? 1 : 0);
}

void TestModFS::fullPrivileges_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("expected");
    QTest::newRow("folder") << true << 0777;
    // A folder needs the execute bits to be entered; a file must not become executable for
    // everyone.
    QTest::newRow("file: no execute bits") << false << 0666;
}

void TestModFS::fullPrivileges()
{
    QFETCH(bool, folder);
    QFETCH(int, expected);
    const QString path = QDir(shared()).filePath(QStringLiteral("item"));
    if (folder) {
        QVERIFY(QDir(shared()).mkdir(QStringLiteral("item")));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Both kinds start at 0600, without any execute bit, so the different results come from the
    // kind of item and not from the bits it had.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    ModFS::SetFullPrivelegesForAllUsers(path);
    QCOMPARE(modeOf(path), expected);
}

void TestModFS::fullPrivilegesRefusesLinks()
{
    const QString target = QDir(shared()).filePath(QStringLiteral("target"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A closed mode to start from, so a change made through the link would be visible.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
    const QString link = QDir(shared()).filePath(QStringLiteral("planted"));
    QVERIFY(QFile::link(target, link));
    // chmod follows links, so without the refusal the target would be opened to all users. The
    // check below shows it was left at 0600.
    QVERIFY_THROWS_EXCEPTION(IOException, ModFS::SetFullPrivelegesForAllUsers(link));
    QCOMPARE(modeOf(target), 0600);
}

void TestModFS::fullPrivilegesWithoutItemRaises()
{
    // A null path raises NilObjectException, a different class from the IOException for a link.
    QVERIFY_THROWS_EXCEPTION(NilObjectException, ModFS::SetFullPrivelegesForAllUsers(QString()));
}

void TestModFS::fileHandlingExceptionNumbers()
{
    // Without a number the largest 32-bit int is used; a given number is kept as it is.
    QCOMPARE(FileHandlingException(QStringLiteral("m")).ErrorNumber(), 2147483647);
    const FileHandlingException numbered(QStringLiteral("m"), 42);
    QCOMPARE(numbered.ErrorNumber(), 42);
    QCOMPARE(numbered.Message(), QStringLiteral("m"));
}

void TestModFS::exceptionMessagePassesThrough_data()
{
    QTest::addColumn<bool>("io");
    QTest::addColumn<QString>("message");
    QTest::newRow("I/O error") << true << QStringLiteral("The file could not be read.");
    QTest::newRow("other error") << false << QStringLiteral("Something else.");
    // An empty message must stay empty and not be filled in from the exception.
    QTest::newRow("empty message") << true << QString();
}

void TestModFS::exceptionMessagePassesThrough()
{
    QFETCH(bool, io);
    QFETCH(QString, message);
    const IOException ioError(QStringLiteral("io"));
    const RuntimeException other(QStringLiteral("other"));
    // Both branches refer to the base class, so nothing is copied and the IOException keeps its
    // own class. For either class the message passed in must come back, not the exception's own
    // "io" or "other".
    QCOMPARE(ModFS::GenerateExceptionMessage(io ? static_cast<const RuntimeException&>(ioError) : other, message),
             message);
}

QTEST_GUILESS_MAIN(TestModFS)
#include "tst_modfs.moc"
