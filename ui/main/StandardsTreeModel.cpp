#include "ui/main/StandardsTreeModel.h"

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

std::unique_ptr<StandardsTreeModel::Node> StandardsTreeModel::MakeNode(const ModStandardsDb::Listing::TreeRow& row,
                                                                       bool folder)
{
    auto node = std::make_unique<Node>();
    node->id = row.id;
    node->title = row.title;
    node->content = row.content;
    node->folder = folder;
    return node;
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
    const Node* node = NodeAt(parent);
    // A closed folder holds no rows yet still shows its indicator.
    return node ? node->folder || !node->children.empty() : !mTop.empty();
}

QVariant StandardsTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = NodeAt(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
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
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!node->folder)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}
