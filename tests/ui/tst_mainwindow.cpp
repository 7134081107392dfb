/*
 * Checks the main window of the program as a user first meets it: with an empty database, fresh
 * preferences and recorded instead of real dialogs. Every test builds its own window through
 * open(), inspects its widgets, toolbar or geometry, and leaves the teardown to cleanup(). The
 * layout tests rest on pixel positions relative to the central widget, first at its opening size
 * and then after a resize. Other tests go through the stored preferences, the shared toolbar
 * registry and synthetic events, so the isolation made by init() has to be in place before a
 * window is constructed.
 */
#include "tests/support/TestSupport.h"
#include "platform/Dialogs.h"
#include "prefs/XMLPreferences.h"
#include "shell/MenuBar1.h"
#include "base/MachineSettings.h"
#include "net/UpdateThread.h"
#include "standards/ModStandardsDb.h"
#include "ui/main/TessalineWindow.h"
#include "shell/TextPanel.h"
#include "shell/ToolbarButton.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

using TestSupport::ScopedConfigHome;

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one, and
// again for each data row. The sixteen rows of controls() thus open sixteen separate windows. A
// slot ending in _data only supplies rows to the test of the same name.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void frame();
    void controls_data();
    void controls();
    void fonts();
    void tabOrder();
    void toolbar();
    void toolbarDispatchesByName();
    void edgeLocksOnResize();
    void geometryRecording();
    void storedGeometryOffScreenComesBack();
    void acceptsOnlySetFiles_data();
    void acceptsOnlySetFiles();
    void firstActivation();

private:
    TessalineWindow& open();
    // Maps through the central widget of mWindow, so open() must have run. Controls inside the
    // group box come out in the same coordinates as those outside: btnAddChild, at (115, 200)
    // within a box at (525, 102), gives (640, 302).
    QPoint contentPos(QWidget* control) const { return control->mapTo(mWindow->centralWidget(), QPoint(0, 0)); }
    // Members are destroyed in reverse order of declaration, so the window goes first and the
    // configuration home last, the same order cleanup() follows. Keep it when adding a member the
    // window depends on.
    std::unique_ptr<ScopedConfigHome> mHome;
    std::unique_ptr<QTemporaryDir> mShared;
    std::unique_ptr<Dialogs::ScopedRecordingDialogs> mDialogs;
    std::unique_ptr<TessalineWindow> mWindow;
};

// Everything the window may read while it is being constructed is redirected here, which is why no
// window is built in this function. Tests that need stored preferences can still write them
// between init() and open().
void TestMainWindow::init()
{
    mHome = std::make_unique<ScopedConfigHome>();
    mShared = std::make_unique<QTemporaryDir>();
    mDialogs = std::make_unique<Dialogs::ScopedRecordingDialogs>();
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), mShared->path());
    // The update check of the window's first activation goes to a closed port on this machine.
    MachineSettings::setOverride(QStringLiteral("WebServicesHost"), QStringLiteral("127.0.0.1:1"));
    // The database state is shared by the whole process, so it is reset before the test as well as
    // after it; controls() counts on finding no standards set.
    ModStandardsDb::ResetForTesting();
}

void TestMainWindow::cleanup()
{
    // The window goes before anything it uses, and before the update checks are stopped, so it
    // cannot start another one after StopAll has returned.
    mWindow.reset();
    // The update check of the window's first activation writes preferences: it ends before their folder goes.
    QVERIFY(UpdateChecker::StopAll(TestSupport::kPatienceMs));
    ModStandardsDb::ResetForTesting();
    MachineSettings::clearOverrides();
    mDialogs.reset();
    mShared.reset();
    mHome.reset();
}

// Builds the window without showing it; tests that need exposure or activation call show()
// themselves. The member keeps ownership, so the reference holds until cleanup() or another call
// to open().
TessalineWindow& TestMainWindow::open()
{
    mWindow = std::make_unique<TessalineWindow>();
    return *mWindow;
}

