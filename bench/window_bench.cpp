// The main window's standards tree on an encrypted store: showing a set of 100,000 standards (100 top-level
// rows, 900 below them, 99,000 below those), a flat one of 100,000 top-level standards and one of 1,000 (100
// top-level rows with 9 children each), each chosen in a fresh window; then Expand All on the large set beside its
// floor, a bare QTreeWidget shown at the same size, filled with the same 100,000 rows (already in memory) and expanded.
// For reference, the same bare list is also filled level by level with bare prepared SQLCipher statements (one per open
// row, as the window reads a few open rows): what the window would cost if Expand All read row by row. Every timing
// ends once the window has painted. Medians over the rounds. Targets: either large set shows within 2x the time of the
// small one; Expand All within 3x of the floor.
//
// The current-standard panel: selecting a standard whose content is 10 MB, as 80-character lines and as one
// paragraph, beside its floor, a bare read-only QPlainTextEdit of the panel's size in a window of its own showing
// the same text; and the rebuild that selects it again (as after its editor is cancelled). Each is run from the
// event loop until the window has painted, while a timer notes the longest time the loop did not turn (the
// longest the window stood frozen). Targets: selecting within 1.5x of the floor, no stall over 1 s.
// The standard editor: opening it on a standard whose content is as large as the store holds (64 MiB less room for
// the rest of its row), as 80-character lines, beside its floor, a bare editable QPlainTextEdit of the content
// area's size in a window of its own given the same text (already in memory). Timed from the event loop until the
// window has painted, as above. Target: within 1.5x of the floor.
// A set of a few very large contents (large [count] [characters], by default 16 contents of 67,000,000 characters
// in lines of 80, as large as a set file may carry): the set is planted in a store, then shown in a child process of
// its own so that the peak resident memory (VmHWM) is the showing's own: a window opens on the empty set, the set is
// chosen and painted, and its first standard selected, its content in the panel. Beside it, a set of that one
// content alone, shown the same way. Goal: the same peak for both, whatever the set's other contents hold.
// Usage: window_bench [rounds] [tree|panel|editor|large [count] [characters]]   (every part but large by default;
// offscreen unless QT_QPA_PLATFORM says otherwise)
#include "bench/ProcStatus.h"
#include "bench/ShownRows.h"
#include "tests/support/StandardsFixture.h"

#include "platform/Dialogs.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"
#include "ui/dialogs/StandardEditorWindow.h"
#include "ui/main/TessalineWindow.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace ModStandardsDb;

