// The standard commands: adding, editing, deleting, moving and renumbering the standards of the shown set. Each
// command rebuilds the list when it is done. A failure of the store is shown to the user and the window goes on
// working; the busy cursor comes back on every path.
//
// The file is shared, so what the list shows may be gone by the time of the click: each command then says so and
// shows the list afresh, and the store's writes find out in their own transaction whether what they write to is
// still there (ModStandardsDb::WriteOutcome::Gone).
//
// Each command is one StoreAction: its statements share one busy wait, and it reads what it needs first and
// stops, saying why once, when a read failed (another program holding the file, most often), instead of acting
// on a neutral answer: no editor opens on a made-up number, nothing is moved, deleted or renumbered.
#include "ui/main/TessalineWindow.h"

#include "ui/dialogs/StandardEditorWindow.h"
#include "ui/main/BusyCursor.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "shell/ModWindow.h"
#include "shell/StoreAction.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Listing.h"
#include "standards/ModStandardsDb_Tree.h"

#include <QDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTreeView>

std::function<void(QDialog&)> TessalineWindow::sRunDialogHook;

void TessalineWindow::InitializeCommands()
{
    const auto bind = [this](QPushButton* button, const char* where, void (TessalineWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                Guard::wrap(where, [this, where, handler] { RunCommand(where, [this, handler] { (this->*handler)(); }); }));
    };
    bind(btnAddRoot, "btnAddRoot_Action", &TessalineWindow::btnAddRoot_Action);
    bind(btnAddChild, "btnAddChild_Action", &TessalineWindow::btnAddChild_Action);
    bind(btnAddSibling, "btnAddSibling_Action", &TessalineWindow::btnAddSibling_Action);
    bind(btnEditStandard, "btnEditStandard_Action", &TessalineWindow::btnEditStandard_Action);
    bind(btnDeleteStandard, "btnDeleteStandard_Action", &TessalineWindow::btnDeleteStandard_Action);
    bind(btnMoveUp, "btnMoveUp_Action", &TessalineWindow::btnMoveUp_Action);
    bind(btnMoveDown, "btnMoveDown_Action", &TessalineWindow::btnMoveDown_Action);
}

void TessalineWindow::btnAddRoot_Action() { AddRoot(); }
void TessalineWindow::btnAddChild_Action() { AddChild(); }
void TessalineWindow::btnAddSibling_Action() { AddSibling(); }
void TessalineWindow::btnEditStandard_Action() { EditSelectedStandard(); }
void TessalineWindow::btnDeleteStandard_Action() { DeleteRow(); }
void TessalineWindow::btnMoveUp_Action() { MoveCurrentStandard(-1); }
void TessalineWindow::btnMoveDown_Action() { MoveCurrentStandard(+1); }

void TessalineWindow::RunCommand(const char* where, const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        Guard::reportCurrentException(where);
        ShowStoreFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        Guard::reportCurrentException(where);
        ShowStoreFailure(QString());
    }
}

void TessalineWindow::ShowStoreFailure(const QString& detail)
{
    Dialogs::inform(this, kTitle(), kChangeFailed(), detail, Dialogs::Icon::Caution);
}

int TessalineWindow::RunDialog(QDialog& dialog)
{
    const ModStandardsDb::ActionPause pause(mStandardsDB.get());
    if (sRunDialogHook) {
        sRunDialogHook(dialog);
        return dialog.result();
    }
    return dialog.exec();
}

void TessalineWindow::TellGone(StoreAction& action)
{
    // A set that could not be read is not said to be gone.
    const bool setGone = !ModStandardsDb::HasSetForId(mSelectedSet) && !action.Failed();
    // Shown afresh first: the message says the list shows what the file holds, and so it does behind it.
    ShowAfresh();
    action.Tell(kTitle(), setGone ? StoreAction::kSetGone() : StoreAction::kStandardGone(),
                StoreAction::kListShownAfresh());
}

void TessalineWindow::TellChanged(StoreAction& action, const QString& message)
{
    // Shown afresh first, as when it is gone.
    ShowAfresh();
    action.Tell(kTitle(), message, StoreAction::kListShownAfresh());
}

void TessalineWindow::ShowAfresh()
{
    const bool isSet = !mSelectedSet.isEmpty() && mSelectedSet != AddSetTag();
    StoreAction action(this, mStandardsDB);
    const bool setStored = !isSet || ModStandardsDb::HasSetForId(mSelectedSet);
    // A set that could not be read is not taken for gone.
    if (setStored || action.Failed())
        UpdateSelectedSet();
    else
        InitializeSets(QString());
}

// ---- Adding and editing ----------------------------------------------------------------------------------------

