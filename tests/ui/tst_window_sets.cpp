// The main window's set selector and set commands, over a real encrypted store and recorded dialogs.
#include "tests/ui/tst_window_fixture.h"

using WindowTest::Fixture;

class TestWindowSets : public QObject {
    Q_OBJECT
private slots:
    void listsLongIdsOnlyInByteOrder();
    void opensOnTheStoredSet_data();
    void opensOnTheStoredSet();
    void emptyDatabaseShowsThePlaceholder();
    void addSetThroughTheDialog();
    void renameRefillsAndSelectsTheFirst_data();
    void renameRefillsAndSelectsTheFirst();
    void deleteAsksFirst();
    void deletingTheLastSetShowsThePlaceholder();
    void customNumberingTravelsBothWays();
    void unusableDatabaseKeepsSetControlsDisabled_data();
    void unusableDatabaseKeepsSetControlsDisabled();
};

void TestWindowSets::listsLongIdsOnlyInByteOrder()
{
    Fixture f;
    const QString art = Fixture::makeSet(QStringLiteral("art"));
    const QString maths = Fixture::makeSet(QStringLiteral("Maths"));
    // A set of another program: its ID is shorter than ten characters.
    Fixture::execute(QStringLiteral("INSERT INTO StandardAbbreviations (Abbreviation, Name) VALUES (?, ?)"),
                     {QStringLiteral("SHORT1234"), QStringLiteral("Aardvark")});

    f.open();
    QCOMPARE(f.setNames(), (QStringList{QStringLiteral("Maths"), QStringLiteral("art")}));
    QCOMPARE(f.pupSets()->itemData(0).toString(), maths);
    QCOMPARE(f.pupSets()->itemData(1).toString(), art);
    QVERIFY(f.pupSets()->isEnabled());
    QCOMPARE(f.window().SelectedSet(), maths);
    QCOMPARE(f.label("lblStandardsSet")->text(), QStringLiteral("Maths"));
    QVERIFY(f.button("btnEditSet")->isEnabled());
    QVERIFY(f.button("btnDeleteSet")->isEnabled());
    QVERIFY(f.button("btnAddRoot")->isEnabled());
    QVERIFY(f.lbStandards()->isEnabled());
    QVERIFY(Fixture::toolbarButton("ExportToolbarButton")->Enabled());
    QVERIFY(Fixture::toolbarButton("ShowLevelsToolbarButton")->Enabled());
}

void TestWindowSets::opensOnTheStoredSet_data()
{
    QTest::addColumn<QString>("stored"); // "" none, "?" unknown, else the set's name
    QTest::addColumn<QString>("selected");

    QTest::newRow("nothing stored") << QString() << QStringLiteral("Art");
    QTest::newRow("unknown set") << QStringLiteral("?") << QStringLiteral("Art");
    QTest::newRow("placeholder tag") << QStringLiteral("+ADDSET") << QStringLiteral("Art");
    QTest::newRow("third by name") << QStringLiteral("Zoology") << QStringLiteral("Zoology");
    QTest::newRow("second by name") << QStringLiteral("Maths") << QStringLiteral("Maths");
}

