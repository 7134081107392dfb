#include "ui/dialogs/LevelEditorWindow.h"

#include "ui/dialogs/LevelToolbarButtons.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "shell/ModWindow.h"
#include "shell/StoreAction.h"
#include "shell/StripedRowsStyle.h"
#include "shell/Strings.h"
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
// The level a row shows, kept in its first cell; the stored name, kept in its name cell.
constexpr int kLevelRole = Qt::UserRole;
constexpr int kStoredNameRole = Qt::UserRole;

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
    if (!mPrepared)
        action.Tell(kTitle(), kLevelsNotRead());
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
    }
    lbLevels->addTopLevelItems(added);
    return true;
}

void LevelEditorWindow::ShowChange(StoreAction& action, bool stored)
{
    if (!stored)
        action.Tell(kTitle(), kLevelsNotStored());
    else if (!PopulateLevels())
        action.Tell(kTitle(), kLevelsNotRead());
}

qint32 LevelEditorWindow::LevelOfRow(const QTreeWidgetItem* item)
{
    return item ? item->data(kLevelColumn, kLevelRole).toInt() : 0;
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

void LevelEditorWindow::TellRefusals()
{
    while (!mRefusals.isEmpty())
        Dialogs::inform(this, kTitle(), mRefusals.takeFirst(), QString(), Dialogs::Icon::Caution);
}

void LevelEditorWindow::done(int result)
{
    Guard::run("LevelEditorWindow::done", [this] {
        CommitOpenEdit();
        TellRefusals();
    });
    QDialog::done(result);
}

void LevelEditorWindow::AddNewLevel()
{
    StoreAction action(this, mStandardsDatabase);
    CommitOpenEdit();
    ShowChange(action, ModStandardsDb::AddNewLevelToSet(mSetId));
}

void LevelEditorWindow::DeleteLastLevel()
{
    StoreAction action(this, mStandardsDatabase);
    CommitOpenEdit();
    ShowChange(action, ModStandardsDb::DeleteLastLevelFromLevels(mSetId));
}

void LevelEditorWindow::QueueRefusal(StoreAction& action, const QString& message)
{
    const std::optional<QString> text = action.Report(message);
    if (!text)
        return;
    mRefusals << *text;
    QTimer::singleShot(0, this, Guard::wrap("TellRefusals", [this] { TellRefusals(); }));
}

void LevelEditorWindow::UpdateLevelName(qint32 level, const QString& name)
{
    StoreAction action(this, mStandardsDatabase);
    if (ModStandardsDb::UpdateLevelNameForSet(mSetId, level, name)) {
        if (!PopulateLevels())
            QueueRefusal(action, kLevelsNotRead());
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
    QueueRefusal(action, kNameNotStored()
                             .replace(QLatin1String("%LEVEL%"), QString::number(level))
                             .replace(QLatin1String("%NAME%"), storedName));
}

void LevelEditorWindow::UpdateNumberFormat(qint32 level, const QString& format)
{
    StoreAction action(this, mStandardsDatabase);
    CommitOpenEdit();
    ShowChange(action, ModStandardsDb::UpdateNumberFormatForSet(mSetId, level, format));
}

void LevelEditorWindow::btnOk_Action() { accept(); }

void LevelEditorWindow::TSLToolbar1_Action(QAction* item)
{
    if (const std::shared_ptr<ToolbarButton> button = ToolbarButtons::GetButton(item ? item->objectName() : QString()))
        button->Action();
    TSLToolbar1->update();
}
