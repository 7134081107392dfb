// The standards tree and the current-standard panel. The tree holds the children of a row only while the row is
// open: they are read when it opens and dropped when it closes; mExpandedRows remembers which rows are open so a
// rebuild opens them again. A rebuild that opens many rows reads the set once and opens them from that read.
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

namespace {

// Where a row keeps its standard's ID.
constexpr int kTagRole = Qt::UserRole;
// A rebuild that reopens more rows than this reads the whole set once instead of querying each opened row.
constexpr qsizetype kOneReadThreshold = 16;

QString tagOf(const QTreeWidgetItem* item) { return item ? item->data(0, kTagRole).toString() : QString(); }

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
            Guard::wrap("lbStandards_DoubleClick", [this] { lbStandards_DoubleClick(); }));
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
    for (const ModStandardsDb::Listing::TreeRow& row : rows)
        items.append(MakeStandardRow(row.id, row.title, row.content, row.hasChildren));

    // All rows of a level go in at once; then the remembered folders open, each adding its own rows beneath it
    // before the next one opens, so open subtrees are rebuilt depth first.
    if (parent)
        parent->addChildren(items);
    else
        lbStandards->addTopLevelItems(items);

    for (QTreeWidgetItem* item : items) {
        if (item->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator)
            continue;
        if (mExpandAll || IsRowExpanded(tagOf(item)))
            item->setExpanded(true);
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

    lbStandards->clear();
    // Clearing a selected list reports the change only when the selection model sees it; make sure the panel
    // agrees with the empty list.
    if (!mSelectedNode.isEmpty())
        setSelectedNode(QString());

    if (mStandardsDB) {
        // The read serves this rebuild only, however it ends: later openings read afresh.
        const auto forget = qScopeGuard([this] { mRowsByParent.reset(); });
        if (mExpandAll || mExpandedRows.size() > kOneReadThreshold)
            mRowsByParent = ModStandardsDb::Listing::SetRowsByParent(*mStandardsDB, mSelectedSet);
        auto rows = mRowsByParent ? std::optional(mRowsByParent->value(QString()))
                                  : ModStandardsDb::Listing::TopLevelRows(*mStandardsDB, mSelectedSet);
        if (rows)
            AddRows(nullptr, *rows);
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
    // Children are read afresh on every opening.
    qDeleteAll(item->takeChildren());
    const QString parentId = tagOf(item);
    auto rows = mRowsByParent ? std::optional(mRowsByParent->value(parentId))
                              : ModStandardsDb::Listing::ChildRows(*mStandardsDB, parentId);
    if (!rows)
        return;
    AddExpandedRow(parentId);
    AddRows(item, *rows);
}

void TessalineWindow::lbStandards_CollapseRow(QTreeWidgetItem* item)
{
    if (!item)
        return;
    RemoveExpandedRow(tagOf(item));
    // A closed folder holds no rows; the open rows below it stay remembered and open again with it.
    qDeleteAll(item->takeChildren());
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
    // The standard editor connects here.
    emit StandardEditRequested();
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
