#pragma once
// The dialog in which the user adds a standard to a set or edits one. Edit mode shows the standard's prefix,
// number and content and writes them back; add mode proposes the next number and a prefix, and besides Save
// offers Save and Add Sibling / Save and Add Child, which store the standard, report it through the handler and
// prepare the dialog at once for the next one.
#include "standards/ModStandardsDb_Database.h"
#include "standards/ModStandardsDb_Tree.h"
#include "ui/dialogs/ContentArea.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class StoreAction;

class StandardEditorWindow : public QDialog {
    Q_OBJECT
public:
    // Called after Save and Add Sibling (parent ID, new ID) and Save and Add Child (new ID twice); never after
    // plain Save, never in edit mode.
    using NewStandardAddedDelegate = std::function<void(const QString& parentId, const QString& newId)>;

    // Edit mode: the standard to edit.
    StandardEditorWindow(std::shared_ptr<ModStandardsDb::Database> db, const QString& standardId,
                         QWidget* parent = nullptr);
    // Add mode: a new standard of the set under parentId (empty = top level).
    StandardEditorWindow(std::shared_ptr<ModStandardsDb::Database> db, const QString& setId, const QString& parentId,
                         QWidget* parent = nullptr);
    ~StandardEditorWindow() override;

    // False when the store could not be read to prepare the dialog (the user has been told): nothing can be saved,
    // and the opener does not show it.
    bool IsPrepared() const { return mPrepared; }
    // The standard, its parent or its set was found no longer stored (another program may have deleted it), while
    // preparing or at a save; the user has been told. The opener shows the list afresh.
    bool FoundGone() const { return mFoundGone; }

    NewStandardAddedDelegate NewStandardAddedHandler() const { return mNewStandardAddedHandler; }
    void setNewStandardAddedHandler(NewStandardAddedDelegate handler) { mNewStandardAddedHandler = std::move(handler); }

    static QString kAddStandard();
    static QString kEditStandard();
    static QString kPrefix();
    static QString kStdTitle();
    static QString kStdContent();
    static QString kSaveAndAddSibling();
    static QString kSaveAndAddChild();
    static QString kCannotSaveStandard();
    static QString kChangesKept();
    // What was typed stays until the dialog is closed, where trying again cannot help.
    static QString kTypedTextStays();
    // The file was replaced while the dialog was open: saves go into the one there now (%FILE%), or, when there is
    // none that can be used, nothing can be saved.
    static QString kSavingToFileNow();
    static QString kNoFileToSaveIn();
    static QString kCannotReadStandard();
    static QString kCannotPrepareStandard();
    static QString kChangedElsewhere();
    static QString kNothingSaved();
    static QString kSavedWithOtherChanges();

    // Typing stops at this many characters in the prefix field; a longer stored prefix is shown and kept whole.
    static constexpr int kPrefixLimit = 16;
    // What an item of the content area's menu does (its data), so the choice never depends on its caption.
    enum class ContentMenuItem { Cut = 1, Copy, Paste, SelectAll };

    // The controls, each with its member's name as objectName, by which tests and the tab order find it.
    QLabel* StaticText3 = nullptr;
    QLineEdit* tfPrefix = nullptr;
    QLabel* lblNumber = nullptr;
    QLineEdit* tfNumber = nullptr;
    QLabel* lblTitleDesc = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* StaticText2 = nullptr;
    ContentArea* taDescription = nullptr;
    QPushButton* btnSaveAndAddChild = nullptr;
    QPushButton* btnSaveAndAddSibling = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

    // Fills the content area's menu; true: show it.
    bool taDescription_ConstructContextualMenu(QMenu& base);
    // Carries out the chosen item; true when it was one of ours.
    bool taDescription_ContextualMenuAction(QAction* hitItem);
    void btnCancel_Action();
    void btnSave_Action();
    void btnSaveAndAddSibling_Action();
    void btnSaveAndAddChild_Action();
    void tfNumber_TextChange();

