#pragma once
// The rows of the main window's standards list, behind a QTreeView: one column, one node per shown standard.
// A folder holds its rows only while it is open; the window fills them when it opens and drops them when it
// closes. A level is listed by its IDs in order of place; a row's title, content and whether it is a folder are
// read when the view first asks for them (the view asks only for rows it shows), a batch of neighbours at a
// time, each text only as far as the row shows it (ModStandardsDb::Listing::kRowTextBytes). So a set of 100,000
// top-level standards costs one read of their IDs and 100,000 small nodes, the screenful shown reads its texts in
// one statement, and a set of a few contents of 64 MiB costs no more than one of a few lines.
//
// Nodes are built off the model (a tree of Node) and handed over whole, one reset for a rebuild or one insertion
// for an opened folder, so the view lays the rows out once. Walking and freeing the nodes never recurses: a chain
// of any depth is safe.
#include "standards/ModStandardsDb_Listing.h"

#include <QAbstractItemModel>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class StandardsTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Where a row keeps its standard's ID.
    static constexpr int kIdRole = Qt::UserRole;

    struct Node;
    using Nodes = std::vector<std::unique_ptr<Node>>;
    struct Node {
        Node() = default;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        // Frees the rows below without nesting.
        ~Node();

        QString id;
        // As the row shows them: on one line, and cut where no list is wide enough to show more.
        QString title;
        QString content;
        // Title and content are read, as of readGeneration (see MarkTextsStale).
        bool textsRead = false;
        quint32 readGeneration = 0;
        // Whether it is a folder is read.
        bool folderKnown = false;
        // Shows the open/close indicator (once known).
        bool folder = false;
        // The Position the level was ordered by; -1 when not known.
        qint64 position = -1;
        // Already shown elsewhere in the same fill: never a folder, so a loop of parents cannot open for ever.
        bool repeated = false;
        Node* parent = nullptr;
        int row = 0;
        // Present only while the folder is open (or about to be handed over open).
        Nodes children;
    };

    explicit StandardsTreeModel(QObject* parent = nullptr);
    ~StandardsTreeModel() override;

    static std::unique_ptr<Node> MakeNode(const ModStandardsDb::Listing::TreeRow& row, bool repeated);
    // A standard's title as the window shows it beside other texts: its prefix and its number (the rest of the
    // title) each keep their direction to themselves.
    static QString ShownTitle(const QString& title, const QString& prefix);
    // Whether the node may be a folder: known, or not read yet.
    static bool MayBeFolder(const Node* node) { return !node->repeated && (!node->folderKnown || node->folder); }

    // Reads the complete rows of the given IDs (std::nullopt: the read failed). Without a reader, or when it
    // fails, rows show empty and as plain rows.
    using RowReader =
        std::function<std::optional<QHash<QString, ModStandardsDb::Listing::TreeRow>>(const QStringList& ids)>;
    void SetRowReader(RowReader reader) { mReadRows = std::move(reader); }
    // Gives each child its parent and place.
    static void Adopt(Node* parent, Nodes& children);

    // Replaces every row by these (with whatever rows they hold) in one reset.
    void Reset(Nodes topLevel);
    void Clear() { Reset({}); }
    // Replaces the rows under an open folder in one removal and one insertion.
    void SetChildren(Node* parent, Nodes children);
    void DropChildren(Node* parent);

    Node* NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOf(const Node* node) const;
    const Nodes& TopLevel() const { return mTop; }

    // Every shown node in order of place (depth first, a folder before its rows), stopping when f returns false.
    template <typename F> void ForEachShown(F f) const
    {
        std::vector<const Nodes*> lists{&mTop};
        std::vector<size_t> at{0};
        while (!lists.empty()) {
            if (at.back() == lists.back()->size()) {
                lists.pop_back();
                at.pop_back();
                continue;
            }
            Node* node = (*lists.back())[at.back()++].get();
            if (!f(node))
                return;
            if (!node->children.empty()) {
                lists.push_back(&node->children);
                at.push_back(0);
            }
        }
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // After a change the store made across the set (renumbering rewrites titles anywhere): every shown row's
    // texts are read again when next shown. The caller repaints the view.
    void MarkTextsStale();
    // Exchanges two shown siblings that hold no rows, in place: the view keeps its layout and repaints the two.
    // False (nothing done) when they are not such a pair.
    bool SwapRows(Node* a, Node* b);
    // Takes the row (and the rows it holds) out of the list. The store closes the gap a deleted standard leaves,
    // so the rows left in its level take the Positions 1, 2, ... in order.
    void RemoveRow(Node* node);
    // The highest Position among the node's siblings and itself, as listed; -1 when not known.
    qint64 HighestPositionBeside(const Node* node) const;
    // The lowest, likewise: the first row's, which need not be 1 where another program left a gap.
    qint64 LowestPositionBeside(const Node* node) const;

    // Reads the rows around the given one (a screenful or two) that are not complete yet, so the view's first
    // layout of them (which follows a reset or an insertion) knows which are folders.
    void CompleteAround(const QModelIndex& index) const;
    // Reads, the same way, the rows shown first under the parent (the top level for an invalid index), through the
    // open rows among them: a rebuild or an opening lays out its open rows at once.
    void CompleteFirstShown(const QModelIndex& parent) const;

private:
    void CompleteAround(const Nodes& level, int place) const;
    const Nodes& ChildrenOf(const QModelIndex& parent) const;
    const Nodes& SiblingsOf(const Node* node) const { return node->parent ? node->parent->children : mTop; }

    Nodes mTop;
    RowReader mReadRows;
    // Raised by MarkTextsStale: texts read in an earlier generation are read again when shown.
    quint32 mGeneration = 0;
    bool TextsCurrent(const Node* node) const { return node->textsRead && node->readGeneration == mGeneration; }
};
