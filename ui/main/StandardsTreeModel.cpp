#include "ui/main/StandardsTreeModel.h"

#include "shell/VisibleText.h"

#include <algorithm>

StandardsTreeModel::Node::~Node()
{
    // Each node is freed once its own rows have been taken off it, so no destructor runs inside another.
    Nodes pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children)
            pending.push_back(std::move(child));
        node->children.clear();
    }
}

StandardsTreeModel::StandardsTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

StandardsTreeModel::~StandardsTreeModel() = default;

namespace {

// Rows read at once around the first one the view asks for: a screenful or two, mostly below it.
constexpr int kRowsBefore = 16;
constexpr int kRowsPerRead = 128;

// A row shows its texts on one line, and no more of them than the widest list can show: a content of many
// megabytes would otherwise be laid out whole each time its row is painted. Each field keeps its direction to
// itself.
constexpr qsizetype kShownUnits = 2000;
// The store reads enough of each text for that line: its first kRowTextBytes bytes, less a character cut at the
// end, hold at least a unit for every three bytes.
static_assert((ModStandardsDb::Listing::kRowTextBytes - 3) / 3 >= VisibleText::OneLineReads(kShownUnits));
QString shownOnOneLine(const QString& text)
{
    return VisibleText::DirectionIsolated(VisibleText::OneLine(text, kShownUnits));
}

// The title is stored as the prefix followed by the number: each is shown as a field of its own. A title made
// otherwise is one field.
template <typename Shown> QString titleFields(const QString& title, const QString& prefix, Shown shown)
{
    if (prefix.isEmpty() || !title.startsWith(prefix))
        return shown(title);
    return shown(prefix) + shown(title.sliced(prefix.size()));
}

} // namespace

QString StandardsTreeModel::ShownTitle(const QString& title, const QString& prefix)
{
    return titleFields(title, prefix, VisibleText::DirectionIsolated);
}

std::unique_ptr<StandardsTreeModel::Node> StandardsTreeModel::MakeNode(const ModStandardsDb::Listing::TreeRow& row,
                                                                       bool repeated)
{
    auto node = std::make_unique<Node>();
    node->id = row.id;
    node->title = titleFields(row.title, row.prefix, shownOnOneLine);
    node->content = shownOnOneLine(row.content);
    node->position = row.position;
    node->textsRead = row.complete;
    node->folderKnown = row.complete;
    node->repeated = repeated;
    node->folder = row.complete && row.hasChildren && !repeated;
    return node;
}

void StandardsTreeModel::CompleteAround(const Nodes& level, int place) const
{
    const int first = std::max(0, place - kRowsBefore);
    const int end = std::min(int(level.size()), first + kRowsPerRead);
    QList<Node*> batch;
    QStringList ids;
    for (int i = first; i < end; ++i) {
        Node* row = level[size_t(i)].get();
        if (!TextsCurrent(row) || !row->folderKnown) {
            batch.append(row);
            ids.append(row->id);
        }
    }
    if (batch.isEmpty())
        return;
    const auto rows = mReadRows ? mReadRows(ids) : std::nullopt;
    QList<QPersistentModelIndex> folders;
    for (Node* row : batch) {
        // What the view took the row for when it laid it out (see flags()).
        const bool shownAsFolder = !row->children.empty() || (row->folderKnown && row->folder);
        row->textsRead = true;
        row->readGeneration = mGeneration;
        row->folderKnown = true;
        // A standard gone since its level was listed shows empty until the next rebuild.
        const auto found = rows ? rows->constFind(row->id) : decltype(rows->constFind(row->id))();
        const bool ok = rows && found != rows->cend();
        row->title = ok ? titleFields(found->title, found->prefix, shownOnOneLine) : QString();
        row->content = ok ? shownOnOneLine(found->content) : QString();
        row->folder = ok && found->hasChildren && !row->repeated;
        if (row->folder != shownAsFolder && row->children.empty())
            folders.append(IndexOf(row));
    }
    // The view laid these rows out as what they were taken for; it learns otherwise once the paint that asked
    // for them is over.
    if (!folders.isEmpty()) {
        QMetaObject::invokeMethod(
            const_cast<StandardsTreeModel*>(this),
            [this, folders] {
                for (const QPersistentModelIndex& index : folders) {
                    if (index.isValid())
                        emit const_cast<StandardsTreeModel*>(this)->dataChanged(index, index);
                }
            },
            Qt::QueuedConnection);
    }
}

void StandardsTreeModel::CompleteAround(const QModelIndex& index) const
{
    if (const Node* node = NodeAt(index))
        CompleteAround(SiblingsOf(node), node->row);
}

void StandardsTreeModel::CompleteFirstShown(const QModelIndex& parent) const
{
    // The rows shown first under the parent, in order of place through the open rows among them (a screenful or
    // two, as one read of a level brings in), each level read once.
    const Node* top = NodeAt(parent);
    std::vector<std::pair<const Nodes*, size_t>> levels{{top ? &top->children : &mTop, 0}};
    int left = kRowsPerRead - kRowsBefore;
    while (!levels.empty() && left > 0) {
        auto& [level, at] = levels.back();
        if (at == level->size()) {
            levels.pop_back();
            continue;
        }
        if (at == 0)
            CompleteAround(*level, 0);
        const Node* node = (*level)[at++].get();
        --left;
        if (!node->children.empty())
            levels.push_back({&node->children, 0});
    }
}

