// The standards list's context menu: built afresh on each request from the selected row and the database, and
// carried out on the selected row. A right-click selects the row under the pointer as it is pressed, so the
// selected row is the one the user clicked.
#include "ui/main/TessalineWindow.h"

#include "platform/Guard.h"
#include "shell/StoreAction.h"
#include "shell/Strings.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QTreeView>

std::function<QAction*(QMenu&)> TessalineWindow::sRunMenuHook;

void TessalineWindow::InitializeContextMenu()
{
    lbStandards->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbStandards, &QWidget::customContextMenuRequested, this,
            Guard::wrap("lbStandards_ConstructContextualMenu", [this](const QPoint& position) {
                RunCommand("lbStandards_ConstructContextualMenu",
                           [this, position] { lbStandards_ContextMenuRequested(position); });
            }));
}

void TessalineWindow::lbStandards_ContextMenuRequested(const QPoint& position)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("lbStandardsMenu"));
    if (!lbStandards_ConstructContextualMenu(menu))
        return;
    emit ContextMenuShown();
    QAction* chosen = sRunMenuHook ? sRunMenuHook(menu) : menu.exec(lbStandards->viewport()->mapToGlobal(position));
    if (chosen)
        lbStandards_ContextualMenuAction(chosen);
}

std::optional<TessalineWindow::MenuEntry> TessalineWindow::EntryOf(const QAction* item)
{
    if (!item || !item->data().isValid())
        return std::nullopt;
    return MenuEntry(item->data().toInt());
}

bool TessalineWindow::lbStandards_ConstructContextualMenu(QMenu& menu)
{
    if (mSelectedSet.isEmpty() || mSelectedSet == AddSetTag())
        return false;
    const auto add = [&menu](MenuEntry entry, const QString& text) {
        menu.addAction(text)->setData(int(entry));
    };

    if (const QModelIndex row = SelectedRow(); row.isValid()) {
        // Asked afresh: the first entry follows the database, not the row's look.
        if (ModStandardsDb::GetChildCount(IdOfRow(row)) < 1)
            add(MenuEntry::Edit, Strings::Menus::kEdit());
        else if (lbStandards->isExpanded(row))
            add(MenuEntry::Collapse, kCollapse());
        else
            add(MenuEntry::Expand, kExpand());
        add(MenuEntry::AddChild, kAddChild());
        add(MenuEntry::AddSibling, kAddSibling());
        add(MenuEntry::CopyContent, kCopyContent());
        menu.addSeparator();
    }
    add(MenuEntry::ExpandAll, kExpandAll());
    add(MenuEntry::CollapseAll, kCollapseAll());
    return true;
}

bool TessalineWindow::lbStandards_ContextualMenuAction(QAction* item)
{
    const std::optional<MenuEntry> entry = EntryOf(item);
    if (!entry)
        return false;
    // One busy wait for whatever the entry reads, the commands it runs included.
    const StoreAction action(this, mStandardsDB);
    if (*entry == MenuEntry::ExpandAll) {
        ExpandAll();
        return false;
    }
    if (*entry == MenuEntry::CollapseAll) {
        CollapseAll();
        return false;
    }

    const QModelIndex row = SelectedRow();
    if (mSelectedNode.isEmpty() || !row.isValid())
        return false;
    switch (*entry) {
    case MenuEntry::Expand:
        lbStandards->expand(row);
        break;
    case MenuEntry::Collapse:
        lbStandards->collapse(row);
        break;
    case MenuEntry::Edit:
        EditSelectedStandard();
        break;
    case MenuEntry::AddChild:
        AddChild();
        break;
    case MenuEntry::AddSibling:
        AddSibling();
        break;
    case MenuEntry::CopyContent:
        // The content exactly as stored; a standard that cannot be read leaves the clipboard as it was.
        // (a row no longer stored reads as a record without its ID).
        if (const QString id = IdOfRow(row);
            const auto standard = ModStandardsDb::GetDatabaseStandardForId(id)) {
            if (standard->ID == id)
                QGuiApplication::clipboard()->setText(standard->Content);
        }
        break;
    default:
        break;
    }
    return false;
}