namespace {

struct Node {
    QString id;
    QString text;
    QList<Node> children;
};

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Plants the tree given by the fan-out of each level and returns it as the window would show it.
QList<Node> plant(Database& db, const QString& setId, const QList<int>& fanOut)
{
    const QString sql = QStringLiteral(
        "INSERT INTO Standards (ID, Parent_ID, Group_ID, Abbreviation, Level, HeadingID, Title, Content, "
        "LastUpdated, Prefix, Number) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '2024-01-02 03:04:05', '', ?)");
    const QString content = QStringLiteral("Students can explain the standard in their own words.");
    std::function<QList<Node>(const QString&, int, const QString&)> level =
        [&](const QString& parent, int depth, const QString& prefix) {
            QList<Node> nodes;
            for (int i = 1; i <= fanOut.at(depth); ++i) {
                const QString id = newId();
                const QString number = prefix + QString::number(i) + QLatin1Char('.');
                if (!db.Execute(sql, {id, parent.isEmpty() ? SqlValue() : SqlValue(parent), id, setId, depth + 1,
                                      QString::number(i), number, content, number}))
                    qFatal("insert failed: %s", qPrintable(db.ErrorMessage()));
                Node node{id, number + QStringLiteral(" - ") + content, {}};
                if (depth + 1 < fanOut.size())
                    node.children = level(id, depth + 1, number);
                nodes.append(node);
            }
            return nodes;
        };
    const QList<Node> tree = level(QString(), 0, QString());
    if (!db.Commit())
        qFatal("commit failed");
    return tree;
}

QList<QTreeWidgetItem*> items(const QList<Node>& nodes)
{
    QList<QTreeWidgetItem*> out;
    out.reserve(nodes.size());
    for (const Node& n : nodes) {
        auto* item = new QTreeWidgetItem(QStringList{n.text});
        item->setData(0, Qt::UserRole, n.id);
        if (!n.children.isEmpty()) {
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            item->addChildren(items(n.children));
        }
        out.append(item);
    }
    return out;
}

// The window's two tree statements, stepped bare.
class BareReader {
public:
    explicit BareReader(sqlite3* h) : mH(h)
    {
        const char* columns = "SELECT s.ID, s.Title, s.Content, "
                              "EXISTS (SELECT 1 FROM Standards c WHERE c.Parent_ID = s.ID) FROM Standards s ";
        const char* order = " ORDER BY CAST(s.HeadingID AS INTEGER) ASC";
        mTop = prepare(QByteArray(columns) + "WHERE s.Parent_ID IS NULL AND +s.Abbreviation = ?" + order);
        mChildren = prepare(QByteArray(columns) + "WHERE s.Parent_ID = ?" + order);
    }
    ~BareReader()
    {
        sqlite3_finalize(mTop);
        sqlite3_finalize(mChildren);
    }
    QList<QTreeWidgetItem*> top(const QString& setId) { return level(mTop, setId); }

private:
    sqlite3_stmt* prepare(const QByteArray& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(mH, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("prepare failed: %s", sqlite3_errmsg(mH));
        return st;
    }
    static QString text(sqlite3_stmt* st, int column)
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                                 sqlite3_column_bytes(st, column));
    }
    QList<QTreeWidgetItem*> level(sqlite3_stmt* st, const QString& key)
    {
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        QList<std::pair<QTreeWidgetItem*, bool>> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto* item = new QTreeWidgetItem(QStringList{text(st, 1) + QStringLiteral(" - ") + text(st, 2)});
            item->setData(0, Qt::UserRole, text(st, 0));
            rows.append({item, sqlite3_column_int(st, 3) != 0});
        }
        sqlite3_reset(st);
        QList<QTreeWidgetItem*> out;
        for (auto [item, folder] : rows) {
            if (folder) {
                item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
                item->addChildren(level(mChildren, item->data(0, Qt::UserRole).toString()));
            }
            out.append(item);
        }
        return out;
    }

    sqlite3* mH;
    sqlite3_stmt* mTop = nullptr;
    sqlite3_stmt* mChildren = nullptr;
};

