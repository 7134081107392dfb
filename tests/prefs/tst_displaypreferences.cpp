/*
 * Tests the display preferences store: its defaults, the registry of handlers called when
 * preferences are updated, and when its file is written. The registry holds one handler per
 * dynamic class of the registering object, so the small window and panel classes give the tests
 * separate entries, and two windows of one class share one. Before each test and data row init()
 * sets up a temporary preferences folder and recorded dialogs, and cleanup() checks the files left
 * there before removing both. Writing happens when a changed store is destroyed, which is why
 * several tests end a store's scope before looking at the file.
 */
#include "prefs/DisplayPreferences.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xmllint.h"
#include "platform/Dialogs.h"
#include "platform/RuntimeException.h"

#include <QtTest>

// Handlers are registered by the class of the object that registers; two small classes stand for windows.
namespace {
// The virtual destructor makes the class polymorphic, so that the type of the object itself, not
// of the pointer, can be found at run time.
struct MainWindowLike {
    virtual ~MainWindowLike() = default;
    int calls = 0;
};
struct PanelLike {
    virtual ~PanelLike() = default;
};
struct DerivedWindow : MainWindowLike {};
}

class TestDisplayPreferences : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fileNameAndDefaults();
    void eachHandlerCalledOncePerNotify();
    void oneHandlerPerClass_data();
    void oneHandlerPerClass();
    void emptyHandlerKeepsEarlier();
    void removeAndEmptyRegistry();
    void throwingHandlerStopsNotification();
    void handlerMayRegisterWhileNotified();
    void classNameIsTheDynamicType();
    void savedOnlyWhenReleasedWithChanges();
    void legacyProxyPasswordIsRead();

private:
    QString file() const
    {
        return QDir(mHome->path()).filePath(QStringLiteral("com.TSL/DisplayPreferences1.3.plist"));
    }
    std::unique_ptr<TestSupport::ScopedConfigHome> mHome;
    std::unique_ptr<Dialogs::ScopedRecordingDialogs> mDialogs;
};

void TestDisplayPreferences::init()
{
    mHome = std::make_unique<TestSupport::ScopedConfigHome>();
    mDialogs = std::make_unique<Dialogs::ScopedRecordingDialogs>();
    // The failure state belongs to the class, not to one store, so without this a failure in one
    // test would reach the next.
    XMLPreferences::ResetFailedForTesting();
}

void TestDisplayPreferences::cleanup()
{
    // Every file the store wrote must be well-formed XML.
    const QDir written(QDir(mHome->path()).filePath(QStringLiteral("com.TSL")));
    // A folder that was never made lists no files, so tests that write nothing pass here.
    for (const QString& name : written.entryList({QStringLiteral("*.plist")}, QDir::Files))
        QVERIFY2(xmllintAccepts(written.filePath(name)), qPrintable(name));
    mDialogs.reset();
    mHome.reset();
}

void TestDisplayPreferences::fileNameAndDefaults()
{
    DisplayPreferences p;
    QCOMPARE(p.PrefFilePath(), file());
    // Called without a default, the getters fall back to white, an empty text, 0 and false; a
    // default given by the caller wins, as with 3128 below.
    QCOMPARE(p.GetColor(QStringLiteral("absent")), XMLPreferences::Color::fromRgb(255, 255, 255));
    QCOMPARE(p.GetString(QStringLiteral("absent")), QString());
    QCOMPARE(p.GetInteger(QStringLiteral("absent")), 0);
    QCOMPARE(p.GetBoolean(QStringLiteral("absent")), false);
    QCOMPARE(p.GetInteger(QStringLiteral("HTTPProxyPort"), 3128), 3128);
    QCOMPARE(p.VisibleColumnCountZ(), 0);
}

