// The standard editor over a private store: the proposed number and prefix, the three saves, what happens when
// the store refuses a save or cannot be read, the prefix limit, plain-text content, the layout with and without
// custom numbering, and the content area's menu.
#include "tests/support/StandardsFixture.h"

#include "base/MachineSettings.h"
#include "platform/Dialogs.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "shell/StoreAction.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"
#include "ui/dialogs/StandardEditorWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace ModStandardsDb;

namespace {

// A private store with one set whose levels are Numeric, Lower Case Alpha and Lower Case Roman (no fourth level),
// the application's display preferences and recorded dialogs.
class Fixture {
public:
    explicit Fixture(bool customNumbering = false, const QString& level1 = kNumeric())
    {
        // The private store and the recorded dialogs are members, so they are in place before this
        // body asks for the database. The order matters: asked for earlier, the database would not
        // be the private one.
        mDb = GetStandardsDatabase();
        // A failed QVERIFY would merely leave the constructor and let the test go on with half a
        // fixture, so the run is ended instead.
        if (!mDb || !CreateSetWithName(QStringLiteral("Editor"), mSetId, true))
            qFatal("the test set cannot be made");
        // The first level's format is the caller's choice; the second and third are the same in
        // all tests, which is why expected numbers read like 3.b.v.
        UpdateNumberFormatForSet(mSetId, 1, level1);
        UpdateNumberFormatForSet(mSetId, 2, kLowerCaseAlpha());
        UpdateNumberFormatForSet(mSetId, 3, kLowerCaseRoman());
        // Two deletions leave the three levels set above. A standard on the fourth level then has
        // no format of its own, which the row "no fourth level: decimal" uses.
        DeleteLastLevelFromLevels(mSetId);
        DeleteLastLevelFromLevels(mSetId);
        // The preference is set before a window is made, as the editor lays itself out with or
        // without the number field accordingly.
        mPrefs->SetBoolean(QStringLiteral("AllowCustomNumbering"), customNumbering);
        AppObject::setDisplayPreferences(mPrefs.get());
    }
    // The application holds a plain pointer to mPrefs. This body runs before the members are
    // destroyed, so the pointer is cleared while the preferences still exist.
    ~Fixture() { AppObject::setDisplayPreferences(nullptr); }
    // A copy would clear the application's preferences when it went away, while the other fixture
    // still needed them.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    QString setId() const { return mSetId; }
    Database& db() { return *mDb; }
    std::shared_ptr<Database> dbPtr() const { return mDb; }
    Dialogs::RecordingDialogs& dialogs() { return *mDialogs; }

