#pragma once
// The main window: the set selector, the standards tree with the current-standard panel, and the toolbar. This
// file and TessalineWindow.cpp hold the frame: the controls at their fixed places, the toolbar, and the
// window's lifecycle (opening, activation, geometry, closing) with its preference store "TSL". What the controls
// do lives beside it, by concern: TessalineWindow_Sets.cpp (set selector and set commands),
// TessalineWindow_Tree.cpp (standards tree and current-standard panel), TessalineWindow_Commands.cpp (adding,
// editing, deleting, moving and renumbering standards), TessalineWindow_ContextMenu.cpp (the list's menu),
// TessalineWindow_Files.cpp (set files), TessalineWindow_Update.cpp (the update check's menu item and outcomes).
#include "net/IUpdateable.h"
#include "platform/Dialogs.h"
#include "standards/ModStandardsDb_Listing.h"
#include "standards/ModStandardsDb_Tree.h"
#include "ui/main/StandardsTreeModel.h"

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ModStandardsDb {
class Database;
}
class XMLPreferences;
class DisplayPreferences;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QModelIndex;
class QTreeView;
class TextPanel;
class QAction;
class QUrl;
class QDialog;
class QMenu;
class TSLToolbar;
class ToolbarButton;
class ImportToolbarButton;
class ExportToolbarButton;
class AddSetToolbarButton;
class ShowLevelsToolbarButton;
class StoreAction;

class TessalineWindow : public QMainWindow, public IUpdateable {
    Q_OBJECT
public:
    // Builds the window's state, its controls and toolbar, then opens it (restores the geometry, takes the
    // database connection and fills the set selector). Raises what its opening raises, except a database that
    // cannot be opened, which leaves the set controls disabled and says why.
    TessalineWindow();
    ~TessalineWindow() override;

    // The window's texts.
    static QString kAddChild(const QString& language = {});
    static QString kAddRoot(const QString& language = {});
    static QString kAddSet(const QString& language = {});
    static QString kAddSibling(const QString& language = {});
    static QString kAreYouSureDeleteRow(const QString& language = {});
    static QString kAreYouSureDeleteSet(const QString& language = {});
    static QString kAvailableSets(const QString& language = {});
    static QString kClickToAdd(const QString& language = {});
    static QString kCollapse(const QString& language = {});
    static QString kCollapseAll(const QString& language = {});
    static QString kConfirmDeletion(const QString& language = {});
    static QString kCopyContent(const QString& language = {});
    static QString kCurrentStandard(const QString& language = {});
    static QString kDelete(const QString& language = {});
    static QString kDeleteSet(const QString& language = {});
    static QString kDown(const QString& language = {});
    static QString kEditLevels(const QString& language = {});
    static QString kEditSet(const QString& language = {});
    static QString kExpand(const QString& language = {});
    static QString kExpandAll(const QString& language = {});
    static QString kExportButton(const QString& language = {});
    static QString kExportStandardsSet(const QString& language = {});
    static QString kImportButton(const QString& language = {});
    static QString kRunningLatestVersion(const QString& language = {});
    static QString kSelectFileToImport(const QString& language = {});
    static QString kStandardsSet(const QString& language = {});
    static QString kTitle(const QString& language = {});
    static QString kUp(const QString& language = {});
    // Shown when the standards database cannot be opened; DatabaseUnavailableText() names the folder meant.
    static QString kDatabaseUnavailable(const QString& language = {});
    static QString DatabaseUnavailableText();
    // Shown when the standards database refused a change.
    static QString kChangeFailed(const QString& language = {});
    // Shown when another program renamed the set while its name was being edited, with kSetNameKept() when the
    // name was left as it was (nothing stored).
    static QString kSetRenamedElsewhere(const QString& language = {});
    static QString kSetNameKept(const QString& language = {});
    // Shown when another program changed the shown set's custom-numbering option since the window read it and the
    // user left it as it was in the preferences: the set keeps the other program's choice.
    static QString kNumberingChangedElsewhere(const QString& language = {});
    // Shown when Move Up or Move Down found another standard beside the selected one than the list showed (another
    // program added, moved or deleted one there), and when Delete found other standards under the selected one than
    // the list showed: nothing was moved or deleted, and the list is shown afresh.
    static QString kNeighbourChangedElsewhere(const QString& language = {});
    static QString kChildrenChangedElsewhere(const QString& language = {});
    // Shown when a command stopped because what it needed could not be read.
    static QString kStandardsNotRead(const QString& language = {});
    // Shown when the file is there but was left unused (%FILE%: its path).
    static QString kDatabaseDamaged(const QString& language = {});
    // Shown when another program held the file when the window opened.
    static QString kDatabaseInUse(const QString& language = {});
    // Shown when a link stands where the maker's folder (%FOLDER%) or the database (%FILE%) should be.
    static QString kFolderIsLink(const QString& language = {});
    static QString kDatabaseIsLink(const QString& language = {});
    // Shown when another program removed the file (%FILE%) and none is there now.
    static QString kNoDatabaseNow(const QString& language = {});
    // Shown when another program replaced the file (%FILE%) and the window now shows the one there.
    static QString kShowingFileNow(const QString& language = {});
    // Shown when something other than a regular file (%WHAT%: what, in the user's words) stands where the
    // database or its journal goes (%FILE%).
    static QString kFileInTheWay(const QString& language = {});

