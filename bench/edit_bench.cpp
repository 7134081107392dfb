// The main window's standard commands on large encrypted sets, given as a user gives them (select the row, press
// the button, answer the editor or the confirmation), each timed from the press until the list is rebuilt and
// the row reselected, renumbering included:
// - add a child under a standard three levels down (the editor's Save);
// - move a top-level standard down (and back up: both count);
// - delete a standard with its subtree (1,011 standards in the deep shape, one standard in the flat one).
// Two shapes: the deep one of tree_bench (10 x 10 x 10 x 100 = 101,110 standards, levels formatted Numeric,
// Upper Case Alpha, Lower Case Alpha, Lower Case Roman) and a flat one (100,000 top-level standards).
// Each command's median stands beside its floor, measured in the same run on an identical copy of the set with
// bare prepared SQLCipher statements: one read of the set's tree, then writing only the rows the command changes
// (the inserted or deleted rows, the Positions that change, the numbers and titles that change), in one
// transaction.
// Goal: each command <= 1.5 x its floor.
// Usage: edit_bench [rounds]   (runs offscreen unless QT_QPA_PLATFORM says otherwise)
#include "bench/BareSql.h"
#include "bench/ShownRows.h"
#include "tests/support/StandardsFixture.h"

#include "platform/Dialogs.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"
#include "ui/dialogs/StandardEditorWindow.h"
#include "ui/main/TessalineWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace ModStandardsDb;
using namespace BareSql;

namespace {

struct Row {
    QString id;
    QString parent; // empty: top level
    int position;
};

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

void makeTree(QList<Row>& rows, const QList<int>& fanOut, const QString& parent, int depth)
{
    for (int i = 1; i <= fanOut.at(depth); ++i) {
        const QString id = newId();
        rows.append({id, parent, i});
        if (depth + 1 < fanOut.size())
            makeTree(rows, fanOut, id, depth + 1);
    }
}

// One copy of a shape: its set and its rows by parent.
struct Shape {
    QString setId;
    QList<Row> rows;
    QHash<QString, QStringList> children; // "" = top level, by position

    QStringList subtree(const QString& id) const
    {
        QStringList out{id};
        for (qsizetype i = 0; i < out.size(); ++i)
            out += children.value(out.at(i));
        return out;
    }
};

Shape plantShape(sqlite3* h, const QString& name, const QList<int>& fanOut)
{
    Shape s;
    if (!CreateSetWithName(name, s.setId, true))
        qFatal("cannot make the set");
    const QStringList formats{kNumeric(), kUpperCaseAlpha(), kLowerCaseAlpha(), kLowerCaseRoman()};
    for (int i = 0; i < formats.size(); ++i)
        UpdateNumberFormatForSet(s.setId, i + 1, formats.at(i));
    makeTree(s.rows, fanOut, QString(), 0);
    sqlite3_stmt* st = prepare(h, "INSERT INTO Standards (ID, Parent_ID, Group_ID, Abbreviation, Level, HeadingID, "
                                  "Title, Content, LastUpdated, Prefix, Number) VALUES (?, ?, ?, ?, 0, ?, '', "
                                  "'Students can explain the standard.', '2024-01-02 03:04:05', 'STD ', '')");
    exec(h, "BEGIN");
    for (const Row& r : std::as_const(s.rows)) {
        bindText(st, 1, r.id);
        if (r.parent.isEmpty())
            sqlite3_bind_null(st, 2);
        else
            bindText(st, 2, r.parent);
        bindText(st, 3, r.id);
        bindText(st, 4, s.setId);
        bindText(st, 5, QString::number(r.position));
        step(h, st);
        s.children[r.parent] << r.id;
    }
    exec(h, "COMMIT");
    sqlite3_finalize(st);
    // Stored numbers start right, as after any earlier command.
    if (!RenumberAllStandardsForSet(s.setId))
        qFatal("renumbering failed");
    return s;
}

// The floor: one read of the set's tree (from the top level down the Parent_ID index, as the renumbering
// reads it), then the writes given, in one transaction, with bare statements.
double floorRun(sqlite3* h, const QString& setId, const std::function<void()>& writes)
{
    static sqlite3_stmt* read = nullptr;
    if (!read)
        read = prepare(h, "WITH RECURSIVE visit(Row, ID, Parent_ID, Position, Prefix, Number) AS ("
                          "SELECT rowid, ID, Parent_ID, CAST(HeadingID AS INTEGER), Prefix, Number FROM Standards "
                          "WHERE +Abbreviation=? AND Parent_ID IS NULL UNION ALL SELECT s.rowid, s.ID, s.Parent_ID, "
                          "CAST(s.HeadingID AS INTEGER), s.Prefix, s.Number FROM Standards AS s JOIN visit "
                          "ON s.Parent_ID=visit.ID) SELECT * FROM visit");
    QElapsedTimer t;
    t.start();
    exec(h, "BEGIN");
    bindText(read, 1, setId);
    qint64 rows = 0;
    while (sqlite3_step(read) == SQLITE_ROW) {
        // Taken out as the renumbering takes them.
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read, 1)), sqlite3_column_bytes(read, 1));
        ++rows;
    }
    sqlite3_reset(read);
    writes();
    exec(h, "COMMIT");
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (rows == 0)
        qFatal("floor read nothing");
    return ms;
}

