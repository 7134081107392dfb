#include "standards/ImportedTree.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>

namespace ModStandardsDb::ImportedTree {

// A secret seed of its own: a document cannot be made to collide its IDs' digests.
ParentOrder::ParentOrder(const QString& setId) : mSetId(setId), mSeed(QRandomGenerator::system()->generate64()) {}

quint64 ParentOrder::keyOf(const QString& id) const { return qHash(QStringView(id), size_t(mSeed)); }

void ParentOrder::Add(const QString& id, bool madeId, const QString& parentId)
{
    if (!mParentsCameFirst)
        return;
    // Looked up before the standard's own ID is held: a standard that is its own parent did not come first.
    if (!parentId.isEmpty() && !mHeld.contains(keyOf(parentId))) {
        mParentsCameFirst = false;
        mHeld = {};
        return;
    }
    if (!madeId)
        mHeld.insert(keyOf(id));
}

QStringList TopLevelAmong(const std::vector<Written>& standards)
{
    constexpr qsizetype kTopLevel = -1;
    constexpr qsizetype kElsewhere = -2;
    QHash<QString, qsizetype> placeOf;
    placeOf.reserve(qsizetype(standards.size()));
    for (size_t i = 0; i < standards.size(); ++i)
        placeOf.insert(standards[i].id, qsizetype(i));
    std::vector<qsizetype> parents(standards.size());
    for (size_t i = 0; i < standards.size(); ++i) {
        parents[i] = standards[i].parentId.isEmpty() ? kTopLevel : placeOf.value(standards[i].parentId, kElsewhere);
    }
    placeOf = {};

    // A top-level standard, and one whose parent is not in the set, starts a chain; the latter is placed. Every
    // other chain ends in one of those or in a loop of parents, which is broken at its first standard in document
    // order.
    enum : quint8 { Unseen, OnPath, Settled };
    std::vector<quint8> state(standards.size(), Unseen);
    std::vector<bool> top(standards.size(), false);
    for (size_t i = 0; i < standards.size(); ++i) {
        if (parents[i] < 0) {
            state[i] = Settled;
            top[i] = parents[i] == kElsewhere;
        }
    }
    std::vector<size_t> path;
    for (size_t i = 0; i < standards.size(); ++i) {
        path.clear();
        size_t at = i;
        while (state[at] == Unseen) {
            state[at] = OnPath;
            path.push_back(at);
            at = size_t(parents[at]);
        }
        if (state[at] == OnPath)
            top[*std::min_element(std::find(path.begin(), path.end(), at), path.end())] = true;
        for (const size_t settled : path)
            state[settled] = Settled;
    }

    QStringList ids;
    for (size_t i = 0; i < standards.size(); ++i) {
        if (top[i])
            ids.append(standards[i].id);
    }
    return ids;
}

} // namespace ModStandardsDb::ImportedTree
