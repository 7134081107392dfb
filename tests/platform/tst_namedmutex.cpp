// The named mutex between real processes: the other holder is this program started in a helper mode.
#include "platform/NamedMutex.h"

#include <QtTest>
#include <cstdio>
#include <unistd.h>

namespace {

// Helper modes, run in a child process:
//   --hold <dir> <name>   lock, print "held" (or "busy"), then wait until stdin closes or the process is killed
//   --try <dir> <name>    print "locked" or "busy" and exit
int helperMain(const QString& mode, const QString& dir, const QString& name)
{
    // The lock folder is a setting of each process, so the child must be told the parent's. With
    // the default one the two would lock different files and never meet.
    NamedMutex::setLockDirectory(dir);
    NamedMutex mutex(name);
    const bool locked = mutex.tryLock();
    if (mode == QLatin1String("--try")) {
        std::printf(locked ? "locked\n" : "busy\n");
        return 0;
    }
    std::printf(locked ? "held\n" : "busy\n");
    // Output to a pipe is buffered. Without the flush the parent would wait for the word until
    // this process ended, which itself waits for the parent.
    std::fflush(stdout);
    char c;
    // read() returns 0 once the parent closes its end and -1 on an error; both end the wait, and
    // the mutex is released on return.
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

} // namespace

// Each test works in a fresh lock folder, so locks left by another test or held by a running
// program cannot disturb it.
class TestNamedMutex : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void heldByAnotherProcessIsFreedWhenItDies();
    void heldByAnotherObjectInThisProcess();
    void releaseFreesAndDestructorReleases();
    void childrenDoNotInheritTheLock();
    void plantedLinkIsNotFollowed();
    void namesStayInTheLockFolder();
    void defaultLockDirectoryIsWritable();

private:
    QString tryInChild(const QString& name);
    std::unique_ptr<QTemporaryDir> mDir;
};

void TestNamedMutex::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    NamedMutex::setLockDirectory(mDir->path());
}

void TestNamedMutex::cleanup()
{
    // The setting outlives the test, so it goes back to the default before the folder it names is
    // deleted.
    NamedMutex::setLockDirectory({});
    mDir.reset();
}

// Asks a second process for the lock and returns its word, "locked" or "busy". A child that cannot
// be started also ends up as "timeout". Whatever the child locked is free again when it exits, so
// asking changes nothing for the test.
QString TestNamedMutex::tryInChild(const QString& name)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--try"), mDir->path(), name});
    if (!child.waitForFinished(30000))
        return QStringLiteral("timeout");
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed();
}

void TestNamedMutex::heldByAnotherProcessIsFreedWhenItDies()
{
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), mDir->path(), QStringLiteral("Skelda")});
    QVERIFY(holder.waitForStarted(30000));
    QVERIFY(holder.waitForReadyRead(30000));
    // Reading this word first makes sure the child has the lock before the probe tries for it.
    QCOMPARE(QString::fromLatin1(holder.readLine()).trimmed(), QStringLiteral("held"));

    NamedMutex probe(QStringLiteral("Skelda"));
    QVERIFY(!probe.tryLock());
    QVERIFY(!probe.isHeld());

    holder.kill(); // dies without releasing anything itself
    // kill() only sends the signal; the lock is certain to be free once the process has ended. The
    // same probe object is then used again, so a failed attempt must not spoil it.
    QVERIFY(holder.waitForFinished(30000));
    QVERIFY(probe.tryLock());
    QVERIFY(probe.isHeld());
}

void TestNamedMutex::heldByAnotherObjectInThisProcess()
{
    NamedMutex first(QStringLiteral("Tessaline"));
    NamedMutex second(QStringLiteral("Tessaline"));
    NamedMutex other(QStringLiteral("Other"));
    QVERIFY(first.tryLock());
    QVERIFY(first.tryLock()); // already held by this object
    // A lock that belongs to the process as a whole, such as a POSIX record lock, would let this
    // second object in. Two objects of one name must shut each other out even here.
    QVERIFY(!second.tryLock());
    QVERIFY(other.tryLock());
    QCOMPARE(tryInChild(QStringLiteral("Tessaline")), QStringLiteral("busy"));
}

void TestNamedMutex::releaseFreesAndDestructorReleases()
{
    {
        NamedMutex scoped(QStringLiteral("Tessaline"));
        QVERIFY(scoped.tryLock());
    }
    // The same name can be locked here only if the destructor of the scoped object let go of it.
    NamedMutex mutex(QStringLiteral("Tessaline"));
    QVERIFY(mutex.tryLock());
    mutex.release();
    QVERIFY(!mutex.isHeld());
    QCOMPARE(tryInChild(QStringLiteral("Tessaline")), QStringLiteral("locked"));
}

void TestNamedMutex::childrenDoNotInheritTheLock()
{
    NamedMutex mutex(QStringLiteral("Tessaline"));
    QVERIFY(mutex.tryLock());
    // A long-lived child started while the lock is held (as a browser opened from the program would be).
    QProcess child;
    // The child holds a different name, so it has no claim of its own on the lock under test.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), mDir->path(), QStringLiteral("Unrelated")});
    QVERIFY(child.waitForReadyRead(30000));
    mutex.release();
    // Had the child inherited the open lock file, the lock could live on after release() for as
    // long as the child runs.
    QCOMPARE(tryInChild(QStringLiteral("Tessaline")), QStringLiteral("locked"));
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(30000));
}

void TestNamedMutex::plantedLinkIsNotFollowed()
{
    const QString target = mDir->filePath(QStringLiteral("victim"));
    // The link stands where the lock file would be and points to a file that does not exist.
    // Creating the lock through it would bring "victim" into being, so tryLock() has to fail and
    // the target must stay absent.
    QVERIFY(QFile::link(target, mDir->filePath(QStringLiteral("Tessaline.lock"))));
    NamedMutex mutex(QStringLiteral("Tessaline"));
    QVERIFY(!mutex.tryLock());
    QVERIFY(!QFileInfo::exists(target));
}

void TestNamedMutex::namesStayInTheLockFolder()
{
    NamedMutex mutex(QStringLiteral("../escape"));
    QVERIFY(mutex.tryLock());
    const QStringList made = QDir(mDir->path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(made.size(), 1);
    // Taken as a path, the name would lead to escape.lock one folder up. The lock still works, but
    // its single file must lie inside the lock folder.
    QVERIFY(!QFileInfo::exists(QFileInfo(mDir->path()).dir().filePath(QStringLiteral("escape.lock"))));
}

void TestNamedMutex::defaultLockDirectoryIsWritable()
{
    NamedMutex::setLockDirectory({});
    const QString dir = NamedMutex::lockDirectory();
    // An empty setting selects the default, which may be either folder depending on the machine,
    // so both are accepted as long as the result is writable.
    QVERIFY(dir == QLatin1String("/run/lock") || dir == QDir::tempPath());
    QVERIFY(QFileInfo(dir).isWritable());
}

int main(int argc, char** argv)
{
    // The helper modes are handled before QtTest sees the arguments, as it would reject these
    // options as unknown. The count of 4 is the program name, the mode, the folder and the mutex
    // name.
    if (argc == 4 && (qstrcmp(argv[1], "--hold") == 0 || qstrcmp(argv[1], "--try") == 0))
        return helperMain(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                          QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    TestNamedMutex test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_namedmutex.moc"
