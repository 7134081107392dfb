#include "ui/dialogs/LevelEditorWindow.h"

#include "ui/dialogs/LevelToolbarButtons.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "shell/ModWindow.h"
#include "shell/OtherChange.h"
#include "shell/StoreAction.h"
#include "shell/Strings.h"
#include "shell/StripedRowsStyle.h"
#include "shell/TSLToolbar.h"
#include "shell/UIUtility.h"
#include "shell/VisibleText.h"
#include "standards/ModStandardsDb.h"

#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

const char* const LevelEditorWindow::kAddLevelButtonName = "AddLevelToolbarButton";
const char* const LevelEditorWindow::kDeleteLevelButtonName = "DeleteLevelToolbarButton";

namespace {

constexpr int kLevelColumn = 0;
constexpr int kNameColumn = 1;
constexpr int kFormatColumn = 2;
// The level a row shows, kept in its first cell; the stored name and format, kept in their cells.
constexpr int kLevelRole = Qt::UserRole;
constexpr int kStoredNameRole = Qt::UserRole;
constexpr int kStoredFormatRole = Qt::UserRole;

// Draws the format cells as usual, then the menu triangle at their right end while the row is below the set's
// level count.
class FormatCellDelegate : public QStyledItemDelegate {
public:
    FormatCellDelegate(std::function<qint32()> levelCount, QObject* parent)
        : QStyledItemDelegate(parent), mLevelCount(std::move(levelCount))
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.column() != kFormatColumn || index.row() >= mLevelCount())
            return;
        // f pixels wide and high, pointing down, centred vertically, ending 6 pixels before the right edge.
        const qreal w = option.rect.width();
        const qreal h = option.rect.height();
        const int f = int(h / 2);
        const qreal t = h / 2 - f / 2.0;
        const QPoint origin = option.rect.topLeft();
        const QPolygon triangle({QPoint(int(w - f - 6), int(t)), QPoint(int(w - 6), int(t)),
                                 QPoint(int(w - f / 2.0 - 6), int(h / 2 + f / 2.0))});
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::black);
        painter->drawPolygon(triangle.translated(origin));
        painter->restore();
    }

private:
    std::function<qint32()> mLevelCount;
};

// The name cells' field takes a name of any length the store holds, so opening and leaving a cell never cuts it.
class NameCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* field = qobject_cast<QLineEdit*>(editor))
            UIUtility::AllowAnyLength(field);
        return editor;
    }
};

} // namespace

QString LevelEditorWindow::kTitle() { return Loc::text("LevelEditorWindow.kTitle", QStringLiteral("Level Editor")); }
QString LevelEditorWindow::kLevelHeading()
{
    return Loc::text("LevelEditorWindow.kLevelHeading", QStringLiteral("Level"));
}
QString LevelEditorWindow::kNameHeading()
{
    return Loc::text("LevelEditorWindow.kNameHeading", QStringLiteral("Name (Click to edit)"));
}
QString LevelEditorWindow::kNumberFormatHeading()
{
    return Loc::text("LevelEditorWindow.kNumberFormatHeading", QStringLiteral("Number Format"));
}
QString LevelEditorWindow::kLevelsShownInSkelda()
{
    return Loc::text("LevelEditorWindow.kLevelsShownInSkelda",
                     QStringLiteral("Levels are displayed in Skelda's Standards selection window."));
}
QString LevelEditorWindow::kLevelsNotRead()
{
    return Loc::text("LevelEditorWindow.kLevelsNotRead",
                     QStringLiteral("The levels of this standards set could not be read from the standards database."));
}
QString LevelEditorWindow::kLevelsNotStored()
{
    return Loc::text("LevelEditorWindow.kLevelsNotStored",
                     QStringLiteral("The change to the levels could not be stored in the standards database."));
}
QString LevelEditorWindow::kNameNotStored()
{
    return Loc::text("LevelEditorWindow.kNameNotStored",
                     QStringLiteral("The new name of level %LEVEL% could not be stored, so the level keeps its name "
                                    "\"%NAME%\".  The standards database did not accept the change."));
}

