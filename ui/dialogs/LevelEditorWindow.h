#pragma once
// The dialog in which the user edits the levels of one standards set: adds a level after the last one, deletes
// the last one, renames a level in place and picks a level's numbering format from a menu. Every change goes
// into the store at once; the list is refilled from the store after each change the store accepts. OK, Return,
// Escape and the close box all just close it.
//
// Rows are tied to the level they show (its number is kept in the row), not to their place: an imported set may
// have gaps in its level numbers.
#include <QDialog>
#include <QString>
#include <memory>

namespace ModStandardsDb {
class Database;
}
class AddLevelToolbarButton;
class DeleteLevelToolbarButton;
class QAction;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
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

    // The toolbar buttons' internal names.
    static const char* const kAddLevelButtonName;
    static const char* const kDeleteLevelButtonName;

    QString SetId() const { return mSetId; }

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
    void PopulateLevels();
    // 10, 60 and 30 per cent of the width the rows are shown in, beside the vertical scroll bar when it shows.
    void SetColumnWidths();
    // The end of a name edit. The rename runs once the edit has finished: a refill inside it would delete the
    // row whose edit is still being written into it.
    void lbLevels_CellAction(QTreeWidgetItem* item, int column);
    void btnOk_Action();
    void TSLToolbar1_Action(QAction* item);
    // The numbering format menu at the pointer; empty when dismissed.
    QString ChooseNumberFormat();

    QString mSetId;
    std::shared_ptr<ModStandardsDb::Database> mStandardsDatabase;
    std::shared_ptr<AddLevelToolbarButton> mAddButton;
    std::shared_ptr<DeleteLevelToolbarButton> mDeleteButton;
    QWidget* mContent = nullptr;
};