int rowCount(QTreeWidget* tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++n;
    return n;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Chooses the set in a fresh window that opened on the empty set, and times it until painted.
double showSet(const QString& setId, int expectedRows)
{
    TessalineWindow w;
    w.show();
    QCoreApplication::processEvents();
    auto* pupSets = w.findChild<QComboBox*>(QStringLiteral("pupSets"));
    const int index = pupSets->findData(setId);
    QElapsedTimer t;
    t.start();
    pupSets->setCurrentIndex(index);
    QCoreApplication::processEvents();
    const double ms = msSince(t);
    if (ShownRows::count(w.findChild<QTreeView*>(QStringLiteral("lbStandards"))->model()) != expectedRows)
        qFatal("wrong rows shown");
    return ms;
}

double expandAll(const QString& setId, int expectedRows)
{
    TessalineWindow w;
    w.show();
    auto* pupSets = w.findChild<QComboBox*>(QStringLiteral("pupSets"));
    pupSets->setCurrentIndex(pupSets->findData(setId));
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    w.ExpandAll();
    QCoreApplication::processEvents();
    const double ms = msSince(t);
    if (ShownRows::count(w.findChild<QTreeView*>(QStringLiteral("lbStandards"))->model()) != expectedRows)
        qFatal("Expand All showed the wrong rows");
    return ms;
}

// Fills a bare list shown at the list's size, from the database (a reader) or from memory (a tree).
double bareExpandAll(BareReader* reader, const QString& setId, const QList<Node>* tree, const QSize& size,
                     int expectedRows)
{
    QTreeWidget bare;
    bare.setHeaderHidden(true);
    bare.setUniformRowHeights(true);
    bare.resize(size);
    bare.show();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    bare.addTopLevelItems(reader ? reader->top(setId) : items(*tree));
    bare.expandAll();
    QCoreApplication::processEvents();
    const double ms = msSince(t);
    if (rowCount(&bare) != expectedRows)
        qFatal("floor filled the wrong rows");
    return ms;
}

void runTree(Database& db, int rounds)
{
    QString emptySet, largeSet, smallSet, flatSet;
    CreateSetWithName(QStringLiteral("A empty set"), emptySet, true);
    CreateSetWithName(QStringLiteral("Large set"), largeSet, true);
    CreateSetWithName(QStringLiteral("Small set"), smallSet, true);
    CreateSetWithName(QStringLiteral("Flat set"), flatSet, true);
    QElapsedTimer planting;
    planting.start();
    const QList<Node> large = plant(db, largeSet, {100, 9, 110});
    plant(db, smallSet, {100, 9});
    std::printf("planted 101,000 standards in %.0f ms\n", msSince(planting));

    QList<double> showLarge, showSmall, showFlat, expand, floor, fillOnly;
    BareReader reader(db.handle());
    QSize listSize;
    {
        TessalineWindow w;
        w.show();
        QCoreApplication::processEvents();
        listSize = w.findChild<QTreeView*>(QStringLiteral("lbStandards"))->size();
    }
    for (int r = 0; r < rounds; ++r) {
        showSmall << showSet(smallSet, 100);
        showLarge << showSet(largeSet, 100);
        expand << expandAll(largeSet, 100000);
        floor << bareExpandAll(&reader, largeSet, nullptr, listSize, 100000);
        fillOnly << bareExpandAll(nullptr, QString(), &large, listSize, 100000);
    }

    // The flat set joins the file afterwards, so that Expand All above reads the table it always read.
    plant(db, flatSet, {100000});
    QList<double> showSmallAgain;
    for (int r = 0; r < rounds; ++r) {
        showSmallAgain << showSet(smallSet, 100);
        showFlat << showSet(flatSet, 100000);
    }

    const double small = median(showSmall), big = median(showLarge), flat = median(showFlat), all = median(expand),
                 bare = median(floor), fill = median(fillOnly);
    std::printf("show 1,000-standard set:    %8.2f ms\n", small);
    std::printf("show 100,000-standard set:  %8.2f ms   ratio %.2f (target <= 2)\n", big, big / small);
    const double smallAgain = median(showSmallAgain);
    std::printf("with the flat set added, show 1,000-standard set: %8.2f ms\n", smallAgain);
    std::printf("show 100,000 flat set:      %8.2f ms   ratio %.2f (target <= 2)\n", flat, flat / smallAgain);
    std::printf("Expand All, 100,000 rows:   %8.2f ms\n", all);
    std::printf("floor, bare list:           %8.2f ms   ratio %.2f (target <= 3)\n", fill, all / fill);
    std::printf("bare reads per open row:    %8.2f ms   ratio %.2f\n", bare, all / bare);
}

// ---- The current-standard panel -------------------------------------------------------------------------------

constexpr qsizetype kTenMegabytes = 10 * 1024 * 1024;

// 10 MB of text as lines of 80 characters, or as one paragraph of words.
QString tenMegabytes(bool lines)
{
    const QString words =
        QStringLiteral("Students explain how the water cycle moves heat and matter around the earth; ");
    QString text;
    text.reserve(kTenMegabytes + 100);
    while (text.size() < kTenMegabytes) {
        if (lines) {
            text += words.left(80);
            text += u'\n';
        } else {
            text += words;
        }
    }
    text.truncate(kTenMegabytes);
    return text;
}

struct Run {
    double ms = 0;
    // The longest time the event loop did not turn while the action and its painting ran.
    double stall = 0;
};

// Runs the action from the event loop and turns the loop until the action has run and the window has painted.
// A timer ticking every millisecond notes the gaps between its ticks: the longest is the longest stall. The window
// to paint is asked for once the action has run (the action may make it).
Run runFromEventLoop(const std::function<void()>& action, const std::function<QWidget*()>& window)
{
    Run run;
    QEventLoop loop;
    QElapsedTimer clock;
    double lastTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = msSince(clock);
        run.stall = std::max(run.stall, now - lastTick);
        lastTick = now;
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        ticker.start();
        action();
        // Whatever the action posted (layouts, paints) is handled before this runs.
        QTimer::singleShot(0, [&] {
            window()->repaint();
            run.ms = msSince(clock);
            run.stall = std::max(run.stall, run.ms - lastTick);
            loop.quit();
        });
    });
    loop.exec();
    return run;
}