QString LevelEditorWindow::kLevelGone()
{
    return Loc::text("LevelEditorWindow.kLevelGone",
                     QStringLiteral("Level %LEVEL% is no longer in this standards set.  Another program may have "
                                    "changed its levels.  The list now shows the levels the database holds."));
}
QString LevelEditorWindow::kTypedNameNotStored()
{
    return Loc::text("LevelEditorWindow.kTypedNameNotStored",
                     QStringLiteral("The name \"%NAME%\" typed for level %LEVEL% was not stored."));
}

QString LevelEditorWindow::kLevelRenamedElsewhere()
{
    return Loc::text("LevelEditorWindow.kLevelRenamedElsewhere",
                     QStringLiteral("Another program renamed level %LEVEL% while you were editing its name."));
}
QString LevelEditorWindow::kFormatChangedElsewhere()
{
    return Loc::text("LevelEditorWindow.kFormatChangedElsewhere",
                     QStringLiteral("Another program changed the numbering format of level %LEVEL% while the level "
                                    "editor was open."));
}
QString LevelEditorWindow::kLevelKept()
{
    return Loc::text("LevelEditorWindow.kLevelKept",
                     QStringLiteral("You changed nothing, so nothing was saved.  The list now shows the level as the "
                                    "database holds it."));
}
QString LevelEditorWindow::kLevelsChangedElsewhere()
{
    return Loc::text("LevelEditorWindow.kLevelsChangedElsewhere",
                     QStringLiteral("Another program changed the levels of this standards set while the level editor "
                                    "was open, so nothing was added or deleted.  The list now shows the levels the "
                                    "database holds."));
}
QString LevelEditorWindow::kNameLabel() { return Loc::text("LevelEditorWindow.kNameLabel", QStringLiteral("Name:")); }
QString LevelEditorWindow::kFormatLabel()
{
    return Loc::text("LevelEditorWindow.kFormatLabel", QStringLiteral("Number format:"));
}

LevelEditorWindow::LevelEditorWindow(std::shared_ptr<ModStandardsDb::Database> database, const QString& setId,
                                     QWidget* parent)
    : QDialog(parent), mSetId(setId), mStandardsDatabase(std::move(database))
{
    CreateControls();
    CreateToolbar();
    Event_Open();
}

LevelEditorWindow::~LevelEditorWindow() = default;

void LevelEditorWindow::CreateControls()
{
    setObjectName(QStringLiteral("LevelEditorWindow"));
    setWindowTitle(kTitle());
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setMaximumSize(32000, 32000);

    // The toolbar sits above the 600 x 400 content area the controls are placed in, as in the main window.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    mContent = new QWidget(this);
    mContent->setObjectName(QStringLiteral("content"));
    mContent->setMinimumSize(500, 200);
    mContent->resize(600, 400);
    column->addWidget(mContent, 1);

    const QFont font = UIUtility::LayoutFont(QStringLiteral("Segoe UI"), 12);
    lbLevels = new QTreeWidget(mContent);
    lbLevels->setObjectName(QStringLiteral("lbLevels"));
    lbLevels->setFont(font);
    lbLevels->setGeometry(20, 20, 560, 329);
    lbLevels->setColumnCount(3);
    lbLevels->setHeaderLabels({kLevelHeading(), kNameHeading(), kNumberFormatHeading()});
    lbLevels->setRootIsDecorated(false);
    lbLevels->setItemsExpandable(false);
    lbLevels->setSortingEnabled(false);
    lbLevels->header()->setSectionsClickable(false);
    lbLevels->header()->setSectionsMovable(false);
    lbLevels->header()->setSectionResizeMode(QHeaderView::Fixed);
    lbLevels->header()->setStretchLastSection(false);
    lbLevels->setSelectionMode(QAbstractItemView::SingleSelection);
    lbLevels->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbLevels->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbLevels->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lbLevels->setDragDropMode(QAbstractItemView::NoDragDrop);
    lbLevels->setUniformRowHeights(true);
    lbLevels->setItemDelegateForColumn(kNameColumn, new NameCellDelegate(lbLevels));
    lbLevels->setItemDelegateForColumn(
        kFormatColumn,
        // The rows are the set's levels as last read: painting never waits for the database.
        new FormatCellDelegate([this] { return lbLevels->topLevelItemCount(); }, lbLevels));
    StripedRowsStyle::Apply(lbLevels);
    UIUtility::LockEdges(lbLevels, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, mContent);
    lbLevels->viewport()->installEventFilter(this);

    btnOk = new QPushButton(Strings::Common::kOk(), mContent);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFont(font);
    btnOk->setGeometry(500, 360, 80, 22);
    // Return and Escape both close the dialog: Return presses OK, Escape rejects, and neither undoes anything.
    btnOk->setDefault(true);
    UIUtility::LockEdges(btnOk, Qt::RightEdge | Qt::BottomEdge, mContent);

    StaticText1 = new QLabel(kLevelsShownInSkelda(), mContent);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setTextFormat(Qt::PlainText);
    StaticText1->setTextInteractionFlags(Qt::NoTextInteraction);
    StaticText1->setAutoFillBackground(true);
    StaticText1->setFont(font);
    StaticText1->setGeometry(20, 361, 376, 20);
    UIUtility::LockEdges(StaticText1, Qt::LeftEdge | Qt::BottomEdge, mContent);

    setTabOrder(lbLevels, btnOk);

    connect(btnOk, &QPushButton::clicked, this, Guard::wrap("btnOk_Action", [this] { btnOk_Action(); }));
    connect(lbLevels, &QTreeWidget::itemChanged, this,
            Guard::wrap("lbLevels_CellAction",
                        [this](QTreeWidgetItem* item, int column) { lbLevels_CellAction(item, column); }));
}