    // While true, a change of the set selector shows the chosen set again even when it is the shown one.
    bool mForceRefresh = false;

    // Imports a custom standards set file handed over by the desktop (TessalineWindow_Files.cpp).
    void OpenFile(const QString& path);

    // The shown set: its ID, empty for none, AddSetTag() when the database lists no set (TessalineWindow_Sets.cpp).
    QString SelectedSet() const { return mSelectedSet; }
    void setSelectedSet(const QString& value);
    static QString AddSetTag();

    // The standards tree and the current standard (TessalineWindow_Tree.cpp).
    QString SelectedNode() const { return mSelectedNode; }
    void setSelectedNode(const QString& value);
    // Rebuilds the tree of the shown set, opening the remembered rows; the standard selected before stays selected
    // where it is shown, else none is.
    void UpdateSelectedSet();
    void ExpandAll();
    void CollapseAll();
    void AddExpandedRow(const QString& standardId);
    void RemoveExpandedRow(const QString& standardId);
    bool IsRowExpanded(const QString& standardId) const;

    // The update check's outcomes (TessalineWindow_Update.cpp), on the event loop's thread; each is logged.
    void NoUpdateAvailable(bool silent) override;
    // Shows the update window; after "Go to download page" opens the page and quits through File > Quit (so the
    // window's state is saved), or says that the page could not be opened and stays.
    void UpdateAvailable(const QString& appName, const QString& newVersion, const QString& newVersionDate,
                         const QString& oldVersion, const QString& updateURL) override;
    void UpdateError(const Dialogs::MessageBox& dialog, bool silent) override;

    // The standard commands (TessalineWindow_Commands.cpp). Each rebuilds the list when it is done; a store
    // failure is shown to the user and leaves the window working.
    void AddRoot();
    void AddChild();
    void AddSibling();
    void EditSelectedStandard();
    void DeleteRow();
    // Swaps the selected standard with its neighbour step places away (-1 up, +1 down) among its siblings.
    void MoveCurrentStandard(qint32 step);
    // Called by the open standard editor after each standard it adds: shows the new row, selected.
    void NewStandardAdded(const QString& parentId, const QString& newId);
    // Recomputes the set's numbers and titles, unless its numbers are typed by the user.
    void RenumberList();

