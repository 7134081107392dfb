// Preference files that cannot be written: the preferences folder read-only (a read-only bind mount, which stops
// root too) or full (a small tmpfs filled to the last byte), or a folder standing where a store's file goes. The
// user is told once, in plain words naming the folder; the values stay in memory for the run; and once the folder
// can be written again the next save writes them. The stores' messages go through the recording dialog seam.
#include "tests/support/PrivateMounts.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xmllint.h"

#include "platform/Dialogs.h"
#include "prefs/DisplayPreferences.h"
#include "prefs/XMLPreferences.h"

#include <QtTest>

#include <thread>

using namespace Qt::StringLiterals;

class TestPrefSaving : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void saveThatCannotBeWritten_data();
    void saveThatCannotBeWritten();

private:
    QString prefsFolder() const { return QDir(mHome->path()).filePath(u"com.TSL"_s); }
    QString fileOf(const QString& name) const { return QDir(prefsFolder()).filePath(name + u".plist"_s); }
    QStringList messages() const
    {
        QStringList texts;
        for (const Dialogs::Shown& s : (*mDialogs)->shown)
            texts << s.message.message;
        return texts;
    }

    std::unique_ptr<TestSupport::ScopedConfigHome> mHome;
    std::unique_ptr<Dialogs::ScopedRecordingDialogs> mDialogs;
};

void TestPrefSaving::init()
{
    mHome = std::make_unique<TestSupport::ScopedConfigHome>();
    mDialogs = std::make_unique<Dialogs::ScopedRecordingDialogs>();
    XMLPreferences::ResetFailedForTesting();
}

void TestPrefSaving::cleanup()
{
    TestSupport::Unmount(prefsFolder()); // when a case ended before it took its mount back
    XMLPreferences::ResetFailedForTesting();
    mDialogs.reset();
    mHome.reset();
}

void TestPrefSaving::saveThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("onWorker"); // the saves run on a worker thread, as the update check's do
    QTest::newRow("read-only folder") << u"read-only"_s << false;
    QTest::newRow("read-only folder, saved on a worker") << u"read-only"_s << true;
    QTest::newRow("full folder") << u"full"_s << false;
    QTest::newRow("a folder where the file goes") << u"folder"_s << false;
}

void TestPrefSaving::saveThatCannotBeWritten()
{
    QFETCH(QString, cause);
    QFETCH(bool, onWorker);
    if (cause != u"folder" && !TestSupport::PrivateMountsUnavailable().isEmpty())
        QSKIP(qPrintable(u"no folder that stops root: "_s + TestSupport::PrivateMountsUnavailable()));

    // The window's store and the application-wide one, as they are at the end of a run.
    auto tsl = std::make_unique<XMLPreferences>(u"TSL"_s, false, true, false);
    auto display = std::make_unique<DisplayPreferences>();
    tsl->SetInteger(u"WindowLeft"_s, 40);
    tsl->SetString(u"LastSelectedSet"_s, u"SET-0001-0002"_s);
    display->SetBoolean(u"AllowCustomNumbering"_s, false);

    QString blocked;
    if (cause == u"read-only")
        blocked = TestSupport::MountReadOnly(prefsFolder());
    else if (cause == u"full")
        blocked = TestSupport::MountFull(prefsFolder(), 64 * 1024);
    else
        for (const QString& name : {u"TSL"_s, u"DisplayPreferences1.3"_s})
            QVERIFY(QDir().mkpath(QDir(fileOf(name)).filePath(u"inside"_s)));
    QVERIFY2(blocked.isEmpty(), qPrintable(blocked));

    const auto save = [onWorker](XMLPreferences& store) {
        if (onWorker)
            std::thread([&store] { store.Save(); }).join();
        else
            store.Save();
    };
    save(*tsl);
    save(*display);
    tsl->SetInteger(u"WindowLeft"_s, 41);
    save(*tsl);
    QCoreApplication::processEvents();

    // Told once, naming the folder, whichever store met it first and however often.
    const QStringList told = messages();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(prefsFolder()), qPrintable(told.first()));
    // The values stay for the run, and are still to be written.
    QCOMPARE(tsl->GetInteger(u"WindowLeft"_s, 0), 41);
    QCOMPARE(tsl->GetString(u"LastSelectedSet"_s, QString()), u"SET-0001-0002"_s);
    QVERIFY(tsl->IsDirty());
    QVERIFY(display->IsDirty());

    // The folder can be written again: the next saves write what the stores hold, without a word.
    if (cause == u"folder") {
        for (const QString& name : {u"TSL"_s, u"DisplayPreferences1.3"_s})
            QVERIFY(QDir(fileOf(name)).removeRecursively());
    } else {
        const QString back = TestSupport::Unmount(prefsFolder());
        QVERIFY2(back.isEmpty(), qPrintable(back));
    }
    tsl.reset();
    display.reset();
    QCoreApplication::processEvents();
    QCOMPARE(messages().size(), 1);
    XMLPreferences reread(u"TSL"_s, false, false, false);
    QCOMPARE(reread.GetInteger(u"WindowLeft"_s, 0), 41);
    QVERIFY(xmllintAccepts(fileOf(u"DisplayPreferences1.3"_s)));
}

QTEST_GUILESS_MAIN(TestPrefSaving)
#include "tst_prefsaving.moc"
