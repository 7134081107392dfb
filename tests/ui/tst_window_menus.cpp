// The main window's menu commands (About, Help, the items whose windows are not there yet), the About box itself,
// and the level editor opened from the toolbar with the renumbering after it.
#include "tests/ui/tst_window_fixture.h"

#include "base/MachineSettings.h"
#include "platform/AppInfo.h"
#include "platform/gui/UrlOpener.h"
#include "shell/MenuBar1.h"
#include "ui/dialogs/AboutWindow.h"
#include "ui/dialogs/LevelEditorWindow.h"
#include "ui/prefs/PreferencesWindow.h"
#include "ui/support/ContactSupportWindow.h"
#include "ui/update/MasterStandardsConversionWindow.h"

#include <QCheckBox>
#include <QFontMetrics>

using WindowTest::Fixture;

namespace {

// Gives null when the window's menu bar is not a MenuBar1.
QAction* menuItem(TessalineWindow& window, const char* name)
{
    auto* bar = qobject_cast<MenuBar1*>(window.menuBar());
    return bar ? bar->item(QLatin1String(name)) : nullptr;
}

// Runs f on the next modal dialog of type T once it is shown, then closes it.
template <typename T> void onNextModal(std::function<void(T&)> f)
{
    // Call this before the command that opens the dialog. The command blocks in the dialog's own
    // event loop, and the zero timer fires there. The function is copied into the timer, but
    // locals it captured by reference must live until then.
    QTimer::singleShot(0, [f] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        // With a dialog of another type f is not run, so the caller's variables keep their
        // starting values and its comparisons fail.
        if (dialog)
            f(*dialog);
        // Asked again because f may have closed the dialog itself. Whatever modal window is left
        // is closed, of the expected type or not; otherwise the command that opened it would not
        // return and the test would hang.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
}

} // namespace

// Qt Test calls each function ending in _data first and then runs the test of the same name once
// per row, so the two must keep matching names and columns.
class TestWindowMenus : public QObject {
    Q_OBJECT
private slots:
    void aboutOpensTheBox();
    void aboutBoxSize_data();
    void aboutBoxSize();
    void helpOpensTheHelpPage();
    void helpThatCannotOpenSaysWhere();
    void everyMenuItemIsEnabled_data();
    void everyMenuItemIsEnabled();
    void webServiceItemsOpenTheirWindows_data();
    void webServiceItemsOpenTheirWindows();
    void editLevelsOpensTheEditorThenRenumbers_data();
    void editLevelsOpensTheEditorThenRenumbers();
    void preferencesChangeTheSelectedSetsNumbering_data();
    void preferencesChangeTheSelectedSetsNumbering();
};

void TestWindowMenus::aboutOpensTheBox()
{
    Fixture f;
    TessalineWindow& window = f.open();
    QString title;
    QString text;
    QSize size;
    bool logo = false;
    // The values are only collected here and compared after trigger() has returned: a failing
    // QCOMPARE inside the lambda would leave the lambda alone, and the box need not exist later.
    onNextModal<AboutWindow>([&](AboutWindow& box) {
        title = box.windowTitle();
        text = box.txtAboutTxt->text();
        size = box.size();
        logo = !box.Canvas1->pixmap().isNull();
    });
    QAction* about = menuItem(window, "AboutMenuItem");
    QVERIFY(about && about->isEnabled());
    about->trigger();
    QCOMPARE(title, QStringLiteral("About Tessaline"));
    QCOMPARE(size, QSize(422, 130));
    QVERIFY(logo);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Checked before the lines are read, since at() must not be called with an index beyond the
    // end.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("Tessaline ") + AppInfo::longVersion());
    QVERIFY(lines.at(1).isEmpty());
    QCOMPARE(lines.at(2), AboutWindow::kMakersNotice());
}

void TestWindowMenus::aboutBoxSize_data()
{
    QTest::addColumn<QString>("extra");
    QTest::newRow("none") << QString();
    QTest::newRow("short") << QStringLiteral("Licensed to Room 4");
    QTest::newRow("wider than the label")
        << QStringLiteral("Licensed to the district's curriculum office for every school of the county and its annexes");
}

void TestWindowMenus::aboutBoxSize()
{
    QFETCH(QString, extra);
    // Built directly and not through the menu, so that the extra text can be passed in. Canvas1
    // has no picture here, unlike in the box the menu opens.
    AboutWindow box(QString(), extra);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    // The label is 148 narrower than the box, so 274 wide in the plain box of 422. A text
    // measuring 300 widens the box by 26 to 448 by 160 and the label to 300; one measuring 200
    // leaves the width at 422 and adds only the height. Measuring with the label's own font keeps
    // this true whatever font the platform has.
    const int measured = QFontMetrics(box.txtAboutTxt->font()).horizontalAdvance(extra);
    const QSize expected = extra.isEmpty() ? QSize(422, 130) : QSize(422 + qMax(0, measured - 274), 160);
    QCOMPARE(box.size(), expected);
    // The label grows with the box, so the extra text has its line.
    QCOMPARE(box.txtAboutTxt->width(), expected.width() - 148);
    QVERIFY(box.txtAboutTxt->width() >= measured);
    QVERIFY(box.Canvas1->pixmap().isNull());
    const QStringList lines = box.txtAboutTxt->text().split(QLatin1Char('\n'));
    // The extra text adds two lines to the usual three: an empty one and its own.
    QCOMPARE(lines.size(), extra.isEmpty() ? 3 : 5);
    if (!extra.isEmpty()) {
        QVERIFY(lines.at(3).isEmpty());
        QCOMPARE(lines.at(4), extra);
    }
    QTest::keyClick(&box, Qt::Key_Escape);
    QVERIFY(!box.isVisible());
}

void TestWindowMenus::helpOpensTheHelpPage()
{
    Fixture f;
    TessalineWindow& window = f.open();
    // Kept so that the override can be put back, as it would otherwise remain for the tests that
    // follow.
    const QString oldHost = MachineSettings::HelpHost();
    MachineSettings::setOverride(QStringLiteral("HelpHost"), QStringLiteral("help.example.test:8443"));
    QList<QUrl> opened;
    // Takes the place of the browser. Returning true reports the page as opened, which is why no
    // message may appear afterwards.
    UrlOpener::setHandler([&](const QUrl& url) {
        opened << url;
        return true;
    });
    menuItem(window, "AppHelpMenuItem")->trigger();
    // Handler and host are restored before the comparisons, because a failing QCOMPARE returns at
    // once and would skip the restoring.
    UrlOpener::setHandler(nullptr);
    MachineSettings::setOverride(QStringLiteral("HelpHost"), oldHost);
    // The host setting may carry a port; it goes unchanged between the scheme and the fixed path.
    QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("https://help.example.test:8443/helpfiles/tsl/OSX/index.html"))}));
    QVERIFY(f.dialogs().shown.isEmpty());
}

