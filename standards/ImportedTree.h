#pragma once
// Which standards of a set an import wrote that the set's top level would not reach. A standard may come before
// its parent, so what a parent is can only be known at the end of the document.
//
// ParentOrder watches the document as it is written: when every standard's parent came before it (as in most set
// files: the program writes a set level by level), the top level reaches them all and nothing needs to be read
// back. It holds a 64-bit digest of each ID, keyed with a secret of its own (10 to 20 bytes a standard, whatever
// the length of the IDs), until the first standard whose parent has not come, and nothing after. Otherwise the
// set's standards (ID and parent) are read back in one pass, in the order they were written, and TopLevelAmong
// picks those that must become top-level standards.
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace ModStandardsDb::ImportedTree {

class ParentOrder {
public:
    explicit ParentOrder(const QString& setId);
    const QString& SetId() const { return mSetId; }

    // Records the next standard written. madeId: the import made its ID (the document gave none), so no standard
    // of the document names it as its parent. parentId: empty for a top-level standard.
    void Add(const QString& id, bool madeId, const QString& parentId);
    // Every standard's parent came before it, or it has none.
    bool ParentsCameFirst() const { return mParentsCameFirst; }

private:
    quint64 keyOf(const QString& id) const;
    bool holds(quint64 key) const;
    void hold(quint64 key);

    // Open addressing (0: empty), each shard a power of two at most four fifths full. The keys are split by their
    // top bits into shards that grow one at a time, so growing never holds a second copy of more than one shard.
    static constexpr int kShardBits = 8;
    struct Shard {
        std::vector<quint64> keys;
        size_t held = 0;
    };

    QString mSetId;
    quint64 mSeed;
    std::array<Shard, size_t(1) << kShardBits> mShards;
    bool mParentsCameFirst = true;
};

// A standard of the set, with the parent it names (empty: a top-level standard).
struct Written {
    QString id;
    QString parentId;
};
// Of every standard of one set, in document order: the IDs of those that must become top-level standards for the
// top level to reach every standard, in document order. Each whose parent is not among them (a standard of another
// set, or none at all), and the first of each loop of parents; every other standard the top level does not reach
// hangs below one of those.
QStringList TopLevelAmong(const std::vector<Written>& standards);

} // namespace ModStandardsDb::ImportedTree
