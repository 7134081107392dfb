// What a user reads in the main window: texts too long for their control end in "…" with the whole text as
// tooltip, the current standard's content of any length is laid out as it is shown and scrolls, another set starts with
// no standard selected, the window's questions sit over it, and the message about a database that cannot be opened
// names its folder.
#include "tests/ui/tst_window_fixture.h"

#include "base/MachineSettings.h"
#include "shell/ElidedText.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

using WindowTest::Fixture;

namespace {

const QChar kEllipsis(0x2026);

// Paints the window so the controls work out what they show.
void paint(TessalineWindow& window)
{
    window.resize(760, window.height());
    window.grab();
}

} // namespace

class TestWindowTexts : public QObject {
    Q_OBJECT
private slots:
    void longTextsEndInAnEllipsis_data();
    void longTextsEndInAnEllipsis();
    void shortenedTextsKeepFlagsWhole();
    void longContentIsLaidOutAsItIsShown_data();
    void longContentIsLaidOutAsItIsShown();
    void anotherSetStartsWithNoStandardSelected();
    void confirmDeletionSitsOverTheWindow();
    void unavailableDatabaseNamesItsFolder();
};

void TestWindowTexts::longTextsEndInAnEllipsis_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("elided");
    QTest::newRow("short") << QStringLiteral("Maths") << false;
    QTest::newRow("long") << QStringLiteral("Mathematics for the upper grades of every school of the district, with "
                                            "the state's additions and the county's own numbering of 2026")
                                 .repeated(2)
                          << true;
}

void TestWindowTexts::longTextsEndInAnEllipsis()
{
    QFETCH(QString, name);
    QFETCH(bool, elided);
    Fixture f;
    const QString set = Fixture::makeSet(name);
    const QString root = Fixture::addRoot(set, name, QStringLiteral("Content"));
    TessalineWindow& window = f.open();
    f.rowFor(root)->setCurrent();
    paint(window);

    auto* setLabel = qobject_cast<ElidingLabel*>(f.label("lblStandardsSet"));
    auto* title = qobject_cast<ElidingLabel*>(f.label("lblTitle"));
    auto* selector = qobject_cast<ElidingComboBox*>(f.pupSets());
    QVERIFY(setLabel && title && selector);
    // The controls keep the whole text; what they show fits, ends in "…" when shortened, and the tooltip then
    // holds the whole text.
    QCOMPARE(setLabel->text(), name);
    QCOMPARE(selector->currentText(), name);
    QVERIFY(title->text().startsWith(name));
    for (const auto& [shown, whole, tip] :
         {std::tuple(setLabel->shownText(), setLabel->text(), setLabel->toolTip()),
          std::tuple(title->shownText(), title->text(), title->toolTip()),
          std::tuple(selector->shownText(), selector->currentText(), selector->toolTip())}) {
        QCOMPARE(shown != whole, elided);
        QCOMPARE(shown.endsWith(kEllipsis), elided);
        QCOMPARE(tip, elided ? whole : QString());
    }
}

// A set name of flags after emoji, shortened to every width its label and popup menu can have: what they show
// before the "…" never ends in half a flag (an odd number of regional indicators).
void TestWindowTexts::shortenedTextsKeepFlagsWhole()
{
    const QString name =
        QStringLiteral("ab") + QStringLiteral("\U0001F600\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA").repeated(12);
    Fixture f;
    Fixture::makeSet(name);
    TessalineWindow& window = f.open();
    paint(window);
    auto* setLabel = qobject_cast<ElidingLabel*>(f.label("lblStandardsSet"));
    auto* selector = qobject_cast<ElidingComboBox*>(f.pupSets());
    QVERIFY(setLabel && selector);
    QCOMPARE(selector->currentText(), name);

    const auto indicatorsAtTheEnd = [](QString shown) {
        if (shown.endsWith(kEllipsis))
            shown.chop(1);
        qsizetype count = 0;
        while (shown.size() >= 2 && shown.at(shown.size() - 2) == QChar(0xD83C)
               && shown.at(shown.size() - 1).unicode() >= 0xDDE6 && shown.at(shown.size() - 1).unicode() <= 0xDDFF) {
            shown.chop(2);
            ++count;
        }
        return count;
    };
    QWidget* controls[] = {setLabel, selector};
    for (QWidget* control : controls) {
        for (int width = 20; width <= 400; width += 3) {
            control->resize(width, control->height());
            const QString shown = control == setLabel ? setLabel->shownText() : selector->shownText();
            QVERIFY2(indicatorsAtTheEnd(shown) % 2 == 0,
                     qPrintable(QStringLiteral("%1 at width %2 shows %3")
                                    .arg(control->objectName())
                                    .arg(width)
                                    .arg(QString::fromLatin1(shown.toUtf8().toPercentEncoding()))));
        }
    }
}