    // count standards under parent (empty: top level), each with the given prefix; their IDs.
    QStringList addStandards(const QString& parent, int count, const QString& prefix = QString())
    {
        // The IDs are in the order of adding, so last() is the standard with the highest Position.
        // A count of 0 gives an empty list, on which first() and last() must not be called.
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            // An empty parent ID means the top level here, as it does in the editor's constructor
            // and in idAt().
            const QString id = parent.isEmpty() ? AddRoot(mSetId, prefix, QString(), QString())
                                                : AddChild(mSetId, parent, prefix, QString(), QString());
            if (id.isEmpty())
                qFatal("cannot add a standard");
            ids << id;
        }
        return ids;
    }
    // The ID of the standard at this chain of Positions, top level first.
    QString idAt(const QList<int>& positions)
    {
        // Starts at the top level with an empty ID and goes one level down per Position, counted
        // from 1. For {3, 2} it finds the third top-level standard and then its second child. An
        // empty list gives an empty ID, and so does a Position with no standard.
        QString id;
        for (const int position : positions) {
            const auto standard = GetStandardAtHeadingIdForParent(mSetId, id, position);
            if (!standard)
                return QString();
            id = standard->ID;
        }
        return id;
    }
    // Every statement of the given kind on Standards is refused from now on, on the store's own connection.
    void refuse(const char* event)
    {
        // A TEMP trigger belongs to this connection and is not written to the file. The event name
        // goes into the text twice, so "UPDATE" makes a trigger refuse_UPDATE that runs BEFORE
        // UPDATE. RAISE(ABORT) undoes the failing statement but leaves the transaction open, so
        // ending it is up to the code that saves.
        const QString sql = QStringLiteral("CREATE TEMP TRIGGER refuse_%1 BEFORE %1 ON Standards "
                                           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                                .arg(QLatin1StringView(event));
        // Committed at once, because in SQLite creating a trigger is part of the transaction: a
        // later rollback of the refused save would take an uncommitted trigger away with it.
        if (!mDb->Execute(sql) || !mDb->Commit())
            qFatal("cannot make the trigger");
    }
    int standardCount()
    {
        const auto rs = mDb->Select(QStringLiteral("SELECT COUNT(*) AS n FROM Standards"));
        // -1 is no possible count, so a failed query cannot pass for an empty table.
        return rs ? rs->Field(QStringLiteral("n")).IntegerValue() : -1;
    }

private:
    // Declared first, so it is made before the other members and destroyed after them; the
    // database pointer below is released while the private store is still there.
    TestSupport::ScopedStandardsStore mStore;
    Dialogs::ScopedRecordingDialogs mDialogs;
    std::unique_ptr<DisplayPreferences> mPrefs = std::make_unique<DisplayPreferences>();
    std::shared_ptr<Database> mDb;
    QString mSetId;
};

// What the new-standard handler was called with.
struct Calls {
    QList<std::pair<QString, QString>> list;
    StandardEditorWindow::NewStandardAddedDelegate handler()
    {
        // The lambda keeps a pointer to this object, so the object must stay where it is for as
        // long as the window may call the handler.
        return [this](const QString& parentId, const QString& newId) { list.append({parentId, newId}); };
    }
};

// One key press that types the text, as a keyboard delivers a character outside the basic plane (both halves of
// its UTF-16 form in one event).
void typeKey(QWidget* widget, const QString& text)
{
    // QTest::keyClicks() sends one event per UTF-16 unit, which would split an emoji: U+1F600 is
    // the pair D83D DE00. Here the whole text goes into one event.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

DatabaseStandard stored(const QString& id)
{
    const auto standard = GetDatabaseStandardForId(id);
    // A standard that is not found gives an empty one, so a comparison fails with a readable
    // difference and no null is dereferenced.
    return standard ? *standard : DatabaseStandard();
}

} // namespace

// Each test and each data row makes its own Fixture, so rows share no standards, preferences or
// recorded dialogs. The tests work on the window's public controls and then read the store back,
// which checks what was saved apart from what the window shows.
class TestStandardEditor : public QObject {
    Q_OBJECT
private slots:
    void proposedNumber_data();
    void proposedNumber();
    void proposedPrefix_data();
    void proposedPrefix();
    void saveAndAddSiblingStoresNextPositions();
    void saveAndAddChildDescends();
    void savedValues_data();
    void savedValues();
    void editShowsAndKeepsStoredValues();
    void editedContentKeepsWhatTheUserLeft_data();
    void editedContentKeepsWhatTheUserLeft();
    void prefixTypingLimit();
    void prefixLimitCountsTheCharactersAUserSees_data();
    void prefixLimitCountsTheCharactersAUserSees();
    void refusedSaveKeepsTheDialog_data();
    void refusedSaveKeepsTheDialog();
    void unreadableStandard();
    void layout_data();
    void layout();
    void returnPressesNoButton();
    void contentMenu();
};

void TestStandardEditor::proposedNumber_data()
{
    QTest::addColumn<QString>("level1");
    QTest::addColumn<QList<int>>("parent"); // Positions of the parent, top level first; empty: top level
    QTest::addColumn<int>("siblings");      // standards under that parent before the new one
    QTest::addColumn<QString>("expected");

    // An empty chain: the new standard goes to the top level.
    const QList<int> top;
    QTest::newRow("first of a new set") << kNumeric() << top << 0 << QStringLiteral("1.");
    QTest::newRow("first, upper roman") << kUpperCaseRoman() << top << 0 << QStringLiteral("I.");
    QTest::newRow("first, lower alpha") << kLowerCaseAlpha() << top << 0 << QStringLiteral("a.");
    // Twelve standards are there before it, so the proposal is the 13th. In each row the last part
    // of the number stands for siblings + 1.
    QTest::newRow("13th top level") << kNumeric() << top << 12 << QStringLiteral("13.");
    QTest::newRow("first child of 3.") << kNumeric() << QList<int>{3} << 0 << QStringLiteral("3.a.");
    // {3, 2} is the second child of the third standard, so 3.b., and four siblings make the new
    // one the fifth: v in lower case Roman.
    QTest::newRow("fifth child of 3.b.") << kNumeric() << QList<int>{3, 2} << 4 << QStringLiteral("3.b.v.");
    // The parent is 3.b.v., on the last level that has a format; one level deeper the number falls
    // back to decimal.
    QTest::newRow("no fourth level: decimal") << kNumeric() << QList<int>{3, 2, 5} << 0
                                               << QStringLiteral("3.b.v.1.");
    // Letters go on after z with two of them: 26 siblings make the new one the 27th, aa, and 27
    // make it ab.
    QTest::newRow("27th child") << kNumeric() << QList<int>{1} << 26 << QStringLiteral("1.aa.");
    QTest::newRow("28th child") << kNumeric() << QList<int>{1} << 27 << QStringLiteral("1.ab.");
}

void TestStandardEditor::proposedNumber()
{
    QFETCH(QString, level1);
    QFETCH(QList<int>, parent);
    QFETCH(int, siblings);
    QFETCH(QString, expected);
    Fixture f(false, level1);

    // Build the parent's chain, each ancestor with just enough children to reach the next Position.
    QString parentId;
    // For {3, 2} this adds three top-level standards and goes on from the third, then adds two
    // children there and goes on from the second. as_const keeps the loop from detaching the list.
    for (const int position : std::as_const(parent)) {
        const QStringList made = f.addStandards(parentId, position);
        parentId = made.last();
    }
    f.addStandards(parentId, siblings);
    // Checks the preparation itself before the editor is judged by it. For the top level both
    // sides are empty.
    QCOMPARE(f.idAt(parent), parentId);

    // With a set and a parent the window adds a standard; with just a standard's ID, as in later
    // tests, it edits that one.
    StandardEditorWindow w(f.dbPtr(), f.setId(), parentId);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Add Standard"));
    QCOMPARE(w.lblTitle->text(), expected);
    QCOMPARE(w.taDescription->toPlainText(), QString());
    // The window's own focusWidget() is asked, and not the application's, so the answer does not
    // depend on the window being the active one.
    QCOMPARE(w.focusWidget(), w.taDescription);
    QVERIFY(f.dialogs().shown.isEmpty());
}

void TestStandardEditor::proposedPrefix_data()
{
    QTest::addColumn<QString>("parentPrefix");
    QTest::addColumn<QStringList>("siblingPrefixes"); // added in this order, the last one newest
    QTest::addColumn<QString>("expected");

    QTest::newRow("no sibling: the parent's") << QStringLiteral("RL") << QStringList() << QStringLiteral("RL");
    QTest::newRow("newest sibling's") << QStringLiteral("RL") << QStringList{QStringLiteral("K-")}
                                      << QStringLiteral("K-");
    // An empty prefix on the newest sibling is a choice of its own: the parent's RL must not come
    // back in its place.
    QTest::newRow("newest sibling's, even empty") << QStringLiteral("RL") << QStringList{QString()} << QString();
    // 20 characters are more than the field lets a user type, but a proposal is not typing and is
    // not shortened.
    QTest::newRow("long imported prefix whole") << QStringLiteral("ABCDEFGHIJKLMNOPQRST") << QStringList()
                                                << QStringLiteral("ABCDEFGHIJKLMNOPQRST");
}

void TestStandardEditor::proposedPrefix()
{
    QFETCH(QString, parentPrefix);
    QFETCH(QStringList, siblingPrefixes);
    QFETCH(QString, expected);
    Fixture f;
    const QString parent = f.addStandards(QString(), 1, parentPrefix).first();
    // One call per prefix, so the standards are stored in the order of the list and the last one
    // is the newest.
    for (const QString& prefix : std::as_const(siblingPrefixes))
        f.addStandards(parent, 1, prefix);

    StandardEditorWindow w(f.dbPtr(), f.setId(), parent);
    // The window is not shown here: the proposal has to be complete when the constructor returns.
    QCOMPARE(w.tfPrefix->text(), expected);
}

void TestStandardEditor::saveAndAddSiblingStoresNextPositions()
{
    Fixture f;
    const QString parent = f.addStandards(QString(), 1, QStringLiteral("RL")).first();
    // Two children exist, a and b, so the first one added in the editor is 1.c.
    f.addStandards(parent, 2, QStringLiteral("RL"));
    Calls calls;
    StandardEditorWindow w(f.dbPtr(), f.setId(), parent);
    w.setNewStandardAddedHandler(calls.handler());
    w.show();

    QCOMPARE(w.lblTitle->text(), QStringLiteral("1.c."));
    // Each round stores one standard and leaves the window ready for the next: open, the content
    // empty, the prefix kept for the following sibling.
    for (const QString& text : {QStringLiteral("third"), QStringLiteral("fourth"), QStringLiteral("fifth")}) {
        QTest::keyClicks(w.taDescription, text);
        QTest::mouseClick(w.btnSaveAndAddSibling, Qt::LeftButton);
        QVERIFY(w.isVisible());
        QCOMPARE(w.taDescription->toPlainText(), QString());
        QCOMPARE(w.tfPrefix->text(), QStringLiteral("RL"));
    }
    // Three saves used up c, d and e, so the window now offers f, which is not stored.
    QCOMPARE(w.lblTitle->text(), QStringLiteral("1.f."));

    QCOMPARE(calls.list.size(), 3);
    const QStringList contents{QStringLiteral("third"), QStringLiteral("fourth"), QStringLiteral("fifth")};
    for (int i = 0; i < 3; ++i) {
        // For a sibling the handler is given the common parent first and the new ID second.
        QCOMPARE(calls.list.at(i).first, parent);
        const DatabaseStandard s = stored(calls.list.at(i).second);
        // The Positions go on from the two existing children: 3, 4 and 5 for i = 0, 1 and 2, with
        // the letters c, d and e.
        QCOMPARE(GetHeadingId(s.ID), i + 3);
        QCOMPARE(s.Content, contents.at(i));
        QCOMPARE(s.ParentID, parent);
        QCOMPARE(s.Number, QStringLiteral("1.%1.").arg(QChar(u'c' + i)));
        // The title is prefix and number with nothing in between: RL and 1.c. make RL1.c.
        QCOMPARE(s.Title, QStringLiteral("RL1.%1.").arg(QChar(u'c' + i)));
    }

    // Cancel keeps what the sibling saves stored; plain Save never calls the handler.
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
    QCOMPARE(w.result(), int(QDialog::Rejected));
    // The parent, two prepared children and three saved siblings make 6. The standard still open
    // at Cancel is not among them.
    QCOMPARE(f.standardCount(), 6);
    StandardEditorWindow again(f.dbPtr(), f.setId(), parent);
    again.setNewStandardAddedHandler(calls.handler());
    again.show();
    // Nothing was typed, so this also shows that a standard with an empty content can be saved.
    QTest::mouseClick(again.btnSave, Qt::LeftButton);
    QCOMPARE(again.result(), int(QDialog::Accepted));
    QCOMPARE(calls.list.size(), 3);
    QCOMPARE(f.standardCount(), 7);
}

void TestStandardEditor::saveAndAddChildDescends()
{
    Fixture f;
    f.addStandards(QString(), 3);
    Calls calls;
    StandardEditorWindow w(f.dbPtr(), f.setId(), QString());
    w.setNewStandardAddedHandler(calls.handler());
    w.show();

    QCOMPARE(w.lblTitle->text(), QStringLiteral("4."));
    // Each click stores the shown standard and makes it the parent of the next one, so the number
    // gets one level deeper: 4. then 4.a. then 4.a.i. The last is offered but not stored, which is
    // why the handler has two calls and not three.
    QTest::mouseClick(w.btnSaveAndAddChild, Qt::LeftButton);
    QCOMPARE(w.lblTitle->text(), QStringLiteral("4.a."));
    QTest::mouseClick(w.btnSaveAndAddChild, Qt::LeftButton);
    QCOMPARE(w.lblTitle->text(), QStringLiteral("4.a.i."));
    QVERIFY(w.isVisible());

    QCOMPARE(calls.list.size(), 2);
    // Unlike the sibling save, the child save passes the new ID in both places, since the standard
    // just stored is now the parent to go on from.
    for (const auto& [parentId, newId] : std::as_const(calls.list))
        QCOMPARE(parentId, newId);
    QCOMPARE(f.idAt({4}), calls.list.at(0).second);
    QCOMPARE(f.idAt({4, 1}), calls.list.at(1).second);
    QCOMPARE(stored(calls.list.at(1).second).Number, QStringLiteral("4.a."));
}

void TestStandardEditor::savedValues_data()
{
    QTest::addColumn<bool>("customNumbering");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("number"); // typed into the number field; ignored without custom numbering
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("storedNumber");
    QTest::addColumn<QString>("storedTitle");
    QTest::addColumn<QString>("storedContent");

    // The trailing space of the prefix is kept and shows up in the title. The content loses the
    // blank lines and spaces at both ends, while the empty line between its two lines stays.
    QTest::newRow("proposal, prefix as typed")
        << false << QStringLiteral("RL ") << QString() << QStringLiteral("\n\n  Line 1\n\nLine 2 \n\n")
        << QStringLiteral("1.") << QStringLiteral("RL 1.") << QStringLiteral("Line 1\n\nLine 2");
    // The prefix is still stored as two spaces, but the title is the bare number.
    QTest::newRow("blank prefix left out of the title")
        << false << QStringLiteral("  ") << QString() << QString() << QStringLiteral("1.") << QStringLiteral("1.")
        << QString();
    // A typed number is trimmed, unlike the prefix: "  X-1 " becomes X-1, and with RL the title is
    // RLX-1.
    QTest::newRow("custom number trimmed") << true << QStringLiteral("RL") << QStringLiteral("  X-1 ")
                                           << QStringLiteral("x") << QStringLiteral("X-1") << QStringLiteral("RLX-1")
                                           << QStringLiteral("x");
    // An emptied number field is taken at its word; the proposed 1. does not return. With no
    // prefix either, the title is empty too.
    QTest::newRow("custom number cleared") << true << QString() << QString() << QStringLiteral("x") << QString()
                                           << QString() << QStringLiteral("x");
    // The content goes through as plain characters: neither the tag nor the entity is turned into
    // anything.
    QTest::newRow("markup stays text") << false << QString() << QString() << QStringLiteral("<b>x</b> &amp;")
                                       << QStringLiteral("1.") << QStringLiteral("1.")
                                       << QStringLiteral("<b>x</b> &amp;");
}

void TestStandardEditor::savedValues()
{
    QFETCH(bool, customNumbering);
    QFETCH(QString, prefix);
    QFETCH(QString, number);
    QFETCH(QString, content);
    QFETCH(QString, storedNumber);
    QFETCH(QString, storedTitle);
    QFETCH(QString, storedContent);
    Fixture f(customNumbering);
    StandardEditorWindow w(f.dbPtr(), f.setId(), QString());
    w.show();
    // The field is emptied first because it may hold a proposed prefix, to which the typed one
    // would be added.
    w.tfPrefix->clear();
    QTest::keyClicks(w.tfPrefix, prefix);
    if (customNumbering) {
        // The number field starts with the same proposal that the label shows without custom
        // numbering.
        QCOMPARE(w.tfNumber->text(), QStringLiteral("1."));
        w.tfNumber->clear();
        QTest::keyClicks(w.tfNumber, number);
    }
    // Typed text, as a user would enter it (no markup is interpreted on the way in).
    w.taDescription->insertPlainText(content);
    QTest::mouseClick(w.btnSave, Qt::LeftButton);
    QCOMPARE(w.result(), int(QDialog::Accepted));

    // The set was empty, so the saved standard is the one at Position 1.
    const DatabaseStandard s = stored(f.idAt({1}));
    QCOMPARE(s.Prefix, prefix);
    QCOMPARE(s.Number, storedNumber);
    QCOMPARE(s.Title, storedTitle);
    QCOMPARE(s.Content, storedContent);
}

// Edit mode shows the stored texts as they are (markup as text, a 20-character imported prefix whole) and a Save
// without changes stores them again unchanged.
void TestStandardEditor::editShowsAndKeepsStoredValues()
{
    Fixture f;
    const QString id = f.addStandards(QString(), 1).first();
    const QString longPrefix = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
    const QString content = QStringLiteral("<b>bold?</b>\n\n<i>no</i> &lt;");
    // The values go straight into the store because a prefix of 20 characters could not be typed
    // in the editor, which stops at 16.
    QCOMPARE(UpdateStandard(id, longPrefix, QStringLiteral("1."), content), ModStandardsDb::WriteOutcome::Done);

    StandardEditorWindow w(f.dbPtr(), id);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Edit Standard"));
    // The two "add" buttons make no sense for an existing standard, so edit mode hides them and
    // leaves Cancel and Save.
    QVERIFY(w.btnSaveAndAddChild->isHidden());
    QVERIFY(w.btnSaveAndAddSibling->isHidden());
    QVERIFY(w.btnCancel->x() < w.btnSave->x());
    QCOMPARE(w.tfPrefix->text(), longPrefix);
    QCOMPARE(w.lblTitle->text(), QStringLiteral("1."));
    QCOMPARE(w.taDescription->toPlainText(), content);
    // The caret starts at the end of the content. The rows of the next test with a place of -1
    // depend on this.
    QCOMPARE(w.taDescription->textCursor().position(), int(content.size()));

    Calls calls;
    w.setNewStandardAddedHandler(calls.handler());
    QTest::mouseClick(w.btnSave, Qt::LeftButton);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    // The handler is for new standards; saving an existing one does not call it.
    QVERIFY(calls.list.isEmpty());
    const DatabaseStandard s = stored(id);
    QCOMPARE(s.Prefix, longPrefix);
    QCOMPARE(s.Number, QStringLiteral("1."));
    // The title is put together anew from prefix and number, so the long prefix is in it whole.
    QCOMPARE(s.Title, longPrefix + QStringLiteral("1."));
    QCOMPARE(s.Content, content);
}

void TestStandardEditor::editedContentKeepsWhatTheUserLeft_data()
{
    QTest::addColumn<QString>("content"); // stored before the edit
    QTest::addColumn<int>("at");          // where the caret goes, in characters shown (a line break is one)
    QTest::addColumn<QString>("keys");    // typed there: text, "<ret>", "<sret>" (Shift+Return), "<del>", "<bs>",
                                          // "<undo>" / "<redo>" (the area's own), the keys of "<^undo>", "<^redo>",
                                          // "<^cut>", "<^copy>", "<^paste>", the content menu's "<menu cut>",
                                          // "<menu copy>", "<menu paste>"; "<other>": another program's text
                                          // "p\r\nq" put on the clipboard; or the caret moved: "<@n>" to character
                                          // n, "<end>" to the end, "<@n-m>" selecting from n to m
    QTest::addColumn<QString>("expected");

    // One content with four characters that a text area easily replaces: CR LF, paragraph
    // separator, no-break space and line separator. All of them have to survive an edit elsewhere.
    const QString mixed = QStringLiteral("one\r\ntwo\u2029three\u00A010\u00A0km\u2028end");
    QTest::newRow("typed at the end") << mixed << -1 << QStringLiteral(" h") << mixed + QStringLiteral(" h");
    // In characters shown, a is 0, the CR LF is 1 and b is 2, so the x lands before b although two
    // stored characters make up the break.
    QTest::newRow("typed in the middle") << QStringLiteral("a\r\nb\rc\uFDD0d") << 2 << QStringLiteral("x")
                                         << QStringLiteral("a\r\nxb\rc\uFDD0d");
    // The new break is a plain LF and does not copy the CR LF already there.
    QTest::newRow("Return typed: LF") << QStringLiteral("a\r\nb") << -1 << QStringLiteral("<ret>c")
                                      << QStringLiteral("a\r\nb\nc");
    // The caret stands before the first break, and one Delete takes out both its characters. The
    // second CR LF stays.
    QTest::newRow("a CR LF deleted") << QStringLiteral("a\r\nb\r\nc") << 1 << QStringLiteral("<del>")
                                     << QStringLiteral("ab\r\nc");
    // The result equals the stored content, so it counts as unchanged and the spaces at its ends
    // stay. The row below changes the same kind of content and is trimmed.
    QTest::newRow("typed and taken back: kept untrimmed")
        << QStringLiteral("  x\u2029 ") << 1 << QStringLiteral("y<bs>") << QStringLiteral("  x\u2029 ");
    // The trailing CR LF goes because the content was changed; the no-break space stays since it
    // is not at an end.
    QTest::newRow("changed: trimmed") << QStringLiteral("a\u00A0b\r\n") << 0 << QStringLiteral("c")
                                      << QStringLiteral("ca\u00A0b");
    // Edits in several places: every break between them is the user's too, and keeps its own kind.
    QTest::newRow("edits at both ends") << QStringLiteral("cr\r\nmid\r\nend") << 0 << QStringLiteral("Y<end>X")
                                        << QStringLiteral("Ycr\r\nmid\r\nendX");
    // Neither of the two edits touches a break, so the four different ones between and around them
    // must each come back as they were.
    QTest::newRow("typed between two breaks, and at the end")
        << QStringLiteral("a\r\nb\rc\uFDD0d\u2029e") << 2 << QStringLiteral("X<end>Z")
        << QStringLiteral("a\r\nXb\rc\uFDD0d\u2029eZ");
    // After A is typed, "Aone" takes 0 to 3, the CR LF 4, t 5 and w 6. Return at 6 therefore
    // splits "two" into t and wo with an LF, while the CR LF before and the CR after keep their
    // kinds.
    QTest::newRow("a break typed between two edits")
        << QStringLiteral("one\r\ntwo\rthree") << 0 << QStringLiteral("A<@6><ret><end>B")
        << QStringLiteral("Aone\r\nt\nwo\rthreeB");
    // After 1 is typed, the characters shown are 1, x, break, y, break, so <@4> is the CR, and
    // Delete joins y and z.
    QTest::newRow("a break deleted between two edits")
        << QStringLiteral("x\r\ny\rz\u2029w") << 0 << QStringLiteral("1<@4><del><end>2")
        << QStringLiteral("1x\r\nyz\u2029w2");
    // Undo takes back the W alone. The Y and the X made before it stay, and so do both breaks
    // between them.
    QTest::newRow("an edit between two others taken back with undo")
        << QStringLiteral("p\r\nq\rr") << 0 << QStringLiteral("Y<end>X<@3>W<undo>") << QStringLiteral("Yp\r\nq\rrX");
    // Undo and redo give back exactly what was there: a break taken back with undo is the break the content had, and
    // a content brought back whole is not written at all.
    QTest::newRow("a CR LF deleted, then undo")
        << QStringLiteral("a\r\nb") << 2 << QStringLiteral("<bs><^undo>") << QStringLiteral("a\r\nb");
    // Repeated undo and redo must not wear the break down to an LF: after the last undo it is CR
    // LF again.
    QTest::newRow("a CR LF deleted, undo, redo, undo")
        << QStringLiteral("a\r\nb\rc") << 2 << QStringLiteral("<bs><undo><redo><undo>") << QStringLiteral("a\r\nb\rc");
    // Redo removes the CR LF a second time, and the CR further on is untouched.
    QTest::newRow("a CR LF deleted, undo, redo")
        << QStringLiteral("a\r\nb\rc") << 2 << QStringLiteral("<bs><^undo><^redo>") << QStringLiteral("ab\rc");
    // Places 1 to 6 cover all three breaks with b and c between them. One X replaces them, and
    // undo has to bring back each break with its own kind. The Z makes sure that the content is
    // written and can be compared.
    QTest::newRow("breaks typed over, then undo")
        << QStringLiteral("a\r\nb\rc\u2029d") << 0 << QStringLiteral("<@1-6>X<undo><end>Z")
        << QStringLiteral("a\r\nb\rc\u2029dZ");
    // With X typed, place 2 is the first CR LF. Its deletion is undone between two edits that
    // stay.
    QTest::newRow("an edit undone between two kept")
        << QStringLiteral("a\r\nb\r\nc") << 0 << QStringLiteral("X<@2><del><^undo><end>Y")
        << QStringLiteral("Xa\r\nb\r\ncY");
    // A line break typed is LF, whichever key typed it; a stored line separator stays what it is.
    QTest::newRow("Shift+Return typed: LF")
        << QStringLiteral("a\r\nb") << -1 << QStringLiteral("<sret>c") << QStringLiteral("a\r\nb\nc");
    // The new break goes in before the stored U+2028. Qt's text widgets insert that same character
    // for Shift+Return, so the typed one and the stored one have to be told apart.
    QTest::newRow("Shift+Return beside a stored line separator")
        << QStringLiteral("a\u2028b") << 1 << QStringLiteral("<sret>") << QStringLiteral("a\n\u2028b");
    // Text cut or copied in the content area and pasted back carries its own characters; text from another program
    // is pasted as shown, its breaks LF, and leaves the content's own breaks as they were.
    QTest::newRow("cut and pasted at the end")
        << QStringLiteral("one\r\ntwo three") << 0 << QStringLiteral("<@0-7><^cut><end> <^paste>")
        << QStringLiteral("three one\r\ntwo");
    // Places 0 to 5 are the whole content as shown, though it has six stored characters. The
    // pasted copy has the CR LF and the no-break space as well.
    QTest::newRow("copied and pasted with the keys")
        << QStringLiteral("a\r\nb\u00A0c") << 0 << QStringLiteral("<@0-5><^copy><end><^paste>")
        << QStringLiteral("a\r\nb\u00A0ca\r\nb\u00A0c");
    // The selection x, CR, y is still there when the menu pastes. The menu's Paste appends at the
    // end, so the selection is not replaced.
    QTest::newRow("copied and pasted from the menu")
        << QStringLiteral("x\ry\r\nz") << 0 << QStringLiteral("<@0-3><menu copy><menu paste>")
        << QStringLiteral("x\ry\r\nzx\ry");
    // Cutting leaves " r", a space is typed after it and the cut text follows. The leading space
    // is then trimmed on saving, which gives r, a space, p, CR LF, q.
    QTest::newRow("cut from the menu, pasted with the keys")
        << QStringLiteral("p\r\nq r") << 0 << QStringLiteral("<@0-3><menu cut><end> <^paste>")
        << QStringLiteral("r p\r\nq");
    // The clipboard holds p, CR LF, q from outside the editor, so its break is stored as LF beside
    // the content's own CR LF.
    QTest::newRow("another program's text pasted")
        << QStringLiteral("a\r\nb") << -1 << QStringLiteral("<other><^paste>") << QStringLiteral("a\r\nbp\nq");
    QTest::newRow("another program's text pasted, then undo")
        << QStringLiteral("a\r\nb") << 1 << QStringLiteral("<other><^paste><^undo>") << QStringLiteral("a\r\nb");
}

// A changed content keeps every character the user did not touch, line breaks of any kind included; what the user
// typed is stored as shown, a line break as LF.
void TestStandardEditor::editedContentKeepsWhatTheUserLeft()
{
    QFETCH(QString, content);
    QFETCH(int, at);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    Fixture f;
    const QString id = f.addStandards(QString(), 1).first();
    QCOMPARE(UpdateStandard(id, QString(), QStringLiteral("1."), content), ModStandardsDb::WriteOutcome::Done);
    StandardEditorWindow w(f.dbPtr(), id);
    w.show();
    // -1 leaves the caret where the editor puts it, at the end of the content.
    if (at >= 0) {
        QTextCursor cursor = w.taDescription->textCursor();
        cursor.setPosition(at);
        w.taDescription->setTextCursor(cursor);
    }
    // Splits the script into commands in angle brackets and runs of plain text: Y<end>X<@3> gives
    // Y, <end>, X and <@3>. A "<" can therefore not be typed as text in a row.
    static const QRegularExpression pieces(QStringLiteral("<[^>]+>|[^<]+"));
    // The platform's own key bindings are used, so the keys take the way they would for a user and
    // not that of a direct call to the text area.
    static const QHash<QString, QKeySequence::StandardKey> keySequences{
        {QStringLiteral("<^undo>"), QKeySequence::Undo},
        {QStringLiteral("<^redo>"), QKeySequence::Redo},
        {QStringLiteral("<^cut>"), QKeySequence::Cut},
        {QStringLiteral("<^copy>"), QKeySequence::Copy},
        {QStringLiteral("<^paste>"), QKeySequence::Paste}};
    // Menu entries are chosen by a number in the action's data, so the test can make an action
    // without opening the menu.
    static const QHash<QString, StandardEditorWindow::ContentMenuItem> menuItems{
        {QStringLiteral("<menu cut>"), StandardEditorWindow::ContentMenuItem::Cut},
        {QStringLiteral("<menu copy>"), StandardEditorWindow::ContentMenuItem::Copy},
        {QStringLiteral("<menu paste>"), StandardEditorWindow::ContentMenuItem::Paste}};
    for (const QRegularExpressionMatch& piece : pieces.globalMatch(keys)) {
        const QString p = piece.captured();
        if (p == QStringLiteral("<end>") || p.startsWith(QStringLiteral("<@"))) {
            QTextCursor cursor = w.taDescription->textCursor();
            // Drops the two characters in front and the one at the end: <@1-6> becomes 1-6 and
            // then the places 1 and 6, while <@3> gives one place. For <end> the leftover is a
            // single piece, which the check for two places below ignores.
            const QStringList places = p.mid(2, p.size() - 3).split(u'-');
            if (p == QStringLiteral("<end>"))
                cursor.movePosition(QTextCursor::End);
            else
                cursor.setPosition(places.first().toInt());
            // Moving with the anchor kept selects from the first place to the second.
            if (places.size() == 2)
                cursor.setPosition(places.last().toInt(), QTextCursor::KeepAnchor);
            // textCursor() returns a copy, so the moved cursor has to be handed back before it has
            // an effect.
            w.taDescription->setTextCursor(cursor);
        } else if (keySequences.contains(p)) {
            QTest::keySequence(w.taDescription, keySequences.value(p));
        } else if (menuItems.contains(p)) {
            QAction item;
            item.setData(int(menuItems.value(p)));
            QVERIFY(w.taDescription_ContextualMenuAction(&item));
        } else if (p == QStringLiteral("<other>"))
            QApplication::clipboard()->setText(QStringLiteral("p\r\nq"));
        else if (p == QStringLiteral("<undo>"))
            w.taDescription->undo();
        else if (p == QStringLiteral("<redo>"))
            w.taDescription->redo();
        else if (p == QStringLiteral("<ret>"))
            QTest::keyClick(w.taDescription, Qt::Key_Return);
        else if (p == QStringLiteral("<sret>"))
            QTest::keyClick(w.taDescription, Qt::Key_Return, Qt::ShiftModifier);
        else if (p == QStringLiteral("<del>"))
            QTest::keyClick(w.taDescription, Qt::Key_Delete);
        else if (p == QStringLiteral("<bs>"))
            QTest::keyClick(w.taDescription, Qt::Key_Backspace);
        else
            QTest::keyClicks(w.taDescription, p);
    }
    // A content brought back to what it was is not written: a write would be refused.
    if (expected == content)
        f.refuse("UPDATE");
    // In the rows whose expected content equals the stored one, an UPDATE would now be refused and
    // the window would not accept. The accepted result below thus proves that no write took place.
    QTest::mouseClick(w.btnSave, Qt::LeftButton);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(stored(id).Content, expected);
}

// Typing stops at 16 characters; a longer stored prefix is kept whole and can be shortened, not lengthened.
void TestStandardEditor::prefixTypingLimit()
{
    Fixture f;
    StandardEditorWindow add(f.dbPtr(), f.setId(), QString());
    add.show();
    // 19 characters are typed: the first 16 are taken and X, Y and Z are refused.
    QTest::keyClicks(add.tfPrefix, QStringLiteral("0123456789abcdefXYZ"));
    QCOMPARE(add.tfPrefix->text(), QStringLiteral("0123456789abcdef"));
    add.tfPrefix->setCursorPosition(0);
    // A full field also refuses a key at its start, and does not push the last character out
    // instead.
    QTest::keyClick(add.tfPrefix, Qt::Key_Z);
    QCOMPARE(add.tfPrefix->text(), QStringLiteral("0123456789abcdef"));
    QTest::keyClick(add.tfPrefix, Qt::Key_Delete);
    // Deleting the 0 leaves 15 characters, so y fits as the 16th and z is refused.
    QTest::keyClicks(add.tfPrefix, QStringLiteral("yz"));
    QCOMPARE(add.tfPrefix->text(), QStringLiteral("y123456789abcdef"));

    // Stored past the editor with 20 characters, four more than can be typed.
    const QString id = f.addStandards(QString(), 1, QStringLiteral("ABCDEFGHIJKLMNOPQRST")).first();
    StandardEditorWindow edit(f.dbPtr(), id);
    edit.show();
    edit.tfPrefix->setCursorPosition(20);
    QTest::keyClick(edit.tfPrefix, Qt::Key_U);
    QCOMPARE(edit.tfPrefix->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    // Two characters fewer still leaves 18, over the limit, so none of the letters typed next is
    // taken.
    QTest::keyClick(edit.tfPrefix, Qt::Key_Backspace);
    QTest::keyClick(edit.tfPrefix, Qt::Key_Backspace);
    QTest::keyClicks(edit.tfPrefix, QStringLiteral("uvw"));
    QCOMPARE(edit.tfPrefix->text(), QStringLiteral("ABCDEFGHIJKLMNOPQR"));
    // Selects the ten characters C to L. The x replaces them, which makes 18 - 10 + 1 = 9
    // characters, and the y makes 10, so both are within the limit.
    edit.tfPrefix->setSelection(2, 10);
    QTest::keyClicks(edit.tfPrefix, QStringLiteral("xy"));
    QCOMPARE(edit.tfPrefix->text(), QStringLiteral("ABxyMNOPQR"));
}

void TestStandardEditor::prefixLimitCountsTheCharactersAUserSees_data()
{
    QTest::addColumn<QString>("storedPrefix"); // to edit; null: a new standard
    QTest::addColumn<QString>("before");       // typed first, key by key
    QTest::addColumn<QString>("how");          // how the edit arrives: "key" (one key press), "input method" (one
                                               // committed string), "paste", "paste at <position>"
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("shown"); // the field afterwards
    QTest::addColumn<QString>("saved"); // the stored prefix after Save

    // Fifteen letters leave room for exactly one more character, whatever its length in UTF-16
    // units.
    const QString fifteen = QStringLiteral("ABCDEFGHIJKLMNO");
    const QString sixteen = fifteen + u'P';
    // One character on the screen but two UTF-16 units, so a limit that counted units would refuse
    // it as the 16th or cut it in half.
    const QString grin = QStringLiteral("\U0001F600");
    // Two regional indicators, N and Z, which together are drawn as one flag: two code points and
    // four UTF-16 units, counted once.
    const QString flag = QStringLiteral("\U0001F1F3\U0001F1FF");
    // The letter e followed by a combining acute accent: two code points that are seen as one
    // letter.
    const QString accented = QStringLiteral("e\u0301");
    // The first unit of the emoji's pair without its second, which is no valid text by itself.
    const QString highHalf = QString(QChar(0xD83D));

    // Each way into the field gets the same two edge cases: one that just fits and one that is too
    // much. The second must leave the 16 letters as they are.
    for (const char* how : {"key", "input method", "paste"}) {
        const QString h = QString::fromLatin1(how);
        QTest::addRow("emoji as the 16th, %s", how)
            << QString() << fifteen << h << grin << fifteen + grin << fifteen + grin;
        QTest::addRow("emoji as the 17th, %s", how) << QString() << sixteen << h << grin << sixteen << sixteen;
    }
    // These are made of more than one code point, so they come as a committed string or a paste
    // and not as one key press.
    for (const char* how : {"input method", "paste"}) {
        const QString h = QString::fromLatin1(how);
        QTest::addRow("combining sequence as the 16th, %s", how)
            << QString() << fifteen << h << accented << fifteen + accented << fifteen + accented;
        QTest::addRow("combining sequence as the 17th, %s", how)
            << QString() << sixteen << h << accented << sixteen << sixteen;
        QTest::addRow("flag as the 16th, %s", how)
            << QString() << fifteen << h << flag << fifteen + flag << fifteen + flag;
        QTest::addRow("flag as the 17th, %s", how) << QString() << sixteen << h << flag << sixteen << sixteen;
    }
    // 14 letters and two emoji make 16. A paste that is too long is therefore cut between
    // characters and not refused as a whole.
    QTest::newRow("three emoji pasted after 14 letters: two fit")
        << QString() << fifteen.left(14) << QStringLiteral("paste") << grin.repeated(3)
        << fifteen.left(14) + grin + grin << fifteen.left(14) + grin + grin;
    // The emoji is refused although the caret is at the front; the last letter must not give way
    // to it.
    QTest::newRow("emoji typed at the start of a full field")
        << QString() << sixteen << QStringLiteral("key at 0") << grin << sixteen << sixteen;
    // 20 emoji are already over the limit. They are shown and saved whole, while the one letter
    // typed is refused.
    QTest::newRow("stored prefix of 20 emoji, kept whole")
        << grin.repeated(20) << QString() << QStringLiteral("key") << QStringLiteral("a") << grin.repeated(20)
        << grin.repeated(20);
    // A flag after an emoji is one character, as any flag is.
    const QString letters = QStringLiteral("abcdefghijklmn");
    // 14 letters, the emoji and the flag make exactly 16, so all of it is taken.
    QTest::newRow("emoji and flag after 14 letters, paste")
        << QString() << letters << QStringLiteral("paste") << grin + flag << letters + grin + flag
        << letters + grin + flag;
    // The same text in the middle: seven letters before it and seven after, again 16 in all, so
    // none of the letters behind it may be lost.
    QTest::newRow("emoji and flag between 14 letters, paste")
        << QString() << letters << QStringLiteral("paste at 7") << grin + flag
        << letters.left(7) + grin + flag + letters.sliced(7) << letters.left(7) + grin + flag + letters.sliced(7);
    QTest::newRow("emoji and flag after 14 letters, input method")
        << QString() << letters << QStringLiteral("input method") << grin + flag << letters + grin + flag
        << letters + grin + flag;
    // The order is turned round: the emoji and the flag come first, and the 14 letters after them
    // must still fit.
    QTest::newRow("emoji, flag and 14 letters pasted")
        << QString() << QString() << QStringLiteral("paste") << grin + flag + letters << grin + flag + letters
        << grin + flag + letters;
    // 14 + 1 + 2 = 17. The second flag is left out whole, and the first must not lose one of its
    // two halves.
    QTest::newRow("emoji and two flags after 14 letters, paste: the last flag is the 17th")
        << QString() << letters << QStringLiteral("paste") << grin + flag + flag << letters + grin + flag
        << letters + grin + flag;
    // The field may show the lone half for a while, since the other half could still follow, but
    // Save leaves it out and stores the fifteen letters.
    QTest::newRow("half an emoji never stored")
        << QString() << fifteen << QStringLiteral("input method") << highHalf << fifteen + highHalf << fifteen;
}

// The prefix takes at most 16 characters as a user sees them: an emoji, a flag or a letter with its accent counts
// once and is taken or refused whole, never split into halves that the store cannot hold.
void TestStandardEditor::prefixLimitCountsTheCharactersAUserSees()
{
    QFETCH(QString, storedPrefix);
    QFETCH(QString, before);
    QFETCH(QString, how);
    QFETCH(QString, edit);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    Fixture f;
    // Null and empty differ here: a null prefix stands for a new standard, so isNull() is asked
    // and not isEmpty().
    const QString id = storedPrefix.isNull() ? QString() : f.addStandards(QString(), 1, storedPrefix).first();
    std::unique_ptr<StandardEditorWindow> w =
        id.isEmpty() ? std::make_unique<StandardEditorWindow>(f.dbPtr(), f.setId(), QString())
                     : std::make_unique<StandardEditorWindow>(f.dbPtr(), id);
    w->show();
    QLineEdit* field = w->tfPrefix;
    field->setFocus();
    // Puts the caret at the end without selecting, so that what is typed next is added to a stored
    // prefix and does not replace it.
    field->end(false);
    QTest::keyClicks(field, before);

    // "paste at " has nine characters, so sliced(9) leaves the position: "paste at 7" gives 7.
    // This case needs its own branch, as the last one would paste at the end.
    if (how.startsWith(QStringLiteral("paste at "))) {
        field->setCursorPosition(how.sliced(9).toInt());
        QGuiApplication::clipboard()->setText(edit);
        field->paste();
    } else if (how == QStringLiteral("key at 0")) {
        field->setCursorPosition(0);
        typeKey(field, edit);
    } else if (how == QStringLiteral("key")) {
        typeKey(field, edit);
    } else if (how == QStringLiteral("input method")) {
        // A committed string arrives without any key event, so a limit that merely watched the
        // keys would miss it.
        QInputMethodEvent commit;
        commit.setCommitString(edit);
        QApplication::sendEvent(field, &commit);
    } else {
        // The remaining case is a plain paste at the caret, which is at the end.
        QGuiApplication::clipboard()->setText(edit);
        field->paste();
    }
    QCOMPARE(field->text(), shown);

    QTest::mouseClick(w->btnSave, Qt::LeftButton);
    QCOMPARE(w->result(), int(QDialog::Accepted));
    // A new standard has no ID beforehand; it is the only one in its set, so it is found at
    // Position 1.
    QCOMPARE(stored(id.isEmpty() ? f.idAt({1}) : id).Prefix, saved);
}

void TestStandardEditor::refusedSaveKeepsTheDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("locked"); // the file held by another program, else the statement refused

    // Two causes times four ways to save make eight rows. Each has to end the same way for the
    // user, apart from the message.
    for (const bool locked : {false, true}) {
        const char* by = locked ? "file held elsewhere" : "statement refused";
        // The button is named by its object name, which the test looks up in the window.
        QTest::addRow("Save, adding, %s", by) << QStringLiteral("btnSave") << false << locked;
        QTest::addRow("Save and Add Sibling, %s", by) << QStringLiteral("btnSaveAndAddSibling") << false << locked;
        QTest::addRow("Save and Add Child, %s", by) << QStringLiteral("btnSaveAndAddChild") << false << locked;
        QTest::addRow("Save, editing, %s", by) << QStringLiteral("btnSave") << true << locked;
    }
}

void TestStandardEditor::refusedSaveKeepsTheDialog()
{
    QFETCH(QString, button);
    QFETCH(bool, editing);
    QFETCH(bool, locked);
    Fixture f;
    const QString parent = f.addStandards(QString(), 1, QStringLiteral("RL")).first();
    std::unique_ptr<StandardEditorWindow> w =
        editing ? std::make_unique<StandardEditorWindow>(f.dbPtr(), parent)
                : std::make_unique<StandardEditorWindow>(f.dbPtr(), f.setId(), parent);
    Calls calls;
    w->setNewStandardAddedHandler(calls.handler());
    w->show();
    // The number is kept for two later checks: a refused save must not move it on, and the save
    // that succeeds must store just this one.
    const QString number = w->lblTitle->text();
    w->tfPrefix->setText(QStringLiteral("Typed "));
    w->taDescription->setPlainText(QStringLiteral("Typed content"));
    // The parent's content shows an edit that got through, the number of standards an added one;
    // together they cover both modes.
    const QStringList before{stored(parent).Content, QString::number(f.standardCount())};
    std::unique_ptr<TestSupport::OtherProgramHoldingTheFile> other;
    if (locked)
        other = std::make_unique<TestSupport::OtherProgramHoldingTheFile>(f.db().DatabaseFile());
    else
        f.refuse(editing ? "UPDATE" : "INSERT");
    // The connection's busy time is a running total, so the wait caused by the click is the
    // difference to this value.
    const qint64 waitedBefore = f.db().BusyWaitMs();

    QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);