    // The list's context menu (TessalineWindow_ContextMenu.cpp). The entries, told apart by their action's data.
    enum class MenuEntry { Expand = 1, Collapse, Edit, AddChild, AddSibling, CopyContent, ExpandAll, CollapseAll };
    // Fills the menu for the selected row; false (and nothing added) when no set is shown.
    bool lbStandards_ConstructContextualMenu(QMenu& menu);
    // Carries out a chosen entry; always false, as the list expects.
    bool lbStandards_ContextualMenuAction(QAction* item);
    static std::optional<MenuEntry> EntryOf(const QAction* item);

    // Every modal dialog the window opens runs here: exec() unless a hook is set. Tests set the hook to drive
    // the dialog's controls and end it with accept() or reject(), so no test blocks.
    static std::function<void(QDialog&)> sRunDialogHook;
    // The list's context menu is shown here: exec() at the pointer unless a hook is set, which picks the entry
    // (or none) instead.
    static std::function<QAction*(QMenu&)> sRunMenuHook;
    // The children the list shows under a row, in place of the database's (nullptr: the database). For tests
    // of rows the store's own schema cannot hold.
    static std::function<std::optional<QList<ModStandardsDb::Listing::TreeRow>>(const QString& parentId)>
        sChildRowsHook;

signals:
    // The context menu has been built and is about to be shown (tests read it here).
    void ContextMenuShown();

public:

    // The geometry the window records as its last normal one, and whether it is maximized.
    QRect RecordedGeometry() const { return QRect(mWindowLeft, mWindowTop, mWindowWidth, mWindowHeight); }
    bool RecordedMaximized() const { return mMaximized; }
    bool FirstActivated() const { return mFirstActivated; }
    // False when the database could not be opened: the set controls stay disabled.
    bool HasDatabase() const { return static_cast<bool>(mStandardsDB); }

    // The online help page: the help host's page for the platform the help site serves.
    static QUrl HelpPageAddress();
    // The About box's logo, a PNG image as Base64 text.
    static const char* const kAboutLogo;

    // The toolbar's buttons, registered by their internal names.
    static const char* const kImportButtonName;
    static const char* const kExportButtonName;
    static const char* const kAddSetButtonName;
    static const char* const kShowLevelsButtonName;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Frame (TessalineWindow.cpp).
    void Layout();
    void CreateControls();
    void CreateToolbar();
    void Event_Open();
    void Event_Activate();
    void Event_Close();
    void Event_Maximize();
    void Event_Moved();
    void Event_Resized();
    void Event_Restore();
    void SetWindowPositionAndSize(bool maximized);
    void RestoreGeometry();
    void OpenDatabase();
    void DisableSetControls();
    QString databaseProblem() const;
    // Why the store gave no connection, as the window says it.
    static QString StoreProblemText();
    // The store's file was replaced, moved, removed or rewritten by another program (StoreAction hands it here
    // once the action that found it has ended): the user is told once, and the window goes on with the file the
    // path names now, or keeps its commands off when there is none it can use.
    void StoreFileMoved();
    // On activation: has the file moved or been rewritten while the user was elsewhere, or has what kept the
    // window without a file changed (a file back, the thing in the way gone)?
    void CheckStoreFile();
    void ShowStore(const QString& setId);
    void TSLToolbar1_Action(QAction* item);

    // Set selector and set commands (TessalineWindow_Sets.cpp).
    void InitializeSets(const QString& setId);
    void AddNewSet();
    void ShowLevelEditor();
    void PrefsUpdated(DisplayPreferences& preferences);
    void InitializeSetControls();
    void pupSets_Change();
    void CreateSetWithName(const QString& name);
    void RenameSet();
    void DeleteSelectedSet();
    // The shown set is no longer in the file: shows the sets the file holds, then tells the user (explanation:
    // what became of the command; none: that the list shows the file as it is).
    void ShowSetGone(StoreAction& action, const QString& explanation = {});
    // The shown set's stored name; std::nullopt, with the user told, when it cannot be read or the set is no
    // longer in the file (the sets are then shown afresh).
    std::optional<QString> ShownSetName(StoreAction& action);
    // Shows the set's name as the file holds it now.
    void ShowSetName(const QString& setId);
    void btnEditSet_Action();
    void btnDeleteSet_Action();
    // Asks before a deletion: OK (the default) or Cancel; true for OK.
    bool ConfirmDeletion(const QString& message, Dialogs::Icon icon);

