/*
 * Checks how the installation keys are created, stored and read back, along with the crash count
 * and the proxy settings. The machine key is a file in a shared folder, while the user key and
 * crash count live under a per-user configuration home. Loaded values are cached for the whole
 * process, so init() and cleanup() reset them around each test, and a test that plays a second run
 * or second user resets them itself. A ScopedConfigHome has to be in place before the first key or
 * count is asked for.
 */
#include "tests/support/TestSupport.h"
#include "shell/ModInstallationKey.h"
#include "base/MachineSettings.h"
#include "base/ModDebugLog.h"
#include "base/ModDebugTrace.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using TestSupport::ScopedConfigHome;

class TestInstallationKey : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstRunCreatesKeyFile();
    void twoUsersShareMachineKey();
    void existingFileReadAsItIs_data();
    void existingFileReadAsItIs();
    void unsafeKeyFileNotRead_data();
    void unsafeKeyFileNotRead();
    void noSharedFolderGivesEmptyKeys();
    void loadsOncePerRun();
    void platformText();
    void crashCount();
    void deploymentPreferencesConstant();

private:
    // Built from the same folder that init() sets as the override, so it must agree with the path
    // the keys are really loaded from.
    QString keyFile() const { return mShared.path() + u"/Korvath/TSLMachineKey.kvk"_s; }
    QStringList traceLines() const;
    // One folder serves the whole test object, so its path is the same in each test and files in
    // it last until something removes them.
    QTemporaryDir mShared;
};

namespace {
// Accepts upper-case hex digits only, in groups of 8-4-4-4-12.
const QRegularExpression kGuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
}

// Runs before each test function and each data row. The override must be set before a key is first
// asked for, because loading happens once and its result is kept.
void TestInstallationKey::init()
{
    QVERIFY(mShared.isValid());
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), mShared.path());
    ModInstallationKey::ResetForTesting();
    ModCrashCount::ResetForTesting();
    ModDebugTrace::ResetForTesting();
}

void TestInstallationKey::cleanup()
{
    // Removes the key file with its folder, so the next test or row starts as on a first run.
    QDir(mShared.path() + u"/Korvath"_s).removeRecursively();
    MachineSettings::clearOverrides();
    ModInstallationKey::ResetForTesting();
    ModCrashCount::ResetForTesting();
    ModDebugTrace::ResetForTesting();
}

// Gathers the non-empty lines of the matching trace logs. A log that cannot be opened is skipped,
// and a folder without logs gives an empty list, so trouble shows up as a wrong count in the
// caller.
QStringList TestInstallationKey::traceLines() const
{
    QStringList lines;
    const QDir folder(ModDebugTrace::TraceFolder());
    for (const QString& name : folder.entryList({u"DebugTraceLog-*.log"_s}, QDir::Files)) {
        QFile f(folder.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    return lines;
}

void TestInstallationKey::firstRunCreatesKeyFile()
{
    ScopedConfigHome home;
    const QString key = ModInstallationKey::MachineKey();
    QVERIFY2(kGuid.match(key).hasMatch(), qPrintable(key));
    QFile file(keyFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // 32 hex digits and 4 hyphens make 36 bytes, so no line end is stored. The pattern would not
    // reveal one, because $ also matches just before a final newline.
    QCOMPARE(bytes.size(), 36);
    QCOMPARE(QString::fromLatin1(bytes), key);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(keyFile()).constData(), &st), 0);
    // The mask drops the file-type bits and keeps the permissions. Each user of the machine must
    // be able to read and write the key, while a plain create under a umask of 022 would leave
    // 0644.
    QCOMPARE(st.st_mode & 0777, 0666u);

    QVERIFY(kGuid.match(ModInstallationKey::UserKey()).hasMatch());
    QFile userPrefs(home.path() + u"/com.TSL/UserKey.plist"_s);
    QVERIFY(userPrefs.open(QIODevice::ReadOnly));
    QVERIFY(userPrefs.readAll().contains(ModInstallationKey::UserKey().toLatin1()));
    const QStringList lines = traceLines();
    // One entry and one exit, although the keys were asked for several times above: the later
    // calls use the cached result.
    QVERIFY(lines.filter(u"ModInstallationKey.LoadInstallationKeys entered"_s).size() == 1);
    QVERIFY(lines.filter(u"ModInstallationKey.LoadInstallationKeys exited"_s).size() == 1);
}

// Each block plays one user with a configuration home of their own, while the shared folder stays
// the same between them.
void TestInstallationKey::twoUsersShareMachineKey()
{
    QString machine, user;
    {
        ScopedConfigHome first;
        machine = ModInstallationKey::MachineKey();
        user = ModInstallationKey::UserKey();
    }
    // Forgets the first user's keys. Without this the second block would get the cached user key
    // and the inequality check would fail.
    ModInstallationKey::ResetForTesting();
    ModDebugTrace::ResetForTesting();
    {
        ScopedConfigHome second;
        QCOMPARE(ModInstallationKey::MachineKey(), machine);
        QVERIFY(ModInstallationKey::UserKey() != user);
        QVERIFY(kGuid.match(ModInstallationKey::UserKey()).hasMatch());
    }
    // The second user must have read the file without rewriting it.
    QFile file(keyFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), machine.toLatin1());
}

