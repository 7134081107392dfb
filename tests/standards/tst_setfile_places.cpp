// Where each element of a set file stands. A set file's elements have fixed places (the set at the top, its levels
// and standards in their lists, a standard's values inside it); an element of the format anywhere else (a standard
// inside a standard, a title inside a title) ends the import with a message that names the element and where it
// stood, and nothing of the file is stored: read on, it would store a standard with an empty ID and another's texts.
// Elements of other names are ignored wherever they stand. Against a real encrypted store that holds a set first.
#include "tests/support/StandardsFixture.h"

#include "platform/RuntimeException.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Xml.h"

#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace ModStandardsDb;
using TestSupport::ScopedStandardsStore;

namespace {

const QString kSetId = u"0A0A0A0A-1111-2222-3333-444444444444"_s;

// A standard as the export writes it, its title given as XML.
QString standard(const QString& id, const QString& titleXml)
{
    return u"<standard id=\"%1\"><setId>%2</setId><parentId/><groupId/><level>1</level><headingId>1</headingId>"
           "<title>%3</title><content>c</content><lastUpdated/><prefix/><number>1.</number></standard>"_s.arg(
               id, kSetId, titleXml);
}

// A set with one level and the standards given, as XML.
QString document(const QString& standardsXml, const QString& levelsXml = u"<level number=\"1\">One</level>"_s)
{
    return u"<customStandards name=\"Placed\" setId=\"%1\" lastUpdated=\"2024-01-01 00:00:00\" "
           "allowCustomNumbering=\"False\"><levels>%2</levels><standards>%3</standards></customStandards>"_s.arg(
               kSetId, levelsXml, standardsXml);
}

QString storedIds()
{
    QStringList ids;
    auto rs = GetStandardsDatabase()->Select(u"SELECT ID FROM Standards WHERE Abbreviation=? ORDER BY ID"_s, {kSetId});
    for (; rs && !rs->AtEnd(); rs->MoveNext())
        ids << rs->IdxField(0).StringValue();
    return ids.join(u',');
}

} // namespace

class TestSetFilePlaces : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        mStore.emplace();
        QString setId;
        QVERIFY(LoadStandardsFromXmlString(document(standard(u"OLD"_s, u"Old"_s)), setId));
    }
    void cleanup() { mStore.reset(); }

    void elementOutOfPlaceEndsTheImport_data();
    void elementOutOfPlaceEndsTheImport();
    void otherElementsAreIgnoredWhereverTheyStand_data();
    void otherElementsAreIgnoredWhereverTheyStand();

private:
    std::optional<ScopedStandardsStore> mStore;
};

void TestSetFilePlaces::elementOutOfPlaceEndsTheImport_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("words"); // what the message says stood where
    const auto inside = [](const char* element, const char* parent) {
        return u"a \"%1\" element stands inside a \"%2\" element (line 1)"_s.arg(QLatin1StringView(element),
                                                                                 QLatin1StringView(parent));
    };
    QString nested = standard(u"OUTER"_s, u"Outer"_s);
    nested.replace(u"</standard>"_s, standard(u"INNER"_s, u"Inner"_s) + u"</standard>"_s);
    QTest::newRow("a standard inside a standard") << document(nested) << inside("standard", "standard");
    QTest::newRow("a standard inside a standard's title")
        << document(standard(u"OUTER"_s, standard(u"INNER"_s, u"Inner"_s))) << inside("standard", "title");
    QTest::newRow("a title inside a title")
        << document(standard(u"S"_s, u"<title>Two</title>"_s)) << inside("title", "title");
    QTest::newRow("a level inside a standard's content") << document(
        standard(u"S"_s, u"T"_s).replace(u"<content>c</content>"_s, u"<content><level>2</level></content>"_s))
                                                         << inside("level", "content");
    QTest::newRow("a level among the standards")
        << document(standard(u"S"_s, u"T"_s) + u"<level>9</level>"_s) << inside("level", "standards");
    QTest::newRow("a standard among the levels")
        << document(QString(), standard(u"S"_s, u"T"_s)) << inside("standard", "levels");
    QTest::newRow("levels inside the standards")
        << document(u"<levels><level number=\"2\">Two</level></levels>"_s) << inside("levels", "standards");
    QTest::newRow("the standards inside a standard")
        << document(standard(u"S"_s, u"T"_s).replace(u"<prefix/>"_s, u"<standards/>"_s))
        << inside("standards", "standard");
    QTest::newRow("a set inside the set")
        << document(QString()).replace(u"<standards>"_s, u"<customStandards setId=\"%1\"/><standards>"_s.arg(kSetId))
        << inside("customStandards", "customStandards");
    QTest::newRow("a set inside a standard")
        << document(standard(u"S"_s, u"T"_s).replace(u"<prefix/>"_s, u"<customStandards/><prefix/>"_s))
        << inside("customStandards", "standard");
    QTest::newRow("a standard inside another element among the standards")
        << document(u"<group>"_s + standard(u"S"_s, u"T"_s) + u"</group>"_s) << inside("standard", "group");
    QTest::newRow("a standard's value among the standards")
        << document(u"<title>Loose</title>"_s + standard(u"S"_s, u"T"_s)) << inside("title", "standards");
    QTest::newRow("a standard's value in the set")
        << document(standard(u"S"_s, u"T"_s)).replace(u"<levels>"_s, u"<parentId>S</parentId><levels>"_s)
        << inside("parentId", "customStandards");
    QTest::newRow("levels at the top of the document")
        << u"<levels><level number=\"1\">One</level></levels>"_s
        << u"a \"levels\" element stands at the top of the document (line 1)"_s;
    QTest::newRow("letter case of the names kept")
        << document(nested)
               .replace(u"<standard id=\"INNER\">"_s, u"<STANDARD id=\"INNER\">"_s)
               .replace(u"</standard></standard>"_s, u"</STANDARD></standard>"_s)
        << inside("STANDARD", "standard");
}

