/*
 * Builds MenuBar1 and compares its menus, captions, shortcuts and menu roles with literal tables,
 * then checks what becomes of the shared bar when a window owns it and that the quit item closes a
 * window. Menus and actions are looked up by object name, so those names are part of what is
 * pinned down here. The table test gets one row per menu from its data function; the other tests
 * build or fetch a bar of their own.
 */
#include "shell/MenuBar1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestMenuBar : public QObject {
    Q_OBJECT
private slots:
    void menusInOrder();
    void items_data();
    void items();
    void sharedInstance();
    void editMenuStaysVisible();
    void quitClosesWindowsFirst();
};

void TestMenuBar::menusInOrder()
{
    MenuBar1 bar;
    QStringList names, titles;
    for (QAction* a : bar.actions()) {
        // The name comes from the QMenu and the title from the action that opens it, so a menu
        // hung under the wrong caption shows up as a mismatch at the same index.
        names << a->menu()->objectName();
        titles << a->text();
    }
    QCOMPARE(names, (QStringList{u"FileMenu"_s, u"EditMenu"_s, u"HelpMenuItem"_s}));
    QCOMPARE(titles, (QStringList{u"&File"_s, u"Edit"_s, u"Help"_s}));
}

void TestMenuBar::items_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("shortcuts");
    // The three lists run in parallel: entry i of each describes the same action. An empty
    // shortcut means the action has none.
    QTest::newRow("File") << u"FileMenu"_s << QStringList{u"SK3MSLConversionMenuItem"_s, u"FileQuit"_s}
                          << QStringList{u"Skelda 3 Master Standards List Conversion..."_s, u"&Quit"_s}
                          << QStringList{u""_s, u"Ctrl+Q"_s};
    QTest::newRow("Edit") << u"EditMenu"_s << QStringList{u"OptionsMenuItem"_s} << QStringList{u"Preferences..."_s}
                          << QStringList{u""_s};
    QTest::newRow("Help") << u"HelpMenuItem"_s
                          << QStringList{u"AppHelpMenuItem"_s, u"CheckForUpdateMenuItem"_s, u"ContactSupportMenuItem"_s,
                                         u"AboutMenuItem"_s}
                          << QStringList{u"Tessaline Help"_s, u"Check for Update..."_s, u"Contact Support"_s, u"About"_s}
                          << QStringList{u""_s, u""_s, u"Shift+Alt+T"_s, u""_s};
}

void TestMenuBar::items()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, names);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, shortcuts);
    MenuBar1 bar;
    QMenu* m = bar.menu(menu);
    QVERIFY(m);
    QStringList gotNames, gotCaptions, gotShortcuts;
    for (QAction* a : m->actions()) {
        gotNames << a->objectName();
        gotCaptions << a->text();
        gotShortcuts << a->shortcut().toString(QKeySequence::PortableText);
        // Pointers are compared: item() must hand back this very action, not another one of the
        // same name.
        QCOMPARE(bar.item(a->objectName()), a);
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotCaptions, captions);
    QStringList expectedShortcuts;
    // Both sides pass through QKeySequence because it prints modifiers in its own order:
    // "Shift+Alt+T" comes back as "Alt+Shift+T".
    for (const QString& s : shortcuts)
        expectedShortcuts << QKeySequence(s, QKeySequence::PortableText).toString(QKeySequence::PortableText);
    QCOMPARE(gotShortcuts, expectedShortcuts);
}

void TestMenuBar::sharedInstance()
{
    MenuBar1* first = MenuBar1::shared();
    QCOMPARE(MenuBar1::shared(), first);
    // A window that takes the bar owns it; once the window is gone the next call makes a new bar.
    {
        QMainWindow window;
        window.setMenuBar(MenuBar1::shared());
        QCOMPARE(window.menuBar(), first);
    }
    // The address is not compared with first, since the allocator may hand out the freed one
    // again; the next line checks the content.
    QVERIFY(MenuBar1::shared());
    QCOMPARE(MenuBar1::shared()->item(u"AboutMenuItem"_s)->text(), QStringLiteral("About"));
}

void TestMenuBar::editMenuStaysVisible()
{
    MenuBar1 bar;
    // item() takes a menu's own name here as well as the name of an entry.
    QVERIFY(bar.item(u"EditMenu"_s)->isVisible());
    QCOMPARE(bar.item(u"OptionsMenuItem"_s)->menuRole(), QAction::PreferencesRole);
    QCOMPARE(bar.item(u"FileQuit"_s)->menuRole(), QAction::QuitRole);
}

namespace {
class CountingWindow : public QMainWindow {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++closes;
        e->accept();
    }
};
} // namespace

void TestMenuBar::quitClosesWindowsFirst()
{
    CountingWindow window;
    // Made on the heap because setMenuBar() gives the window ownership.
    auto* bar = new MenuBar1;
    window.setMenuBar(bar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    bar->item(u"FileQuit"_s)->trigger();
    // Exactly one close event: a second would mean that quitting asked the window twice.
    QCOMPARE(window.closes, 1);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
