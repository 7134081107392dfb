#pragma once
// The main window over a shared file: another program (a connection of its own on the store's file) changes rows
// between the window's read and the user's click. The sets it works on, the command runner and what the tests
// read back.
#include "tests/ui/tst_window_fixture.h"

#include "shell/StoreAction.h"
#include "ui/dialogs/StandardEditorWindow.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>

namespace SharedFileTest {

using WindowTest::Fixture;

// Another program with a connection of its own on the store's file; each statement commits at once.
class OtherProgram {
public:
    explicit OtherProgram(const Fixture& f) : mDb(f.store().databaseFile())
    {
        if (!mDb.Connect(TestSupport::ScopedStandardsStore::testKey()))
            qFatal("the other program cannot open the file: %s", qPrintable(mDb.ErrorMessage()));
    }
    void run(const QString& sql, const QList<ModStandardsDb::SqlValue>& values = {})
    {
        if (!mDb.Execute(sql, values) || !mDb.Commit())
            qFatal("the other program's statement failed: %s", qPrintable(mDb.ErrorMessage()));
    }
    // Deletes standards by ID ("A", "B1"), or the whole set for "set".
    void remove(const QString& setId, const QStringList& ids)
    {
        for (const QString& id : ids) {
            if (id != QStringLiteral("set")) {
                run(QStringLiteral("DELETE FROM Standards WHERE ID=?"), {id});
                continue;
            }
            for (const char* table : {"Standards", "StandardLevels", "StandardAbbreviations"})
                run(QStringLiteral("DELETE FROM %1 WHERE Abbreviation=?").arg(QLatin1String(table)), {setId});
        }
    }

    // Changes as listed: "-ID" deletes a standard, "+ID parent position number content" adds one and "@ID parent
    // position" puts one at another place ("-" as parent: the top level), as another program stores them, without
    // closing gaps or renumbering.
    void apply(const QString& setId, const QStringList& changes)
    {
        const auto parentValue = [](const QString& parent) {
            return parent == QStringLiteral("-") ? ModStandardsDb::SqlValue() : ModStandardsDb::SqlValue(parent);
        };
        for (const QString& change : changes) {
            if (change.startsWith(u'-')) {
                remove(setId, {change.mid(1)});
                continue;
            }
            const QStringList c = change.mid(1).split(u' ');
            if (change.startsWith(u'@')) {
                run(QStringLiteral("UPDATE Standards SET Parent_ID=?, HeadingID=? WHERE ID=?"),
                    {parentValue(c[1]), c[2], c[0]});
                continue;
            }
            run(QStringLiteral("INSERT INTO Standards (ID, Parent_ID, Group_ID, Abbreviation, Level, HeadingID, "
                               "Title, Content, LastUpdated, Prefix, Number) VALUES (?, ?, ?, ?, 1, ?, ?, ?, "
                               "'2024-01-02 03:04:05', '', ?)"),
                {c[0], parentValue(c[1]), c[0], setId, c[2], c[3], c[4], c[3]});
        }
    }

private:
    ModStandardsDb::Database mDb;
};

// The set "Science": A, B, C at the top level (1., 2., 3.), B with the children B1 and B2; and the set "Maths"
// with one standard M, which the window shows when Science is gone.
struct Sets {
    QString science;
    QString maths;
    static Sets make()
    {
        Sets s{Fixture::makeSet(QStringLiteral("Science")), Fixture::makeSet(QStringLiteral("Maths"))};
        Fixture::plant(s.science,
                       {{QStringLiteral("A"), QString(), 1, QStringLiteral("1."), QStringLiteral("a")},
                        {QStringLiteral("B"), QString(), 2, QStringLiteral("2."), QStringLiteral("b")},
                        {QStringLiteral("C"), QString(), 3, QStringLiteral("3."), QStringLiteral("c")},
                        {QStringLiteral("B1"), QStringLiteral("B"), 1, QStringLiteral("2.1."), QStringLiteral("b1")},
                        {QStringLiteral("B2"), QStringLiteral("B"), 2, QStringLiteral("2.2."), QStringLiteral("b2")}});
        Fixture::plant(s.maths, {{QStringLiteral("M"), QString(), 1, QStringLiteral("1."), QStringLiteral("m")}});
        return s;
    }
};

// Every stored standard as "ID parent position number content" ("-" for the top level), ordered by ID; a new
// standard, whose ID is made up, as "new" (B3 and D are added by the other program).
inline QStringList storedStandards()
{
    static const QSet<QString> planted{QStringLiteral("A"),  QStringLiteral("B"),  QStringLiteral("C"),
                                       QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B3"),
                                       QStringLiteral("D"),  QStringLiteral("M")};
    QStringList out;
    auto rs = ModStandardsDb::RequireDatabase().Select(
        QStringLiteral("SELECT ID, IFNULL(Parent_ID, '-'), HeadingID, Number, Content FROM Standards ORDER BY ID"));
    if (!rs)
        return {QStringLiteral("unreadable")};
    for (; !rs->AtEnd(); rs->MoveNext()) {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << rs->IdxField(c).StringValue();
        for (int c : {0, 1}) {
            if (!planted.contains(cells[c]) && cells[c] != QStringLiteral("-"))
                cells[c] = QStringLiteral("new");
        }
        out << cells.join(u' ');
    }
    out.sort();
    return out;
}

// The messages shown, in order.
inline QStringList messagesShown(Fixture& f)
{
    QStringList out;
    for (const Dialogs::Shown& shown : f.dialogs().shown)
        out << shown.message.message;
    return out;
}

// Runs a command on the selected row as the user would: "edit", "addChild", "addSibling" from the toolbar
// buttons or the list's context menu (via "menu"), "addRoot" from its button.
inline void runCommand(Fixture& f, const QString& command, const QString& via)
{
    static const QHash<QString, std::pair<const char*, TessalineWindow::MenuEntry>> commands{
        {QStringLiteral("edit"), {"btnEditStandard", TessalineWindow::MenuEntry::Edit}},
        {QStringLiteral("addChild"), {"btnAddChild", TessalineWindow::MenuEntry::AddChild}},
        {QStringLiteral("addSibling"), {"btnAddSibling", TessalineWindow::MenuEntry::AddSibling}},
        {QStringLiteral("addRoot"), {"btnAddRoot", TessalineWindow::MenuEntry::Edit}}};
    const auto [button, entry] = commands.value(command);
    if (via == QStringLiteral("menu")) {
        QAction item;
        item.setData(int(entry));
        f.window().lbStandards_ContextualMenuAction(&item);
    } else {
        f.button(button)->click();
    }
}

// Shows the row of the standard selected, its parent open.
inline void select(Fixture& f, const QString& id)
{
    if (id.startsWith(u'B') && id.size() > 1)
        f.rowFor(QStringLiteral("B"))->setExpanded(true);
    if (!id.isEmpty())
        f.rowFor(id)->setSelected(true);
}

// The window showing Science, the standard selected (none: ""), and the other program on the same file.
struct Scene {
    explicit Scene(const QString& selected, bool typedNumbers = false)
    {
        if (typedNumbers)
            ModStandardsDb::SetAllowCustomNumbering(sets.science, true);
        f.open();
        f.choose(sets.science);
        select(f, selected);
    }
    Fixture f;
    const Sets sets = Sets::make();
    OtherProgram other{f};
};

// The stored standards of Science (storedStandards() but for M).
inline QStringList scienceStored()
{
    QStringList science = storedStandards();
    science.removeAll(QStringLiteral("M - 1 1. m"));
    return science;
}

} // namespace SharedFileTest