Run runFromEventLoop(const std::function<void()>& action, QWidget* window)
{
    return runFromEventLoop(action, [window] { return window; });
}

struct PanelFigures {
    QList<double> select, selectStall, rebuild, rebuildStall, floor, floorStall;
};

void measurePanel(const QString& setId, const QString& bigId, const QString& smallId, const QString& content,
                  int rounds, PanelFigures& out)
{
    TessalineWindow w;
    w.show();
    auto* pupSets = w.findChild<QComboBox*>(QStringLiteral("pupSets"));
    pupSets->setCurrentIndex(pupSets->findData(setId));
    QCoreApplication::processEvents();
    auto* list = w.findChild<QTreeView*>(QStringLiteral("lbStandards"));
    auto* panel = w.findChild<QPlainTextEdit*>(QStringLiteral("lblDescription"));
    const QSize panelSize = panel->size();
    for (int r = 0; r < rounds; ++r) {
        // From another standard, as a click selects.
        list->setCurrentIndex(ShownRows::find(list->model(), smallId));
        QCoreApplication::processEvents();
        const Run select = runFromEventLoop([&] { list->setCurrentIndex(ShownRows::find(list->model(), bigId)); }, &w);
        if (w.SelectedNode() != bigId || panel->property("text").toString().size() != content.size())
            qFatal("the panel does not show the standard");
        out.select << select.ms;
        out.selectStall << select.stall;

        const Run rebuild = runFromEventLoop([&] { w.UpdateSelectedSet(); }, &w);
        if (w.SelectedNode() != bigId)
            qFatal("the rebuild lost the standard");
        out.rebuild << rebuild.ms;
        out.rebuildStall << rebuild.stall;

        QPlainTextEdit bare;
        bare.setReadOnly(true);
        bare.resize(panelSize);
        bare.show();
        QCoreApplication::processEvents();
        const Run floor = runFromEventLoop([&] { bare.setPlainText(content); }, &bare);
        out.floor << floor.ms;
        out.floorStall << floor.stall;
    }
}

void runPanel(int rounds)
{
    QString setId;
    CreateSetWithName(QStringLiteral("Panel set"), setId, true);
    const QString smallId = AddRoot(setId, QString(), QStringLiteral("1."), QStringLiteral("A short standard."));
    for (const bool lines : {true, false}) {
        const QString content = tenMegabytes(lines);
        const QString bigId = AddRoot(setId, QString(), QStringLiteral("%1.").arg(lines ? 2 : 3), content);
        if (bigId.isEmpty())
            qFatal("the 10 MB standard was not stored");
        PanelFigures figures;
        measurePanel(setId, bigId, smallId, content, rounds, figures);
        const char* shape = lines ? "80-character lines" : "one paragraph";
        const double select = median(figures.select), floor = median(figures.floor);
        std::printf("10 MB as %s:\n", shape);
        std::printf("  select its standard:        %8.2f ms   longest stall %7.2f ms\n", select,
                    median(figures.selectStall));
        std::printf("  floor, bare QPlainTextEdit: %8.2f ms   longest stall %7.2f ms   ratio %.2f (target <= 1.5, "
                    "no stall over 1,000 ms)\n",
                    floor, median(figures.floorStall), select / floor);
        std::printf("  rebuild selecting it again: %8.2f ms   longest stall %7.2f ms   ratio %.2f\n",
                    median(figures.rebuild), median(figures.rebuildStall), median(figures.rebuild) / floor);
        std::printf("  longest stall of any round: select %.2f ms, rebuild %.2f ms\n",
                    *std::max_element(figures.selectStall.cbegin(), figures.selectStall.cend()),
                    *std::max_element(figures.rebuildStall.cbegin(), figures.rebuildStall.cend()));
    }
}