void TestInstallationKey::existingFileReadAsItIs_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("with a line end") << QByteArray("0F0F0F0F-1111-2222-3333-444444444444\n");
    QTest::newRow("empty") << QByteArray();
}

// The content is the key, byte for byte: a line end stays part of it, and an empty file gives an
// empty key instead of being filled with a new one. The user key is still created in both cases.
void TestInstallationKey::existingFileReadAsItIs()
{
    QFETCH(QByteArray, content);
    ScopedConfigHome home;
    QVERIFY(QDir().mkpath(mShared.path() + u"/Korvath"_s));
    QFile file(keyFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(ModInstallationKey::MachineKey(), QString::fromLatin1(content));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
    QVERIFY(kGuid.match(ModInstallationKey::UserKey()).hasMatch());
}

void TestInstallationKey::unsafeKeyFileNotRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to another file") << "symlink";
    QTest::newRow("larger than 1 KiB") << "large";
    QTest::newRow("a named pipe") << "fifo";
    QTest::newRow("a folder") << "folder";
}

void TestInstallationKey::unsafeKeyFileNotRead()
{
    QFETCH(QString, kind);
    ScopedConfigHome home;
    QVERIFY(QDir().mkpath(mShared.path() + u"/Korvath"_s));
    // A second temporary folder, so that the link's target lies outside the shared one.
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.path() + u"/secret"_s;
    {
        QFile f(secret);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not for the update service");
    }
    const QByteArray path = QFile::encodeName(keyFile());
    if (kind == u"symlink"_s) {
        QVERIFY(QFile::link(secret, keyFile()));
    } else if (kind == u"large"_s) {
        QFile f(keyFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 1025 bytes is one more than 1 KiB (1024), the smallest size that counts as larger.
        f.write(QByteArray(1025, 'A'));
    } else if (kind == u"fifo"_s) {
        // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a
        // plain open would hang the test instead of failing it.
        QCOMPARE(::mkfifo(path.constData(), 0666), 0);
    } else {
        // The "folder" row ends up here, as would a kind not named above.
        QVERIFY(QDir().mkdir(keyFile()));
    }
    // Reading stops at the machine key: neither key is taken, nothing is followed or created, nothing blocks.
    QCOMPARE(ModInstallationKey::MachineKey(), QString());
    QCOMPARE(ModInstallationKey::UserKey(), QString());
    // The home folder itself is usable, so a missing user key file shows that loading gave up
    // before reaching that step.
    QVERIFY(!QFile::exists(home.path() + u"/com.TSL/UserKey.plist"_s));
    QFile s(secret);
    QVERIFY(s.open(QIODevice::ReadOnly));
    QCOMPARE(s.readAll(), QByteArray("not for the update service"));
    // The exit is traced even when loading is abandoned.
    QVERIFY(traceLines().filter(u"ModInstallationKey.LoadInstallationKeys exited"_s).size() == 1);
    // Named where support looks, with what stands there instead of a file.
    QStringList logged;
    for (const DebugLogItem& item : ModDebugLog::GetLog())
        logged << item.Message();
    // init() does not reset ModDebugLog and the path is the same for each row, so entries from
    // earlier rows may match as well. That is why the last match is examined below.
    const QStringList naming = logged.filter(keyFile());
    QVERIFY2(!naming.isEmpty(), qPrintable(logged.join(u'\n')));
    // An oversized file is still an ordinary file, so for that row it is enough that the path was
    // logged.
    if (kind != u"large"_s)
        QVERIFY2(naming.last().contains(kind == u"symlink"_s ? u"link"_s
                                        : kind == u"fifo"_s  ? u"named pipe"_s
                                                             : u"folder"_s),
                 qPrintable(naming.last()));
}

void TestInstallationKey::noSharedFolderGivesEmptyKeys()
{
    ScopedConfigHome home;
    // Replaces the override from init(). The folder cannot be created, because the next line puts
    // an ordinary file at "missing", and that blocks creation whatever rights the user has.
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), mShared.path() + u"/missing/deeper"_s);
    QVERIFY(QFile(mShared.path() + u"/missing"_s).open(QIODevice::WriteOnly)); // a file where a folder should be
    QCOMPARE(ModInstallationKey::MachineKey(), QString());
    QCOMPARE(ModInstallationKey::UserKey(), QString());
    // The platform text does not depend on the key file, so it is there even when both keys are
    // empty.
    QVERIFY(!ModInstallationKey::OSPlatform().isEmpty());
}

