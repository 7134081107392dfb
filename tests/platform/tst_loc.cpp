// Localised texts and special folders: the lookups every window and store builds on.
#include "tests/support/TestSupport.h"
#include "platform/Loc.h"
#include "platform/SpecialFolders.h"

#include <QtTest>

class TestLoc : public QObject {
    Q_OBJECT
private slots:
    void englishDefaultForEveryKey_data();
    void englishDefaultForEveryKey();
    void userPreferencesFollowXdgConfigHome();
    void temporaryIsTheTempFolder();
};

void TestLoc::englishDefaultForEveryKey_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("english");
    // The test sets up no translation, so each row expects the English text it passes in to come
    // back unchanged, whether or not the key is known.
    QTest::newRow("window constant") << QByteArray("UpdateAvailableWindow.kTitle") << "Update Available";
    // text() does not fill in placeholders: %SETNAME% is still there for the caller to replace.
    QTest::newRow("placeholder kept") << QByteArray("Strings.kFileError") << "Could not read %SETNAME%.";
    QTest::newRow("unknown key") << QByteArray("Nothing.kThere") << "Fallback";
    QTest::newRow("empty default") << QByteArray("Menus.kAbout") << "";
}

void TestLoc::englishDefaultForEveryKey()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, english);
    QCOMPARE(Loc::text(key.constData(), english), english);
}

void TestLoc::userPreferencesFollowXdgConfigHome()
{
    TestSupport::ScopedConfigHome home;
    // The folder itself is expected, with no subfolder added. The comparison has to happen while
    // home is alive, since it sets the configuration folder only for its own scope.
    QCOMPARE(SpecialFolders::userPreferences(), home.path());
}

void TestLoc::temporaryIsTheTempFolder() { QCOMPARE(SpecialFolders::temporary(), QDir::tempPath()); }

QTEST_GUILESS_MAIN(TestLoc)
#include "tst_loc.moc"