// ---- The standard editor --------------------------------------------------------------------------------------

void runEditor(int rounds)
{
    // The row holds the content and a few short columns; the store's limit is on the whole row.
    const qsizetype size = Database::kMaxValueBytes - 4096;
    const QString line =
        QStringLiteral("Students explain how the water cycle moves heat and matter around the earth; ").left(79)
        + u'\n';
    QString content;
    content.reserve(size);
    while (content.size() + line.size() <= size)
        content += line;
    QString setId;
    CreateSetWithName(QStringLiteral("Editor set"), setId, true);
    const QString id = AddRoot(setId, QString(), QStringLiteral("1."), content);
    if (id.isEmpty())
        qFatal("the large standard was not stored");
    QList<double> open, openStall, floor, floorStall;
    for (int r = 0; r < rounds; ++r) {
        std::unique_ptr<StandardEditorWindow> editor;
        const Run opened = runFromEventLoop(
            [&] {
                editor = std::make_unique<StandardEditorWindow>(GetStandardsDatabase(), id);
                editor->show();
            },
            [&editor]() -> QWidget* { return editor.get(); });
        if (!editor->IsPrepared() || editor->taDescription->document()->characterCount() != content.size() + 1)
            qFatal("the editor does not hold the content");
        const QSize areaSize = editor->taDescription->size();
        editor.reset();
        open << opened.ms;
        openStall << opened.stall;

        QPlainTextEdit bare;
        bare.resize(areaSize);
        bare.show();
        QCoreApplication::processEvents();
        const Run given = runFromEventLoop([&] { bare.setPlainText(content); }, &bare);
        floor << given.ms;
        floorStall << given.stall;
    }
    const double o = median(open), f = median(floor);
    std::printf("%.1f MiB content as 80-character lines:\n", double(content.size()) / (1024 * 1024));
    std::printf("  open the editor on it:                 %9.2f ms   longest stall %9.2f ms\n", o, median(openStall));
    std::printf("  floor, bare editable QPlainTextEdit:   %9.2f ms   longest stall %9.2f ms\n", f, median(floorStall));
    std::printf("  editor against bare editable QPlainTextEdit: ratio %.2f (target <= 1.5)\n", o / f);
}

// ---- A set of a few very large contents ------------------------------------------------------------------------

// The high-water mark of this process's resident memory, in MiB.
double peakMiB() { return double(ProcStatus::peakKiB()) / 1024.0; }

// In a child: the window shows the set and selects its first standard, its content in the panel. Prints the peak at
// the start, once the set is shown, and once the standard is selected, and the characters in the panel.
int showLargeChild(const QString& setId, const QString& firstId)
{
    const double start = peakMiB();
    TessalineWindow w;
    w.show();
    QCoreApplication::processEvents();
    auto* pupSets = w.findChild<QComboBox*>(QStringLiteral("pupSets"));
    auto* list = w.findChild<QTreeView*>(QStringLiteral("lbStandards"));
    QElapsedTimer t;
    t.start();
    pupSets->setCurrentIndex(pupSets->findData(setId));
    QCoreApplication::processEvents();
    w.repaint();
    const double showMs = msSince(t);
    const double shown = peakMiB();
    t.restart();
    list->setCurrentIndex(ShownRows::find(list->model(), firstId));
    QCoreApplication::processEvents();
    w.repaint();
    const double selectMs = msSince(t);
    auto* panel = w.findChild<QPlainTextEdit*>(QStringLiteral("lblDescription"));
    if (w.SelectedNode() != firstId)
        qFatal("the standard was not selected");
    std::printf("%.1f %.1f %.1f %lld %.0f %.0f\n", start, shown, peakMiB(),
                qint64(panel->property("text").toString().size()), showMs, selectMs);
    return 0;
}

