// The standards tree and the current-standard panel. The list holds the rows of a folder only while it is open:
// they are read when it opens and dropped when it closes; mExpandedRows remembers which rows are open so a
// rebuild opens them again. A rebuild that opens many rows reads the set's IDs once and opens them from that read.
// The texts of the rows shown are read as they are shown, each as far as a row shows it; the panel reads the one
// selected standard whole when it is selected.
// Rows are built as plain nodes first, the remembered folders filled from a queue in one loop, and handed to the
// list whole (one reset, or one insertion under an opened folder), so a chain of any depth opens without deep
// recursion, and a standard met again on the way (a row that would be its own ancestor in a damaged file) shows
// as a plain row instead of opening for ever.
#include "ui/main/TessalineWindow.h"

#include "shell/StripedRowsStyle.h"
#include "shell/TextPanel.h"
#include "standards/ModStandardsDb_Listing.h"
#include "ui/main/StandardsTreeModel.h"

#include "platform/Guard.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "shell/StoreAction.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeView>

std::function<std::optional<QList<ModStandardsDb::Listing::TreeRow>>(const QString&)>
    TessalineWindow::sChildRowsHook;

namespace {

using Node = StandardsTreeModel::Node;
using Nodes = StandardsTreeModel::Nodes;

// A rebuild that reopens more rows than this reads the whole set once instead of querying each opened row.
constexpr qsizetype kOneReadThreshold = 16;

} // namespace

void TessalineWindow::InitializeTree()
{
    // The frame sets the list's columns, selection and scroll bars; here is what its rows need.
    lbStandards->setExpandsOnDoubleClick(false); // a double click edits
    lbStandards->setTextElideMode(Qt::ElideRight);
    lbStandards->setAnimated(false);
    StripedRowsStyle::Apply(lbStandards);
    // Rows are read when first shown, on the window's connection.
    mStandardsModel->SetRowReader([this](const QStringList& ids) {
        return mStandardsDB ? ModStandardsDb::Listing::RowsForIds(*mStandardsDB, ids) : std::nullopt;
    });

    // A row read after the list laid it out may turn out to be a folder (see StandardsTreeModel::CompleteAround):
    // the list learns it from dataChanged but repaints only the row's text, not the open/close indicator left of
    // it. The whole width of the rows is repainted.
    connect(mStandardsModel, &QAbstractItemModel::dataChanged, lbStandards,
            Guard::wrap("lbStandards_RowsChanged", [this](const QModelIndex& first, const QModelIndex& last,
                                                          const QList<int>&) {
                // Rows between two siblings lie between them on screen, open rows included.
                const QRect rows = lbStandards->visualRect(first).united(lbStandards->visualRect(last));
                if (!rows.isEmpty())
                    lbStandards->viewport()->update(0, rows.top(), lbStandards->viewport()->width(), rows.height());
            }));
    connect(lbStandards->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Guard::wrap("lbStandards_Change", [this] { lbStandards_Change(); }));
    connect(lbStandards, &QTreeView::expanded, this,
            Guard::wrap("lbStandards_ExpandRow", [this](const QModelIndex& index) { lbStandards_ExpandRow(index); }));
    connect(lbStandards, &QTreeView::collapsed, this,
            Guard::wrap("lbStandards_CollapseRow",
                        [this](const QModelIndex& index) { lbStandards_CollapseRow(index); }));
    connect(lbStandards, &QAbstractItemView::doubleClicked, this,
            Guard::wrap("lbStandards_DoubleClick",
                        [this] { RunCommand("lbStandards_DoubleClick", [this] { lbStandards_DoubleClick(); }); }));
}

// ---- Building the rows ----------------------------------------------------------------------------------------

StandardsTreeModel::Nodes TessalineWindow::MakeRows(const QList<ModStandardsDb::Listing::TreeRow>& rows,
                                                    bool topLevel)
{
    // The top level's IDs are unique (the store's key), so they are recorded as shown only once a level below
    // them is made: a flat set of 100,000 standards with no row open records none.
    if (!topLevel && mUnrecordedTopLevel) {
        mShownIds.reserve(qsizetype(mUnrecordedTopLevel->size()) + rows.size());
        for (const auto& node : *mUnrecordedTopLevel)
            mShownIds.insert(node->id);
        mUnrecordedTopLevel = nullptr;
    }
    Nodes nodes;
    nodes.reserve(size_t(rows.size()));
    for (const ModStandardsDb::Listing::TreeRow& row : rows) {
        // A standard already shown in this fill is not opened again.
        const bool repeated = !topLevel && mShownIds.contains(row.id);
        if (!topLevel)
            mShownIds.insert(row.id);
        nodes.push_back(StandardsTreeModel::MakeNode(row, repeated));
    }
    // The remembered folders are queued last first, so the loop fills them in order of place. A row not read
    // yet may be one: its rows are listed, and it opens when it has some.
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
        Node* node = it->get();
        if (StandardsTreeModel::MayBeFolder(node) && (mExpandAll || IsRowExpanded(node->id)))
            mOpening.push_back(node);
    }
    return nodes;
}

