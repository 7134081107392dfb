// The preferences window over recording panels (what it calls on each panel and when, the toolbar, OK, Cancel,
// a panel that refuses OK) and the miscellaneous panel, whose option changes the standard editor's layout.
#include "tests/support/StandardsFixture.h"

#include "platform/Dialogs.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "standards/ModStandardsDb.h"
#include "ui/dialogs/StandardEditorWindow.h"
#include "ui/prefs/PreferencesWindow.h"
#include "ui/prefs/TSLPrefsPanel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

// A panel that writes each call into a shared log as "<name>.<call>".
class RecordingPanel : public QWidget, public PrefsInterface {
public:
    // The panel holds the log by reference and appends to it on each call, so the log must outlive
    // the panel.
    RecordingPanel(const QString& name, QStringList& log, int width = 460) : mName(name), mLog(log)
    {
        // At the default 460 by 280 the panel has the width the construction test expects of the
        // whole window. Another width lets a test look at the placing of a narrower panel.
        setFixedSize(width, 280);
        // The second argument comes back as the object name of the toolbar action: panel "P0"
        // gives "P0Button", which the construction test looks for.
        mButton = std::make_unique<PreferencesWindowToolbarButton>(name, name + QStringLiteral("Button"), QString(),
                                                                   QString());
        mButton->setToolButtonStyle(PreferencesWindowToolbarButton::kToggleStyle);
    }
    void Activate() override { record("Activate"); }
    PreferencesWindowToolbarButton* GetToolbarButton() override
    {
        record("GetToolbarButton");
        // The panel keeps ownership, so the pointer is good only as long as the panel lives.
        return mButton.get();
    }
    void Initialize(DisplayPreferences&) override { record("Initialize"); }
    bool PrepareSave() override
    {
        record("PrepareSave");
        // The flag is read at the time of the call, so a test can refuse one OK click and let the
        // next one through on the same window.
        return !refuse;
    }
    void SavePreferences(DisplayPreferences&) override { record("SavePreferences"); }
    QWidget* Control() override { return this; }

    bool refuse = false;

private:
    // For panel "P0" and call "Activate" this appends "P0.Activate", the form the expected lists
    // are written in.
    void record(const char* call) { mLog << mName + QLatin1Char('.') + QLatin1StringView(call); }
    QString mName;
    QStringList& mLog;
    std::unique_ptr<PreferencesWindowToolbarButton> mButton;
};

// Member order matters here: package is built over prefs, and the panels write into log, so prefs
// and log are declared before their users and destroyed after them.
struct Fixture {
    TestSupport::ScopedConfigHome home;
    Dialogs::ScopedRecordingDialogs dialogs;
    DisplayPreferences prefs;
    QStringList log;
    int notified = 0;
    PrefsWindowPackage package{prefs};
    std::vector<std::shared_ptr<RecordingPanel>> panels;

    explicit Fixture(int count)
    {
        // The notification goes into the same log as the panel calls, so one list comparison also
        // proves that it comes after the saves. The handler captures this, so the fixture must
        // stay where it was built.
        prefs.AddDisplayPreferencesUpdatedHandler(QStringLiteral("Test"), [this](DisplayPreferences&) {
            ++notified;
            log << QStringLiteral("notified");
        });
        for (int i = 0; i < count; ++i) {
            panels.push_back(std::make_shared<RecordingPanel>(QStringLiteral("P%1").arg(i), log));
            package.AddPanel(panels.back());
        }
    }
    // Actions come back in toolbar order; the construction test checks that index i belongs to
    // panel i, and the other tests index by that.
    QList<QAction*> items(PreferencesWindow& w) { return w.PreferencesToolbar1->actions(); }
};

} // namespace

class TestPrefsWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once for
    // each row it added.
    void construction_data();
    void construction();
    void toolbarSwitchesPanels();
    void okSavesEveryPanelThenNotifiesOnce_data();
    void okSavesEveryPanelThenNotifiesOnce();
    void refusingPanelKeepsTheWindowOpenAndSavesNothing();
    void cancelAndCloseSaveNothing_data();
    void cancelAndCloseSaveNothing();
    void messageOnFirstActivationOnly();
    void narrowPanelIsCentred();
    void customNumbering_data();
    void customNumbering();
    void customNumberingChangesTheEditor();
};