    // Standards tree (TessalineWindow_Tree.cpp).
    void InitializeTree();
    // Nodes for one level's rows; the folders among them that are to be open are queued on mOpening.
    StandardsTreeModel::Nodes MakeRows(const QList<ModStandardsDb::Listing::TreeRow>& rows, bool topLevel = false);
    // Fills every queued folder, and the folders its rows open in turn, in one loop (not yet in the list).
    void FillQueuedRows();
    // Opens in the list the folders the last fill filled.
    void ShowFilledRowsOpen();
    std::optional<QList<ModStandardsDb::Listing::TreeRow>> ChildRowsOf(const QString& parentId);
    QModelIndex SelectedRow() const;
    static QString IdOfRow(const QModelIndex& index);
    void lbStandards_Change();
    void lbStandards_ExpandRow(const QModelIndex& index);
    void lbStandards_CollapseRow(const QModelIndex& index);
    void lbStandards_DoubleClick();
    // The row showing the standard, in order of place; invalid when none does.
    QModelIndex RowForId(const QString& standardId) const;
    // What the list shows of the standard's subtree, from its selected row (std::nullopt when that row does not
    // show it): a deletion takes no more.
    std::optional<ModStandardsDb::ShownSubtree> ShownSubtree(const QString& standardId) const;
    void SelectRow(const QModelIndex& index);
    // After a command changed the set in place: the shown rows' texts are read again.
    void ShowTextsAfresh();

    // Standard commands (TessalineWindow_Commands.cpp).
    void InitializeCommands();
    void btnAddRoot_Action();
    void btnAddChild_Action();
    void btnAddSibling_Action();
    void btnEditStandard_Action();
    void btnDeleteStandard_Action();
    void btnMoveUp_Action();
    void btnMoveDown_Action();
    void AddStandard(const QString& parentId);
    // Runs a modal dialog; the clicks in it are user actions of their own (ModStandardsDb::ActionPause).
    int RunDialog(QDialog& dialog);
    // Renumbers the shown set; false, told through the action, when the store refused.
    bool Renumber(StoreAction& action);
    // The user types the set's numbers (preference or the set's flag), or no set is shown: nothing renumbers.
    // Reads the set's flag: a caller that acts on the answer checks its action for a failed read.
    bool NumbersAreTyped() const;
    // A command found the standard or set it acts on no longer stored (another program may have deleted it):
    // shows the list afresh, then tells the user so through the action.
    void TellGone(StoreAction& action);
    // A command found the rows it acts on changed by another program since the list showed them, and did nothing:
    // shows the list afresh, then tells the user the message through the action.
    void TellChanged(StoreAction& action, const QString& message);
    // Shows the list afresh, the standard selected before still selected where it is shown (else none); the sets
    // afresh as well when the shown set is no longer stored.
    void ShowAfresh();
    // Runs a command: a failure it raises is shown to the user and goes no further.
    void RunCommand(const char* where, const std::function<void()>& command);
    void ShowStoreFailure(const QString& detail);

    // Context menu (TessalineWindow_ContextMenu.cpp).
    void InitializeContextMenu();
    void lbStandards_ContextMenuRequested(const QPoint& position);

    // Menu commands and the dialogs opened from the menus and the toolbar (TessalineWindow_Menus.cpp).
    void AddMenuHandlers();
    bool _AboutMenuItem_Action();
    bool _OptionsMenuItem_Action();
    bool _SK3MSLConversionMenuItem_Action();
    bool _ContactSupportMenuItem_Action();
    bool _AppHelpMenuItem_Action();

