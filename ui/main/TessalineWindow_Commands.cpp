// The standard commands: adding, editing, deleting, moving and renumbering the standards of the shown set. Each
// command rebuilds the list when it is done. A failure of the store is shown to the user and the window goes on
// working; the busy cursor comes back on every path.
#include "ui/main/TessalineWindow.h"

#include "ui/dialogs/StandardEditorWindow.h"
#include "ui/main/BusyCursor.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "shell/ModWindow.h"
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
    if (sRunDialogHook) {
        sRunDialogHook(dialog);
        return dialog.result();
    }
    return dialog.exec();
}

// ---- Adding and editing ----------------------------------------------------------------------------------------

void TessalineWindow::AddStandard(const QString& parentId)
{
    StandardEditorWindow editor(mStandardsDB, mSelectedSet, parentId, this);
    editor.setNewStandardAddedHandler(
        [this](const QString& parent, const QString& added) { NewStandardAdded(parent, added); });
    ModWindow::MoveWindowToBeOnParentWindow(&editor, this);
    // The list is rebuilt however the editor closed, also when it failed.
    const auto rebuild = qScopeGuard([this] { UpdateSelectedSet(); });
    RunDialog(editor);
}

void TessalineWindow::AddRoot()
{
    // Standards belong to a listed set; the placeholder stands for none.
    if (mSelectedSet.isEmpty() || mSelectedSet == AddSetTag() || !mStandardsDB)
        return;
    AddStandard(QString());
}

void TessalineWindow::AddChild()
{
    if (mSelectedNode.isEmpty() || !mStandardsDB)
        return;
    AddStandard(mSelectedNode);
}

void TessalineWindow::AddSibling()
{
    if (mSelectedNode.isEmpty() || !mStandardsDB)
        return;
    // The sibling of a top-level standard is itself top-level.
    AddStandard(ModStandardsDb::GetParentId(mSelectedNode));
}

void TessalineWindow::EditSelectedStandard()
{
    if (mSelectedNode.isEmpty() || !mStandardsDB)
        return;
    StandardEditorWindow editor(mStandardsDB, mSelectedNode, this);
    ModWindow::MoveWindowToBeOnParentWindow(&editor, this);
    const auto rebuild = qScopeGuard([this] { UpdateSelectedSet(); });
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
    auto rebuild = qScopeGuard([this] { UpdateSelectedSet(); });
    if (mSelectedNode.isEmpty() || !mStandardsDB)
        return;

    if (!ConfirmDeletion(kAreYouSureDeleteRow(), Dialogs::Icon::Question))
        return;

    const BusyCursor busy;
    const QString id = mSelectedNode;
    if (NumbersAreTyped()) {
        if (ModStandardsDb::DeleteStandardWithChildren(id, true) <= 0) {
            ShowStoreFailure(QString());
            return;
        }
    } else {
        // Deleting, closing the gap and renumbering in one pass over the set.
        // Below 0: deleted, but the renumbering after it failed; said all the same, and the list is rebuilt.
        if (ModStandardsDb::DeleteStandardAndRenumberSet(mSelectedSet, id) <= 0) {
            ShowStoreFailure(QString());
            return;
        }
    }
    // The list knows what changed: the row goes, and the row now at its place is selected, as a rebuild would:
    // the first one shown after the deleted row and its rows (none past the end).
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
    const QString id = IdOfRow(selected);
    const qint32 position = ModStandardsDb::GetHeadingId(id);
    const QString parentId = ModStandardsDb::GetParentId(id);
    // The first standard moved up or the last moved down has no neighbour: nothing to do, nothing begun.
    const auto neighbour =
        ModStandardsDb::GetStandardAtHeadingIdForParent(mSelectedSet, parentId, position + step);
    if (!neighbour || neighbour->ID.isEmpty() || neighbour->ID == id)
        return;

    const BusyCursor busy;
    if (!ModStandardsDb::Listing::SwapPositions(*mStandardsDB, id, position, neighbour->ID, position + step)) {
        // Rolled back: both Positions are as they were, and so is the list.
        ShowStoreFailure(QString());
        return;
    }
    Renumber();
    // Two neighbours without open rows change places in the list itself; anything else is rebuilt.
    const QModelIndex next = selected.siblingAtRow(selected.row() + step);
    if (IdOfRow(next) == neighbour->ID && !lbStandards->isExpanded(selected) && !lbStandards->isExpanded(next)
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

bool TessalineWindow::Renumber()
{
    if (NumbersAreTyped())
        return false;
    if (!ModStandardsDb::RenumberAllStandardsForSet(mSelectedSet, QString())) {
        ShowStoreFailure(QString());
        return false;
    }
    return true;
}

void TessalineWindow::RenumberList()
{
    if (Renumber())
        UpdateSelectedSet();
}