void TessalineWindow::AddStandard(const QString& parentId)
{
    StandardEditorWindow editor(mStandardsDB, mSelectedSet, parentId, this);
    // Without the number and prefix to propose the editor does not open; it has said why. Without the set or
    // the parent to add to, the list is shown as the file holds it now.
    if (!editor.IsPrepared()) {
        if (editor.FoundGone())
            ShowAfresh();
        return;
    }
    editor.setNewStandardAddedHandler(
        [this](const QString& parent, const QString& added) { NewStandardAdded(parent, added); });
    ModWindow::MoveWindowToBeOnParentWindow(&editor, this);
    // The list is rebuilt however the editor closed, also when it failed.
    const auto rebuild = qScopeGuard([this] { ShowAfresh(); });
    RunDialog(editor);
}

void TessalineWindow::AddRoot()
{
    // Standards belong to a listed set; the placeholder stands for none.
    if (mSelectedSet.isEmpty() || mSelectedSet == AddSetTag() || !mStandardsDB)
        return;
    const StoreAction action(this, mStandardsDB);
    AddStandard(QString());
}

void TessalineWindow::AddChild()
{
    if (mSelectedNode.isEmpty() || !mStandardsDB)
        return;
    const StoreAction action(this, mStandardsDB);
    AddStandard(mSelectedNode);
}

void TessalineWindow::AddSibling()
{
    if (mSelectedNode.isEmpty() || !mStandardsDB)
        return;
    StoreAction action(this, mStandardsDB);
    // The sibling of a top-level standard is itself top-level; a parent that could not be read is not the top,
    // nor is the parent of a standard no longer stored (it reads as none).
    const auto standard = ModStandardsDb::GetDatabaseStandardForId(mSelectedNode);
    if (!standard || action.Failed()) {
        action.Tell(kTitle(), kStandardsNotRead());
        return;
    }
    if (standard->ID != mSelectedNode) {
        TellGone(action);
        return;
    }
    AddStandard(standard->ParentID);
}

void TessalineWindow::EditSelectedStandard()
{
    if (mSelectedNode.isEmpty() || !mStandardsDB)
        return;
    const StoreAction action(this, mStandardsDB);
    StandardEditorWindow editor(mStandardsDB, mSelectedNode, this);
    // A standard that could not be read is not offered for editing, nor one no longer stored; the editor has said
    // why.
    if (!editor.IsPrepared()) {
        if (editor.FoundGone())
            ShowAfresh();
        return;
    }
    ModWindow::MoveWindowToBeOnParentWindow(&editor, this);
    const auto rebuild = qScopeGuard([this] { ShowAfresh(); });
    RunDialog(editor);
}

void TessalineWindow::NewStandardAdded(const QString& parentId, const QString& newId)
{
    // The new row is to be seen however deep it lies: its parent and every row above it open.
    QSet<QString> seen;
    for (QString id = parentId; !id.isEmpty() && !seen.contains(id); id = ModStandardsDb::GetParentId(id)) {
        seen.insert(id);
        AddExpandedRow(id);
    }
    UpdateSelectedSet();
    SelectRow(RowForId(newId));
}

// ---- Deleting ----------------------------------------------------------------------------------------------------

void TessalineWindow::DeleteRow()
{
    StoreAction action(this, mStandardsDB);
    auto rebuild = qScopeGuard([this] { UpdateSelectedSet(); });
    if (mSelectedNode.isEmpty() || !mStandardsDB)
        return;

    if (!ConfirmDeletion(kAreYouSureDeleteRow(), Dialogs::Icon::Question))
        return;

    const BusyCursor busy;
    const QString id = mSelectedNode;
    // A flag that could not be read must not let typed numbers be renumbered.
    const bool typed = NumbersAreTyped();
    if (action.Failed()) {
        rebuild.dismiss();
        action.Tell(kTitle(), kStandardsNotRead());
        return;
    }
    // Without typed numbers: deleting, closing the gap and renumbering in one pass over the set. Only what the
    // list shows under the standard goes with it: when another program has changed that since, nothing does.
    qint32 deleted = 0;
    const auto outcome = ModStandardsDb::DeleteStandardOfSet(mSelectedSet, id, !typed, deleted, ShownSubtree(id));
    if (outcome == ModStandardsDb::WriteOutcome::Changed) {
        rebuild.dismiss();
        TellChanged(action, kChildrenChangedElsewhere());
        return;
    }
    if (outcome == ModStandardsDb::WriteOutcome::Gone) {
        // Deleted by another program first: the gap among the siblings the list showed it with is closed all
        // the same, as this deletion would have closed it (the set and parent as shown, not as the missing row
        // would read).
        rebuild.dismiss();
        if (ModStandardsDb::RepairHeadingIDsForParent(mSelectedSet, IdOfRow(SelectedRow().parent()), true) && !typed)
            ModStandardsDb::RenumberAllStandardsForSet(mSelectedSet, QString());
        TellGone(action);
        return;
    }
    if (deleted <= 0) {
        // 0: nothing deleted, the list is as it was. Below 0: deleted, but the renumbering after it failed; said
        // all the same, and the list is rebuilt.
        if (deleted == 0)
            rebuild.dismiss();
        action.Tell(kTitle(), kChangeFailed());
        return;
    }
    // The list knows what changed: the row goes with the rows it showed under it, which were all the deletion
    // took, and the list is otherwise as the user saw it. The row now shown at its place is selected, the first
    // one after the deleted row and its rows (none past the end): the panel shows it before any further command.
    const QModelIndex row = SelectedRow();
    if (IdOfRow(row) != id)
        return;
    QPersistentModelIndex following;
    for (QModelIndex at = row; at.isValid() && !following.isValid(); at = at.parent())
        following = at.siblingAtRow(at.row() + 1);
    // While the row goes, the list would make a neighbour current and selected, and the panel would read the
    // neighbour's place before the gap is closed: nothing is current or selected until the row is gone, and the
    // selection afterwards is a change the panel follows.
    lbStandards->selectionModel()->clear();
    mStandardsModel->RemoveRow(mStandardsModel->NodeAt(row));
    ShowTextsAfresh();
    SelectRow(following);
    rebuild.dismiss();
}

