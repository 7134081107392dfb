// What a user reads in the main window: texts too long for their control end in "…" with the whole text as
// tooltip, the current standard's content scrolls, another set starts with no standard selected, the window's
// questions sit over it, and the message about a database that cannot be opened names its folder.
#include "tests/ui/tst_window_fixture.h"

#include "base/MachineSettings.h"
#include "shell/ElidedText.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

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
    void longContentScrolls();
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

void TestWindowTexts::longContentScrolls()
{
    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("Maths"));
    const QString content = QStringLiteral("Counts, reads and writes whole numbers to one thousand. ").repeated(40);
    const QString root = Fixture::addRoot(set, QStringLiteral("1."), content);
    TessalineWindow& window = f.open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    f.rowFor(root)->setCurrent();
    auto* area = window.findChild<QScrollArea*>(QStringLiteral("DescriptionArea"));
    QVERIFY(area);
    QCOMPARE(area->widget(), f.label("lblDescription"));
    QCOMPARE(f.label("lblDescription")->text(), content);
    QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
    // The whole content can be reached.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QCOMPARE(f.label("lblDescription")->height() - area->verticalScrollBar()->value(), area->viewport()->height());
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