void StandardsTreeModel::Adopt(Node* parent, Nodes& children)
{
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->parent = parent;
        children[i]->row = int(i);
    }
}

void StandardsTreeModel::Reset(Nodes topLevel)
{
    beginResetModel();
    Adopt(nullptr, topLevel);
    // New rows, read as they were made.
    mGeneration = 0;
    // The old rows are freed after the view has let go of them.
    Nodes old = std::exchange(mTop, std::move(topLevel));
    endResetModel();
}

void StandardsTreeModel::DropChildren(Node* parent)
{
    if (!parent || parent->children.empty())
        return;
    beginRemoveRows(IndexOf(parent), 0, int(parent->children.size()) - 1);
    Nodes old = std::move(parent->children);
    parent->children.clear();
    endRemoveRows();
}

void StandardsTreeModel::SetChildren(Node* parent, Nodes children)
{
    if (!parent)
        return;
    DropChildren(parent);
    if (children.empty())
        return;
    beginInsertRows(IndexOf(parent), 0, int(children.size()) - 1);
    Adopt(parent, children);
    parent->children = std::move(children);
    endInsertRows();
}

void StandardsTreeModel::MarkTextsStale()
{
    // One step for the whole list, however long: each row compares its generation when it is shown.
    ++mGeneration;
}

bool StandardsTreeModel::SwapRows(Node* a, Node* b)
{
    if (!a || !b || a == b || a->parent != b->parent || !a->children.empty() || !b->children.empty())
        return false;
    std::swap(a->id, b->id);
    std::swap(a->title, b->title);
    std::swap(a->content, b->content);
    std::swap(a->textsRead, b->textsRead);
    std::swap(a->readGeneration, b->readGeneration);
    std::swap(a->folderKnown, b->folderKnown);
    std::swap(a->folder, b->folder);
    std::swap(a->repeated, b->repeated);
    for (const Node* row : {a, b}) {
        const QModelIndex index = IndexOf(row);
        emit dataChanged(index, index);
    }
    return true;
}

void StandardsTreeModel::RemoveRow(Node* node)
{
    if (!node)
        return;
    Node* parent = node->parent;
    Nodes& level = parent ? parent->children : mTop;
    const int row = node->row;
    beginRemoveRows(IndexOf(parent), row, row);
    std::unique_ptr<Node> gone = std::move(level[size_t(row)]);
    level.erase(level.begin() + row);
    for (size_t i = 0; i < level.size(); ++i) {
        level[i]->row = int(i);
        level[i]->position = qint64(i) + 1;
    }
    endRemoveRows();
    // A folder that lost its last row is a plain row now.
    if (parent && level.empty()) {
        parent->folder = false;
        const QModelIndex index = IndexOf(parent);
        emit dataChanged(index, index);
    }
}

qint64 StandardsTreeModel::HighestPositionBeside(const Node* node) const
{
    // A level is ordered by Position, so its last row holds the highest.
    const Nodes& level = SiblingsOf(node);
    return node->position < 0 || level.empty() ? -1 : level.back()->position;
}

qint64 StandardsTreeModel::LowestPositionBeside(const Node* node) const
{
    const Nodes& level = SiblingsOf(node);
    return node->position < 0 || level.empty() ? -1 : level.front()->position;
}

StandardsTreeModel::Node* StandardsTreeModel::NodeAt(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex StandardsTreeModel::IndexOf(const Node* node) const
{
    return node ? createIndex(node->row, 0, const_cast<Node*>(node)) : QModelIndex();
}

const StandardsTreeModel::Nodes& StandardsTreeModel::ChildrenOf(const QModelIndex& parent) const
{
    const Node* node = NodeAt(parent);
    return node ? node->children : mTop;
}

QModelIndex StandardsTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Nodes& rows = ChildrenOf(parent);
    if (column != 0 || row < 0 || size_t(row) >= rows.size())
        return QModelIndex();
    return createIndex(row, 0, rows[size_t(row)].get());
}

QModelIndex StandardsTreeModel::parent(const QModelIndex& child) const
{
    const Node* node = NodeAt(child);
    return node ? IndexOf(node->parent) : QModelIndex();
}

int StandardsTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(ChildrenOf(parent).size());
}

int StandardsTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool StandardsTreeModel::hasChildren(const QModelIndex& parent) const
{
    Node* node = NodeAt(parent);
    if (!node)
        return !mTop.empty();
    // An open folder holds rows; a closed one holds none yet still shows its indicator.
    if (!node->children.empty())
        return true;
    if (!node->folderKnown)
        CompleteAround(SiblingsOf(node), node->row);
    return node->folder;
}

QVariant StandardsTreeModel::data(const QModelIndex& index, int role) const
{
    Node* node = NodeAt(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        if (!TextsCurrent(node))
            CompleteAround(SiblingsOf(node), node->row);
        return QString(node->title + QStringLiteral(" - ") + node->content);
    case kIdRole:
        return node->id;
    default:
        return QVariant();
    }
}

Qt::ItemFlags StandardsTreeModel::flags(const QModelIndex& index) const
{
    const Node* node = NodeAt(index);
    if (!node)
        return Qt::NoItemFlags;
    // The view asks every row for its flags when it lays them out, and a row that may have children for whether
    // it has: a row not read yet is taken for a plain one here, and corrected when it is read (CompleteAround).
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->children.empty() && (!node->folderKnown || !node->folder))
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}