void TestWindowTexts::longContentIsLaidOutAsItIsShown_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("cancelEditor"); // reselected by the rebuild after its editor is cancelled
    QTest::addColumn<bool>("large");        // far longer than the panel: its end is not laid out until reached

    const QString sentence = QStringLiteral("Counts, reads and writes whole numbers to one thousand. ");
    QString lines;
    for (int i = 0; i < 20000; ++i)
        lines += QStringLiteral("Line %1: ").arg(i, 5, 10, QLatin1Char('0')) + sentence.left(68) + u'\n';
    lines += QStringLiteral("The last line.");
    const QString paragraph = sentence.repeated(8000) + QStringLiteral("The end.");
    const QString word = QString(200000, u'x') + QStringLiteral("y");

    QTest::newRow("30 sentences") << sentence.repeated(30) << false << false;
    QTest::newRow("20,000 lines") << lines << false << true;
    QTest::newRow("20,000 lines, editor cancelled") << lines << true << true;
    QTest::newRow("one paragraph of 450,000 characters") << paragraph << false << true;
    QTest::newRow("one paragraph, editor cancelled") << paragraph << true << true;
    QTest::newRow("one word of 200,001 characters") << word << false << true;
}

// The panel shows a content of any length without laying it all out at once: what is shown is laid out, the rest
// when it is reached. Its text is the content exactly, and Copy Content copies the content exactly.
void TestWindowTexts::longContentIsLaidOutAsItIsShown()
{
    QFETCH(QString, content);
    QFETCH(bool, cancelEditor);
    QFETCH(bool, large);
    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("Maths"));
    Fixture::addRoot(set, QStringLiteral("1."), QStringLiteral("Before"));
    const QString root = Fixture::addRoot(set, QStringLiteral("2."), content);
    QVERIFY(f.openShown());
    TessalineWindow& window = f.window();
    auto* panel = window.findChild<QPlainTextEdit*>(QStringLiteral("lblDescription"));
    QVERIFY(panel);
    QVERIFY(panel->isReadOnly());

    f.rowFor(root)->setCurrent();
    if (cancelEditor) {
        TessalineWindow::sRunDialogHook = [](QDialog& dialog) { dialog.reject(); };
        window.EditSelectedStandard();
        QCOMPARE(window.SelectedNode(), root);
    }
    QCoreApplication::processEvents();
    QCOMPARE(f.panelText(), content);
    // The row shows the content's start on one line, not more of it than a list can show.
    const QString row = f.rowFor(root)->text();
    QVERIFY(row.startsWith(QStringLiteral("2. - ") + content.left(100).replace(u'\n', u' ')));
    QCOMPARE(row.endsWith(kEllipsis), large);
    QVERIFY(row.size() < 10000);

    // What the panel shows is laid out; further down, nothing is yet.
    const QTextDocument* document = panel->document();
    QVERIFY(document->firstBlock().layout()->lineCount() > 0);
    if (large)
        QCOMPARE(document->findBlockByNumber(document->blockCount() / 2).layout()->lineCount(), 0);
    // The lines wrap at the panel's width: never a horizontal scroll bar.
    QCOMPARE(panel->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(panel->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    // Scrolled to the end, the panel shows the content's last line.
    QScrollBar* bar = panel->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, TestSupport::kPatienceMs);
    for (int tries = 0; tries < 100 && bar->value() != bar->maximum(); ++tries) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    QTextCursor end(panel->document());
    end.movePosition(QTextCursor::End);
    QVERIFY(panel->viewport()->rect().contains(panel->cursorRect(end).center()));

    // Copy Content: the stored content, exactly.
    QGuiApplication::clipboard()->clear();
    QMenu menu;
    QVERIFY(window.lbStandards_ConstructContextualMenu(menu));
    for (QAction* action : menu.actions()) {
        if (TessalineWindow::EntryOf(action) == TessalineWindow::MenuEntry::CopyContent)
            window.lbStandards_ContextualMenuAction(action);
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), content);
}

