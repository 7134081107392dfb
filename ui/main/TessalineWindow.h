#pragma once
// The main window: the set selector, the standards tree with the current-standard panel, and the toolbar. This
// file and TessalineWindow.cpp hold the frame: the controls at their design places, the toolbar, and the
// window's lifecycle (opening, activation, geometry, closing) with its preference store "TSL". What the controls
// do lives beside it, by concern: TessalineWindow_Sets.cpp (set selector and set commands),
// TessalineWindow_Tree.cpp (standards tree and current-standard panel), TessalineWindow_Files.cpp (set files),
// TessalineWindow_Update.cpp (the update check's menu item and outcomes).
#include "net/IUpdateable.h"
#include "standards/ModStandardsDb_Listing.h"

#include <QHash>
#include <QMainWindow>
#include <QString>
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
class QTreeWidget;
class QTreeWidgetItem;
class QAction;
class TSLToolbar;
class ToolbarButton;
class ImportToolbarButton;
class ExportToolbarButton;
class AddSetToolbarButton;
class ShowLevelsToolbarButton;

class TessalineWindow : public QMainWindow, public IUpdateable {
    Q_OBJECT
public:
    // Builds the window's state, its controls and toolbar, then opens it (restores the geometry, takes the
    // database connection and fills the set selector). Raises what its opening raises, except a database that
    // cannot be opened, which leaves the set controls disabled and says why.
    TessalineWindow();
    ~TessalineWindow() override;

    // The window's texts.
    static QString kAddChild();
    static QString kAddRoot();
    static QString kAddSet();
    static QString kAddSibling();
    static QString kAreYouSureDeleteRow();
    static QString kAreYouSureDeleteSet();
    static QString kAvailableSets();
    static QString kClickToAdd();
    static QString kCollapse();
    static QString kCollapseAll();
    static QString kConfirmDeletion();
    static QString kConfirmOverwrite();
    static QString kCopyContent();
    static QString kCurrentStandard();
    static QString kDelete();
    static QString kDeleteSet();
    static QString kDown();
    static QString kEditLevels();
    static QString kEditSet();
    static QString kExpand();
    static QString kExpandAll();
    static QString kExportButton();
    static QString kExportStandardsSet();
    static QString kHasSetWithName();
    static QString kImportButton();
    static QString kRunningLatestVersion();
    static QString kSelectFileToImport();
    static QString kStandardsSet();
    static QString kTitle();
    static QString kUp();
    // Shown when the standards database cannot be opened.
    static QString kDatabaseUnavailable();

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
    // Rebuilds the tree of the shown set, opening the remembered rows and reselecting by place.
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

signals:
    // A double click on a selected row: the standard in SelectedNode() is to be edited.
    void StandardEditRequested();

public:

    // The geometry the window records as its last normal one, and whether it is maximized.
    QRect RecordedGeometry() const { return QRect(mWindowLeft, mWindowTop, mWindowWidth, mWindowHeight); }
    bool RecordedMaximized() const { return mMaximized; }
    bool FirstActivated() const { return mFirstActivated; }
    // False when the database could not be opened: the set controls stay disabled.
    bool HasDatabase() const { return static_cast<bool>(mStandardsDB); }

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
    void btnEditSet_Action();
    void btnDeleteSet_Action();

    // Standards tree (TessalineWindow_Tree.cpp).
    void InitializeTree();
    static QTreeWidgetItem* MakeStandardRow(const QString& id, const QString& title, const QString& content,
                                            bool folder);
    void AddRows(QTreeWidgetItem* parent, const QList<ModStandardsDb::Listing::TreeRow>& rows);
    int FlatIndexOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* ItemAtFlatIndex(int index) const;
    void lbStandards_Change();
    void lbStandards_ExpandRow(QTreeWidgetItem* item);
    void lbStandards_CollapseRow(QTreeWidgetItem* item);
    void lbStandards_DoubleClick();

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

    // Controls, in the order of the design; objectName = the member's name.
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
    QLabel* lblDescription = nullptr;
    QPushButton* btnAddRoot = nullptr;
    QTreeWidget* lbStandards = nullptr;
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
    bool mFirstActivated = false;
    bool mMaximized = false;
    std::unique_ptr<XMLPreferences> mPrefs;
    QString mSelectedNode;
    QString mSelectedSet;
    std::shared_ptr<ModStandardsDb::Database> mStandardsDB;
    qint32 mWindowHeight = 0;
    qint32 mWindowLeft = 0;
    qint32 mWindowTop = 0;
    qint32 mWindowWidth = 0;
};
