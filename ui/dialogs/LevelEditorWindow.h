#pragma once
// The dialog in which the user edits the levels of one standards set: adds a level after the last one, deletes
// the last one, renames a level in place and picks a level's numbering format from a menu. Every change goes
// into the store at once; the list is refilled from the store after each change the store accepts. OK, Return,
// Escape and the close box all just close it, each alike: a name still being typed is stored (or refused, and the
// user told) before the dialog goes. So is it before a toolbar change, whose buttons take no focus from the cell.
// Each change is a StoreAction: a change the store refuses, or one made while another program holds the file, is
// told once and leaves the rows as they were. A change to a level that another program deleted is told and the
// rows are read again; when the set itself has gone, that is told and the dialog closes (SetGone()).
//
// Rows are tied to the level they show (its number is kept in the row), not to their place: an imported set may
// have gaps in its level numbers.
#include <QDialog>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace ModStandardsDb {
class Database;
enum class WriteOutcome;
} // namespace ModStandardsDb
class AddLevelToolbarButton;
class DeleteLevelToolbarButton;
class QAction;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class StoreAction;
class TSLToolbar;

class LevelEditorWindow : public QDialog {
    Q_OBJECT
public:
    LevelEditorWindow(std::shared_ptr<ModStandardsDb::Database> database, const QString& setId,
                      QWidget* parent = nullptr);
    ~LevelEditorWindow() override;

    static QString kTitle();
    static QString kLevelHeading();
    static QString kNameHeading();
    static QString kNumberFormatHeading();
    static QString kLevelsShownInSkelda();
    static QString kNameNotStored();
    static QString kLevelsNotRead();
    static QString kLevelsNotStored();
    static QString kLevelGone();
    static QString kTypedNameNotStored();
    static QString kLevelRenamedElsewhere();
    static QString kFormatChangedElsewhere();
    static QString kLevelKept();
    // Add Level and Delete Last Level found the levels changed elsewhere since the list showed them: nothing changed.
    static QString kLevelsChangedElsewhere();
    static QString kNameLabel();
    static QString kFormatLabel();

    // The toolbar buttons' internal names.
    static const char* const kAddLevelButtonName;
    static const char* const kDeleteLevelButtonName;

    QString SetId() const { return mSetId; }
    // False when the levels could not be read when it opened (the user has been told): the opener does not show it.
    bool IsPrepared() const { return mPrepared; }
    // The set is no longer in the file (another program deleted it): the user has been told, and the dialog has
    // closed or did not open. The opener shows its sets afresh.
    bool SetGone() const { return mSetGone; }

    // Settles a name still being typed, then closes: every way of closing ends here.
    void done(int result) override;

    // The four changes; each refills the list when the store accepts it.
    void AddNewLevel();
    void DeleteLastLevel();
    void UpdateLevelName(qint32 level, const QString& name);
    void UpdateNumberFormat(qint32 level, const QString& format);

    // The level a row shows; 0 for no row.
    static qint32 LevelOfRow(const QTreeWidgetItem* item);

    // A click in a cell, x and y measured from the cell's top left corner: a click in the name column starts
    // editing the name, one at the right end of the format column opens the format menu.
    void lbLevels_CellClick(int row, int column, int x, int y);
    // Where the format column's menu area begins, measured from the cell's left edge.
    int FormatMenuAreaStart() const;

    QTreeWidget* lbLevels = nullptr;
    QPushButton* btnOk = nullptr;
    QLabel* StaticText1 = nullptr;
    TSLToolbar* TSLToolbar1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateToolbar();
    void Event_Open();
    // Refreshes the rows where they stand, adding or removing rows only at the end, as levels come and go: a refill
    // at the end of a name edit never deletes the row being written, nor a field open in another row. False, with
    // the rows left as they were, when the levels cannot be read.
    bool PopulateLevels();
    // After a change the store accepted (Done) the rows are refilled; a failure either way is told. Gone: level
    // is the level changed (0 for a change of the set's levels as a whole, found gone only with the set). Changed:
    // another program added or deleted a level since the rows showed them; they are read again and the user told.
    void ShowChange(StoreAction& action, ModStandardsDb::WriteOutcome outcome, qint32 level = 0);
    // After a write found nothing to change: whether the set has gone (noted in mSetGone), else only the level.
    bool FindSetGone(StoreAction& action, qint32 level);
    // Queues what the action has to tell for TellRefusals, unless it has told already, and what follows it.
    void QueueRefusal(StoreAction& action, const QString& message, const QString& explanation = {});
    // Tells the refusals and asks the questions queued, and follows the store, once the current edit has ended.
    void TellLater();
    // After the refusals have been told: closes when the set has gone, or reads the rows again when asked to.
    void FollowStore();
    // Reads the rows again when a change asked for it (and the set is still there).
    void ReloadIfPending();
    // 10, 60 and 30 per cent of the width the rows are shown in, beside the vertical scroll bar when it shows.
    void SetColumnWidths();
    // The end of a name edit: the name is stored at once.
    void lbLevels_CellAction(QTreeWidgetItem* item, int column);
    // Ends the name edit still open, if any, as a click elsewhere would: the typed text is stored or refused.
    void CommitOpenEdit();
    // Shows the refusals of renames waiting to be told, each once, and asks about the renames that met another
    // program's. False when the user kept a typed name unsaved: its field is open again with it.
    bool TellRefusals();
    // A name typed over one another program stored meanwhile: asks whether to replace it; stores it when the user
    // says so, else shows the rows afresh and opens the field again with the typed name. False in that case.
    bool AskAboutRename(qint32 level, const QString& typed, const QString& theirs);
    // The row showing the level; nullptr when none does.
    QTreeWidgetItem* RowOfLevel(qint32 level) const;
    // The level the last row shows; 0 when there is none.
    qint32 LastShownLevel() const;
    // A change that found another program's change and kept it: the rows are read again, then the user is told.
    void TellKept(StoreAction& action, const QString& message);
    void btnOk_Action();
    void TSLToolbar1_Action(QAction* item);
    // The numbering format menu at the pointer; empty when dismissed.
    QString ChooseNumberFormat();

    QString mSetId;
    bool mPrepared = false;
    std::shared_ptr<ModStandardsDb::Database> mStandardsDatabase;
    std::shared_ptr<AddLevelToolbarButton> mAddButton;
    std::shared_ptr<DeleteLevelToolbarButton> mDeleteButton;
    QWidget* mContent = nullptr;
    // Refused renames (message and explanation), told once the edit has ended rather than from inside it.
    QList<std::pair<QString, QString>> mRefusals;
    // Renames that met another program's rename of the level, asked about once the edit has ended.
    struct Conflict {
        qint32 level;
        QString typed;
        QString theirs;
    };
    QList<Conflict> mConflicts;
    // A typed name the user kept unsaved over another program's (its field open again): the level and the name
    // the field first opened with, which the next end of that edit compares with, so that it asks again.
    std::optional<std::pair<qint32, QString>> mKeptTyping;
    bool mSetGone = false;
    // The rows are read again once the refusals have been told (not from inside the edit that wrote a row).
    bool mReloadPending = false;
};