void TestWindowTexts::anotherSetStartsWithNoStandardSelected()
{
    Fixture f;
    const QString first = Fixture::makeSet(QStringLiteral("Art"));
    const QString second = Fixture::makeSet(QStringLiteral("Maths"));
    for (const QString& set : {first, second}) {
        for (const QString& number : {QStringLiteral("1."), QStringLiteral("2."), QStringLiteral("3.")})
            Fixture::addRoot(set, number, QStringLiteral("x"));
    }
    TessalineWindow& window = f.open();
    QCOMPARE(window.SelectedSet(), first);
    f.rowAt(1)->setCurrent();
    QVERIFY(!window.SelectedNode().isEmpty());

    // A rebuild of the same set keeps the place.
    window.UpdateSelectedSet();
    QCOMPARE(f.selectedCount(), 1);

    f.choose(second);
    QCOMPARE(window.SelectedSet(), second);
    QCOMPARE(f.rows().size(), 3);
    QVERIFY(f.selectedCount() == 0);
    QVERIFY(window.SelectedNode().isEmpty());
    QVERIFY(f.label("lblTitle")->text().isEmpty());
    QVERIFY(!f.button("btnEditStandard")->isEnabled());

    // And so does coming back.
    f.rowAt(2)->setCurrent();
    f.choose(first);
    QVERIFY(f.selectedCount() == 0);
    QVERIFY(window.SelectedNode().isEmpty());
}

void TestWindowTexts::confirmDeletionSitsOverTheWindow()
{
    Fixture f;
    Fixture::makeSet(QStringLiteral("Art"));
    TessalineWindow& window = f.open();
    f.dialogs().setNextAnswer(Dialogs::Choice::Cancel);
    f.button("btnDeleteSet")->click();
    QCOMPARE(f.dialogs().shown.size(), 1);
    QCOMPARE(f.dialogs().shown.first().message.title, QStringLiteral("Confirm Deletion"));
    QCOMPARE(f.dialogs().shown.first().parent, &window);
}

void TestWindowTexts::unavailableDatabaseNamesItsFolder()
{
    Fixture f;
    // A file where the shared folder should be: neither the maker's folder nor the database can be made.
    const QString blocker = f.store().sharedFolder() + QStringLiteral("/not-a-folder");
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString oldFolder = MachineSettings::SharedDocumentsFolder();
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), blocker);
    TessalineWindow& window = f.open();
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), oldFolder);
    QVERIFY(!window.HasDatabase());
    QCOMPARE(f.dialogs().shown.size(), 1);
    const QString message = f.dialogs().shown.first().message.message;
    const QString folder = QDir(blocker).filePath(QStringLiteral("Korvath"));
    QVERIFY2(message.contains(QStringLiteral("\"") + folder + QStringLiteral("\"")), qPrintable(message));
    QCOMPARE(f.dialogs().shown.first().parent, &window);
    // The selector's shortened row carries the whole reason as its tooltip.
    paint(window);
    auto* selector = qobject_cast<ElidingComboBox*>(f.pupSets());
    QCOMPARE(selector->currentText(), message);
    QVERIFY(selector->shownText().endsWith(kEllipsis));
    QCOMPARE(selector->toolTip(), message);
}

QTEST_MAIN(TestWindowTexts)
#include "tst_window_texts.moc"
