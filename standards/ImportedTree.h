#pragma once
// Which standards of a set an import wrote that the set's top level would not reach. A standard may come before
// its parent, so what a parent is can only be known at the end of the document.
//
// ParentOrder watches the document as it is written: when every standard's parent came before it (as in most set
// files: the program writes a set level by level), the top level reaches them all and nothing needs to be read
// back. It holds a 64-bit digest of each ID, keyed with a secret of its own (a few ten bytes a standard, whatever
// the length of the IDs), until the first standard whose parent has not come, and nothing after. Otherwise the
// set's standards (ID and parent) are read back in one pass, in the order they were written, and TopLevelAmong
// picks those that must become top-level standards.
#include <QSet>
#include <QString>
#include <QStringList>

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

    QString mSetId;
    quint64 mSeed;
    QSet<quint64> mHeld;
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