void LevelEditorWindow::CreateToolbar()
{
    TSLToolbar1 = new TSLToolbar(this);
    TSLToolbar1->setObjectName(QStringLiteral("TSLToolbar1"));
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, TSLToolbar1);

    mAddButton = std::make_shared<AddLevelToolbarButton>(QStringLiteral("Add Level"),
                                                         QLatin1String(kAddLevelButtonName));
    mDeleteButton = std::make_shared<DeleteLevelToolbarButton>(QStringLiteral("Delete Last Level"),
                                                               QLatin1String(kDeleteLevelButtonName));
    // The registry keeps the buttons after the dialog has gone; a click that reaches them then must find no
    // dialog rather than a deleted one.
    const QPointer<LevelEditorWindow> self(this);
    mDeleteButton->setActionHandler([self] {
        if (self)
            self->DeleteLastLevel();
    });
    mAddButton->setActionHandler([self] {
        if (self)
            self->AddNewLevel();
    });
    TSLToolbar1->addAction(mAddButton->ToolButton());
    TSLToolbar1->addAction(mDeleteButton->ToolButton());
    ToolbarButtons::AddButton(mAddButton);
    ToolbarButtons::AddButton(mDeleteButton);
    connect(TSLToolbar1, &QToolBar::actionTriggered, this,
            Guard::wrap("TSLToolbar1_Action", [this](QAction* item) { TSLToolbar1_Action(item); }));

    // The dialog opens with its content area at 600 x 400; it may shrink to 500 x 200.
    const int toolbarHeight = TSLToolbar1->sizeHint().height();
    setMinimumSize(500, 200 + toolbarHeight);
    resize(600, 400 + toolbarHeight);
}

void LevelEditorWindow::Event_Open()
{
    ModWindow::FixPushButtonHeights(this);
    // Not shown yet: a failure is told over the window that opens it.
    StoreAction action(parentWidget() ? parentWidget() : this, mStandardsDatabase);
    mPrepared = PopulateLevels();
    // A set without levels is a set all the same: whether it is still there is asked of its own row.
    const bool there = mPrepared && ModStandardsDb::HasSetForId(mSetId);
    if (!mPrepared || action.Failed()) {
        mPrepared = false;
        action.Tell(kTitle(), kLevelsNotRead());
    } else if (!there) {
        mPrepared = false;
        mSetGone = true;
        action.Tell(kTitle(), StoreAction::kSetGone());
    }
}

