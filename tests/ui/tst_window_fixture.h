#pragma once
// A main window over a private standards store: temporary shared and preference folders, the application's
// display preferences, recorded dialogs, and helpers that make sets and standards and answer the set name
// dialog while it is shown modally.
#include "tests/support/StandardsFixture.h"

#include "base/MachineSettings.h"
#include "net/UpdateThread.h"
#include "platform/Dialogs.h"
#include "prefs/DisplayPreferences.h"
#include "prefs/XMLPreferences.h"
#include "shell/AppObject.h"
#include "shell/ModInstallationKey.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"
#include "ui/dialogs/AddSetWindow.h"
#include "ui/main/TessalineWindow.h"
#include "shell/ToolbarButton.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace WindowTest {

// A shown row of the standards list, handled the way a user handles it: opened, closed, selected, read.
// Empty (false) when no row was found; it stays usable while its row is shown.
class Row {
public:
    Row() = default;
    Row(QTreeView* list, const QModelIndex& index) : mList(list), mIndex(index) {}
    // Lets a row be used like a pointer to one: f.rowFor(id)->setExpanded(true).
    Row* operator->() { return this; }
    explicit operator bool() const { return mIndex.isValid(); }
    bool operator==(const Row& other) const { return mIndex == other.mIndex; }

    QModelIndex index() const { return mIndex; }
    QString id() const { return mIndex.data(Qt::UserRole).toString(); }
    QString text() const { return mIndex.data(Qt::DisplayRole).toString(); }
    // Shows the open/close indicator.
    bool isFolder() const { return mIndex.isValid() && mIndex.model()->hasChildren(mIndex); }
    int childCount() const { return mIndex.isValid() ? mIndex.model()->rowCount(mIndex) : 0; }
    bool isExpanded() const { return mList && mList->isExpanded(mIndex); }
    void setExpanded(bool open) { open ? mList->expand(mIndex) : mList->collapse(mIndex); }
    void setSelected(bool selected)
    {
        mList->selectionModel()->select(mIndex, selected ? QItemSelectionModel::ClearAndSelect
                                                         : QItemSelectionModel::Deselect);
    }
    // Makes it the current row, as a click does (the list selects it too).
    void setCurrent() { mList->setCurrentIndex(mIndex); }
    QRect rect() const { return mList->visualRect(mIndex); }

private:
    QTreeView* mList = nullptr;
    QPersistentModelIndex mIndex;
};

// One standard of a set file as a case writes it: "id|parent|position|title|content". An empty id leaves the
// attribute out; an empty parent makes a top-level standard.
struct Spec {
    QString id, parent, position, title, content;
    explicit Spec(const QString& text)
    {
        const QStringList f = text.split(QLatin1Char('|'));
        id = f.value(0);
        parent = f.value(1);
        position = f.value(2);
        title = f.value(3);
        content = f.value(4);
    }
};

inline QString standardXml(const Spec& s, const QString& setId)
{
    const QString open =
        s.id.isEmpty() ? QStringLiteral("<standard>") : QStringLiteral("<standard id=\"%1\">").arg(s.id);
    const QString parent =
        s.parent.isEmpty() ? QStringLiteral("<parentId/>") : QStringLiteral("<parentId>%1</parentId>").arg(s.parent);
    return open + QStringLiteral("<setId>%1</setId>").arg(setId) + parent
           + QStringLiteral("<groupId/><level>1</level><headingId>%1</headingId><title>%2</title><content>%3</content>"
                            "<lastUpdated/><prefix/><number>%2</number></standard>")
                 .arg(s.position, s.title, s.content);
}

// A set file's document: the set "Arriving" with two levels (Numeric, Lower Case Alpha) and the standards given.
inline QString documentXml(const QString& setId, const QStringList& standards)
{
    QString xml = QStringLiteral("<customStandards name=\"Arriving\" setId=\"%1\" lastUpdated=\"2024-01-01 00:00:00\" "
                                 "allowCustomNumbering=\"False\"><levels><level number=\"1\" numberFormat=\"Numeric\">"
                                 "Level 1</level><level number=\"2\" numberFormat=\"Lower Case Alpha\">Level 2</level>"
                                 "</levels><standards>")
                      .arg(setId);
    for (const QString& s : standards)
        xml += standardXml(Spec(s), setId);
    return xml + QStringLiteral("</standards></customStandards>");
}