// ---- Moving ------------------------------------------------------------------------------------------------------

void TessalineWindow::MoveCurrentStandard(qint32 step)
{
    const QModelIndex selected = SelectedRow();
    if (!selected.isValid() || !mStandardsDB)
        return;
    StoreAction action(this, mStandardsDB);
    const QString id = IdOfRow(selected);
    // Read before anything is written, as everything the move decides on.
    const bool typed = NumbersAreTyped();
    if (action.Failed()) {
        action.Tell(kTitle(), kStandardsNotRead());
        return;
    }
    const BusyCursor busy;
    // The neighbour is the nearest sibling on that side in the file as it is at the swap, across any gap, and it
    // must be the one the list shows there (none: none): another one there is a standard the user has not seen.
    // Where the numbers are the set's own, the group is closed up and the set renumbered in the same transaction.
    const QString shownNeighbour = IdOfRow(selected.siblingAtRow(selected.row() + step));
    const ModStandardsDb::MovedStandard moved =
        typed ? ModStandardsDb::MoveStandardOneStep(mSelectedSet, id, step, shownNeighbour)
              : ModStandardsDb::MoveStandardAndRenumberSet(mSelectedSet, id, step, shownNeighbour);
    if (moved.outcome == ModStandardsDb::WriteOutcome::Gone) {
        TellGone(action);
        return;
    }
    if (moved.outcome == ModStandardsDb::WriteOutcome::Changed) {
        TellChanged(action, kNeighbourChangedElsewhere());
        return;
    }
    if (moved.outcome != ModStandardsDb::WriteOutcome::Done) {
        // Rolled back: both Positions are as they were, and so is the list.
        action.Tell(kTitle(), kChangeFailed());
        return;
    }
    // The first standard moved up or the last moved down has no neighbour: nothing to do, nothing written.
    if (moved.neighbourId.isEmpty())
        return;
    // Two neighbours without open rows change places in the list itself, when no other Position of their group
    // changed; anything else is rebuilt.
    const QModelIndex next = selected.siblingAtRow(selected.row() + step);
    if (!moved.groupClosed && IdOfRow(next) == moved.neighbourId && !lbStandards->isExpanded(selected)
        && !lbStandards->isExpanded(next)
        && mStandardsModel->SwapRows(mStandardsModel->NodeAt(selected), mStandardsModel->NodeAt(next))) {
        ShowTextsAfresh();
        SelectRow(next);
        return;
    }
    UpdateSelectedSet();
    SelectRow(RowForId(id));
}

// ---- Renumbering -------------------------------------------------------------------------------------------------

bool TessalineWindow::NumbersAreTyped() const
{
    // Typed numbers are never overwritten: the user's preference or the set's own flag says they are typed.
    DisplayPreferences* prefs = AppObject::DisplayPreferences();
    if (prefs && prefs->GetBoolean(QStringLiteral("AllowCustomNumbering"), false))
        return true;
    return mSelectedSet.isEmpty() || mSelectedSet == AddSetTag() || ModStandardsDb::GetAllowCustomNumbering(mSelectedSet);
}

bool TessalineWindow::Renumber(StoreAction& action)
{
    if (ModStandardsDb::RenumberAllStandardsForSet(mSelectedSet, QString()))
        return true;
    action.Tell(kTitle(), kChangeFailed());
    return false;
}

void TessalineWindow::RenumberList()
{
    StoreAction action(this, mStandardsDB);
    const bool typed = NumbersAreTyped();
    if (action.Failed()) {
        action.Tell(kTitle(), kStandardsNotRead());
        return;
    }
    if (!typed && Renumber(action))
        UpdateSelectedSet();
}