bool LevelEditorWindow::PopulateLevels()
{
    const auto levels = ModStandardsDb::GetStandardLevelsForSet(mSetId);
    if (!levels)
        return false;
    // Filling sets every cell, which the list reports as edits: none of that is the user's.
    const QSignalBlocker blocker(lbLevels);
    lbLevels->clearSelection();
    const int count = int(levels->size());
    while (lbLevels->topLevelItemCount() > count)
        delete lbLevels->takeTopLevelItem(lbLevels->topLevelItemCount() - 1);
    QList<QTreeWidgetItem*> added;
    for (int i = 0; i < count; ++i) {
        const ModStandardsDb::DatabaseStandardLevel& level = levels->at(i);
        QTreeWidgetItem* row = i < lbLevels->topLevelItemCount() ? lbLevels->topLevelItem(i) : nullptr;
        if (!row) {
            row = new QTreeWidgetItem;
            row->setFlags(row->flags() | Qt::ItemIsEditable);
            added.append(row);
        }
        row->setText(kLevelColumn, QString::number(level.Level));
        row->setData(kLevelColumn, kLevelRole, level.Level);
        row->setText(kNameColumn, level.Name);
        row->setData(kNameColumn, kStoredNameRole, level.Name);
        row->setText(kFormatColumn, ModStandardsDb::NumberingFormatCaption(level.NumberingFormat));
        row->setData(kFormatColumn, kStoredFormatRole, level.NumberingFormat);
    }
    lbLevels->addTopLevelItems(added);
    return true;
}

void LevelEditorWindow::ShowChange(StoreAction& action, ModStandardsDb::WriteOutcome outcome, qint32 level)
{
    switch (outcome) {
    case ModStandardsDb::WriteOutcome::Done:
        if (!PopulateLevels())
            action.Tell(kTitle(), kLevelsNotRead());
        return;
    case ModStandardsDb::WriteOutcome::Failed: action.Tell(kTitle(), kLevelsNotStored()); return;
    case ModStandardsDb::WriteOutcome::Changed:
        // Another program added or deleted a level: nothing was changed on a guess. Read again first: the message says
        // the list shows what the database holds.
        if (!PopulateLevels())
            action.Tell(kTitle(), kLevelsNotRead());
        action.Tell(kTitle(), kLevelsChangedElsewhere());
        return;
    case ModStandardsDb::WriteOutcome::Gone: break;
    }
    if (FindSetGone(action, level)) {
        action.Tell(kTitle(), StoreAction::kSetGone());
        reject();
        return;
    }
    // Read again first: the message says the list shows what the database holds.
    PopulateLevels();
    action.Tell(kTitle(), kLevelGone().replace(QLatin1String("%LEVEL%"), QString::number(level)));
}

bool LevelEditorWindow::FindSetGone(StoreAction& action, qint32 level)
{
    // A change to the levels as a whole is found gone only with its set.
    if (level == 0) {
        mSetGone = true;
        return true;
    }
    const bool there = ModStandardsDb::HasSetForId(mSetId);
    // A set that could not be looked up is not called gone: the level is, either way.
    mSetGone = !action.Failed() && !there;
    return mSetGone;
}

qint32 LevelEditorWindow::LevelOfRow(const QTreeWidgetItem* item)
{
    return item ? item->data(kLevelColumn, kLevelRole).toInt() : 0;
}

QTreeWidgetItem* LevelEditorWindow::RowOfLevel(qint32 level) const
{
    for (int row = 0; row < lbLevels->topLevelItemCount(); ++row) {
        if (LevelOfRow(lbLevels->topLevelItem(row)) == level)
            return lbLevels->topLevelItem(row);
    }
    return nullptr;
}

qint32 LevelEditorWindow::LastShownLevel() const
{
    const int rows = lbLevels->topLevelItemCount();
    return rows > 0 ? LevelOfRow(lbLevels->topLevelItem(rows - 1)) : 0;
}