void TestMainWindow::frame()
{
    TessalineWindow& w = open();
    QCOMPARE(w.windowTitle(), QStringLiteral("Tessaline"));
    QCOMPARE(w.objectName(), QStringLiteral("TessalineWindow"));
    QCOMPARE(w.centralWidget()->size(), QSize(760, 420));
    QVERIFY(w.minimumSize().width() >= 760);
    QCOMPARE(w.maximumSize(), QSize(32000, 32000));
    auto* bar = qobject_cast<MenuBar1*>(w.menuBar());
    QVERIFY(bar);
    // Compares pointers: the window must carry the one shared menu bar, not a second instance of
    // the same class.
    QCOMPARE(bar, MenuBar1::shared());
    // Preferences sit in the Edit menu here, so it stays.
    QVERIFY(bar->item(u"EditMenu"_s)->isVisible());
    QVERIFY(w.HasDatabase());
    // Opening on an empty database must not raise a message, and the recorder would have kept one.
    QVERIFY((*mDialogs)->shown.isEmpty());
    QVERIFY(w.acceptDrops());
}

// Places are in central widget coordinates at the opening size of 760 by 420, also for controls in
// the group box. A change of layout here usually needs the matching numbers in edgeLocksOnResize()
// changed too.
void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("inGroup");
    // Push buttons: laid out 22 high, 20 once the window has opened.
    QTest::newRow("StaticText3") << "StaticText3" << "QLabel" << "Available Standards Sets:" << QRect(20, 14, 158, 20)
                                 << true << false;
    QTest::newRow("pupSets") << "pupSets" << "ElidingComboBox" << "" << QRect(190, 13, 353, 20) << false << false;
    QTest::newRow("btnDeleteSet") << "btnDeleteSet" << "QPushButton" << "Delete Set" << QRect(663, 13, 80, 20) << false
                                  << false;
    QTest::newRow("btnEditSet") << "btnEditSet" << "QPushButton" << "Rename Set" << QRect(555, 13, 96, 20) << false
                                << false;
    QTest::newRow("GroupBox1") << "GroupBox1" << "QGroupBox" << "Current Standard" << QRect(525, 102, 218, 298) << true
                               << false;
    QTest::newRow("btnAddChild") << "btnAddChild" << "QPushButton" << "Add Child" << QRect(640, 302, 94, 20) << false
                                 << true;
    QTest::newRow("btnAddSibling") << "btnAddSibling" << "QPushButton" << "Add Sibling" << QRect(534, 302, 94, 20)
                                   << false << true;
    QTest::newRow("btnEditStandard") << "btnEditStandard" << "QPushButton" << "Edit" << QRect(534, 336, 94, 20)
                                     << false << true;
    QTest::newRow("btnDeleteStandard") << "btnDeleteStandard" << "QPushButton" << "Delete" << QRect(640, 336, 94, 20)
                                       << false << true;
    QTest::newRow("btnMoveDown") << "btnMoveDown" << "QPushButton" << "Move Down" << QRect(640, 370, 94, 20) << false
                                 << true;
    QTest::newRow("btnMoveUp") << "btnMoveUp" << "QPushButton" << "Move Up" << QRect(534, 370, 94, 20) << false
                               << true;
    QTest::newRow("lblTitle") << "lblTitle" << "ElidingLabel" << "" << QRect(534, 121, 200, 20) << true << true;
    // The content, scrolling inside the panel when it is longer than the panel.
    QTest::newRow("lblDescription") << "lblDescription" << "TextPanel" << "" << QRect(534, 143, 200, 145) << true
                                    << true;
    QTest::newRow("btnAddRoot") << "btnAddRoot" << "QPushButton" << "Add Top Level Standard" << QRect(525, 68, 218, 20)
                                << false << false;
    QTest::newRow("lbStandards") << "lbStandards" << "QTreeView" << "" << QRect(20, 68, 493, 332) << false << false;
    QTest::newRow("lblStandardsSet") << "lblStandardsSet" << "ElidingLabel" << "Standards Set" << QRect(20, 45, 723, 20)
                                     << true << false;
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    QFETCH(bool, enabled);
    QFETCH(bool, inGroup);
    TessalineWindow& w = open();
    auto* control = w.findChild<QWidget*>(name);
    QVERIFY(control);
    // The meta object names the most derived class, so a plain QLabel in place of an ElidingLabel
    // fails here even though the caption cast below would accept it.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
    QCOMPARE(QRect(contentPos(control), control->size()), place);
    // An empty database: the set controls wait for a set.
    QCOMPARE(control->isEnabled(), enabled);
    QCOMPARE(control->parentWidget()->objectName(), QString(inGroup ? u"GroupBox1"_s : u"content"_s));
    // The caption is compared only for the types cast here. For other types, such as the tree, the
    // caption column stays empty and unchecked.
    if (auto* b = qobject_cast<QPushButton*>(control))
        QCOMPARE(b->text(), caption);
    else if (auto* l = qobject_cast<QLabel*>(control))
        QCOMPARE(l->text(), caption);
    else if (auto* g = qobject_cast<QGroupBox*>(control))
        QCOMPARE(g->title(), caption);
}