void TestWindowMenus::helpThatCannotOpenSaysWhere()
{
    Fixture f;
    TessalineWindow& window = f.open();
    // Returning false reports that the page could not be opened, which must lead to exactly one
    // message over the main window.
    UrlOpener::setHandler([](const QUrl&) { return false; });
    menuItem(window, "AppHelpMenuItem")->trigger();
    UrlOpener::setHandler(nullptr);
    QCOMPARE(f.dialogs().shown.size(), 1);
    const Dialogs::Shown& shown = f.dialogs().shown.constFirst();
    QCOMPARE(shown.parent, &window);
    // Compared with the address the window itself computes, so the check holds for whatever help
    // host is set on the machine.
    QVERIFY2(shown.message.message.contains(TessalineWindow::HelpPageAddress().toString()),
             qPrintable(shown.message.message));
}

void TestWindowMenus::everyMenuItemIsEnabled_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("conversion") << QStringLiteral("SK3MSLConversionMenuItem") << true;
    QTest::newRow("preferences") << QStringLiteral("OptionsMenuItem") << true;
    QTest::newRow("update check") << QStringLiteral("CheckForUpdateMenuItem") << true;
    QTest::newRow("contact support") << QStringLiteral("ContactSupportMenuItem") << true;
    QTest::newRow("help") << QStringLiteral("AppHelpMenuItem") << true;
    QTest::newRow("about") << QStringLiteral("AboutMenuItem") << true;
    QTest::newRow("quit") << QStringLiteral("FileQuit") << true;
}