void LevelEditorWindow::SetColumnWidths()
{
    const int width = lbLevels->viewport()->width();
    const int first = width * 10 / 100;
    const int second = width * 60 / 100;
    lbLevels->setColumnWidth(kLevelColumn, first);
    lbLevels->setColumnWidth(kNameColumn, second);
    lbLevels->setColumnWidth(kFormatColumn, width - first - second);
}

bool LevelEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport changes after the list itself, and also when the vertical scroll bar comes or goes.
    if (watched == lbLevels->viewport() && event->type() == QEvent::Resize) {
        Guard::run("SetColumnWidths", [this] { SetColumnWidths(); });
    } else if (watched == lbLevels->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        const QModelIndex index = lbLevels->indexAt(at);
        if (mouse->button() == Qt::LeftButton && index.isValid()) {
            const QRect cell = lbLevels->visualRect(index);
            Guard::run("lbLevels_CellClick", [&] {
                lbLevels_CellClick(index.row(), index.column(), at.x() - cell.x(), at.y() - cell.y());
            });
        }
    }
    // The list's own handling (selection) still applies.
    return QDialog::eventFilter(watched, event);
}

int LevelEditorWindow::FormatMenuAreaStart() const
{
    const int rowHeight = lbLevels->topLevelItemCount() > 0
                              ? lbLevels->visualItemRect(lbLevels->topLevelItem(0)).height()
                              : lbLevels->fontMetrics().height();
    return lbLevels->columnWidth(kFormatColumn) - 2 * (rowHeight / 2) - 6;
}

void LevelEditorWindow::lbLevels_CellClick(int row, int column, int x, int /*y*/)
{
    QTreeWidgetItem* item = lbLevels->topLevelItem(row);
    if (!item)
        return;
    if (column == kNameColumn) {
        // A fresh edit: the name it opens with is the one it shows.
        mKeptTyping.reset();
        lbLevels->editItem(item, kNameColumn);
    } else if (column == kFormatColumn && x >= FormatMenuAreaStart()) {
        const qint32 level = LevelOfRow(item);
        const QString format = ChooseNumberFormat();
        if (!format.isEmpty())
            UpdateNumberFormat(level, format);
    }
}

QString LevelEditorWindow::ChooseNumberFormat()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("NumberFormatMenu"));
    // The user reads the captions; the store takes the format itself.
    for (const QString& format : ModStandardsDb::NumberingFormats())
        menu.addAction(ModStandardsDb::NumberingFormatCaption(format))->setData(format);
    const QAction* chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toString() : QString();
}

void LevelEditorWindow::lbLevels_CellAction(QTreeWidgetItem* item, int column)
{
    if (column != kNameColumn || !item)
        return;
    // Half a character (from an input method) is left out: the store would hold it as "?".
    UpdateLevelName(LevelOfRow(item), VisibleText::WithoutLoneSurrogates(item->text(kNameColumn)));
}

void LevelEditorWindow::CommitOpenEdit()
{
    for (int row = 0; row < lbLevels->topLevelItemCount(); ++row) {
        QWidget* field = lbLevels->itemWidget(lbLevels->topLevelItem(row), kNameColumn);
        if (!field)
            continue;
        // What the cell's delegate does when the field loses the focus.
        QAbstractItemDelegate* delegate = lbLevels->itemDelegateForIndex(lbLevels->model()->index(row, kNameColumn));
        emit delegate->commitData(field);
        emit delegate->closeEditor(field, QAbstractItemDelegate::NoHint);
        return;
    }
}

bool LevelEditorWindow::TellRefusals()
{
    while (!mRefusals.isEmpty()) {
        const auto [message, explanation] = mRefusals.takeFirst();
        Dialogs::inform(this, kTitle(), message, explanation, Dialogs::Icon::Caution);
    }
    bool stored = true;
    while (!mConflicts.isEmpty()) {
        const Conflict conflict = mConflicts.takeFirst();
        stored = AskAboutRename(conflict.level, conflict.typed, conflict.theirs) && stored;
    }
    return stored;
}