// Writes a number and title to each of the rows (by ID, through the primary key).
void writeNumbers(sqlite3* h, const QStringList& ids)
{
    static sqlite3_stmt* st = nullptr;
    if (!st)
        st = prepare(h, "UPDATE Standards SET Number=?, Title=? WHERE ID=?");
    for (const QString& id : ids) {
        bindText(st, 1, QStringLiteral("1.A.a.i."));
        bindText(st, 2, QStringLiteral("STD 1.A.a.i."));
        bindText(st, 3, id);
        step(h, st);
    }
}

void writePosition(sqlite3* h, const QString& id, int position)
{
    static sqlite3_stmt* st = nullptr;
    if (!st)
        st = prepare(h, "UPDATE Standards SET HeadingID=? WHERE ID=?");
    bindText(st, 1, QString::number(position));
    bindText(st, 2, id);
    step(h, st);
}

void deleteRows(sqlite3* h, const QStringList& ids)
{
    static sqlite3_stmt* st = nullptr;
    if (!st)
        st = prepare(h, "DELETE FROM Standards WHERE ID=?");
    for (const QString& id : ids) {
        bindText(st, 1, id);
        step(h, st);
    }
}

void insertRow(sqlite3* h, const QString& setId, const QString& parentId, int position)
{
    static sqlite3_stmt* st = nullptr;
    if (!st)
        st = prepare(h, "INSERT INTO Standards (ID, Parent_ID, Group_ID, Abbreviation, Level, HeadingID, Title, "
                        "Content, LastUpdated, Prefix, Number) VALUES (?, ?, ?, ?, 4, ?, 'STD 1.A.a.ci.', 'x', "
                        "'2024-01-02 03:04:05', 'STD ', '1.A.a.ci.')");
    const QString id = newId();
    bindText(st, 1, id);
    bindText(st, 2, parentId);
    bindText(st, 3, id);
    bindText(st, 4, setId);
    bindText(st, 5, QString::number(position));
    step(h, st);
}

// The window, its list and its buttons.
struct Window {
    TessalineWindow w;
    QTreeView* list = w.findChild<QTreeView*>(QStringLiteral("lbStandards"));

    void choose(const QString& setId)
    {
        auto* pupSets = w.findChild<QComboBox*>(QStringLiteral("pupSets"));
        pupSets->setCurrentIndex(pupSets->findData(setId));
        QCoreApplication::processEvents();
    }
    QModelIndex row(const QString& id)
    {
        const QModelIndex found = ShownRows::find(list->model(), id);
        if (!found.isValid())
            qFatal("row not shown");
        return found;
    }
    // Opens the rows above the standard as a user would, then selects it.
    void select(const Shape& shape, const QString& id)
    {
        QStringList above;
        for (QString p = GetParentId(id); !p.isEmpty(); p = GetParentId(p))
            above.prepend(p);
        for (const QString& p : above)
            list->expand(row(p));
        list->clearSelection();
        list->selectionModel()->select(row(id), QItemSelectionModel::ClearAndSelect);
        QCoreApplication::processEvents();
        Q_UNUSED(shape);
    }
    // Presses the button and waits until the window has painted.
    double press(const char* button)
    {
        auto* b = w.findChild<QPushButton*>(QLatin1String(button));
        if (!b->isEnabled())
            qFatal("%s is disabled", button);
        QElapsedTimer t;
        t.start();
        b->click();
        QCoreApplication::processEvents();
        return msSince(t);
    }
    QString selected() const
    {
        const QModelIndexList items = list->selectionModel()->selectedIndexes();
        return items.isEmpty() ? QString() : items.first().data(Qt::UserRole).toString();
    }
};

struct Result {
    QList<double> window, floor;
};

void report(const char* what, const Result& r)
{
    const double w = median(r.window), f = median(r.floor);
    std::printf("  %-44s window %9.1f ms   floor %9.1f ms   ratio %.2f (goal <= 1.5)\n", what, w, f, w / f);
}