    void InitializeAdding();
    void InitializeEditing();
    void SaveAndAddChild();
    void SaveAndAddSibling();
    void SaveAndClose();
    void UpdateTitle();

private:
    void CreateControls();
    void LockControlEdges();
    void ConnectHandlers();
    void Event_Open();
    void tfPrefix_TextEdited(const QString& text);
    // Puts a text into the content area from the program: the user's edits are followed from it.
    void ShowContent(const QString& content);
    // Puts a prefix into the field from the program (not limited: see tfPrefix_TextEdited).
    void ShowPrefix(const QString& prefix);
    // What a save stores, read from the fields now. In edit mode a field the user left as it opened gives the
    // stored text it opened with, exactly.
    ModStandardsDb::StandardTexts ValuesToStore() const;
    // What a save came to: stored; not stored, the user told or asked; or not stored because another program
    // replaced the file during it, nothing said yet: the save is made again in the file there now.
    enum class Saved { Yes, No, FileReplaced };
    // Runs a save (given whether it may answer FileReplaced) in the file the path names, following a replaced
    // file once more when the save met it itself.
    void SaveInFileNow(const std::function<Saved(StoreAction& action, bool mayRetry)>& save);
    // Edit mode's save.
    Saved SaveEdits(StoreAction& action, bool mayRetry);
    // Add mode's save; newId receives the new standard's ID.
    Saved SaveNew(StoreAction& action, bool mayRetry, QString& newId);
    // A save the store did not take: FileReplaced when that may be tried again, else the user is told.
    Saved SaveFailed(StoreAction& action, bool mayRetry);
    // The save kept changes another program made while the dialog was open.
    void TellChangedElsewhere(bool nothingTyped);
    // The content a save stores: the stored content as it was when the user left it so, else the text shown.
    QString ContentToStore() const;
    // Before a save: when another program replaced, removed or rewrote the file since the dialog opened, goes on
    // with the file the path names now (the user is told), or says that there is none that can be used and
    // answers false.
    bool FollowStoreFile();
    // Add mode's store call with the values as the fields hold them now.
    ModStandardsDb::AddedStandard AddWithFieldValues();
    // Save and Add Sibling (false) / Save and Add Child (true): store, report, prepare the next standard.
    void SaveAndPrepareNext(bool underNewStandard);
    // A save the store refused: the dialog stays as it is, so nothing typed is lost.
    void ShowSaveFailed(StoreAction& action);
    // A save found what it writes to no longer stored: the dialog stays as it is, so nothing typed is lost.
    void ShowSaveGone(StoreAction& action);
    // What is gone, in the user's words: the set (add mode) or the standard.
    QString GoneText(StoreAction& action) const;
    // Preparation could not read the store: the fields stay empty and nothing can be saved.
    void ShowUnreadable(StoreAction& action, const QString& message, const QString& explanation = {});
    // Where messages appear: over the dialog once it is shown, over its opener while it is being prepared.
    QWidget* MessageOwner();

    // The prefix field's text before the user's current edit, for the typing limit.
    QString mPrefixBeforeEdit;
    // The content as read from the store (edit mode; empty in add mode): the text area keeps only what it shows
    // (every line break becomes one paragraph end), and follows the user's edits over it (ContentArea).
    QString mStoredContent;

    // The texts the editor opened with (edit mode): what the user saw, to find what changed elsewhere since.
    ModStandardsDb::StandardTexts mOpened;
    bool mPrepared = false;
    bool mFoundGone = false;
    // The number add mode proposed: saved unchanged, the standard takes the number of the place it lands on.
    QString mProposedNumber;
    bool mEditing = false;
    QString mEditingId;
    QString mSetId;
    QString mParentID;
    std::shared_ptr<ModStandardsDb::Database> mStandardsDatabase;
    NewStandardAddedDelegate mNewStandardAddedHandler;
};