void TestWindowSets::opensOnTheStoredSet()
{
    QFETCH(QString, stored);
    QFETCH(QString, selected);
    Fixture f;
    QHash<QString, QString> ids;
    for (const QString& name : {QStringLiteral("Zoology"), QStringLiteral("Art"), QStringLiteral("Maths")})
        ids.insert(name, Fixture::makeSet(name));

    if (stored == QStringLiteral("?"))
        Fixture::storeLastSelectedSet(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    else
        Fixture::storeLastSelectedSet(ids.value(stored, stored));

    f.open();
    QCOMPARE(f.pupSets()->currentText(), selected);
    QCOMPARE(f.window().SelectedSet(), ids.value(selected));
}

void TestWindowSets::emptyDatabaseShowsThePlaceholder()
{
    Fixture f;
    f.open();
    QCOMPARE(f.setNames(),
             QStringList{QStringLiteral("Click 'Add Standards Set' to create a new standards set...")});
    QCOMPARE(f.pupSets()->currentIndex(), 0);
    QVERIFY(!f.pupSets()->isEnabled());
    QCOMPARE(f.window().SelectedSet(), QStringLiteral("+ADDSET"));
    QCOMPARE(f.label("lblStandardsSet")->text(), QStringLiteral("Standards Set"));
    for (const char* name : {"btnEditSet", "btnDeleteSet", "btnAddRoot", "btnAddChild", "btnMoveUp"})
        QVERIFY2(!f.button(name)->isEnabled(), name);
    QVERIFY(!f.lbStandards()->isEnabled());
    QVERIFY(!Fixture::toolbarButton("ExportToolbarButton")->Enabled());
    QVERIFY(!Fixture::toolbarButton("ShowLevelsToolbarButton")->Enabled());
    // Adding and importing stay possible.
    QVERIFY(Fixture::toolbarButton("AddSetToolbarButton")->Enabled());
    QVERIFY(Fixture::toolbarButton("ImportToolbarButton")->Enabled());
    QVERIFY(f.dialogs().shown.isEmpty());
}

void TestWindowSets::addSetThroughTheDialog()
{
    Fixture f;
    Fixture::makeSet(QStringLiteral("Art"));
    Fixture::makeSet(QStringLiteral("Maths"));
    f.open();

    // Cancelled: nothing changes.
    QString title;
    Fixture::answerSetNameDialog(QString(), &title);
    Fixture::toolbarButton("AddSetToolbarButton")->Action();
    QCOMPARE(title, QStringLiteral("Add new standards set"));
    QCOMPARE(f.setNames(), (QStringList{QStringLiteral("Art"), QStringLiteral("Maths")}));

    Fixture::answerSetNameDialog(QStringLiteral("  Zoology "));
    Fixture::toolbarButton("AddSetToolbarButton")->Action();
    QCOMPARE(f.setNames(), (QStringList{QStringLiteral("Art"), QStringLiteral("Maths"), QStringLiteral("Zoology")}));
    QCOMPARE(f.pupSets()->currentIndex(), 2);
    const QString zoology = f.window().SelectedSet();
    QCOMPARE(ModStandardsDb::GetSetName(zoology), QStringLiteral("Zoology"));
    QCOMPARE(ModStandardsDb::GetNumberOfLevelsForSet(zoology), 5);
    QCOMPARE(f.label("lblStandardsSet")->text(), QStringLiteral("Zoology"));
    QCOMPARE(f.topLevelRowCount(), 0);
    QVERIFY(f.button("btnAddRoot")->isEnabled());
}

void TestWindowSets::renameRefillsAndSelectsTheFirst_data()
{
    QTest::addColumn<QString>("renamed");
    QTest::addColumn<QString>("newName"); // null: the dialog is cancelled
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("selected");

    QTest::newRow("Maths to Algebra") << QStringLiteral("Maths") << QStringLiteral("Algebra")
                                      << QStringList{QStringLiteral("Algebra"), QStringLiteral("Art")}
                                      << QStringLiteral("Algebra");
    QTest::newRow("Art to Zoology") << QStringLiteral("Art") << QStringLiteral("Zoology")
                                    << QStringList{QStringLiteral("Maths"), QStringLiteral("Zoology")}
                                    << QStringLiteral("Maths");
    QTest::newRow("Art keeps first place") << QStringLiteral("Art") << QStringLiteral("Arts")
                                           << QStringList{QStringLiteral("Arts"), QStringLiteral("Maths")}
                                           << QStringLiteral("Arts");
    QTest::newRow("cancelled") << QStringLiteral("Maths") << QString()
                               << QStringList{QStringLiteral("Art"), QStringLiteral("Maths")}
                               << QStringLiteral("Maths");
}

void TestWindowSets::renameRefillsAndSelectsTheFirst()
{
    QFETCH(QString, renamed);
    QFETCH(QString, newName);
    QFETCH(QStringList, listed);
    QFETCH(QString, selected);
    Fixture f;
    const QString art = Fixture::makeSet(QStringLiteral("Art"));
    const QString maths = Fixture::makeSet(QStringLiteral("Maths"));
    f.open();
    f.choose(renamed == QStringLiteral("Art") ? art : maths);

    QString title;
    QString field;
    Fixture::answerSetNameDialog(newName, &title, &field);
    f.button("btnEditSet")->click();

    QCOMPARE(title, QStringLiteral("Edit standards set name"));
    QCOMPARE(field, renamed);
    QCOMPARE(f.setNames(), listed);
    QCOMPARE(f.pupSets()->currentText(), selected);
    // The label follows the name in the database, also when the renamed set stays selected.
    QCOMPARE(f.label("lblStandardsSet")->text(), selected);
}

void TestWindowSets::deleteAsksFirst()
{
    Fixture f;
    const QString art = Fixture::makeSet(QStringLiteral("Art"));
    const QString maths = Fixture::makeSet(QStringLiteral("Maths"));
    Fixture::addRoot(maths, QStringLiteral("1"), QStringLiteral("Count"));
    f.open();
    f.choose(maths);

    f.dialogs().setNextAnswer(Dialogs::Choice::Cancel);
    f.button("btnDeleteSet")->click();
    QCOMPARE(f.dialogs().shown.size(), 1);
    const Dialogs::MessageBox box = f.dialogs().shown.first().message;
    QCOMPARE(box.title, QStringLiteral("Confirm Deletion"));
    QCOMPARE(box.message,
             QStringLiteral("Are you sure you want to delete this set?  This action cannot be undone."));
    QCOMPARE(box.icon, Dialogs::Icon::Caution);
    QCOMPARE(box.actionCaption, QStringLiteral("OK"));
    QCOMPARE(box.cancelCaption, QStringLiteral("Cancel"));
    QCOMPARE(box.defaultChoice, Dialogs::Choice::Action);
    QVERIFY(ModStandardsDb::HasSetForId(maths));
    QCOMPARE(f.window().SelectedSet(), maths);
    QCOMPARE(f.topLevelRowCount(), 1);

    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    f.button("btnDeleteSet")->click();
    QVERIFY(!ModStandardsDb::HasSetForId(maths));
    QCOMPARE(ModStandardsDb::GetNumberOfLevelsForSet(maths), 0);
    QCOMPARE(f.setNames(), QStringList{QStringLiteral("Art")});
    QCOMPARE(f.window().SelectedSet(), art);
    QCOMPARE(f.topLevelRowCount(), 0);
    QVERIFY(!QApplication::overrideCursor());
}

void TestWindowSets::deletingTheLastSetShowsThePlaceholder()
{
    Fixture f;
    const QString only = Fixture::makeSet(QStringLiteral("Only"));
    Fixture::addRoot(only, QStringLiteral("1"));
    f.open();
    f.rowAt(0)->setSelected(true);
    QVERIFY(!f.window().SelectedNode().isEmpty());

    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    f.button("btnDeleteSet")->click();
    QCOMPARE(f.window().SelectedSet(), QStringLiteral("+ADDSET"));
    QVERIFY(!f.pupSets()->isEnabled());
    QCOMPARE(f.topLevelRowCount(), 0);
    QCOMPARE(f.window().SelectedNode(), QString());
    QCOMPARE(f.label("lblTitle")->text(), QString());
    QVERIFY(!f.button("btnDeleteSet")->isEnabled());
}

void TestWindowSets::customNumberingTravelsBothWays()
{
    Fixture f;
    const QString x = Fixture::makeSet(QStringLiteral("X"));
    const QString y = Fixture::makeSet(QStringLiteral("Y"));
    f.open();
    QCOMPARE(f.window().SelectedSet(), x);

    f.displayPreferences().SetBoolean(QStringLiteral("AllowCustomNumbering"), true);
    f.displayPreferences().NotifyIfUpdated();
    QVERIFY(ModStandardsDb::GetAllowCustomNumbering(x));
    QVERIFY(!ModStandardsDb::GetAllowCustomNumbering(y));

    f.choose(y);
    QVERIFY(!f.displayPreferences().GetBoolean(QStringLiteral("AllowCustomNumbering"), true));
    f.choose(x);
    QVERIFY(f.displayPreferences().GetBoolean(QStringLiteral("AllowCustomNumbering"), false));
}

void TestWindowSets::unusableDatabaseKeepsSetControlsDisabled_data()
{
    QTest::addColumn<bool>("foreignSchema"); // false: a file that opens neither with nor without the key
    QTest::newRow("not a database") << false;
    QTest::newRow("not the store's schema") << true;
}

void TestWindowSets::unusableDatabaseKeepsSetControlsDisabled()
{
    QFETCH(bool, foreignSchema);
    Fixture f;
    f.store().makeMakerFolder();
    if (foreignSchema) {
        QVERIFY(ModStandardsDb::GetStandardsDatabase());
        QVERIFY(ModStandardsDb::RequireDatabase().Execute(QStringLiteral("CREATE TABLE Notes (a)")));
        QVERIFY(ModStandardsDb::RequireDatabase().Commit());
        ModStandardsDb::ResetForTesting();
    } else {
        QFile file(f.store().databaseFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x5a'));
    }

    f.open();
    QVERIFY(!f.window().HasDatabase());
    QVERIFY(!f.pupSets()->isEnabled());
    for (const char* name : {"btnEditSet", "btnDeleteSet", "btnAddRoot"})
        QVERIFY2(!f.button(name)->isEnabled(), name);
    QVERIFY(!f.lbStandards()->isEnabled());
    for (const char* name : {"AddSetToolbarButton", "ImportToolbarButton", "ExportToolbarButton"})
        QVERIFY2(!Fixture::toolbarButton(name)->Enabled(), name);
    // The window says why and names the file: once in a message, and for as long as it stays open in the
    // selector and the label.
    const QString expected =
        TessalineWindow::kDatabaseDamaged().replace(QStringLiteral("%FILE%"), f.store().databaseFile());
    QCOMPARE(f.dialogs().shown.size(), 1);
    QCOMPARE(f.dialogs().shown.first().message.message, expected);
    QCOMPARE(f.pupSets()->currentText(), expected);
    QCOMPARE(f.window().findChild<QLabel*>(QStringLiteral("lblStandardsSet"))->text(), expected);
}

QTEST_MAIN(TestWindowSets)
#include "tst_window_sets.moc"