// Whichever getter comes first does the loading, and the other two must not trigger it again.
void TestInstallationKey::loadsOncePerRun()
{
    ScopedConfigHome home;
    ModInstallationKey::MachineKey();
    ModInstallationKey::UserKey();
    ModInstallationKey::OSPlatform();
    QCOMPARE(traceLines().filter(u"ModInstallationKey.LoadInstallationKeys entered"_s).size(), 1);
}

void TestInstallationKey::platformText()
{
    ScopedConfigHome home;
    const QString platform = ModInstallationKey::OSPlatform();
#ifdef Q_OS_LINUX
    // The space in the prefix means that further text is accepted only as a separate word after
    // "Linux".
    QVERIFY2(platform == u"Linux"_s || platform.startsWith(u"Linux "_s), qPrintable(platform));
#endif
}

void TestInstallationKey::crashCount()
{
    ScopedConfigHome home;
    QCOMPARE(ModCrashCount::GetCrashCount(false), 0);
    {
        // The file is written by hand, so its folder has to be made first.
        QDir().mkpath(home.path() + u"/com.TSL"_s);
        QFile f(home.path() + u"/com.TSL/CrashCount.plist"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST "
                "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
                "\t<key>CrashCount</key>\n\t<integer>3</integer>\n</dict>\n</plist>\n");
    }
    // The 0 read above is cached, and the reset forces the next call to read the 3 from the file.
    ModCrashCount::ResetForTesting();
    QCOMPARE(ModCrashCount::GetCrashCount(false), 3);
    QCOMPARE(ModCrashCount::GetCrashCount(false), 3);
    // Passing true returns the old count and then clears it: this call still gives 3, the next one
    // 0.
    QCOMPARE(ModCrashCount::GetCrashCount(true), 3);
    QCOMPARE(ModCrashCount::GetCrashCount(false), 0);
    // Reading 0 again after dropping the cache shows that the cleared count reached the disk and
    // not just memory.
    ModCrashCount::ResetForTesting();
    QCOMPARE(ModCrashCount::GetCrashCount(false), 0);
}

// Fixed values that mean no proxy: empty texts and port 0. They need no configuration home.
void TestInstallationKey::deploymentPreferencesConstant()
{
    QCOMPARE(ModDeploymentPreferences::ProxyServer(), QString());
    QCOMPARE(ModDeploymentPreferences::ProxyPort(), 0);
    QCOMPARE(ModDeploymentPreferences::ProxyUsername(), QString());
    QCOMPARE(ModDeploymentPreferences::ProxyPassword(), QString());
}

// Nothing here uses widgets, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestInstallationKey)
#include "tst_installationkey.moc"
