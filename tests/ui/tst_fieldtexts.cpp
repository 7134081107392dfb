// Texts through every field that holds a stored text: the standard editor's content, prefix and number, the set
// name dialog and the level editor's name cells. Whatever a value holds (no-break spaces, line and paragraph
// separators, tabs, CR LF, flags, joined emoji, direction controls, more than a line edit's default 32,767 UTF-16
// units with a surrogate pair across that edge), pasted into an empty field or stored and saved again unchanged,
// the store's bytes are what the field showed.
#include "tests/support/StandardsFixture.h"

#include "platform/Dialogs.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"
#include "ui/dialogs/AddSetWindow.h"
#include "ui/dialogs/LevelEditorWindow.h"
#include "ui/dialogs/StandardEditorWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace ModStandardsDb;

namespace {

// The stored bytes of one column of one row.
QByteArray storedBytes(const QString& table, const QString& column, const QString& where, const QList<SqlValue>& keys)
{
    const auto rs = RequireDatabase().Select(
        QStringLiteral("SELECT CAST(%1 AS BLOB) AS v FROM %2 WHERE %3").arg(column, table, where), keys);
    if (!rs || rs->RowCount() != 1)
        return QByteArrayLiteral("<no row>");
    return rs->Field(QStringLiteral("v")).BlobValue();
}

// Pastes the text into the field through the clipboard, as Ctrl+V does.
template <typename Field> void paste(Field* field, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    field->setFocus();
    field->paste();
}

// A private store with one set (levels 1 to 3), custom numbering on so the number field is shown, and recorded
// dialogs.
class Fixture {
public:
    Fixture()
    {
        mPrefs.SetBoolean(QStringLiteral("AllowCustomNumbering"), true);
        AppObject::setDisplayPreferences(&mPrefs);
        if (!GetStandardsDatabase() || !CreateSetWithName(QStringLiteral("Texts"), mSetId, true))
            qFatal("the test set cannot be made");
    }
    ~Fixture() { AppObject::setDisplayPreferences(nullptr); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    QString setId() const { return mSetId; }

private:
    TestSupport::ScopedStandardsStore mStore;
    Dialogs::ScopedRecordingDialogs mDialogs;
    DisplayPreferences mPrefs;
    QString mSetId;
};

} // namespace

class TestFieldTexts : public QObject {
    Q_OBJECT
private slots:
    void storedAsShown_data();
    void storedAsShown();
};

void TestFieldTexts::storedAsShown_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("pasted"); // else stored beforehand, opened and saved unchanged
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // the stored text

    const QString grin = QStringLiteral("\U0001F600");
    const QString france = QStringLiteral("\U0001F1EB\U0001F1F7");
    // 32,766 letters, then an emoji in units 32,767 and 32,768, then one more letter.
    const QString longValue = QString(32766, u'a') + grin + u'z';
    struct Value {
        const char* name;
        QString text;
        QString contentPasted; // what a line break pasted into the content area is stored as: the LF it shows
    };
    const QList<Value> values = {
        {"no-break space", QStringLiteral("10\u00A0km/h"), {}},
        {"line separator", QStringLiteral("one\u2028two"), {}},
        {"paragraph separator and U+FDD0", QStringLiteral("one\u2029two\uFDD0x"), QStringLiteral("one\ntwo\nx")},
        {"tab", QStringLiteral("one\ttwo"), {}},
        {"CR LF", QStringLiteral("one\r\ntwo"), QStringLiteral("one\ntwo")},
        {"flag after an emoji", grin + france, {}},
        {"three regional indicators", QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9"), {}},
        {"ZWJ family", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), {}},
        {"direction override", QStringLiteral("\u202Eabc 1."), {}},
        {"32,769 units, a pair at 32,767", longValue, {}},
    };
    for (const char* field : {"content", "prefix", "number", "set name", "level name"}) {
        for (const Value& v : values) {
            for (const bool pasted : {true, false}) {
                QString expected = v.text;
                if (pasted && !qstrcmp(field, "content") && !v.contentPasted.isNull())
                    expected = v.contentPasted;
                // Typing and pasting stop at 16 characters in the prefix field.
                if (pasted && !qstrcmp(field, "prefix") && v.text == longValue)
                    expected = QString(16, u'a');
                QTest::addRow("%s, %s, %s", field, v.name, pasted ? "pasted" : "saved unchanged")
                    << QString::fromLatin1(field) << pasted << v.text << expected;
            }
        }
    }
}