void TestPrefsWindow::construction_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("first");
    QTest::addColumn<QStringList>("calls");
    // With a single panel the window has no use for a button and must not even ask for one, hence
    // no GetToolbarButton in the list.
    QTest::newRow("one panel: no toolbar") << 1 << 0 << QStringList{QStringLiteral("P0.Initialize")};
    QTest::newRow("two panels, first 0")
        << 2 << 0
        << QStringList{QStringLiteral("P0.GetToolbarButton"), QStringLiteral("P0.Initialize"),
                       QStringLiteral("P1.GetToolbarButton"), QStringLiteral("P1.Initialize")};
    // The calls are the same as with first 0: the starting index decides which panel shows, not
    // the order in which panels are set up.
    QTest::newRow("two panels, first 1")
        << 2 << 1
        << QStringList{QStringLiteral("P0.GetToolbarButton"), QStringLiteral("P0.Initialize"),
                       QStringLiteral("P1.GetToolbarButton"), QStringLiteral("P1.Initialize")};
}

void TestPrefsWindow::construction()
{
    QFETCH(int, count);
    QFETCH(int, first);
    QFETCH(QStringList, calls);
    // Declared before the window, so the package and the preferences are still there when the
    // window is destroyed.
    Fixture f(count);
    PreferencesWindow w(f.package, first, QString());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // No Activate for the panel shown first.
    QCOMPARE(f.log, calls);
    QCOMPARE(w.windowTitle(), QStringLiteral("Preferences"));
    QVERIFY(w.isModal());
    QCOMPARE(w.PreferencesToolbar1->isVisible(), count > 1);
    QCOMPARE(w.width(), 460);
    // 332 is the 280 of the panel, 12 down to the buttons at 292, 20 for the buttons and 20 below
    // them. The toolbar comes on top of that when there is more than one panel.
    QCOMPARE(w.height(), 332 + (count > 1 ? w.PreferencesToolbar1->height() : 0));
    QCOMPARE(w.PreferencesPanel->count(), count);
    QCOMPARE(w.PreferencesPanel->currentIndex(), first);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(f.panels[i]->isVisible(), i == first);
        if (count > 1) {
            QCOMPARE(f.items(w).at(i)->objectName(), QStringLiteral("P%1Button").arg(i));
            QVERIFY(f.items(w).at(i)->isCheckable());
            QCOMPARE(f.items(w).at(i)->isChecked(), i == first);
        }
    }
    // On screen OK is the right-hand button, and it is the default.
    QCOMPARE(w.cmdOK->geometry(), QRect(364, 292, 76, 20));
    // Cancel ends at 276 + 76 = 352, 12 short of OK at 364, and OK ends at 440, 20 from the right
    // edge of 460. Geometry is relative to the parent widget, and the same rectangles are expected
    // with and without the toolbar.
    QCOMPARE(w.cmdCancel->geometry(), QRect(276, 292, 76, 20));
    QVERIFY(w.cmdOK->isDefault());
}

void TestPrefsWindow::toolbarSwitchesPanels()
{
    Fixture f(2);
    PreferencesWindow w(f.package, 0, QString());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Drops the calls made while the window was built, so what follows sees just those caused by
    // the toolbar.
    f.log.clear();
    f.items(w).at(1)->trigger();
    QCOMPARE(w.PreferencesPanel->currentIndex(), 1);
    QVERIFY(f.panels[1]->isVisible());
    QVERIFY(!f.items(w).at(0)->isChecked());
    QVERIFY(f.items(w).at(1)->isChecked());
    // Looks for the one entry instead of comparing the whole log, so other calls made during a
    // switch do not fail the test.
    QVERIFY(f.log.contains(QStringLiteral("P1.Activate")));
    // Choosing the button of the panel on show leaves it pushed and activates the panel again.
    f.log.clear();
    // Triggering a checkable action by itself would toggle it off, so this fails unless something
    // keeps the current button pushed.
    f.items(w).at(1)->trigger();
    QVERIFY(f.items(w).at(1)->isChecked());
    QVERIFY(!f.items(w).at(0)->isChecked());
    QVERIFY(f.log.contains(QStringLiteral("P1.Activate")));
}