void TestDisplayPreferences::eachHandlerCalledOncePerNotify()
{
    DisplayPreferences p;
    MainWindowLike window;
    PanelLike panel;
    int windowCalls = 0, panelCalls = 0;
    DisplayPreferences* seen = nullptr;
    p.AddDisplayPreferencesUpdatedHandler(&window, [&](DisplayPreferences& d) {
        ++windowCalls;
        seen = &d;
    });
    p.AddDisplayPreferencesUpdatedHandler(&panel, [&](DisplayPreferences&) { ++panelCalls; });
    // Handlers run although no value was changed.
    p.NotifyIfUpdated();
    QCOMPARE(windowCalls, 1);
    QCOMPARE(panelCalls, 1);
    QCOMPARE(seen, &p);
    // Loading notifies as well, which brings both counts to 2.
    p.LoadPreferences();
    QCOMPARE(windowCalls, 2);
    QCOMPARE(panelCalls, 2);
}

void TestDisplayPreferences::oneHandlerPerClass_data()
{
    QTest::addColumn<bool>("sameObject");
    QTest::newRow("one object registers twice") << true;
    QTest::newRow("two objects of one class") << false;
}

void TestDisplayPreferences::oneHandlerPerClass()
{
    QFETCH(bool, sameObject);
    DisplayPreferences p;
    MainWindowLike first, second;
    // Each lambda counts into its own object whichever one it is registered for, so the counters
    // tell which handler ran even when both are registered for the same object.
    p.AddDisplayPreferencesUpdatedHandler(&first, [&](DisplayPreferences&) { ++first.calls; });
    p.AddDisplayPreferencesUpdatedHandler(sameObject ? &first : &second, [&](DisplayPreferences&) { ++second.calls; });
    p.NotifyIfUpdated();
    // The later registration replaces the earlier one, for one object or for two of the same
    // class.
    QCOMPARE(first.calls, 0);
    QCOMPARE(second.calls, 1);
}

void TestDisplayPreferences::emptyHandlerKeepsEarlier()
{
    DisplayPreferences p;
    MainWindowLike window;
    p.AddDisplayPreferencesUpdatedHandler(&window, [&](DisplayPreferences&) { ++window.calls; });
    // An empty delegate is ignored and does not unregister; removal has its own method.
    p.AddDisplayPreferencesUpdatedHandler(&window, DisplayPreferences::DisplayPreferencesUpdatedDelegate());
    p.NotifyIfUpdated();
    QCOMPARE(window.calls, 1);
    // A null object has no class to register under, so it raises even with a usable handler.
    QVERIFY_THROWS_EXCEPTION(NilObjectException,
                             p.AddDisplayPreferencesUpdatedHandler(static_cast<MainWindowLike*>(nullptr),
                                                                   [](DisplayPreferences&) {}));
}

void TestDisplayPreferences::removeAndEmptyRegistry()
{
    DisplayPreferences p;
    p.NotifyIfUpdated(); // nothing registered: nothing happens
    MainWindowLike window;
    PanelLike panel;
    p.AddDisplayPreferencesUpdatedHandler(&window, [&](DisplayPreferences&) { ++window.calls; });
    p.RemoveDisplayPreferencesUpdatedHandler(&panel); // never registered: no change
    p.NotifyIfUpdated();
    QCOMPARE(window.calls, 1);
    p.RemoveDisplayPreferencesUpdatedHandler(&window);
    p.NotifyIfUpdated();
    QCOMPARE(window.calls, 1);
}

void TestDisplayPreferences::throwingHandlerStopsNotification()
{
    DisplayPreferences p;
    MainWindowLike window;
    PanelLike panel;
    p.AddDisplayPreferencesUpdatedHandler(&window, [](DisplayPreferences&) {
        throw RuntimeException(QStringLiteral("handler failed"));
    });
    // Counts into window.calls, which stays 0 because the exception leaves NotifyIfUpdated()
    // before this handler's turn.
    p.AddDisplayPreferencesUpdatedHandler(&panel, [&](DisplayPreferences&) { ++window.calls; });
    QVERIFY_THROWS_EXCEPTION(RuntimeException, p.NotifyIfUpdated());
    QCOMPARE(window.calls, 0);
}