void TessalineWindow::FillQueuedRows()
{
    while (!mOpening.empty()) {
        Node* node = mOpening.back();
        mOpening.pop_back();
        const auto rows = ChildRowsOf(node->id);
        if (!rows || rows->isEmpty())
            continue;
        AddExpandedRow(node->id);
        node->children = MakeRows(*rows);
        StandardsTreeModel::Adopt(node, node->children);
        mOpened.push_back(node);
    }
}

void TessalineWindow::ShowFilledRowsOpen()
{
    // Parents come before their rows, so each folder is open by the time its own open rows are.
    for (const Node* node : mOpened)
        lbStandards->expand(mStandardsModel->IndexOf(node));
}

std::optional<QList<ModStandardsDb::Listing::TreeRow>> TessalineWindow::ChildRowsOf(const QString& parentId)
{
    if (sChildRowsHook)
        return sChildRowsHook(parentId);
    if (mRowsByParent)
        return mRowsByParent->children.value(parentId);
    return ModStandardsDb::Listing::ChildRows(*mStandardsDB, parentId);
}

QModelIndex TessalineWindow::SelectedRow() const
{
    const QModelIndexList selected = lbStandards->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

QString TessalineWindow::IdOfRow(const QModelIndex& index)
{
    return index.data(StandardsTreeModel::kIdRole).toString();
}

void TessalineWindow::UpdateSelectedSet()
{
    // Rows may have come or gone anywhere above the selected one (another program shares the file): the commands
    // that follow act on what is selected, so it is the standard the user picked, never the one now at its place.
    const QString selectedId = IdOfRow(SelectedRow());

    // The read serves this rebuild only, however it ends: later openings read afresh.
    const auto forget = qScopeGuard([this] {
        mRowsByParent.reset();
        mFilling = false;
        mOpening.clear();
        mOpened.clear();
        mShownIds.clear();
        mUnrecordedTopLevel = nullptr;
    });
    Nodes top;
    if (mStandardsDB) {
        if (mExpandAll || mExpandedRows.size() > kOneReadThreshold)
            mRowsByParent = ModStandardsDb::Listing::SetRowsByParent(*mStandardsDB, mSelectedSet);
        auto rows = mRowsByParent ? std::optional(mRowsByParent->topLevel)
                                  : ModStandardsDb::Listing::TopLevelRows(*mStandardsDB, mSelectedSet);
        // Rows that could not be read are not shown as none: the list stays as it was.
        if (!rows)
            return;
        mFilling = true;
        top = MakeRows(*rows, true);
        mUnrecordedTopLevel = &top;
        FillQueuedRows();
    }
    mStandardsModel->Reset(std::move(top));
    // What the list will show first (its top, or the row reselected below) is read before it is laid out.
    const QPersistentModelIndex reselected = selectedId.isEmpty() ? QModelIndex() : RowForId(selectedId);
    mStandardsModel->CompleteFirstShown(QModelIndex());
    mStandardsModel->CompleteAround(reselected);
    // The list's selection went with its rows; make sure the panel agrees. A row selected again below refreshes the
    // panel itself, and a panel given the content it shows keeps its layout (a content of megabytes after its
    // editor was cancelled).
    if (!mSelectedNode.isEmpty() && !reselected.isValid())
        setSelectedNode(QString());
    ShowFilledRowsOpen();

    // A flag that could not be read leaves the preference as it was: read as "off", the editor would offer no
    // number to type and the preferences window would store "off" into the set.
    if (DisplayPreferences* prefs = AppObject::DisplayPreferences()) {
        const StoreAction flagRead(this, mStandardsDB);
        const bool allow = ModStandardsDb::GetAllowCustomNumbering(mSelectedSet);
        if (!flagRead.Failed()) {
            prefs->SetBoolean(QStringLiteral("AllowCustomNumbering"), allow);
            mShownSetNumbering = allow;
        }
    }
    btnAddRoot->setEnabled(true);

    // The same standard as before where it is shown.
    if (reselected.isValid()) {
        lbStandards->setCurrentIndex(reselected);
        lbStandards->selectionModel()->select(reselected, QItemSelectionModel::ClearAndSelect);
    }
}

void TessalineWindow::ShowTextsAfresh()
{
    // Renumbering may have rewritten any title of the set.
    mStandardsModel->MarkTextsStale();
    lbStandards->viewport()->update();
}

void TessalineWindow::ExpandAll()
{
    mExpandAll = true;
    const auto done = qScopeGuard([this] { mExpandAll = false; });
    UpdateSelectedSet();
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

void TessalineWindow::lbStandards_ExpandRow(const QModelIndex& index)
{
    // One busy wait for the whole opening, however many rows it reads.
    const StoreAction action(this, mStandardsDB);
    Node* node = mStandardsModel->NodeAt(index);
    // Opened by a fill under way: the fill has its rows already.
    if (!node || !mStandardsDB || mFilling)
        return;
    // Opened by the user or a command: read its rows, and fill what they open in turn. Its own standard and those
    // above it count as shown, so none of them opens again below it.
    const auto done = qScopeGuard([this] {
        mFilling = false;
        mOpening.clear();
        mOpened.clear();
        mShownIds.clear();
    });
    mFilling = true;
    for (const Node* row = node; row; row = row->parent)
        mShownIds.insert(row->id);
    // Rows are read afresh on every opening.
    const auto rows = ChildRowsOf(node->id);
    if (!rows)
        return;
    AddExpandedRow(node->id);
    Nodes children = MakeRows(*rows);
    FillQueuedRows();
    mStandardsModel->SetChildren(node, std::move(children));
    mStandardsModel->CompleteFirstShown(index);
    ShowFilledRowsOpen();
}

void TessalineWindow::lbStandards_CollapseRow(const QModelIndex& index)
{
    Node* node = mStandardsModel->NodeAt(index);
    if (!node)
        return;
    RemoveExpandedRow(node->id);
    // A closed folder holds no rows; the open rows below it stay remembered and open again with it.
    mStandardsModel->DropChildren(node);
    // A selected row inside the folder went with it.
    if (!SelectedRow().isValid() && !mSelectedNode.isEmpty())
        setSelectedNode(QString());
}

void TessalineWindow::lbStandards_Change()
{
    // The current-standard panel's reads share one busy wait.
    const StoreAction action(this, mStandardsDB);
    setSelectedNode(IdOfRow(SelectedRow()));
}

void TessalineWindow::lbStandards_DoubleClick()
{
    if (!SelectedRow().isValid())
        return;
    EditSelectedStandard();
}

QModelIndex TessalineWindow::RowForId(const QString& standardId) const
{
    const Node* found = nullptr;
    mStandardsModel->ForEachShown([&](const Node* node) {
        if (node->id == standardId)
            found = node;
        return !found;
    });
    return mStandardsModel->IndexOf(found);
}

std::optional<ModStandardsDb::ShownSubtree> TessalineWindow::ShownSubtree(const QString& standardId) const
{
    const QModelIndex row = SelectedRow();
    if (IdOfRow(row) != standardId)
        return std::nullopt;
    using Kind = ModStandardsDb::ShownChildren::Kind;
    ModStandardsDb::ShownSubtree shown;
    // Down the open rows, without nesting.
    std::vector<const Node*> pending{mStandardsModel->NodeAt(row)};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        ModStandardsDb::ShownChildren& below = shown[node->id];
        // A row repeated in a loop of parents shows none of its children; it is shown as itself elsewhere.
        if (node->repeated)
            continue;
        if (!node->children.empty()) {
            below.kind = Kind::Open;
            for (const auto& child : node->children) {
                below.ids << child->id;
                pending.push_back(child.get());
            }
        } else if (node->folderKnown) {
            below.kind = node->folder ? Kind::Closed : Kind::None;
        }
    }
    return shown;
}

void TessalineWindow::SelectRow(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    lbStandards->setCurrentIndex(index);
    lbStandards->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    lbStandards->scrollTo(index);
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

    // The list ordered the selected row's level by Position, so it knows both numbers; the store is asked only
    // for a standard it does not show (finding the highest reads the whole level, 100,000 rows in a flat set).
    // A move goes to the nearest sibling across any gap, so the first row (which may stand at 2 or later) cannot
    // go up.
    qint64 position = -1;
    qint64 highest = -1;
    qint64 lowest = -1;
    if (const Node* node = mStandardsModel->NodeAt(SelectedRow()); node && node->id == value) {
        position = node->position;
        highest = mStandardsModel->HighestPositionBeside(node);
        lowest = mStandardsModel->LowestPositionBeside(node);
    }
    if (position < 0 || highest < 0 || lowest < 0) {
        position = ModStandardsDb::GetHeadingId(value);
        highest = ModStandardsDb::GetHighestHeadingPositionForId(mSelectedSet, ModStandardsDb::GetParentId(value));
        lowest = 1;
    }
    btnMoveDown->setEnabled(position < highest);
    btnMoveUp->setEnabled(position > lowest);

    // A standard that could not be read shows nothing, rather than the texts of the one chosen before.
    const auto standard = ModStandardsDb::GetDatabaseStandardForId(value);
    lblTitle->setText(standard ? StandardsTreeModel::ShownTitle(standard->Title, standard->Prefix) : QString());
    lblDescription->setText(standard ? standard->Content : QString());
}
