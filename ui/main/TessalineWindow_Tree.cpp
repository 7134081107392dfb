// The standards tree and the current-standard panel. The tree holds the children of a row only while the row is
// open: they are read when it opens and dropped when it closes; mExpandedRows remembers which rows are open so a
// rebuild opens them again. A rebuild that opens many rows reads the set once and opens them from that read.
// Opening a row that opens further rows never nests: the rows to open are queued and filled in one loop, so a
// chain of any depth opens without deep recursion, and a standard met again on the way (a row that would be its
// own ancestor in a damaged file) shows as a plain row instead of opening for ever.
#include "ui/main/TessalineWindow.h"

#include "shell/StripedRowsStyle.h"
#include "standards/ModStandardsDb_Listing.h"

#include "platform/Guard.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

std::function<std::optional<QList<ModStandardsDb::Listing::TreeRow>>(const QString&)>
    TessalineWindow::sChildRowsHook;

namespace {

// Where a row keeps its standard's ID.
constexpr int kTagRole = Qt::UserRole;
// A rebuild that reopens more rows than this reads the whole set once instead of querying each opened row.
constexpr qsizetype kOneReadThreshold = 16;

QString tagOf(const QTreeWidgetItem* item) { return item ? item->data(0, kTagRole).toString() : QString(); }

// Deletes rows already taken out of the list, with everything below them, without nesting: a row deletes its
// children as it goes, which for a deep chain would nest once per level. Children are taken off their rows
// deepest first, so each row deleted has none left.
void deleteRows(QList<QTreeWidgetItem*> rows)
{
    const qsizetype taken = rows.size();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        for (int c = 0; c < rows.at(i)->childCount(); ++c)
            rows.append(rows.at(i)->child(c));
    }
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        qDeleteAll((*it)->takeChildren());
    qDeleteAll(rows.cbegin(), rows.cbegin() + taken);
}

} // namespace

void TessalineWindow::InitializeTree()
{
    // The frame sets the list's columns, selection and scroll bars; here is what its rows need.
    lbStandards->setExpandsOnDoubleClick(false); // a double click edits
    lbStandards->setTextElideMode(Qt::ElideRight);
    lbStandards->setAnimated(false);
    StripedRowsStyle::Apply(lbStandards);

    connect(lbStandards, &QTreeWidget::itemSelectionChanged, this,
            Guard::wrap("lbStandards_Change", [this] { lbStandards_Change(); }));
    connect(lbStandards, &QTreeWidget::itemExpanded, this,
            Guard::wrap("lbStandards_ExpandRow", [this](QTreeWidgetItem* item) { lbStandards_ExpandRow(item); }));
    connect(lbStandards, &QTreeWidget::itemCollapsed, this,
            Guard::wrap("lbStandards_CollapseRow", [this](QTreeWidgetItem* item) { lbStandards_CollapseRow(item); }));
    connect(lbStandards, &QTreeWidget::itemDoubleClicked, this,
            Guard::wrap("lbStandards_DoubleClick",
                        [this] { RunCommand("lbStandards_DoubleClick", [this] { lbStandards_DoubleClick(); }); }));
}

// ---- Building the rows ----------------------------------------------------------------------------------------

QTreeWidgetItem* TessalineWindow::MakeStandardRow(const QString& id, const QString& title, const QString& content,
                                                  bool folder)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, title + QStringLiteral(" - ") + content);
    item->setData(0, kTagRole, id);
    item->setChildIndicatorPolicy(folder ? QTreeWidgetItem::ShowIndicator
                                         : QTreeWidgetItem::DontShowIndicator);
    return item;
}