void TestPrefsWindow::okSavesEveryPanelThenNotifiesOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one panel") << 1;
    // A panel that was never activated must still be asked and saved, since OK covers the whole
    // package and not just the page on show.
    QTest::newRow("two panels, the second never shown") << 2;
}

void TestPrefsWindow::okSavesEveryPanelThenNotifiesOnce()
{
    QFETCH(int, count);
    Fixture f(count);
    PreferencesWindow w(f.package, 0, QString());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.log.clear();
    w.cmdOK->click();
    // For two panels the list reads P0.PrepareSave, P1.PrepareSave, P0.SavePreferences,
    // P1.SavePreferences, notified. Every panel is asked before the first one saves, so a late
    // refusal cannot leave half the settings written.
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("P%1.PrepareSave").arg(i);
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("P%1.SavePreferences").arg(i);
    expected << QStringLiteral("notified");
    QCOMPARE(f.log, expected);
    QCOMPARE(f.notified, 1);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(!w.isVisible());
}

void TestPrefsWindow::refusingPanelKeepsTheWindowOpenAndSavesNothing()
{
    Fixture f(2);
    // The second panel refuses, after the first has already agreed. A window that saved each panel
    // right after asking it would show up here as a P0.SavePreferences entry.
    f.panels[1]->refuse = true;
    PreferencesWindow w(f.package, 0, QString());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.log.clear();
    w.cmdOK->click();
    QVERIFY(!f.log.contains(QStringLiteral("P0.SavePreferences")));
    QVERIFY(!f.log.contains(QStringLiteral("P1.SavePreferences")));
    QCOMPARE(f.notified, 0);
    QVERIFY(w.isVisible());
    // The refusing panel is brought to the front.
    QCOMPARE(w.PreferencesPanel->currentIndex(), 1);
    QVERIFY(f.items(w).at(1)->isChecked());

    // Once mended, OK saves both and closes.
    f.panels[1]->refuse = false;
    w.cmdOK->click();
    QCOMPARE(f.notified, 1);
    QVERIFY(!w.isVisible());
}

void TestPrefsWindow::cancelAndCloseSaveNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void TestPrefsWindow::cancelAndCloseSaveNothing()
{
    QFETCH(bool, closeBox);
    Fixture f(2);
    PreferencesWindow w(f.package, 0, QString());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.log.clear();
    if (closeBox)
        w.close();
    else
        w.cmdCancel->click();
    QVERIFY(!w.isVisible());
    // An empty log means the panels were not even asked to prepare, not merely that nothing was
    // saved.
    QCOMPARE(f.log, QStringList());
    QCOMPARE(f.notified, 0);
}

void TestPrefsWindow::messageOnFirstActivationOnly()
{
    Fixture f(1);
    PreferencesWindow w(f.package, 0, QStringLiteral("Read <b>this</b>"));
    w.show();
    // Polls because the message may arrive from the event loop after show() has returned.
    QTRY_COMPARE_WITH_TIMEOUT(f.dialogs->shown.size(), qsizetype(1), TestSupport::kPatienceMs);
    QCOMPARE(f.dialogs->shown.first().message.message, QStringLiteral("Read <b>this</b>"));
    w.hide();
    w.show();
    // That no second message comes cannot be polled for, so the test gives the event loop a fixed
    // 50 ms to produce one.
    QTest::qWait(50);
    QCOMPARE(f.dialogs->shown.size(), qsizetype(1));

    // An empty message must bring up no dialog at all; a second fixture gives this check a
    // recorder with nothing in it yet.
    Fixture quiet(1);
    PreferencesWindow none(quiet.package, 0, QString());
    none.show();
    QTest::qWait(50);
    QVERIFY(quiet.dialogs->shown.isEmpty());
}