    // Update check (TessalineWindow_Update.cpp).
    void BindCheckForUpdateMenuItem();
    bool _CheckForUpdateMenuItem_Action();
    void StartUpdateCheck(bool manual);

    // Set files (TessalineWindow_Files.cpp).
    void ImportSetButtonHandler();
    void ExportCurrentSet();
    void Event_DropObject(const QString& path);
    void ImportSet(const QString& path);
    QString GetInitialDirectoryForSavingAndLoading() const;
    static QString SuggestedExportFileName(const QString& setName);
    static QString ImportRefusedText(const QString& path, const QString& failure);

    // Controls, in the order the user tabs through them (with the labels, the toolbar and the group box where they
    // stand among them); objectName = the member's name.
    QLabel* StaticText3 = nullptr;
    QComboBox* pupSets = nullptr;
    QPushButton* btnDeleteSet = nullptr;
    TSLToolbar* TSLToolbar1 = nullptr;
    QPushButton* btnEditSet = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* btnAddChild = nullptr;
    QPushButton* btnAddSibling = nullptr;
    QPushButton* btnEditStandard = nullptr;
    QPushButton* btnDeleteStandard = nullptr;
    QPushButton* btnMoveDown = nullptr;
    QPushButton* btnMoveUp = nullptr;
    QLabel* lblTitle = nullptr;
    TextPanel* lblDescription = nullptr;
    QPushButton* btnAddRoot = nullptr;
    QTreeView* lbStandards = nullptr;
    StandardsTreeModel* mStandardsModel = nullptr;
    QLabel* lblStandardsSet = nullptr;

    // The toolbar's buttons; the registry holds them too.
    std::shared_ptr<ImportToolbarButton> mImportButton;
    std::shared_ptr<ExportToolbarButton> mExportButton;
    std::shared_ptr<ShowLevelsToolbarButton> mShowLevelsButton;
    std::shared_ptr<AddSetToolbarButton> mAddSetButton;

    // State.
    bool mExpandAll = false;
    QHash<QString, bool> mExpandedRows;
    // While a rebuild opens many rows: the shown set's rows, read once, by parent (TessalineWindow_Tree.cpp).
    std::optional<ModStandardsDb::Listing::RowsByParent> mRowsByParent;
    // While rows are being filled: the folders still to fill (a stack, so any depth of open rows is filled in a
    // loop), the folders filled, and the IDs already shown in this fill (an ID shown twice, a row that would be
    // its own ancestor, is shown as a plain row).
    bool mFilling = false;
    std::vector<StandardsTreeModel::Node*> mOpening;
    std::vector<StandardsTreeModel::Node*> mOpened;
    QSet<QString> mShownIds;
    // The top level of a rebuild under way, whose IDs are not in mShownIds yet (see MakeRows).
    const StandardsTreeModel::Nodes* mUnrecordedTopLevel = nullptr;
    bool mFirstActivated = false;
    bool mMaximized = false;
    std::unique_ptr<XMLPreferences> mPrefs;
    QString mSelectedNode;
    QString mSelectedSet;
    // The set whose standards the list was last built for.
    QString mListedSet;
    std::shared_ptr<ModStandardsDb::Database> mStandardsDB;
    // Why there is no database, as the window says it; empty: DatabaseUnavailableText().
    QString mDatabaseProblem;
    // The file was removed or damaged during the run: the set shown then, to show again when a file is back.
    bool mStoreLost = false;
    QString mSetBeforeLoss;
    // The shown set's custom-numbering flag as last read, what the preference goes back to when storing it fails.
    std::optional<bool> mShownSetNumbering;
    // While the preferences window is open: the custom-numbering option as it showed it.
    std::optional<bool> mNumberingInPreferences;
    qint32 mWindowHeight = 0;
    qint32 mWindowLeft = 0;
    qint32 mWindowTop = 0;
    qint32 mWindowWidth = 0;
};