bool LevelEditorWindow::AskAboutRename(qint32 level, const QString& typed, const QString& theirs)
{
    const QString message = kLevelRenamedElsewhere().replace(QLatin1String("%LEVEL%"), QString::number(level));
    const QString opened = [&] {
        const QTreeWidgetItem* row = RowOfLevel(level);
        return row ? row->data(kNameColumn, kStoredNameRole).toString() : QString();
    }();
    for (QString stored = theirs;;) {
        if (!OtherChange::AskReplace(this, kTitle(), message, {{kNameLabel(), stored}})) {
            // Kept: the row shows the other program's name, and the field is open again with the typed one. Its
            // next end is compared with the name it first opened with, so the question comes again.
            StoreAction action(this, mStandardsDatabase);
            if (!PopulateLevels())
                action.Tell(kTitle(), kLevelsNotRead());
            if (QTreeWidgetItem* row = RowOfLevel(level)) {
                mKeptTyping = {level, opened};
                lbLevels->editItem(row, kNameColumn);
                if (auto* field = qobject_cast<QLineEdit*>(lbLevels->itemWidget(row, kNameColumn)))
                    field->setText(typed);
            }
            return false;
        }
        StoreAction action(this, mStandardsDatabase);
        const auto edit = ModStandardsDb::UpdateLevelNameForSet(mSetId, level, stored, typed);
        if (edit.outcome != ModStandardsDb::WriteOutcome::Changed) {
            ShowChange(action, edit.outcome, level);
            return true;
        }
        stored = edit.stored;
    }
}

void LevelEditorWindow::TellKept(StoreAction& action, const QString& message)
{
    if (!PopulateLevels())
        action.Tell(kTitle(), kLevelsNotRead());
    action.Tell(kTitle(), message, kLevelKept());
}

void LevelEditorWindow::FollowStore()
{
    if (mSetGone) {
        // Closed already when the edit ended with the dialog.
        if (isVisible())
            reject();
        return;
    }
    ReloadIfPending();
}

void LevelEditorWindow::ReloadIfPending()
{
    if (mSetGone || !std::exchange(mReloadPending, false))
        return;
    StoreAction action(this, mStandardsDatabase);
    if (!PopulateLevels())
        action.Tell(kTitle(), kLevelsNotRead());
}

void LevelEditorWindow::done(int result)
{
    bool close = true;
    Guard::run("LevelEditorWindow::done", [&] {
        CommitOpenEdit();
        ReloadIfPending();
        close = TellRefusals();
    });
    // A name the user kept typing over another program's stays open with it.
    if (close)
        QDialog::done(result);
}

void LevelEditorWindow::AddNewLevel()
{
    StoreAction action(this, mStandardsDatabase);
    CommitOpenEdit();
    if (!mSetGone)
        ShowChange(action, ModStandardsDb::AddNewLevelToSet(mSetId, LastShownLevel()));
}

void LevelEditorWindow::DeleteLastLevel()
{
    StoreAction action(this, mStandardsDatabase);
    CommitOpenEdit();
    if (!mSetGone)
        ShowChange(action, ModStandardsDb::DeleteLastLevelFromLevels(mSetId, LastShownLevel()));
}

void LevelEditorWindow::QueueRefusal(StoreAction& action, const QString& message, const QString& explanation)
{
    if (const std::optional<QString> text = action.Report(message))
        mRefusals.append({*text, explanation});
    TellLater();
}

void LevelEditorWindow::TellLater()
{
    QTimer::singleShot(0, this, Guard::wrap("TellRefusals", [this] {
                           // The rows are read again before a message says they show the database.
                           ReloadIfPending();
                           TellRefusals();
                           FollowStore();
                       }));
}

