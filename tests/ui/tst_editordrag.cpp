// Dragging text within the standard editor's content, as a user drags it with the mouse: Qt's own drag runs in the
// program (its in-process drag, which the "minimal" platform uses; the offscreen platform ends every drag at once).
// What the drag moved and what it passed over are stored with the characters they had.
#include "tests/support/StandardsFixture.h"

#include "platform/Dialogs.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"
#include "ui/dialogs/StandardEditorWindow.h"

#include <QApplication>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using namespace ModStandardsDb;

namespace {

// The window point of a place in the content area's text (in characters shown: a line break is one).
QPoint pointAt(QPlainTextEdit& area, int place)
{
    QTextCursor at(area.document());
    at.setPosition(place);
    const QRect caret = area.cursorRect(at);
    // Just right of the caret's line, so the place is the one hit.
    return area.viewport()->mapTo(area.window(), QPoint(caret.left() + 1, caret.center().y()));
}

// Drags what is selected to the place, with the mouse: pressed inside the selection, moved until the drag starts,
// then (inside the drag's own event loop) moved over the place and released there.
void dragSelectionTo(QPlainTextEdit& area, int place)
{
    QWindow* window = area.window()->windowHandle();
    const QTextCursor selection = area.textCursor();
    const QPoint grab = pointAt(area, (selection.selectionStart() + selection.selectionEnd()) / 2);
    const QPoint drop = pointAt(area, place);
    bool dropped = false;
    QTimer::singleShot(50, &area, [&] {
        QTest::mouseMove(window, drop);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, drop);
        dropped = true;
    });
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grab);
    const int step = QApplication::startDragDistance() + 2;
    QTest::mouseMove(window, grab + QPoint(step, 0));
    QTest::mouseMove(window, grab + QPoint(2 * step, 1));
    QTRY_VERIFY_WITH_TIMEOUT(dropped, TestSupport::kPatienceMs);
}

} // namespace

class TestEditorDrag : public QObject {
    Q_OBJECT
private slots:
    void draggedTextKeepsItsCharacters_data();
    void draggedTextKeepsItsCharacters();
};

void TestEditorDrag::draggedTextKeepsItsCharacters_data()
{
    QTest::addColumn<QString>("content"); // stored before the drag
    QTest::addColumn<int>("from");        // the selection dragged, in characters shown
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("place");       // where it is dropped
    QTest::addColumn<bool>("undo");       // the drag taken back with undo before the save
    QTest::addColumn<QString>("shown");   // the text area afterwards, its line breaks as LF
    QTest::addColumn<QString>("expected"); // stored by the save

    QTest::newRow("a word dragged past a CR LF") << QStringLiteral("word one\r\ntwo three") << 0 << 4 << 18 << false
                                                 << QStringLiteral(" one\ntwo threeword")
                                                 << QStringLiteral("one\r\ntwo threeword");
    QTest::newRow("a word dragged back over CR and CR LF")
        << QStringLiteral("one\rtwo\r\nthree four") << 14 << 18 << 0 << false << QStringLiteral("fourone\ntwo\nthree ")
        << QStringLiteral("fourone\rtwo\r\nthree");
    QTest::newRow("a stretch holding a CR LF and a no-break space dragged")
        << QStringLiteral("a\r\nb\u00A0c d e") << 0 << 5 << 9 << false << QStringLiteral(" d ea\nb\u00A0c")
        << QStringLiteral("d ea\r\nb\u00A0c");
    QTest::newRow("a drag taken back with undo: nothing written")
        << QStringLiteral("word one\r\ntwo three") << 0 << 4 << 18 << true << QStringLiteral("word one\ntwo three")
        << QStringLiteral("word one\r\ntwo three");
}

void TestEditorDrag::draggedTextKeepsItsCharacters()
{
    QFETCH(QString, content);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, place);
    QFETCH(bool, undo);
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    TestSupport::ScopedStandardsStore store;
    const Dialogs::ScopedRecordingDialogs dialogs;
    DisplayPreferences preferences;
    AppObject::setDisplayPreferences(&preferences);
    const auto unset = qScopeGuard([] { AppObject::setDisplayPreferences(nullptr); });
    const std::shared_ptr<Database> db = GetStandardsDatabase();
    QString setId;
    QVERIFY(db && CreateSetWithName(QStringLiteral("Drag"), setId, true));
    const QString id = AddRoot(setId, QString(), QStringLiteral("1."), content);
    QVERIFY(!id.isEmpty());

    StandardEditorWindow w(db, id);
    w.resize(700, 400);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTextCursor selection(w.taDescription->document());
    selection.setPosition(from);
    selection.setPosition(to, QTextCursor::KeepAnchor);
    w.taDescription->setTextCursor(selection);
    dragSelectionTo(*w.taDescription, place);
    if (undo)
        QTest::keySequence(w.taDescription, QKeySequence::Undo);
    QCOMPARE(w.taDescription->document()->toRawText().replace(QChar(0x2029), u'\n'), shown);

    // A content brought back to what it was is not written: a write would be refused.
    if (expected == content)
        QVERIFY(db->Execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON Standards "
                                           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"))
                && db->Commit());
    QTest::mouseClick(w.btnSave, Qt::LeftButton);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    const auto standard = GetDatabaseStandardForId(id);
    QVERIFY(standard);
    QCOMPARE(standard->Content, expected);
}

int main(int argc, char** argv)
{
    // Qt's in-process drag: the offscreen platform has none. Still headless.
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    TestEditorDrag test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editordrag.moc"