void TestSetFilePlaces::elementOutOfPlaceEndsTheImport()
{
    QFETCH(QString, xml);
    QFETCH(QString, words);
    const QStringList before = TestSupport::StoredRows(*GetStandardsDatabase());
    // Once agreed to, and once more: the second is refused for the same reason, not for an ID the first stored.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString setId = u"unchanged"_s;
        try {
            LoadStandardsFromXml(
                xml.toUtf8(), [](const QString&) { return true; }, setId);
            QFAIL("the file was imported");
        } catch (const UnsupportedFormatException& e) {
            QVERIFY2(e.Message().contains(words), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(u"Nothing of the file was stored."_s), qPrintable(e.Message()));
        }
        QVERIFY(!GetStandardsDatabase()->InTransaction());
        QCOMPARE(TestSupport::StoredRows(*GetStandardsDatabase()), before);
    }
}

void TestSetFilePlaces::otherElementsAreIgnoredWhereverTheyStand_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("ids");   // the set's standards afterwards
    QTest::addColumn<QString>("title"); // the title of S

    // A text element keeps the text collected since the element inside it began.
    QTest::newRow("an element of another name inside a title")
        << document(standard(u"S"_s, u"a<b>c</b>d"_s)) << u"S"_s << u"cd"_s;
    QTest::newRow("elements of other names around the lists and the values")
        << document(u"<note>n</note>"_s
                    + standard(u"S"_s, u"T"_s).replace(u"<prefix/>"_s, u"<extra><x/></extra><prefix/>"_s))
               .replace(u"<levels>"_s, u"<meta a=\"1\"/><levels><comment/>"_s)
        << u"S"_s << u"T"_s;
    // Sets gathered in one document stand inside an element of another name.
    QTest::newRow("the set inside an element of another name")
        << u"<sets>"_s + document(standard(u"S"_s, u"T"_s)) + u"</sets>"_s << u"S"_s << u"T"_s;
    QTest::newRow("two standards side by side")
        << document(standard(u"S"_s, u"T"_s) + standard(u"S2"_s, u"U"_s)) << u"S,S2"_s << u"T"_s;
}

void TestSetFilePlaces::otherElementsAreIgnoredWhereverTheyStand()
{
    QFETCH(QString, xml);
    QFETCH(QString, ids);
    QFETCH(QString, title);
    QString setId;
    QCOMPARE(LoadStandardsFromXml(
                 xml.toUtf8(), [](const QString&) { return true; }, setId),
             LoadOutcome::Stored);
    QCOMPARE(setId, kSetId);
    QCOMPARE(storedIds(), ids);
    QCOMPARE(SelectValue(u"SELECT Title AS v FROM Standards WHERE ID='S'"_s, {}, u"v"_s).StringValue(), title);
}

QTEST_GUILESS_MAIN(TestSetFilePlaces)
#include "tst_setfile_places.moc"
