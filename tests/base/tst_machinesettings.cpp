/*
 * Checks where machine settings come from and which source wins: an override first, then the
 * folders in XDG_CONFIG_DIRS from left to right, then the copy beside the program. init points the
 * variable at two empty temporary folders, and a case that needs files writes them and calls
 * reload to have them read. The variable, the loaded settings and the overrides belong to the
 * whole process, so cleanup puts them back after each case.
 */
#include "tests/support/TestSupport.h"
#include "base/MachineSettings.h"

#include <QtTest>
#include <thread>

// Settings files in temporary XDG config folders, over the copy the build tree holds beside the program.
class TestMachineSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void shippedDefaults();
    void databaseKeyDecodesTwice();
    void earlierFolderWins();
    void overrideWinsUntilCleared();
    void concurrentReadsAndReloads();

private:
    void writeSettings(const QString& folder, const QString& entries);
    // mFirst is searched before mSecond; init sets that order.
    std::unique_ptr<QTemporaryDir> mFirst, mSecond;
    QByteArray mOldDirs;
};

void TestMachineSettings::writeSettings(const QString& folder, const QString& entries)
{
    // A failed check here leaves only this helper, and the calling case goes on.
    QVERIFY(QDir(folder).mkpath(QStringLiteral("Korvath")));
    QFile f(QDir(folder).filePath(QStringLiteral("Korvath/Tessaline.plist")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The entries go in as they are, so callers must pass well-formed key and value elements with
    // special characters already escaped. The file is closed when the function returns, so its
    // content is complete before the caller reloads.
    f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>%1</dict>\n</plist>\n")
                .arg(entries)
                .toUtf8());
}

void TestMachineSettings::init()
{
    mFirst = std::make_unique<QTemporaryDir>();
    mSecond = std::make_unique<QTemporaryDir>();
    mOldDirs = qgetenv("XDG_CONFIG_DIRS");
    // The colon separates the folders, and the earlier one has priority. Both are still empty, so
    // the reload below leaves the shipped values in force.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(mFirst->path() + QLatin1Char(':') + mSecond->path()));
    MachineSettings::reload();
}

void TestMachineSettings::cleanup()
{
    // Restored before the reload, which would otherwise read this case's folders again. A variable
    // that was not set comes back as empty, and the XDG rules treat the two alike.
    qputenv("XDG_CONFIG_DIRS", mOldDirs);
    MachineSettings::clearOverrides();
    MachineSettings::reload();
}

void TestMachineSettings::shippedDefaults()
{
    // Neither temporary folder holds a file, so this comes from the copy beside the program.
    QCOMPARE(MachineSettings::SharedDocumentsFolder(), QStringLiteral("/srv/Shared"));
    // The .example ending is reserved and leads to no real host, so the shipped copy cannot make a
    // program contact one.
    for (const QString& host :
         {MachineSettings::WebServicesHost(), MachineSettings::TestServicesHost(), MachineSettings::HelpHost()})
        QVERIFY2(host.endsWith(QLatin1String(".example")), qPrintable(host));
    // A key found nowhere gives the fallback passed by the caller.
    QCOMPARE(MachineSettings::value(QStringLiteral("NoSuchKey"), QStringLiteral("fallback")), QStringLiteral("fallback"));
}

void TestMachineSettings::databaseKeyDecodesTwice()
{
    const QString key = MachineSettings::StandardsDatabaseKey();
    QCOMPARE(key.size(), 24);
    // By default Qt skips characters that are not base64. With this option they make the decoding
    // fail, so a wrong key cannot pass unnoticed.
    const auto strict = QByteArray::AbortOnBase64DecodingErrors;
    const auto once = QByteArray::fromBase64Encoding(key.toLatin1(), strict);
    QVERIFY(once);
    // Takes the bytes of the first decoding as its input: the key has to be valid base64 on both
    // levels.
    const auto twice = QByteArray::fromBase64Encoding(*once, strict);
    QVERIFY(twice);
    // Checked separately, because decoding nothing also counts as success.
    QVERIFY(!twice.decoded.isEmpty());
}

void TestMachineSettings::earlierFolderWins()
{
    writeSettings(mFirst->path(), QStringLiteral("<key>HelpHost</key><string>first.example</string>"));
    // HelpHost is in both files and the others only in this one, which shows that files are merged
    // key by key: the first file does not hide the rest of the second.
    writeSettings(mSecond->path(), QStringLiteral("<key>HelpHost</key><string>second.example</string>"
                                                 "<key>SharedDocumentsFolder</key><string>/tmp/second</string>"
                                                 "<key>TestServicesHost</key><integer>8443</integer>"
                                                 "<key>Port</key><integer>8443</integer>"));
    MachineSettings::reload();
    QCOMPARE(MachineSettings::HelpHost(), QStringLiteral("first.example"));
    QCOMPARE(MachineSettings::SharedDocumentsFolder(), QStringLiteral("/tmp/second"));
    // An integer element is handed out as text.
    QCOMPARE(MachineSettings::TestServicesHost(), QStringLiteral("8443"));
    // A key the program does not read is not kept.
    QCOMPARE(MachineSettings::value(QStringLiteral("Port"), QStringLiteral("none")), QStringLiteral("none"));
    // Keys no folder has still come from the copy beside the program.
    QVERIFY(MachineSettings::WebServicesHost().endsWith(QLatin1String(".example")));
}

void TestMachineSettings::overrideWinsUntilCleared()
{
    // Takes effect without a reload and writes no file. Clearing it brings the shipped value back,
    // also without a reload.
    MachineSettings::setOverride(QStringLiteral("WebServicesHost"), QStringLiteral("localhost:8443"));
    QCOMPARE(MachineSettings::WebServicesHost(), QStringLiteral("localhost:8443"));
    MachineSettings::clearOverrides();
    QVERIFY(MachineSettings::WebServicesHost().endsWith(QLatin1String(".example")));
}

void TestMachineSettings::concurrentReadsAndReloads()
{
    // Counted in an atomic because a failing QCOMPARE inside a thread would leave only that
    // thread's lambda, not the case.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 200; ++i) {
                // One thread reloads 200 times while all four read, 800 reads in total. Each read
                // must see a complete set, either old or new; a set that was cleared and not yet
                // filled would show up as a wrong value.
                if (t == 0)
                    MachineSettings::reload();
                if (MachineSettings::SharedDocumentsFolder() != QLatin1String("/srv/Shared"))
                    ++wrong;
            }
        });
    for (auto& th : threads)
        th.join();
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(TestMachineSettings)
#include "tst_machinesettings.moc"
