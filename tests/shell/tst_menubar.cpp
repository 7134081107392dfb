#include "shell/MenuBar1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QtTest>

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
        names << a->menu()->objectName();
        titles << a->text();
    }
    QCOMPARE(names, (QStringList{"FileMenu", "EditMenu", "HelpMenuItem"}));
    QCOMPARE(titles, (QStringList{"&File", "Edit", "Help"}));
}

void TestMenuBar::items_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("shortcuts");
    QTest::newRow("File") << "FileMenu" << QStringList{"SK3MSLConversionMenuItem", "FileQuit"}
                          << QStringList{"Skelda 3 Master Standards List Conversion...", "&Quit"}
                          << QStringList{"", "Ctrl+Q"};
    QTest::newRow("Edit") << "EditMenu" << QStringList{"OptionsMenuItem"} << QStringList{"Preferences..."}
                          << QStringList{""};
    QTest::newRow("Help") << "HelpMenuItem"
                          << QStringList{"AppHelpMenuItem", "CheckForUpdateMenuItem", "ContactSupportMenuItem",
                                         "AboutMenuItem"}
                          << QStringList{"Tessaline Help", "Check for Update...", "Contact Support", "About"}
                          << QStringList{"", "", "Shift+Alt+T", ""};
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
        QCOMPARE(bar.item(a->objectName()), a);
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotCaptions, captions);
    QStringList expectedShortcuts;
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
    QVERIFY(MenuBar1::shared());
    QCOMPARE(MenuBar1::shared()->item("AboutMenuItem")->text(), QStringLiteral("About"));
}

void TestMenuBar::editMenuStaysVisible()
{
    MenuBar1 bar;
    QVERIFY(bar.item("EditMenu")->isVisible());
    QCOMPARE(bar.item("OptionsMenuItem")->menuRole(), QAction::PreferencesRole);
    QCOMPARE(bar.item("FileQuit")->menuRole(), QAction::QuitRole);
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
    auto* bar = new MenuBar1;
    window.setMenuBar(bar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    bar->item("FileQuit")->trigger();
    QCOMPARE(window.closes, 1);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