    // The answer comes after one busy wait at the most, whatever the number of statements.
    QVERIFY(f.db().BusyWaitMs() - waitedBefore <= Database::kBusyTimeoutMs);
    QVERIFY(w->isVisible());
    // Rejected is also the value a dialog has before it is closed, so with the window still
    // visible this says that it was not accepted.
    QCOMPARE(w->result(), int(QDialog::Rejected));
    QCOMPARE(w->tfPrefix->text(), QStringLiteral("Typed "));
    QCOMPARE(w->taDescription->toPlainText(), QStringLiteral("Typed content"));
    QCOMPARE(w->lblTitle->text(), number);
    QVERIFY(calls.list.isEmpty());
    QCOMPARE(f.dialogs().shown.size(), 1);
    QCOMPARE(f.dialogs().shown.first().message.icon, Dialogs::Icon::Caution);
    // The message depends on the cause, so the user learns whether trying again later can help: a
    // file in use is told apart from a statement that failed.
    QCOMPARE(f.dialogs().shown.first().message.message,
             locked ? StoreAction::kDatabaseInUse() : StandardEditorWindow::kCannotSaveStandard());
    QCOMPARE(f.dialogs().shown.first().message.explanation, StandardEditorWindow::kChangesKept());
    if (other)
        other->commit();
    // Read after the other program has let go of the file. An aborted save must leave neither a
    // changed parent nor a new standard behind.
    QCOMPARE((QStringList{stored(parent).Content, QString::number(f.standardCount())}), before);
    // A transaction left open would keep the store locked for others and let the next save become
    // part of the failed one.
    QVERIFY(!f.db().InTransaction());