void TestPrefsWindow::narrowPanelIsCentred()
{
    Fixture f(0);
    auto narrow = std::make_shared<RecordingPanel>(QStringLiteral("N"), f.log, 400);
    f.package.AddPanel(narrow);
    PreferencesWindow w(f.package, 0, QString());
    // (460 - 400) / 2 = 30. The window is never shown here, so the position must already be set
    // when the constructor returns.
    QCOMPARE(narrow->pos(), QPoint(30, 0));
}

void TestPrefsWindow::customNumbering_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: not stored
    QTest::addColumn<bool>("check");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("expected");
    QTest::newRow("missing, OK untouched stores false") << QVariant() << false << true << false;
    QTest::newRow("missing, checked, OK") << QVariant() << true << true << true;
    QTest::newRow("true, unchecked, OK") << QVariant(true) << false << true << false;
    QTest::newRow("true, unchecked, Cancel") << QVariant(true) << false << false << true;
    QTest::newRow("false, checked, Cancel") << QVariant(false) << true << false << false;
}

void TestPrefsWindow::customNumbering()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, check);
    QFETCH(bool, ok);
    QFETCH(bool, expected);
    Fixture f(0);
    // The missing rows leave the key unset, so the check box has to fall back to unchecked by
    // itself.
    if (stored.isValid())
        f.prefs.SetBoolean(QStringLiteral("AllowCustomNumbering"), stored.toBool());
    auto panel = std::make_shared<TSLPrefsPanel>();
    // Repeated calls must hand out the same button, not build a new one each time.
    QCOMPARE(panel->GetToolbarButton(), panel->GetToolbarButton());
    QCOMPARE(panel->GetToolbarButton()->InternalName(), QStringLiteral("TSLPrefsToolbarButton"));
    QCOMPARE(panel->GetToolbarButton()->ToolButtonStyle(), PreferencesWindowToolbarButton::kToggleStyle);
    f.package.AddPanel(panel);
    PreferencesWindow w(f.package, 0, QString());
    QCOMPARE(panel->cbAllowRenumbering->isChecked(), stored.isValid() && stored.toBool());
    QCOMPARE(panel->cbAllowRenumbering->text(), QStringLiteral("Allow custom renumbering"));
    // Changing the box must not touch the preferences yet; the Cancel rows prove it by expecting
    // the old value afterwards.
    panel->cbAllowRenumbering->setChecked(check);
    (ok ? w.cmdOK : w.cmdCancel)->click();
    // The fallback is the opposite of the expected value, so a key that was never stored fails the
    // comparison. In the first row false is expected and the fallback is true, so OK must really
    // have written false.
    QCOMPARE(f.prefs.GetBoolean(QStringLiteral("AllowCustomNumbering"), !expected), expected);
    QCOMPARE(f.notified, ok ? 1 : 0);
}

void TestPrefsWindow::customNumberingChangesTheEditor()
{
    TestSupport::ScopedStandardsStore store;
    Dialogs::ScopedRecordingDialogs dialogs;
    DisplayPreferences prefs;
    // The editor's constructor takes no preferences, so the test makes its own the
    // application-wide ones.
    AppObject::setDisplayPreferences(&prefs);
    const auto db = ModStandardsDb::GetStandardsDatabase();
    QString setId;
    QVERIFY(db && ModStandardsDb::CreateSetWithName(QStringLiteral("Numbered"), setId, true));
    // True goes first, so the second pass also shows that OK replaces a stored true with false.
    // The editor is built anew in each pass, after the preference has changed.
    for (const bool allow : {true, false}) {
        PrefsWindowPackage package(prefs);
        auto panel = std::make_shared<TSLPrefsPanel>();
        package.AddPanel(panel);
        PreferencesWindow w(package, 0, QString());
        panel->cbAllowRenumbering->setChecked(allow);
        w.cmdOK->click();
        StandardEditorWindow editor(db, setId, QString());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The field is looked up by object name and must exist in both passes; what the option
        // changes is whether it is visible.
        QCOMPARE(editor.findChild<QLineEdit*>(QStringLiteral("tfNumber"))->isVisible(), allow);
    }
    // The preferences are local to this function, so the global pointer is cleared before they go
    // away.
    AppObject::setDisplayPreferences(nullptr);
}

QTEST_MAIN(TestPrefsWindow)
#include "tst_prefswindow.moc"