class Fixture {
public:
    Fixture()
    {
        AppObject::setDisplayPreferences(mPrefs.get());
        // The update check of the window's first activation goes to a closed port on this machine.
        MachineSettings::setOverride(QStringLiteral("WebServicesHost"), QStringLiteral("127.0.0.1:1"));
    }
    ~Fixture()
    {
        mWindow.reset();
        // The update check of the first activation runs on a thread of its own and writes preferences: it must
        // have ended before the private preference folder goes, or it would write (and complain) into another
        // case's folders. On a busy machine it may take longer than the 3 s a quitting program waits.
        if (!UpdateChecker::StopAll(TestSupport::kPatienceMs))
            qFatal("the window's update check did not end");
        // The update checks keep these for the run, in this fixture's folders, which go with it.
        ModCrashCount::ResetForTesting();
        ModInstallationKey::ResetForTesting();
        TessalineWindow::sRunDialogHook = nullptr;
        TessalineWindow::sRunMenuHook = nullptr;
        TessalineWindow::sChildRowsHook = nullptr;
        AppObject::setDisplayPreferences(nullptr);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // The window, made anew (the previous one closes first, as at the end of a run).
    TessalineWindow& open()
    {
        mWindow.reset();
        mWindow = std::make_unique<TessalineWindow>();
        return *mWindow;
    }
    TessalineWindow& window() { return *mWindow; }
    // The window made anew and shown on the screen; false when it never showed.
    [[nodiscard]] bool openShown()
    {
        open().show();
        return QTest::qWaitForWindowExposed(mWindow.get());
    }

    Dialogs::RecordingDialogs& dialogs() { return *mDialogs; }
    // The message boxes shown so far, in order (file choosers left out).
    QList<Dialogs::MessageBox> messages()
    {
        QList<Dialogs::MessageBox> out;
        for (const Dialogs::Shown& s : mDialogs->shown) {
            if (s.kind == Dialogs::Shown::Message)
                out << s.message;
        }
        return out;
    }
    DisplayPreferences& displayPreferences() { return *mPrefs; }
    const TestSupport::ScopedStandardsStore& store() const { return mStore; }

    // Stores the set the window selects when it next opens.
    static void storeLastSelectedSet(const QString& setId)
    {
        XMLPreferences tsl(QStringLiteral("TSL"), false, true, false);
        tsl.SetString(QStringLiteral("LastSelectedSet"), setId);
        tsl.Save();
    }

    // ---- Controls ----
    template <typename T> T* control(const char* name)
    {
        T* c = mWindow->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    QComboBox* pupSets() { return control<QComboBox>("pupSets"); }
    QTreeView* lbStandards() { return control<QTreeView>("lbStandards"); }
    QPushButton* button(const char* name) { return control<QPushButton>(name); }
    QLabel* label(const char* name) { return control<QLabel>(name); }
    // The content the current-standard panel shows, exactly.
    QString panelText() { return control<QWidget>("lblDescription")->property("text").toString(); }
    static std::shared_ptr<ToolbarButton> toolbarButton(const char* name)
    {
        return ToolbarButtons::GetButton(QLatin1String(name));
    }

    QStringList setNames()
    {
        QStringList names;
        for (int i = 0; i < pupSets()->count(); ++i)
            names << pupSets()->itemText(i);
        return names;
    }
    // Chooses the set as a user would.
    void choose(const QString& setId)
    {
        const int index = pupSets()->findData(setId);
        QVERIFY(index >= 0);
        pupSets()->setCurrentIndex(index);
    }

    // ---- Store ----
    static QString makeSet(const QString& name)
    {
        QString setId;
        // Making a set needs the connection held; the first call opens (creates) the store's file.
        if (!ModStandardsDb::GetStandardsDatabase() || !ModStandardsDb::CreateSetWithName(name, setId, true))
            qFatal("set not made");
        return setId;
    }
    static QString addRoot(const QString& setId, const QString& number, const QString& content = QString())
    {
        return ModStandardsDb::AddRoot(setId, QString(), number, content);
    }
    static QString addChild(const QString& setId, const QString& parentId, const QString& number,
                            const QString& content = QString())
    {
        return ModStandardsDb::AddChild(setId, parentId, QString(), number, content);
    }
    static void execute(const QString& sql, const QList<ModStandardsDb::SqlValue>& values = {})
    {
        auto& db = ModStandardsDb::RequireDatabase();
        if (!db.Execute(sql, values) || !db.Commit())
            qFatal("statement failed: %s", qPrintable(db.ErrorMessage()));
    }
    // Stores a standard as a file may hold it, outside the store's checks; all in one transaction with the
    // others given. Each entry: ID, Parent_ID (null QString: NULL), position, number, content.
    struct Planted {
        QString id;
        QString parentId;
        int position = 1;
        QString number;
        QString content;
    };
    static void plant(const QString& setId, const QList<Planted>& standards)
    {
        auto& db = ModStandardsDb::RequireDatabase();
        for (const Planted& s : standards) {
            if (!db.Execute(QStringLiteral("INSERT INTO Standards (ID, Parent_ID, Group_ID, Abbreviation, Level, "
                                           "HeadingID, Title, Content, LastUpdated, Prefix, Number) "
                                           "VALUES (?, ?, ?, ?, 1, ?, ?, ?, '2024-01-02 03:04:05', '', ?)"),
                            {s.id, s.parentId.isNull() ? ModStandardsDb::SqlValue() : ModStandardsDb::SqlValue(s.parentId),
                             s.id, setId, QString::number(s.position), s.number, s.content, s.number}))
                qFatal("insert failed: %s", qPrintable(db.ErrorMessage()));
        }
        if (!db.Commit())
            qFatal("commit failed");
    }
    // A stored column of one standard.
    static QString column(const QString& standardId, const QString& name)
    {
        auto rs = ModStandardsDb::RequireDatabase().Select(
            QStringLiteral("SELECT %1 FROM Standards WHERE ID=?").arg(name), {standardId});
        return rs ? rs->IdxField(0).StringValue() : QString();
    }
    static int standardCount()
    {
        auto rs = ModStandardsDb::RequireDatabase().Select(QStringLiteral("SELECT COUNT(*) FROM Standards"));
        return rs ? rs->IdxField(0).IntegerValue() : -1;
    }

    // ---- The set name dialog ----
    // Answers the next set name dialog: types the name and presses OK, or presses Cancel when name is null.
    static void answerSetNameDialog(const QString& name, QString* titleSeen = nullptr, QString* fieldSeen = nullptr)
    {
        QTimer::singleShot(0, [name, titleSeen, fieldSeen] {
            auto* dialog = qobject_cast<AddSetWindow*>(QApplication::activeModalWidget());
            if (!dialog) {
                if (QWidget* other = QApplication::activeModalWidget())
                    other->close();
                return;
            }
            if (titleSeen)
                *titleSeen = dialog->windowTitle();
            if (fieldSeen)
                *fieldSeen = dialog->tfSetName->text();
            if (name.isNull()) {
                dialog->btnCancel->click();
                return;
            }
            dialog->tfSetName->setText(name);
            dialog->btnOk->click();
        });
    }

    // ---- The tree ----
    // Every shown row in order of place.
    QList<Row> shownRows()
    {
        QList<Row> out;
        QTreeView* list = lbStandards();
        const QAbstractItemModel* model = list->model();
        // Depth first, a row before its rows; a stack keeps a deep chain from nesting.
        QList<QModelIndex> pending;
        for (int r = model->rowCount() - 1; r >= 0; --r)
            pending.append(model->index(r, 0));
        while (!pending.isEmpty()) {
            const QModelIndex index = pending.takeLast();
            out.append(Row(list, index));
            for (int r = model->rowCount(index) - 1; r >= 0; --r)
                pending.append(model->index(r, 0, index));
        }
        return out;
    }
    // Every row in order of place, as "text" with two spaces per depth.
    QStringList rows()
    {
        QStringList out;
        for (const Row& row : shownRows()) {
            int depth = 0;
            for (QModelIndex p = row.index().parent(); p.isValid(); p = p.parent())
                ++depth;
            out << QString(depth * 2, QLatin1Char(' ')) + row.text();
        }
        return out;
    }
    // The shown set's rows with every row opened, as rows() gives them.
    QStringList openedRows()
    {
        for (int pass = 0; pass < 20; ++pass) {
            bool opened = false;
            for (Row& row : shownRows()) {
                if (row.isFolder() && !row.isExpanded()) {
                    row.setExpanded(true);
                    opened = true;
                }
            }
            if (!opened)
                break;
        }
        return rows();
    }
    int topLevelRowCount() { return lbStandards()->model()->rowCount(); }
    Row rowAt(int place)
    {
        const QList<Row> all = shownRows();
        return place >= 0 && place < all.size() ? all.at(place) : Row();
    }
    // Marks the rows now shown, to tell afterwards whether the list was rebuilt (a rebuild resets the list).
    void markRows()
    {
        mResets = std::make_shared<int>(0);
        QObject::connect(lbStandards()->model(), &QAbstractItemModel::modelReset, lbStandards(),
                         [count = mResets] { ++*count; });
    }
    bool rowsMarked() { return mResets && *mResets == 0; }
    // The selected row's standard, "" for none.
    QString selectedTag()
    {
        const QModelIndexList selected = lbStandards()->selectionModel()->selectedIndexes();
        return selected.isEmpty() ? QString() : selected.first().data(Qt::UserRole).toString();
    }
    int selectedCount() { return int(lbStandards()->selectionModel()->selectedIndexes().size()); }
    Row rowFor(const QString& standardId)
    {
        for (const Row& row : shownRows()) {
            if (row.id() == standardId)
                return row;
        }
        return Row();
    }

private:
    std::shared_ptr<int> mResets;
    TestSupport::ScopedStandardsStore mStore;
    std::unique_ptr<DisplayPreferences> mPrefs = std::make_unique<DisplayPreferences>();
    Dialogs::ScopedRecordingDialogs mDialogs;
    std::unique_ptr<TessalineWindow> mWindow;
};

} // namespace WindowTest