void LevelEditorWindow::UpdateLevelName(qint32 level, const QString& name)
{
    StoreAction action(this, mStandardsDatabase);
    // The name the user saw: the row's when the field opened (the first one, when the user kept typing over
    // another program's name), compared with the one stored now.
    const QTreeWidgetItem* shown = RowOfLevel(level);
    const QString opened = mKeptTyping && mKeptTyping->first == level
                               ? mKeptTyping->second
                               : (shown ? shown->data(kNameColumn, kStoredNameRole).toString() : QString());
    mKeptTyping.reset();
    const auto edit = ModStandardsDb::UpdateLevelNameForSet(mSetId, level, opened, name);
    const ModStandardsDb::WriteOutcome outcome = edit.outcome;
    if (outcome == ModStandardsDb::WriteOutcome::Done) {
        if (!PopulateLevels())
            QueueRefusal(action, kLevelsNotRead());
        else if (edit.changedElsewhere && edit.stored != name)
            QueueRefusal(action, kLevelRenamedElsewhere().replace(QLatin1String("%LEVEL%"), QString::number(level)),
                         kLevelKept());
        return;
    }
    if (outcome == ModStandardsDb::WriteOutcome::Changed) {
        // Asked once the edit has ended, as a refusal is told.
        mConflicts.append({level, name, edit.stored});
        TellLater();
        return;
    }
    // The typed text would look saved: the cell shows the stored name again, and the user is told.
    QString storedName;
    for (int row = 0; row < lbLevels->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = lbLevels->topLevelItem(row);
        if (LevelOfRow(item) != level)
            continue;
        storedName = item->data(kNameColumn, kStoredNameRole).toString();
        const QSignalBlocker blocker(lbLevels);
        item->setText(kNameColumn, storedName);
    }
    // Told once the edit has ended: a message box from inside the end of the edit would run its event loop while
    // the list is still closing the field. Closing the dialog tells it before it goes.
    const QString levelNumber = QString::number(level);
    if (outcome == ModStandardsDb::WriteOutcome::Failed) {
        QueueRefusal(action, kNameNotStored()
                                 .replace(QLatin1String("%LEVEL%"), levelNumber)
                                 .replace(QLatin1String("%NAME%"), storedName));
        return;
    }
    // Nothing to store it in: the name typed is given back in the message. The rows are read again (or the dialog
    // closes) after the edit, whose row may be one that goes.
    const QString typed =
        kTypedNameNotStored().replace(QLatin1String("%LEVEL%"), levelNumber).replace(QLatin1String("%NAME%"), name);
    if (FindSetGone(action, level)) {
        QueueRefusal(action, StoreAction::kSetGone(), typed);
        return;
    }
    mReloadPending = true;
    QueueRefusal(action, kLevelGone().replace(QLatin1String("%LEVEL%"), levelNumber), typed);
}

void LevelEditorWindow::UpdateNumberFormat(qint32 level, const QString& format)
{
    StoreAction action(this, mStandardsDatabase);
    CommitOpenEdit();
    if (mSetGone)
        return;
    const QString message = kFormatChangedElsewhere().replace(QLatin1String("%LEVEL%"), QString::number(level));
    // The format the row showed is what the user chose against; the file's may have changed since.
    const QTreeWidgetItem* shown = RowOfLevel(level);
    QString opened = shown ? shown->data(kFormatColumn, kStoredFormatRole).toString() : QString();
    for (;;) {
        const auto edit = ModStandardsDb::UpdateNumberFormatForSet(mSetId, level, opened, format);
        if (edit.outcome == ModStandardsDb::WriteOutcome::Changed) {
            if (!OtherChange::AskReplace(this, kTitle(), message,
                                         {{kFormatLabel(), ModStandardsDb::NumberingFormatCaption(edit.stored)}})) {
                // Kept: the rows show the other program's format.
                if (!PopulateLevels())
                    action.Tell(kTitle(), kLevelsNotRead());
                return;
            }
            opened = edit.stored;
            continue;
        }
        if (edit.outcome == ModStandardsDb::WriteOutcome::Done && edit.changedElsewhere && edit.stored != format)
            TellKept(action, message);
        else
            ShowChange(action, edit.outcome, level);
        return;
    }
}

void LevelEditorWindow::btnOk_Action() { accept(); }

void LevelEditorWindow::TSLToolbar1_Action(QAction* item)
{
    if (const std::shared_ptr<ToolbarButton> button = ToolbarButtons::GetButton(item ? item->objectName() : QString()))
        button->Action();
    TSLToolbar1->update();
}