void TestFieldTexts::storedAsShown()
{
    QFETCH(QString, field);
    QFETCH(bool, pasted);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    Fixture f;
    QByteArray stored;

    if (field == QStringLiteral("set name")) {
        // As the main window does: the dialog's name is stored as the set's new name.
        if (!pasted)
            QCOMPARE(RenameSet(f.setId(), value), WriteOutcome::Done);
        AddSetWindow w(pasted ? QString() : GetSetName(f.setId()));
        w.show();
        if (pasted)
            paste(w.tfSetName, value);
        QTest::mouseClick(w.btnOk, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(RenameSet(f.setId(), w.SetName()), WriteOutcome::Done);
        stored = storedBytes(QStringLiteral("StandardAbbreviations"), QStringLiteral("Name"),
                             QStringLiteral("Abbreviation=?"), {f.setId()});
    } else if (field == QStringLiteral("level name")) {
        if (!pasted)
            QCOMPARE(UpdateLevelNameForSet(f.setId(), 1, value), WriteOutcome::Done);
        LevelEditorWindow w(GetStandardsDatabase(), f.setId());
        w.show();
        // A click into the name cell opens its field; Tab ends the edit.
        w.lbLevels_CellClick(0, 1, 5, 5);
        auto* cell = w.lbLevels->viewport()->findChild<QLineEdit*>();
        QVERIFY(cell);
        if (pasted) {
            cell->selectAll();
            paste(cell, value);
        }
        QTest::keyClick(cell, Qt::Key_Tab);
        QCoreApplication::processEvents();
        stored = storedBytes(QStringLiteral("StandardLevels"), QStringLiteral("Name"),
                             QStringLiteral("Abbreviation=? AND Level=1"), {f.setId()});
    } else {
        const QString prefix = field == QStringLiteral("prefix") ? value : QStringLiteral("P");
        const QString number = field == QStringLiteral("number") ? value : QStringLiteral("1.");
        const QString content = field == QStringLiteral("content") ? value : QStringLiteral("Text.");
        QString id;
        if (!pasted)
            id = AddRoot(f.setId(), prefix, number, content);
        std::unique_ptr<StandardEditorWindow> w =
            pasted ? std::make_unique<StandardEditorWindow>(GetStandardsDatabase(), f.setId(), QString())
                   : std::make_unique<StandardEditorWindow>(GetStandardsDatabase(), id);
        w->show();
        if (pasted && field == QStringLiteral("content")) {
            paste(w->taDescription, value);
        } else if (pasted) {
            QLineEdit* line = field == QStringLiteral("prefix") ? w->tfPrefix : w->tfNumber;
            line->clear();
            paste(line, value);
        }
        QTest::mouseClick(w->btnSave, Qt::LeftButton);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        if (pasted) {
            const auto added = GetStandardAtHeadingIdForParent(f.setId(), QString(), 1);
            QVERIFY(added);
            id = added->ID;
        }
        const QString column = field == QStringLiteral("content")  ? QStringLiteral("Content")
                               : field == QStringLiteral("prefix") ? QStringLiteral("Prefix")
                                                                   : QStringLiteral("Number");
        stored = storedBytes(QStringLiteral("Standards"), column, QStringLiteral("ID=?"), {id});
    }
    // The ends and the length first, for a readable failure with the long values; then byte for byte.
    const QString text = QString::fromUtf8(stored);
    QCOMPARE(text.right(12), expected.right(12));
    QCOMPARE(text.size(), expected.size());
    QCOMPARE(text, expected);
    QCOMPARE(stored, expected.toUtf8());
}

QTEST_MAIN(TestFieldTexts)
#include "tst_fieldtexts.moc"