void TestWindowMenus::everyMenuItemIsEnabled()
{
    QFETCH(QString, item);
    QFETCH(bool, enabled);
    Fixture f;
    TessalineWindow& window = f.open();
    // The Latin-1 bytes are a temporary that lives until the end of this statement, long enough
    // for the lookup.
    QAction* action = menuItem(window, item.toLatin1().constData());
    QVERIFY(action);
    QCOMPARE(action->isEnabled(), enabled);
}

void TestWindowMenus::webServiceItemsOpenTheirWindows_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("windowClass");
    // The name comes from the class's meta-object and not from a literal, so it follows a
    // renaming. The comparison is exact: a window of a derived class would not match.
    QTest::newRow("conversion") << QStringLiteral("SK3MSLConversionMenuItem")
                                << QString::fromLatin1(MasterStandardsConversionWindow::staticMetaObject.className());
    QTest::newRow("contact support") << QStringLiteral("ContactSupportMenuItem")
                                     << QString::fromLatin1(ContactSupportWindow::staticMetaObject.className());
}

// Each item opens its window over the main window; a conversion closed without a result leaves the sets alone.
void TestWindowMenus::webServiceItemsOpenTheirWindows()
{
    QFETCH(QString, item);
    QFETCH(QString, windowClass);
    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("Maths"));
    TessalineWindow& window = f.open();
    // Counted after opening, so entries the window itself puts in the list are in both counts.
    const int sets = window.findChild<QComboBox*>(QStringLiteral("pupSets"))->count();
    QString opened;
    QWidget* parent = nullptr;
    // The hook is handed the dialog to be run. It notes the class and the parent, then rejects it,
    // which stands for closing the window without a result.
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        opened = QString::fromLatin1(dialog.metaObject()->className());
        parent = dialog.parentWidget();
        dialog.reject();
    };
    QAction* action = menuItem(window, item.toLatin1().constData());
    QVERIFY(action && action->isEnabled());
    action->trigger();
    // Cleared before the comparisons, since the hook refers to locals of this function and a
    // failing QCOMPARE returns at once.
    TessalineWindow::sRunDialogHook = nullptr;
    QCOMPARE(opened, windowClass);
    QCOMPARE(parent, &window);
    QCOMPARE(window.findChild<QComboBox*>(QStringLiteral("pupSets"))->count(), sets);
}

void TestWindowMenus::editLevelsOpensTheEditorThenRenumbers_data()
{
    QTest::addColumn<bool>("setAllowsCustom");
    QTest::addColumn<bool>("preferenceAllowsCustom");
    QTest::addColumn<bool>("renumbered");
    // Either flag alone is enough to keep the numbers as they are; renumbering happens only when
    // both are off.
    QTest::newRow("numbered by the program") << false << false << true;
    QTest::newRow("set allows custom numbers") << true << false << false;
    QTest::newRow("preference allows custom numbers") << false << true << false;
}