void TessalineWindow::AddRows(QTreeWidgetItem* parent, const QList<ModStandardsDb::Listing::TreeRow>& rows)
{
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const ModStandardsDb::Listing::TreeRow& row : rows) {
        // A standard already shown in this fill is not opened again.
        const bool repeated = mShownIds.contains(row.id);
        mShownIds.insert(row.id);
        items.append(MakeStandardRow(row.id, row.title, row.content, row.hasChildren && !repeated));
    }

    // All rows of a level go in at once; then the remembered folders are set open, which queues them (see
    // lbStandards_ExpandRow). They are queued last first, so the loop fills them in order of place.
    if (parent)
        parent->addChildren(items);
    else
        lbStandards->addTopLevelItems(items);

    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        QTreeWidgetItem* item = *it;
        if (item->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator)
            continue;
        if (mExpandAll || IsRowExpanded(tagOf(item)))
            item->setExpanded(true);
    }
}

std::optional<QList<ModStandardsDb::Listing::TreeRow>> TessalineWindow::ChildRowsOf(const QString& parentId)
{
    if (sChildRowsHook)
        return sChildRowsHook(parentId);
    if (mRowsByParent)
        return mRowsByParent->children.value(parentId);
    return ModStandardsDb::Listing::ChildRows(*mStandardsDB, parentId);
}

void TessalineWindow::OpenPendingRows()
{
    while (!mPendingRows.isEmpty()) {
        QTreeWidgetItem* item = mPendingRows.takeLast();
        // Children are read afresh on every opening.
        deleteRows(item->takeChildren());
        const QString parentId = tagOf(item);
        const auto rows = ChildRowsOf(parentId);
        if (!rows)
            continue;
        AddExpandedRow(parentId);
        AddRows(item, *rows);
    }
}

int TessalineWindow::FlatIndexOf(const QTreeWidgetItem* wanted) const
{
    if (!wanted)
        return -1;
    int index = 0;
    for (QTreeWidgetItemIterator it(lbStandards); *it; ++it, ++index) {
        if (*it == wanted)
            return index;
    }
    return -1;
}

QTreeWidgetItem* TessalineWindow::ItemAtFlatIndex(int index) const
{
    if (index < 0)
        return nullptr;
    QTreeWidgetItemIterator it(lbStandards);
    for (int i = 0; *it && i < index; ++it, ++i) {
    }
    return *it;
}

void TessalineWindow::UpdateSelectedSet()
{
    const QList<QTreeWidgetItem*> selected = lbStandards->selectedItems();
    const int selectedIndex = selected.isEmpty() ? -1 : FlatIndexOf(selected.first());

    deleteRows(lbStandards->invisibleRootItem()->takeChildren());
    // Clearing a selected list reports the change only when the selection model sees it; make sure the panel
    // agrees with the empty list.
    if (!mSelectedNode.isEmpty())
        setSelectedNode(QString());

    if (mStandardsDB) {
        // The read serves this rebuild only, however it ends: later openings read afresh.
        const auto forget = qScopeGuard([this] {
            mRowsByParent.reset();
            mFilling = false;
            mPendingRows.clear();
            mShownIds.clear();
        });
        if (mExpandAll || mExpandedRows.size() > kOneReadThreshold)
            mRowsByParent = ModStandardsDb::Listing::SetRowsByParent(*mStandardsDB, mSelectedSet);
        auto rows = mRowsByParent ? std::optional(mRowsByParent->topLevel)
                                  : ModStandardsDb::Listing::TopLevelRows(*mStandardsDB, mSelectedSet);
        if (rows) {
            mFilling = true;
            AddRows(nullptr, *rows);
            OpenPendingRows();
        }
    }

    if (DisplayPreferences* prefs = AppObject::DisplayPreferences())
        prefs->SetBoolean(QStringLiteral("AllowCustomNumbering"), ModStandardsDb::GetAllowCustomNumbering(mSelectedSet));
    btnAddRoot->setEnabled(true);

    // The row at the same place as before is selected, whichever standard it now shows; past the end, none.
    if (QTreeWidgetItem* item = ItemAtFlatIndex(selectedIndex)) {
        lbStandards->setCurrentItem(item);
        item->setSelected(true);
    }
}

void TessalineWindow::ExpandAll()
{
    mExpandAll = true;
    UpdateSelectedSet();
    mExpandAll = false;
}

void TessalineWindow::CollapseAll()
{
    mExpandedRows.clear();
    UpdateSelectedSet();
}