void TestDisplayPreferences::handlerMayRegisterWhileNotified()
{
    DisplayPreferences p;
    MainWindowLike window;
    PanelLike panel;
    int panelCalls = 0;
    // The handler calls back into the store, both to register and to read a value, so a
    // notification must not hold a lock that those calls need.
    p.AddDisplayPreferencesUpdatedHandler(&window, [&](DisplayPreferences& d) {
        ++window.calls;
        // Registered during the notification: called from the next one on.
        d.AddDisplayPreferencesUpdatedHandler(&panel, [&](DisplayPreferences&) { ++panelCalls; });
        (void)d.GetBoolean(QStringLiteral("AllowCustomNumbering"), false);
    });
    p.NotifyIfUpdated();
    QCOMPARE(window.calls, 1);
    QCOMPARE(panelCalls, 0);
    // The window's handler runs again and registers the panel's a second time; that replaces the
    // entry, so the panel is called once and not twice.
    p.NotifyIfUpdated();
    QCOMPARE(panelCalls, 1);
}

void TestDisplayPreferences::classNameIsTheDynamicType()
{
    const DerivedWindow derived;
    const MainWindowLike& asBase = derived;
    // Just the end is compared, because the name also carries the unnamed namespace.
    QVERIFY(DisplayPreferences::ClassNameOf(&asBase).endsWith(QLatin1String("DerivedWindow")));
    const MainWindowLike base;
    QVERIFY(DisplayPreferences::ClassNameOf(&asBase) != DisplayPreferences::ClassNameOf(&base));
}

void TestDisplayPreferences::savedOnlyWhenReleasedWithChanges()
{
    {
        // Reading with a default stores nothing, so the store is released unchanged and no file
        // appears.
        DisplayPreferences p;
        (void)p.GetBoolean(QStringLiteral("AllowCustomNumbering"), false);
    }
    QVERIFY(!QFile::exists(file()));
    {
        DisplayPreferences p;
        p.SetBoolean(QStringLiteral("AllowCustomNumbering"), true);
        p.SetString(QStringLiteral("HTTPProxyAddress"), QStringLiteral("proxy.example"));
        p.SetInteger(QStringLiteral("HTTPProxyPort"), 8080);
        // The setters change memory alone; the file comes when the scope ends.
        QVERIFY(!QFile::exists(file()));
    }
    QVERIFY(QFile::exists(file()));
    DisplayPreferences again;
    QCOMPARE(again.GetBoolean(QStringLiteral("AllowCustomNumbering"), false), true);
    QCOMPARE(again.GetString(QStringLiteral("HTTPProxyAddress")), QStringLiteral("proxy.example"));
    QCOMPARE(again.GetInteger(QStringLiteral("HTTPProxyPort"), 3128), 8080);
}

void TestDisplayPreferences::legacyProxyPasswordIsRead()
{
    // Files from earlier versions may hold the password; it is read, and reading alone writes nothing back.
    QVERIFY(QDir(mHome->path()).mkdir(QStringLiteral("com.TSL")));
    {
        // The inner scope closes the file, so its content is on disk before the store reads it.
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<plist version=\"1.0\"><dict><key>HTTPProxyPassword</key><string>s3cret</string></dict></plist>");
    }
    const QDateTime modified = QFileInfo(file()).lastModified();
    {
        DisplayPreferences p;
        QCOMPARE(p.GetString(QStringLiteral("HTTPProxyPassword")), QStringLiteral("s3cret"));
    }
    // Checked after the store is gone, so a write on release would show too.
    QCOMPARE(QFileInfo(file()).lastModified(), modified);
}

QTEST_GUILESS_MAIN(TestDisplayPreferences)
#include "tst_displaypreferences.moc"