void TestWindowMenus::editLevelsOpensTheEditorThenRenumbers()
{
    QFETCH(bool, setAllowsCustom);
    QFETCH(bool, preferenceAllowsCustom);
    QFETCH(bool, renumbered);

    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("Maths"));
    // A number the program would not give to the first and only top-level standard, so any
    // renumbering shows.
    const QString root = Fixture::addRoot(set, QStringLiteral("99"), QStringLiteral("Numbers"));
    ModStandardsDb::SetAllowCustomNumbering(set, setAllowsCustom);
    TessalineWindow& window = f.open();
    // Showing the set copies its flag into the preference; a preference saved later may differ.
    f.displayPreferences().SetBoolean(QStringLiteral("AllowCustomNumbering"), preferenceAllowsCustom);

    QString editedSet;
    // The editor is closed afterwards without being confirmed; the renumbering has to follow all
    // the same.
    onNextModal<LevelEditorWindow>([&](LevelEditorWindow& editor) {
        editedSet = editor.SetId();
        // Letters for the top level: a renumbering now gives the standard "A".
        editor.UpdateNumberFormat(1, ModStandardsDb::kUpperCaseAlpha());
    });
    QAction* editLevels = Fixture::toolbarButton("ShowLevelsToolbarButton")->ToolButton();
    QVERIFY(editLevels->isEnabled());
    editLevels->trigger();
    QCOMPARE(editedSet, set);

    // Read from the database again, so the check concerns the stored number and not what the
    // window displays.
    const auto standard = ModStandardsDb::GetDatabaseStandardForId(root);
    QVERIFY(standard);
    if (renumbered)
        QVERIFY2(standard->Number != QStringLiteral("99"), qPrintable(standard->Number));
    else
        QCOMPARE(standard->Number, QStringLiteral("99"));
    // Editing the levels must not move the window to another set.
    QCOMPARE(window.SelectedSet(), set);
}

void TestWindowMenus::preferencesChangeTheSelectedSetsNumbering_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("ok");
    QTest::newRow("switched on") << false << true << true;
    QTest::newRow("switched off") << true << false << true;
    // The box is set to the opposite of the stored flag, so a change written in spite of Cancel
    // would show.
    QTest::newRow("cancelled") << false << true << false;
}

void TestWindowMenus::preferencesChangeTheSelectedSetsNumbering()
{
    QFETCH(bool, before);
    QFETCH(bool, checked);
    QFETCH(bool, ok);
    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("Maths"));
    ModStandardsDb::SetAllowCustomNumbering(set, before);
    TessalineWindow& window = f.open();
    QCOMPARE(window.SelectedSet(), set);

    QStringList pages;
    // Starts as the wrong answer, so the comparison below fails if the window or its check box was
    // not found.
    bool shownChecked = !before;
    // Uses a timer of its own instead of onNextModal, because this window has to be left through
    // OK or Cancel and not merely closed. As there, it must be set before trigger(), which blocks
    // until the window is gone.
    QTimer::singleShot(0, [&] {
        auto* prefs = dynamic_cast<PreferencesWindow*>(QApplication::activeModalWidget());
        if (!prefs)
            return;
        for (QAction* item : prefs->PreferencesToolbar1->actions())
            pages << item->objectName();
        auto* box = prefs->findChild<QCheckBox*>(QStringLiteral("cbAllowRenumbering"));
        if (!box)
            return;
        // Read before the box is changed, as this is the state the page took from the selected
        // set.
        shownChecked = box->isChecked();
        box->setChecked(checked);
        (ok ? prefs->cmdOK : prefs->cmdCancel)->click();
    });
    QAction* item = menuItem(window, "OptionsMenuItem");
    QVERIFY(item && item->isEnabled());
    item->trigger();
    QCOMPARE(pages, (QStringList{QStringLiteral("TSLPrefsToolbarButton"), QStringLiteral("ProxyPreferencesToolbarButton")}));
    // The page shows the selected set's flag, and OK makes the set follow the option.
    QCOMPARE(shownChecked, before);
    // In the cancelled case the box was ticked but the set must still have false; with OK it takes
    // the value of the box.
    QCOMPARE(ModStandardsDb::GetAllowCustomNumbering(set), ok ? checked : before);
}

// Supplies a main() with a QApplication, which widgets need. The include after it brings in the
// meta-object code for the class, which moc needs to generate from this source because Q_OBJECT
// stands here and not in a header.
QTEST_MAIN(TestWindowMenus)
#include "tst_window_menus.moc"