// A set of `count` standards whose contents are `characters` long, as lines of 80; answers its first standard.
QString plantLarge(Database& db, const QString& name, int count, qint64 characters, QString& setId)
{
    CreateSetWithName(name, setId, true);
    QString firstId;
    const QString line = QStringLiteral("Students explain how the water cycle moves heat and matter around the earth")
                             .leftJustified(79, u'.')
                         + u'\n';
    for (int i = 1; i <= count; ++i) {
        const QString id = newId();
        if (firstId.isEmpty())
            firstId = id;
        // Made by the engine, so this process never holds the texts.
        if (!db.Execute(QStringLiteral("INSERT INTO Standards (ID, Group_ID, Abbreviation, Level, HeadingID, Title, "
                                       "Content, LastUpdated, Prefix, Number) VALUES (?, ?, ?, 1, ?, ?, "
                                       "substr(replace(printf('%.*c', ?, 'x'), 'x', ?), 1, ?), "
                                       "'2024-01-02 03:04:05', '', ?)"),
                        {id, id, setId, QString::number(i), QStringLiteral("%1.").arg(i), characters / 80 + 1, line,
                         characters, QStringLiteral("%1.").arg(i)})
            || !db.Commit())
            qFatal("insert failed: %s", qPrintable(db.ErrorMessage()));
    }
    return firstId;
}

void runLarge(Database& db, const QString& sharedFolder, int count, qint64 characters)
{
    QElapsedTimer planting;
    planting.start();
    QString largeSet, oneSet;
    const QString largeFirst = plantLarge(db, QStringLiteral("Large contents"), count, characters, largeSet);
    const QString oneFirst = plantLarge(db, QStringLiteral("One large content"), 1, characters, oneSet);
    std::printf("planted %d + 1 contents of %lld characters in %.0f ms\n", count, characters, msSince(planting));
    ResetForTesting(); // the children open the file afresh
    const auto child = [&](const QString& setId, const QString& firstId) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--large-child"), sharedFolder, setId, firstId});
        if (!process.waitForFinished(30 * 60 * 1000) || process.exitCode() != 0)
            qFatal("the child did not end well");
        const QList<QByteArray> f = process.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 6)
            qFatal("the child printed no figures");
        std::printf("  peak %s MiB at start, %s MiB once the set is shown (in %s ms), %s MiB once its first content "
                    "is selected (in %s ms, %s characters in the panel)\n",
                    f[0].constData(), f[1].constData(), f[4].constData(), f[2].constData(), f[5].constData(),
                    f[3].constData());
        std::fflush(stdout);
        return f[2].toDouble();
    };
    std::printf("the set of %d large contents:\n", count);
    const double large = child(largeSet, largeFirst);
    std::printf("a set of that one content alone:\n");
    const double one = child(oneSet, oneFirst);
    std::printf("peak showing %d contents / peak showing the one: %.2f\n", count, large / one);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--large-child") {
        // The store the parent planted, as ScopedStandardsStore opens it.
        MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), QString::fromLocal8Bit(argv[2]));
        MachineSettings::setOverride(
            QStringLiteral("StandardsDatabaseKey"),
            TestSupport::ScopedStandardsStore::encodedKey(TestSupport::ScopedStandardsStore::testKey()));
        ResetForTesting();
        DisplayPreferences prefs;
        AppObject::setDisplayPreferences(&prefs);
        Dialogs::ScopedRecordingDialogs dialogs;
        const int code = showLargeChild(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
        AppObject::setDisplayPreferences(nullptr);
        return code;
    }
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const QString part = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    TestSupport::ScopedStandardsStore store;
    DisplayPreferences prefs;
    AppObject::setDisplayPreferences(&prefs);
    Dialogs::ScopedRecordingDialogs dialogs;

    auto db = GetStandardsDatabase();
    if (!db)
        qFatal("no store");
    if (part.isEmpty() || part == QStringLiteral("tree"))
        runTree(*db, rounds);
    if (part.isEmpty() || part == QStringLiteral("panel"))
        runPanel(rounds);
    if (part.isEmpty() || part == QStringLiteral("editor"))
        runEditor(rounds);
    if (part == QStringLiteral("large"))
        runLarge(*db, store.sharedFolder(), argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 16,
                 argc > 4 ? std::max<qint64>(1, QString::fromLocal8Bit(argv[4]).toLongLong()) : 67000000);
    AppObject::setDisplayPreferences(nullptr);
    return 0;
}
