// What the import keeps of a set's standards as it writes them, to tell at the end of the document whether every
// standard hangs from the set's top level without reading the set back.
#include "standards/ImportedTree.h"

#include <QtTest>

using ModStandardsDb::ImportedTree::ParentOrder;

namespace {

struct Added {
    QString id;
    bool madeId = false;
    QString parentId;
};

} // namespace

Q_DECLARE_METATYPE(Added)

namespace {

// A tree of count standards written level by level, as the program exports a set: every parent before its
// children, ten children to a parent.
QList<Added> levelByLevel(int count)
{
    QList<Added> added;
    for (int i = 0; i < count; ++i)
        added.append(
            {QStringLiteral("STD-%1").arg(i), false, i < 10 ? QString() : QStringLiteral("STD-%1").arg(i / 10 - 1)});
    return added;
}

} // namespace

class TestImportedTree : public QObject {
    Q_OBJECT
private slots:
    void parentsCameFirst_data();
    void parentsCameFirst();
};

void TestImportedTree::parentsCameFirst_data()
{
    QTest::addColumn<QList<Added>>("added");
    QTest::addColumn<bool>("cameFirst");

    // Large enough that every part of what is held grows several times.
    const QList<Added> tree = levelByLevel(50000);
    QTest::newRow("every parent before its children") << tree << true;
    QTest::newRow("a last standard whose parent never came")
        << (QList<Added>(tree) << Added{QStringLiteral("LAST"), false, QStringLiteral("GONE")}) << false;
    QTest::newRow("a last standard whose parent is the first one")
        << (QList<Added>(tree) << Added{QStringLiteral("LAST"), false, QStringLiteral("STD-0")}) << true;
    QTest::newRow("a child before its parent")
        << QList<Added>{{QStringLiteral("B"), false, QStringLiteral("A")}, {QStringLiteral("A"), false, QString()}}
        << false;
    QTest::newRow("a standard that is its own parent")
        << QList<Added>{{QStringLiteral("A"), false, QString()}, {QStringLiteral("B"), false, QStringLiteral("B")}}
        << false;
    // A document cannot name an ID the import made: a standard naming it as its parent names a standard that is
    // not in the document.
    QTest::newRow("a parent whose ID the import made")
        << QList<Added>{{QStringLiteral("MADE"), true, QString()}, {QStringLiteral("B"), false, QStringLiteral("MADE")}}
        << false;
    QTest::newRow("IDs beyond Latin-1") << QList<Added>{{QStringLiteral("\U0001F600-α"), false, QString()},
                                                        {QStringLiteral("b"), false, QStringLiteral("\U0001F600-α")}}
                                        << true;
}

void TestImportedTree::parentsCameFirst()
{
    QFETCH(QList<Added>, added);
    QFETCH(bool, cameFirst);
    ParentOrder order(QStringLiteral("SET-ID-0000"));
    for (const Added& standard : added)
        order.Add(standard.id, standard.madeId, standard.parentId);
    QCOMPARE(order.ParentsCameFirst(), cameFirst);
    QCOMPARE(order.SetId(), QStringLiteral("SET-ID-0000"));
}

QTEST_GUILESS_MAIN(TestImportedTree)
#include "tst_importedtree.moc"