void TestMainWindow::fonts()
{
    TessalineWindow& w = open();
    const QFont label = w.findChild<QLabel*>(u"StaticText3"_s)->font();
    QCOMPARE(label.pixelSize(), 12);
    QVERIFY(!label.bold());
    // Reads as an implication: where the family is not installed, the label must not ask for it.
    // On a machine that has it, the check passes whatever the label uses.
    QVERIFY(QFontDatabase::hasFamily(u"Segoe UI"_s) || label.family() != u"Segoe UI"_s);
    QVERIFY(w.findChild<QLabel*>(u"lblTitle"_s)->font().bold());
    QCOMPARE(w.findChild<QLabel*>(u"lblTitle"_s)->textFormat(), Qt::PlainText);
    // The content: plain text wrapped at the panel's width, on the panel's own background, without a frame.
    auto* description = w.findChild<TextPanel*>(u"lblDescription"_s);
    QCOMPARE(description->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(description->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(description->frameShape(), QFrame::NoFrame);
    QVERIFY(!description->viewport()->autoFillBackground());
    QCOMPARE(description->viewport()->cursor().shape(), Qt::ArrowCursor); // nothing in it to select
    QCOMPARE(description->font().pixelSize(), 12);
    QVERIFY(QFontDatabase::hasFamily(u"Georgia"_s) || description->font().family() != u"Georgia"_s);
    QCOMPARE(w.findChild<QPushButton*>(u"btnAddRoot"_s)->font().pixelSize(), 12);
}

// Reads the focus chain directly instead of sending Tab keys, because all the controls listed are
// disabled while there is no set, and Tab would pass over them.
void TestMainWindow::tabOrder()
{
    TessalineWindow& w = open();
    const QStringList expected{u"pupSets"_s,   u"btnDeleteSet"_s,      u"btnEditSet"_s,  u"btnAddChild"_s,
                               u"btnAddSibling"_s, u"btnEditStandard"_s, u"btnDeleteStandard"_s, u"btnMoveDown"_s,
                               u"btnMoveUp"_s, u"btnAddRoot"_s,        u"lbStandards"_s};
    QStringList order;
    QWidget* widget = w.findChild<QWidget*>(u"pupSets"_s);
    // The chain is a ring that also runs through widgets not listed, so those are skipped and each
    // name is taken once. Starting at pupSets decides where the ring is cut; the walk ends when as
    // many names are collected as expected.
    while (order.size() < expected.size()) {
        if (expected.contains(widget->objectName()) && !order.contains(widget->objectName()))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    }
    QCOMPARE(order, expected);
}

void TestMainWindow::toolbar()
{
    TessalineWindow& w = open();
    auto* toolbar = w.findChild<QToolBar*>(u"TSLToolbar1"_s);
    QVERIFY(toolbar);
    QCOMPARE(w.toolBarArea(toolbar), Qt::TopToolBarArea);
    QStringList items;
    // Separators become "|", so a single comparison covers both the order of the buttons and their
    // grouping.
    for (QAction* a : toolbar->actions())
        items << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    QCOMPARE(items, (QStringList{u"ImportToolbarButton"_s, u"ExportToolbarButton"_s, u"|"_s, u"AddSetToolbarButton"_s, u"|"_s,
                                 u"ShowLevelsToolbarButton"_s}));
    // Each row holds the registry name, the action text and the tooltip, read below as e[0], e[1]
    // and e[2].
    const QList<QStringList> expected = {
        {u"ImportToolbarButton"_s, u"Import Standards Set"_s, u"Import a standards set from a file"_s},
        {u"ExportToolbarButton"_s, u"Export Standards Set"_s, u"Export the selected standards set to a file"_s},
        {u"AddSetToolbarButton"_s, u"Add Standards Set"_s, u"Add a new set to your standards set library"_s},
        {u"ShowLevelsToolbarButton"_s, u"Edit Levels"_s,
         u"Display the level and numbering hierarchy for the selected standards set"_s},
    };
    for (const QStringList& e : expected) {
        const std::shared_ptr<ToolbarButton> button = ToolbarButtons::GetButton(e[0]);
        QVERIFY2(button, qPrintable(e[0]));
        QAction* action = button->ToolButton();
        QVERIFY(toolbar->actions().contains(action));
        QCOMPARE(action->text(), e[1]);
        QCOMPARE(action->toolTip(), e[2]);
        QCOMPARE(button->ToolButtonStyle(), 0);
        QVERIFY(!action->icon().isNull());
        QCOMPARE(button->Image().size(), QSize(48, 48));
        QVERIFY(button->Image().hasAlphaChannel());
    }
    // With no set, only adding and importing stay available.
    QVERIFY(ToolbarButtons::GetButton(u"ImportToolbarButton"_s)->Enabled());
    QVERIFY(ToolbarButtons::GetButton(u"AddSetToolbarButton"_s)->Enabled());
    QVERIFY(!ToolbarButtons::GetButton(u"ExportToolbarButton"_s)->Enabled());
    QVERIFY(!ToolbarButtons::GetButton(u"ShowLevelsToolbarButton"_s)->Enabled());
}

void TestMainWindow::toolbarDispatchesByName()
{
    TessalineWindow& w = open();
    auto* toolbar = w.findChild<QToolBar*>(u"TSLToolbar1"_s);
    // Fetched before the replacement is registered, since the same lookup would afterwards return
    // the other button. The action still bears the old name, and that name is what the dispatch
    // goes by.
    QAction* exportItem = ToolbarButtons::GetButton(u"ExportToolbarButton"_s)->ToolButton();
    // A later registration under the same name receives the clicks.
    int runs = 0;
    auto replacement = std::make_shared<ToolbarButton>(QStringLiteral("Other"), QStringLiteral("ExportToolbarButton"));
    replacement->setActionHandler([&runs] { ++runs; });
    ToolbarButtons::AddButton(replacement);
    // The toolbar's signal is emitted directly because the export action is disabled without a
    // set, and triggering a disabled action does nothing.
    emit toolbar->actionTriggered(exportItem);
    QCOMPARE(runs, 1);
    // A separator runs nothing.
    for (QAction* a : toolbar->actions()) {
        if (a->isSeparator())
            emit toolbar->actionTriggered(a);
    }
    QCOMPARE(runs, 1);
}

// Grows the window by 30 by 40 and checks which edges each control follows. pupSets stretches from
// 353 to 383 wide, btnDeleteSet moves from x 663 to 693, btnMoveUp moves by both amounts, and
// lbStandards grows both ways. StaticText3 and lblStandardsSet stay as they were.
void TestMainWindow::edgeLocksOnResize()
{
    TessalineWindow& w = open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize before = w.size();
    w.resize(before + QSize(30, 40));
    // The new size may arrive only after events have been processed, so this polls. The rectangles
    // below are meaningful only once the content has reached 790 by 460.
    QTRY_COMPARE_WITH_TIMEOUT(w.centralWidget()->size(), QSize(790, 460), TestSupport::kPatienceMs);
    auto rect = [&](const char* name) {
        QWidget* c = w.findChild<QWidget*>(QString::fromLatin1(name));
        return QRect(contentPos(c), c->size());
    };
    QCOMPARE(rect("StaticText3"), QRect(20, 14, 158, 20));
    QCOMPARE(rect("pupSets"), QRect(190, 13, 383, 20));
    QCOMPARE(rect("btnDeleteSet"), QRect(693, 13, 80, 20));
    QCOMPARE(rect("GroupBox1"), QRect(555, 102, 218, 338));
    QCOMPARE(rect("btnMoveUp"), QRect(564, 410, 94, 20));
    QCOMPARE(rect("lblTitle"), QRect(564, 121, 200, 20));
    QCOMPARE(rect("btnAddRoot"), QRect(555, 68, 218, 20));
    QCOMPARE(rect("lbStandards"), QRect(20, 68, 523, 372));
    QCOMPARE(rect("lblStandardsSet"), QRect(20, 45, 723, 20));
}

// Follows the recorded geometry through normal, maximized and normal again, then checks what
// closing wrote to the preferences. State changes arrive through the window system, hence the
// polling after each.
void TestMainWindow::geometryRecording()
{
    TessalineWindow& w = open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect normal(20, 30, 770, 530);
    w.setGeometry(normal);
    QTRY_COMPARE_WITH_TIMEOUT(w.RecordedGeometry(), normal, TestSupport::kPatienceMs);
    QVERIFY(!w.RecordedMaximized());
    w.showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(w.RecordedMaximized(), TestSupport::kPatienceMs);
    // Qt's own resize of the maximized window, and any resize while maximized, leave the normal geometry.
    QTRY_VERIFY_WITH_TIMEOUT(w.geometry() != normal, TestSupport::kPatienceMs);
    QCOMPARE(w.RecordedGeometry(), normal);
    w.showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!w.RecordedMaximized(), TestSupport::kPatienceMs);
    // Compared with the actual geometry rather than with the rectangle set earlier, because the
    // window system may restore the window to a slightly different place.
    QTRY_COMPARE_WITH_TIMEOUT(w.RecordedGeometry(), w.geometry(), TestSupport::kPatienceMs);
    w.close();
    // Created after close() so that it reads what closing stored. The defaults are chosen to fail:
    // true for Maximized and 0 for the width would show up if the values were absent.
    XMLPreferences stored(QStringLiteral("TSL"), false, false, false);
    QCOMPARE(stored.GetBoolean(u"Maximized"_s, true), false);
    QCOMPARE(stored.GetInteger(u"WindowWidth"_s, 0), w.RecordedGeometry().width());
    QVERIFY(stored.GetInteger(u"WindowWidth"_s, 0) > 0);
}

void TestMainWindow::storedGeometryOffScreenComesBack()
{
    {
        // The position must be saved before open(), as the window is checked without ever being
        // shown. Left 5000 has to lie beyond the right edge of the screen for the last comparison
        // to hold.
        XMLPreferences tsl(QStringLiteral("TSL"), false, false, false);
        tsl.SetInteger(u"WindowLeft"_s, 5000);
        tsl.SetInteger(u"WindowTop"_s, -4000);
        tsl.Save();
    }
    TessalineWindow& w = open();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(screen.contains(w.geometry()), qPrintable(QStringLiteral("%1,%2").arg(w.x()).arg(w.y())));
    // The window is moved left just until it fits. On a screen 1920 wide starting at 0, a window
    // 800 wide ends at x 1120, with both right edges at 1919.
    QCOMPARE(w.geometry().right(), screen.right());
}

void TestMainWindow::acceptsOnlySetFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("set file") << "/tmp/Grade 5 Math.kvcs" << true;
    QTest::newRow("upper-case extension") << "/tmp/SET.KVCS" << true;
    QTest::newRow("other file") << "/tmp/notes.txt" << false;
    QTest::newRow("master list") << "/tmp/list.bin" << false;
}

// Sends a drag with one local file URL straight to the window. The test creates no such file, so
// the decision has to come from the name, whatever the case of its extension.
void TestMainWindow::acceptsOnlySetFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    TessalineWindow& w = open();
    // The event keeps only a pointer to this data, so the data must outlive it.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts as refused, so that acceptance at the end can come only from handling the event.
    enter.setAccepted(false);
    QApplication::sendEvent(&w, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
}

// Construction alone must not count as activation; the flag is set once the window has become
// active. The update check starts at that point too, which is why init() redirects its host
// beforehand.
void TestMainWindow::firstActivation()
{
    TessalineWindow& w = open();
    QVERIFY(!w.FirstActivated());
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.FirstActivated());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