void runShape(const char* name, sqlite3* h, const Shape& used, Shape& copy, bool deep, int rounds,
              Dialogs::RecordingDialogs& dialogs)
{
    Window win;
    win.w.show();
    win.choose(used.setId);
    Result add, move, remove;
    const QStringList tops = used.children.value(QString());
    const QStringList copyTops = copy.children.value(QString());

    for (int round = 0; round < rounds; ++round) {
        // Add a child three levels down (deep), or under a top-level standard near the end (flat).
        const QString parent = deep ? used.children.value(used.children.value(tops.at(round)).at(0)).at(0)
                                    : tops.at(tops.size() - 10 - round);
        win.select(used, parent);
        TessalineWindow::sRunDialogHook = [](QDialog& dialog) {
            auto* editor = qobject_cast<StandardEditorWindow*>(&dialog);
            editor->taDescription->setPlainText(QStringLiteral("Added by the benchmark."));
            editor->btnSave->click();
        };
        add.window << win.press("btnAddChild");
        const QString copyParent = deep ? copy.children.value(copy.children.value(copyTops.at(round)).at(0)).at(0)
                                        : copyTops.at(copyTops.size() - 10 - round);
        add.floor << floorRun(h, copy.setId, [&] { insertRow(h, copy.setId, copyParent, 101); });

        // Move a top-level standard down, then back up.
        const QString moved = tops.at(2 * round);
        for (const char* button : {"btnMoveDown", "btnMoveUp"}) {
            win.select(used, moved);
            move.window << win.press(button);
            if (win.selected() != moved)
                qFatal("the moved row is not selected");
            const QString a = copyTops.at(2 * round), b = copyTops.at(2 * round + 1);
            QStringList changed = deep ? copy.subtree(a) + copy.subtree(b) : QStringList{a, b};
            move.floor << floorRun(h, copy.setId, [&] {
                writePosition(h, a, 2 * round + 2);
                writePosition(h, b, 2 * round + 1);
                writeNumbers(h, changed);
            });
        }

        // Delete the ninth of ten children of a top-level standard (deep), or a top-level standard near the end.
        const auto doomedOf = [&](const Shape& s, const QStringList& t) {
            return deep ? s.children.value(t.at(t.size() - 1 - round)).at(8) : t.at(t.size() - 5 - 2 * round);
        };
        const QString doomed = doomedOf(used, tops);
        win.select(used, doomed);
        dialogs.setNextAnswer(Dialogs::Choice::Action);
        remove.window << win.press("btnDeleteStandard");
        if (GetHeadingId(doomed) != 0)
            qFatal("not deleted");
        const QString copyDoomed = doomedOf(copy, copyTops);
        const QString copyParentOfDoomed = deep ? copyTops.at(copyTops.size() - 1 - round) : QString();
        const QStringList siblings = copy.children.value(copyParentOfDoomed);
        const qsizetype at = siblings.indexOf(copyDoomed);
        QStringList shifted;
        for (qsizetype i = at + 1; i < siblings.size(); ++i)
            shifted += copy.subtree(siblings.at(i));
        remove.floor << floorRun(h, copy.setId, [&] {
            deleteRows(h, copy.subtree(copyDoomed));
            for (qsizetype i = at + 1; i < siblings.size(); ++i)
                writePosition(h, siblings.at(i), int(i));
            writeNumbers(h, shifted);
        });
        copy.children[copyParentOfDoomed].removeAll(copyDoomed);
    }
    TessalineWindow::sRunDialogHook = nullptr;
    std::printf("%s\n", name);
    report("add a child", add);
    report("move a top-level standard", move);
    report(deep ? "delete a 1,011-standard subtree" : "delete a top-level standard", remove);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::clamp(QString::fromLocal8Bit(argv[1]).toInt(), 1, 4) : 3;

    TestSupport::ScopedStandardsStore store;
    DisplayPreferences prefs;
    AppObject::setDisplayPreferences(&prefs);
    Dialogs::ScopedRecordingDialogs dialogs;
    auto db = GetStandardsDatabase();
    if (!db)
        qFatal("no store");
    sqlite3* h = db->handle();

    QElapsedTimer planting;
    planting.start();
    // One shape at a time in the file: the set and its copy.
    const Shape deep = plantShape(h, QStringLiteral("Deep"), {10, 10, 10, 100});
    Shape deepCopy = plantShape(h, QStringLiteral("Deep copy"), {10, 10, 10, 100});
    std::printf("edit_bench: planted and numbered 2 x 101,110 standards in %.0f ms; medians of %d rounds\n",
                msSince(planting), rounds);
    runShape("deep shape, 101,110 standards:", h, deep, deepCopy, true, rounds, *dialogs);
    if (!DeleteSet(deep.setId, true) || !DeleteSet(deepCopy.setId, true))
        qFatal("cannot drop the deep sets");

    const Shape flat = plantShape(h, QStringLiteral("Flat"), {100000});
    Shape flatCopy = plantShape(h, QStringLiteral("Flat copy"), {100000});
    runShape("flat shape, 100,000 top-level standards:", h, flat, flatCopy, false, rounds, *dialogs);
    AppObject::setDisplayPreferences(nullptr);
    return 0;
}
