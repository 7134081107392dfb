// Numbering formats: letters, Roman numerals, the choice of writer by a level's stored format.
#include "tests/support/StandardsFixture.h"

#include "standards/ModStandardsDb.h"

#include <QtTest>

using namespace ModStandardsDb;
using TestSupport::ScopedStandardsStore;

class tst_Numbering : public QObject {
    Q_OBJECT

private slots:
    void letters_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("upper");
        const QList<QPair<int, QString>> table = {
            {1, "A"},   {4, "D"},   {26, "Z"},   {27, "AA"},   {28, "AB"},     {52, "AZ"},    {53, "BA"},
            {78, "BZ"}, {79, "CA"}, {677, "ZA"}, {702, "ZZ"},  {703, "AAA"},   {704, "AAB"},  {18278, "ZZZ"},
            {18279, "AAAA"},        {0, ""},     {-3, ""},     {std::numeric_limits<qint32>::max(), "FXSHRXW"},
            {std::numeric_limits<qint32>::min(), ""}};
        for (const auto& [position, upper] : table)
            QTest::addRow("%d", position) << position << upper;
    }
    void letters()
    {
        QFETCH(int, position);
        QFETCH(QString, upper);
        QCOMPARE(GetUpperCaseAlpha(position), upper);
        QCOMPARE(GetLowerCaseAlpha(position), upper.toLower());
        QCOMPARE(GetAlpha(position, 65), upper);
    }

    void roman_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("upper");
        const QList<QPair<int, QString>> table = {
            {1, "I"},         {2, "II"},       {4, "IV"},          {9, "IX"},        {14, "XIV"},
            {19, "XIX"},      {27, "XXVII"},   {40, "XL"},         {49, "XLIX"},     {90, "XC"},
            {99, "XCIX"},     {400, "CD"},     {444, "CDXLIV"},    {900, "CM"},      {1994, "MCMXCIV"},
            {3999, "MMMCMXCIX"}, {4000, "MMMM"}, {5000, "MMMMM"},  {0, ""},          {-3, ""},
            {kRomanLimit + 1, QString::number(kRomanLimit + 1)},
            {std::numeric_limits<qint32>::max(), QString::number(std::numeric_limits<qint32>::max())}};
        for (const auto& [position, upper] : table)
            QTest::addRow("%d", position) << position << upper;
    }
    void roman()
    {
        QFETCH(int, position);
        QFETCH(QString, upper);
        QCOMPARE(GetUpperCaseRoman(position), upper);
        QCOMPARE(GetLowerCaseRoman(position), upper.toLower());
    }

    void romanAtTheLimitIsStillRoman()
    {
        const QString atLimit = GetUpperCaseRoman(kRomanLimit);
        QCOMPARE(atLimit, QString(kRomanLimit / 1000, u'M'));
    }

    void formatChoice_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("written"); // position 27
        QTest::newRow("numeric") << kNumeric() << "27";
        QTest::newRow("upper alpha") << kUpperCaseAlpha() << "AA";
        QTest::newRow("lower alpha") << kLowerCaseAlpha() << "aa";
        QTest::newRow("upper roman") << kUpperCaseRoman() << "XXVII";
        QTest::newRow("lower roman") << kLowerCaseRoman() << "xxvii";
        QTest::newRow("other case") << "lower case ROMAN" << "xxvii";
        QTest::newRow("empty") << "" << "27";
        QTest::newRow("imported text") << "Greek" << "27";
    }
    void formatChoice()
    {
        QFETCH(QString, format);
        QFETCH(QString, written);
        QCOMPARE(FormatPosition(format, 27), written);
    }

    void fiveFormatsInOrder()
    {
        QCOMPARE(NumberingFormats(), (QStringList{"Numeric", "Upper Case Alpha", "Lower Case Alpha", "Upper Case Roman",
                                                  "Lower Case Roman"}));
    }

    void levelFormatIsReadAnewEachTime()
    {
        ScopedStandardsStore store;
        QVERIFY(GetStandardsDatabase());
        QString setId;
        QVERIFY(CreateSetWithName(QStringLiteral("n"), setId, true));
        QVERIFY(UpdateNumberFormatForSet(setId, 2, kUpperCaseAlpha()));
        QCOMPARE(GetNumberForLevelWithFormat(setId, 1, 3), QStringLiteral("3"));
        QCOMPARE(GetNumberForLevelWithFormat(setId, 2, 3), QStringLiteral("C"));
        QCOMPARE(GetNumberForLevelWithFormat(setId, 9, 3), QStringLiteral("3")); // no such level: decimal
        QVERIFY(UpdateNumberFormatForSet(setId, 2, kLowerCaseRoman()));
        QCOMPARE(GetNumberForLevelWithFormat(setId, 2, 3), QStringLiteral("iii"));
    }

    void fullNumberFollowsTheLevelsOfItsDepth_data()
    {
        QTest::addColumn<QStringList>("formats"); // levels 1.. of the set
        QTest::addColumn<QString>("number");      // of the standard at Positions 2, 3, 4
        QTest::newRow("numeric, alpha, roman") << QStringList{"Numeric", "Lower Case Alpha", "Lower Case Roman"}
                                               << "2.c.iv.";
        QTest::newRow("deeper than the levels") << QStringList{"Numeric", "Upper Case Alpha"} << "2.C.4.";
        QTest::newRow("no levels") << QStringList{} << "2.3.4.";
    }
    void fullNumberFollowsTheLevelsOfItsDepth()
    {
        QFETCH(QStringList, formats);
        QFETCH(QString, number);
        ScopedStandardsStore store;
        QVERIFY(GetStandardsDatabase());
        QString setId;
        QVERIFY(CreateSetWithName(QStringLiteral("n"), setId, false));
        Database& db = RequireDatabase();
        for (int i = 0; i < formats.size(); ++i) {
            QVERIFY(db.Execute(CreateInsertQuery(QStringLiteral("StandardLevels"),
                                                 {{"Abbreviation", setId}, {"Level", i + 1}, {"NumberingFormat", formats.at(i)}})));
        }
        // The stored Level column is wrong on purpose: the depth decides the format.
        const QList<QPair<QString, QString>> chain = {{"top", ""}, {"mid", "top"}, {"leaf", "mid"}};
        for (int i = 0; i < chain.size(); ++i) {
            const SqlValue parent = chain.at(i).second.isEmpty() ? SqlValue() : SqlValue(chain.at(i).second);
            QVERIFY(db.Execute(CreateInsertQuery(QStringLiteral("Standards"),
                                                 {{"ID", chain.at(i).first}, {"Parent_ID", parent}, {"Abbreviation", setId},
                                                  {"Level", 9}, {"HeadingID", QString::number(i + 2)}})));
        }
        QVERIFY(db.Commit());
        QCOMPARE(GetNumberStringForId(setId, QStringLiteral("leaf")), number);
        QCOMPARE(GetNumberStringForId(setId, QStringLiteral("top")), QStringLiteral("2."));
        QCOMPARE(GetNumberStringForId(setId, QString()), QStringLiteral("."));
    }
};

QTEST_GUILESS_MAIN(tst_Numbering)
#include "tst_numbering.moc"