    // Once the store takes it, the same click stores what was typed.
    if (!locked) {
        // The trigger lives in the connection's temp schema and has the name that refuse() gave
        // it, with the event at the end.
        QVERIFY(f.db().Execute(QStringLiteral("DROP TRIGGER temp.refuse_%1")
                                   .arg(editing ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"))));
        QVERIFY(f.db().Commit());
    }
    QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
    // Still the one message from the refused attempt, so the second click caused none.
    QCOMPARE(f.dialogs().shown.size(), 1);
    if (editing) {
        QCOMPARE(stored(parent).Content, QStringLiteral("Typed content"));
    } else {
        // The parent and the new standard make two. A first attempt that had been stored in part
        // would show up here as a third.
        QCOMPARE(f.standardCount(), 2);
        const DatabaseStandard added = stored(f.idAt({1, 1}));
        QCOMPARE(added.Content, QStringLiteral("Typed content"));
        // The sibling and child saves have moved the window on to another number by now, so the
        // stored one is compared with the number read before the first click.
        QCOMPARE(added.Number, number);
    }
    QVERIFY(!f.db().InTransaction());
}

// A standard that cannot be read opens empty with nothing to save; one that no longer exists is not offered at all
// (the user is told it is gone).
void TestStandardEditor::unreadableStandard()
{
    Fixture f;
    const QString id = f.addStandards(QString(), 1, QStringLiteral("RL")).first();
    // With the table gone the query itself fails, which is a different case from a query that
    // finds no row.
    QVERIFY(f.db().Execute(QStringLiteral("ALTER TABLE Standards RENAME TO Away")));
    QVERIFY(f.db().Commit());
    {
        StandardEditorWindow w(f.dbPtr(), id);
        QCOMPARE(w.tfPrefix->text(), QString());
        QCOMPARE(w.lblTitle->text(), QString());
        QCOMPARE(w.taDescription->toPlainText(), QString());
        // With Save enabled, the empty fields could be written over a standard that merely could
        // not be read. Cancel has to stay usable as the way out.
        QVERIFY(!w.btnSave->isEnabled());
        QVERIFY(w.btnCancel->isEnabled());
        QCOMPARE(f.dialogs().shown.size(), 1);
        QCOMPARE(f.dialogs().shown.first().message.message, StandardEditorWindow::kCannotReadStandard());
    }
    // The table is put back so that the next window can read the store and finds that the standard
    // does not exist.
    QVERIFY(f.db().Execute(QStringLiteral("ALTER TABLE Away RENAME TO Standards")));
    QVERIFY(f.db().Commit());

    StandardEditorWindow gone(f.dbPtr(), QStringLiteral("no-such-standard"));
    QCOMPARE(gone.tfPrefix->text(), QString());
    // The two queries tell the cases apart for the caller: the window has nothing to work on, and
    // the reason is that the standard is gone.
    QVERIFY(!gone.IsPrepared());
    QVERIFY(gone.FoundGone());
    QVERIFY(!gone.btnSave->isEnabled());
    QCOMPARE(f.dialogs().shown.size(), 2);
    QCOMPARE(f.dialogs().shown.at(1).message.message, StoreAction::kStandardGone());

    // Without any store (its folder cannot be made) neither mode has anything to save.
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), QStringLiteral("/dev/null/none"));
    // The override names a folder below /dev/null, which is no directory, so it cannot be created.
    // The reset comes after it, so that the store is looked for again under the new setting.
    ResetForTesting();
    StandardEditorWindow add(nullptr, f.setId(), id);
    QVERIFY(!add.btnSave->isEnabled());
    QVERIFY(!add.btnSaveAndAddSibling->isEnabled());
    QVERIFY(!add.btnSaveAndAddChild->isEnabled());
    QCOMPARE(add.lblTitle->text(), QString());
    StandardEditorWindow edit(nullptr, id);
    QVERIFY(!edit.btnSave->isEnabled());
    // The count goes on from the two messages above: the window for adding gives the third and the
    // one for editing the fourth, each with its own text.
    QCOMPARE(f.dialogs().shown.size(), 4);
    QCOMPARE(f.dialogs().shown.at(2).message.message, StandardEditorWindow::kCannotPrepareStandard());
    QCOMPARE(f.dialogs().shown.at(3).message.message, StandardEditorWindow::kCannotReadStandard());
}

void TestStandardEditor::layout_data()
{
    QTest::addColumn<bool>("customNumbering");
    QTest::newRow("number as a label") << false;
    QTest::newRow("custom numbering") << true;
}

void TestStandardEditor::layout()
{
    QFETCH(bool, customNumbering);
    Fixture f(customNumbering);
    StandardEditorWindow w(f.dbPtr(), f.setId(), QString());
    w.show();
    // Positions are compared once the window is on the screen, when its first layout has been
    // done.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(579, 370));
    QCOMPARE(w.minimumSize(), QSize(550, 64));
    QVERIFY(w.isModal());

    // Looks a control up by its object name and gives its place within its parent. The name has to
    // exist, as the result is used without a check.
    const auto geometry = [&w](const char* name) { return w.findChild<QWidget*>(QLatin1StringView(name))->geometry(); };
    QCOMPARE(geometry("StaticText3"), QRect(20, 14, 62, 20));
    QCOMPARE(geometry("tfPrefix"), QRect(91, 12, 75, 22));
    QCOMPARE(geometry("StaticText2"), QRect(20, 46, 100, 20));
    // The area ends at 20 + 547 = 567, which leaves a margin of 12 in a window 579 wide. The Save
    // button ends at the same edge: 487 + 80 = 567.
    QCOMPARE(geometry("taDescription"), QRect(20, 78, 547, 238));
    QCOMPARE(geometry("btnSaveAndAddChild"), QRect(20, 328, 146, 20));
    QCOMPARE(geometry("btnSaveAndAddSibling"), QRect(178, 328, 146, 20));
    QCOMPARE(geometry("btnCancel"), QRect(395, 328, 80, 20));
    QCOMPARE(geometry("btnSave"), QRect(487, 328, 80, 20));
    // The number is shown in one of two ways: as a field that can be typed in, or as a label with
    // the proposal. Each row checks that the other pair is hidden.
    QCOMPARE(w.lblNumber->isVisible(), customNumbering);
    QCOMPARE(w.tfNumber->isVisible(), customNumbering);
    QCOMPARE(w.lblTitleDesc->isVisible(), !customNumbering);
    QCOMPARE(w.lblTitle->isVisible(), !customNumbering);
    if (customNumbering) {
        QCOMPARE(geometry("lblNumber"), QRect(178, 14, 62, 20));
        QCOMPARE(geometry("tfNumber"), QRect(249, 12, 80, 22));
        QCOMPARE(w.lblNumber->text(), QStringLiteral("Number:"));
    } else {
        QCOMPARE(geometry("lblTitleDesc"), QRect(178, 14, 62, 20));
        QCOMPARE(geometry("lblTitle"), QRect(252, 14, 315, 20));
        QCOMPARE(w.lblTitleDesc->text(), QStringLiteral("Title:"));
    }
    QCOMPARE(w.StaticText3->text(), QStringLiteral("Prefix:"));
    QCOMPARE(w.StaticText2->text(), QStringLiteral("Content:"));
    QCOMPARE(w.btnSave->text(), QStringLiteral("Save"));
    QCOMPARE(w.btnSaveAndAddChild->text(), QStringLiteral("Save and Add Child"));
    QCOMPARE(w.btnSaveAndAddSibling->text(), QStringLiteral("Save and Add Sibling"));

    // Tab order follows the places, Save after Cancel.
    const QList<QWidget*> controls{w.tfPrefix, w.tfNumber, w.taDescription, w.btnSaveAndAddChild,
                                   w.btnSaveAndAddSibling, w.btnCancel, w.btnSave};
    QList<QWidget*> order{w.tfPrefix};
    // The focus chain is a ring that also holds labels and inner widgets, so it is followed until
    // it is back at the prefix and just the seven controls are picked out. The number field is in
    // the ring even when it is hidden.
    for (QWidget* next = w.tfPrefix->nextInFocusChain(); next != w.tfPrefix && order.size() < 7;
         next = next->nextInFocusChain()) {
        if (controls.contains(next))
            order << next;
    }
    QCOMPARE(order, controls);

    // Wider and taller: the content area and the title follow the right edge, the buttons the bottom, the first
    // row's fields stay where they are; squeezed to the smallest size and back, every control returns to its place.
    w.resize(679, 420);
    // The window grew by 100 and 50, so the area is 547 + 100 = 647 wide and 238 + 50 = 288 high.
    // The comparison is repeated for a while, since the layout may follow the resize later.
    QTRY_COMPARE_WITH_TIMEOUT(geometry("taDescription"), QRect(20, 78, 647, 288), TestSupport::kPatienceMs);
    QCOMPARE(geometry("tfPrefix"), QRect(91, 12, 75, 22));
    if (customNumbering)
        QCOMPARE(geometry("tfNumber"), QRect(249, 12, 80, 22));
    // The title starts at the same place and gains the whole 100 in width: 315 + 100 = 415.
    QCOMPARE(geometry("lblTitle"), QRect(252, 14, 415, 20));
    // The Save button keeps its size and its distance to the right and bottom edges: 487 + 100 =
    // 587 and 328 + 50 = 378.
    QCOMPARE(geometry("btnSave"), QRect(587, 378, 80, 20));
    QCOMPARE(geometry("btnSaveAndAddChild"), QRect(20, 378, 146, 20));
    w.resize(100, 10);
    // The size asked for is below the minimum, so the window stops at 550 by 64.
    QTRY_COMPARE_WITH_TIMEOUT(w.size(), QSize(550, 64), TestSupport::kPatienceMs);
    // At full size 370 - 238 = 132 of the height lies outside the area, which is more than the 64
    // left, so its height ends at 0 and not at a negative value.
    QTRY_COMPARE_WITH_TIMEOUT(geometry("taDescription").height(), 0, TestSupport::kPatienceMs);
    // A layout that added up differences from one size to the next would lose its places after the
    // stop at 0; the old geometry has to come back exactly.
    w.resize(579, 370);
    QTRY_COMPARE_WITH_TIMEOUT(geometry("taDescription"), QRect(20, 78, 547, 238), TestSupport::kPatienceMs);
    QCOMPARE(geometry("btnSave"), QRect(487, 328, 80, 20));
    QCOMPARE(geometry("tfPrefix"), QRect(91, 12, 75, 22));
}

// Return in a field stores nothing and closes nothing: no button is a default button.
void TestStandardEditor::returnPressesNoButton()
{
    Fixture f;
    StandardEditorWindow w(f.dbPtr(), f.setId(), QString());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then
    // press one of them. Both properties therefore have to be off on all four.
    for (QPushButton* b : {w.btnSave, w.btnCancel, w.btnSaveAndAddSibling, w.btnSaveAndAddChild}) {
        QVERIFY(!b->isDefault());
        QVERIFY(!b->autoDefault());
    }
    w.tfPrefix->setFocus();
    QTest::keyClicks(w.tfPrefix, QStringLiteral("RL"));
    QTest::keyClick(w.tfPrefix, Qt::Key_Return);
    // With the focus on Save an auto-default button would be the one that Enter presses, so this
    // is the hardest case for the rule.
    w.btnSave->setFocus();
    QTest::keyClick(&w, Qt::Key_Enter);
    QVERIFY(w.isVisible());
    QCOMPARE(f.standardCount(), 0);
    // Escape is still the dialog's own way to cancel: it closes the window and stores nothing.
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QCOMPARE(f.standardCount(), 0);
}

void TestStandardEditor::contentMenu()
{
    Fixture f;
    StandardEditorWindow w(f.dbPtr(), f.setId(), QString());
    QMenu menu;
    QVERIFY(w.taDescription_ConstructContextualMenu(menu));
    QStringList captions;
    for (QAction* a : menu.actions()) {
        // The separator is an action as well and takes index 3, so Select All has index 4 in the
        // calls below.
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QVERIFY(a->isEnabled());
    }
    QCOMPARE(captions, (QStringList{QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                                    QStringLiteral("-"), QStringLiteral("Select All")}));
    // Picks an entry by its place in the menu: 0 is Cut, 1 Copy, 2 Paste and 4 Select All.
    const auto choose = [&](int index) { return w.taDescription_ContextualMenuAction(menu.actions().at(index)); };
    QClipboard* clipboard = QApplication::clipboard();

    // Paste appends at the end, whatever is selected and wherever the caret is, and leaves the caret there.
    w.taDescription->setPlainText(QStringLiteral("one two three"));
    QTextCursor cursor = w.taDescription->textCursor();
    // Selects the word "two", places 4 to 7, so that a paste which replaced the selection would be
    // noticed.
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    w.taDescription->setTextCursor(cursor);
    clipboard->setText(QStringLiteral(" <b>four</b>"));
    QVERIFY(choose(2));
    // The selected word is still there, the new text is at the end, and its tags are plain
    // characters.
    QCOMPARE(w.taDescription->toPlainText(), QStringLiteral("one two three <b>four</b>"));
    QCOMPARE(w.taDescription->textCursor().position(), int(w.taDescription->toPlainText().size()));

    // Copy and Cut put the selection on the clipboard; Cut with nothing selected puts an empty text there.
    cursor = w.taDescription->textCursor();
    // Selects "one " with its space, which is what Copy and then Cut have to deliver.
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    w.taDescription->setTextCursor(cursor);
    QVERIFY(choose(1));
    QCOMPARE(clipboard->text(), QStringLiteral("one "));
    QVERIFY(choose(0));
    QCOMPARE(w.taDescription->toPlainText(), QStringLiteral("two three <b>four</b>"));
    // After the first Cut nothing is selected. The second still succeeds, empties the clipboard
    // text and leaves the content alone.
    QVERIFY(choose(0));
    QCOMPARE(clipboard->text(), QString());
    QCOMPARE(w.taDescription->toPlainText(), QStringLiteral("two three <b>four</b>"));

    // What is copied is the text as shown: no-break spaces and line separators stay, a line break is LF.
    w.taDescription->setPlainText(QStringLiteral("10\u00A0km\u2028a\r\nb"));
    // Select All comes first, as Copy takes the selection and setPlainText() leaves none.
    QVERIFY(choose(4));
    QVERIFY(choose(1));
    QCOMPARE(clipboard->text(), QStringLiteral("10\u00A0km\u2028a\nb"));
    // Puts a text back in which the next step can show that nothing was added.
    w.taDescription->setPlainText(QStringLiteral("two three <b>four</b>"));

    // With no text on the clipboard, Paste does nothing.
    clipboard->clear();
    QVERIFY(choose(2));
    QCOMPARE(w.taDescription->toPlainText(), QStringLiteral("two three <b>four</b>"));

    QVERIFY(choose(4));
    // selectedText() gives U+2029 for a line break where toPlainText() gives LF, so this
    // comparison works because the text has a single line.
    QCOMPARE(w.taDescription->textCursor().selectedText(), w.taDescription->toPlainText());
}

QTEST_MAIN(TestStandardEditor)
#include "tst_standardeditor.moc"