void TessalineWindow::AddExpandedRow(const QString& standardId)
{
    if (!mExpandedRows.contains(standardId))
        mExpandedRows.insert(standardId, true);
}

void TessalineWindow::RemoveExpandedRow(const QString& standardId) { mExpandedRows.remove(standardId); }

bool TessalineWindow::IsRowExpanded(const QString& standardId) const { return mExpandedRows.contains(standardId); }

// ---- The list's events ----------------------------------------------------------------------------------------

void TessalineWindow::lbStandards_ExpandRow(QTreeWidgetItem* item)
{
    if (!item || !mStandardsDB)
        return;
    if (mFilling) {
        // Opened by a fill that is under way: the fill's loop adds its rows.
        mPendingRows.append(item);
        return;
    }
    // Opened by the user or a command: fill it, and what it opens in turn, here. Its own standard and those
    // above it count as shown, so none of them opens again below it.
    const auto done = qScopeGuard([this] {
        mFilling = false;
        mPendingRows.clear();
        mShownIds.clear();
    });
    mFilling = true;
    for (const QTreeWidgetItem* row = item; row; row = row->parent())
        mShownIds.insert(tagOf(row));
    mPendingRows = {item};
    OpenPendingRows();
}

void TessalineWindow::lbStandards_CollapseRow(QTreeWidgetItem* item)
{
    if (!item)
        return;
    RemoveExpandedRow(tagOf(item));
    // A closed folder holds no rows; the open rows below it stay remembered and open again with it.
    deleteRows(item->takeChildren());
    // A selected row inside the folder went with it.
    if (lbStandards->selectedItems().isEmpty() && !mSelectedNode.isEmpty())
        setSelectedNode(QString());
}

void TessalineWindow::lbStandards_Change()
{
    const QList<QTreeWidgetItem*> selected = lbStandards->selectedItems();
    setSelectedNode(selected.isEmpty() ? QString() : tagOf(selected.first()));
}

void TessalineWindow::lbStandards_DoubleClick()
{
    if (lbStandards->selectedItems().isEmpty())
        return;
    EditSelectedStandard();
}

QTreeWidgetItem* TessalineWindow::RowForId(const QString& standardId) const
{
    for (QTreeWidgetItemIterator it(lbStandards); *it; ++it) {
        if (tagOf(*it) == standardId)
            return *it;
    }
    return nullptr;
}

void TessalineWindow::SelectRow(QTreeWidgetItem* item)
{
    if (!item)
        return;
    lbStandards->setCurrentItem(item);
    item->setSelected(true);
    lbStandards->scrollToItem(item);
}

// ---- The current standard ---------------------------------------------------------------------------------------

void TessalineWindow::setSelectedNode(const QString& value)
{
    mSelectedNode = value;

    if (value.isEmpty()) {
        lblTitle->clear();
        lblDescription->clear();
        btnMoveUp->setEnabled(false);
        btnMoveDown->setEnabled(false);
        btnEditStandard->setEnabled(false);
        btnDeleteStandard->setEnabled(false);
        btnAddRoot->setEnabled(!mSelectedSet.isEmpty());
        btnAddChild->setEnabled(false);
        btnAddSibling->setEnabled(false);
        return;
    }

    btnAddRoot->setEnabled(true);
    btnAddChild->setEnabled(true);
    btnAddSibling->setEnabled(true);
    btnDeleteStandard->setEnabled(true);
    btnEditStandard->setEnabled(true);

    const qint32 position = ModStandardsDb::GetHeadingId(value);
    const qint32 highest =
        ModStandardsDb::GetHighestHeadingPositionForId(mSelectedSet, ModStandardsDb::GetParentId(value));
    btnMoveDown->setEnabled(position < highest);
    btnMoveUp->setEnabled(position > 1);

    if (const auto standard = ModStandardsDb::GetDatabaseStandardForId(value)) {
        lblTitle->setText(standard->Title);
        lblDescription->setText(standard->Content);
    }
}
