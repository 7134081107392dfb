// Numbering formats: letters, Roman numerals, the choice of writer by a level's stored format.
#include "tests/support/StandardsFixture.h"

#include "tests/support/ScopedTranslations.h"

#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Xml.h"

#include <QtTest>

using namespace Qt::StringLiterals;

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
            {1, u"A"_s},   {4, u"D"_s},   {26, u"Z"_s},   {27, u"AA"_s},   {28, u"AB"_s},     {52, u"AZ"_s},    {53, u"BA"_s},
            {78, u"BZ"_s}, {79, u"CA"_s}, {677, u"ZA"_s}, {702, u"ZZ"_s},  {703, u"AAA"_s},   {704, u"AAB"_s},  {18278, u"ZZZ"_s},
            {18279, u"AAAA"_s},        {0, u""_s},     {-3, u""_s},     {std::numeric_limits<qint32>::max(), u"FXSHRXW"_s},
            {std::numeric_limits<qint32>::min(), u""_s}};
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
            {1, u"I"_s},         {2, u"II"_s},       {4, u"IV"_s},          {9, u"IX"_s},        {14, u"XIV"_s},
            {19, u"XIX"_s},      {27, u"XXVII"_s},   {40, u"XL"_s},         {49, u"XLIX"_s},     {90, u"XC"_s},
            {99, u"XCIX"_s},     {400, u"CD"_s},     {444, u"CDXLIV"_s},    {900, u"CM"_s},      {1994, u"MCMXCIV"_s},
            {3999, u"MMMCMXCIX"_s}, {4000, u"MMMM"_s}, {5000, u"MMMMM"_s},  {0, u""_s},          {-3, u""_s},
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
        QCOMPARE(NumberingFormats(), (QStringList{u"Numeric"_s, u"Upper Case Alpha"_s, u"Lower Case Alpha"_s, u"Upper Case Roman"_s,
                                                  u"Lower Case Roman"_s}));
    }

    void storedFormatsStayEnglishInAnyLanguage()
    {
        // A translation changes the captions the user reads, never the formats stored and compared: the scanning
        // program reads the stored texts, and stores of other languages hold them too.
        TestSupport::ScopedTranslations translations;
        QVERIFY2(translations.add(u"de"_s, {{"ModStandardsDb.kNumeric", u"Numerisch"_s},
                                            {"ModStandardsDb.kUpperCaseAlpha", u"Großbuchstaben"_s},
                                            {"ModStandardsDb.kLowerCaseAlpha", u"Kleinbuchstaben"_s},
                                            {"ModStandardsDb.kUpperCaseRoman", u"Römisch groß"_s},
                                            {"ModStandardsDb.kLowerCaseRoman", u"Römisch klein"_s}}),
                 qPrintable(translations.error()));
        translations.setUserLanguage(u"de"_s);
        QCOMPARE(kUpperCaseAlpha(), u"Großbuchstaben"_s);
        QCOMPARE(kUpperCaseAlpha(u"fr"_s), u"Upper Case Alpha"_s);
        QCOMPARE(NumberingFormats(), (QStringList{u"Numeric"_s, u"Upper Case Alpha"_s, u"Lower Case Alpha"_s,
                                                  u"Upper Case Roman"_s, u"Lower Case Roman"_s}));
        QCOMPARE(FormatPosition(u"Upper Case Alpha"_s, 27), u"AA"_s);
        QCOMPARE(FormatPosition(u"lower case roman"_s, 27), u"xxvii"_s);

        ScopedStandardsStore store;
        QVERIFY(GetStandardsDatabase());
        QString setId;
        QVERIFY(CreateSetWithName(QStringLiteral("n"), setId, true));
        QCOMPARE(AddNewLevelToSet(setId), WriteOutcome::Done);
        QString imported;
        QVERIFY(LoadStandardsFromXmlString(
            u"<customStandards name=\"i\" setId=\"IMPORTED-0001\"><levels><level number=\"1\"/>"
            "</levels><standards/></customStandards>"_s,
            imported));
        for (const QString& set : {setId, imported}) {
            const auto levels = GetStandardLevelsForSet(set);
            QVERIFY(levels && !levels->isEmpty());
            for (const DatabaseStandardLevel& level : *levels)
                QCOMPARE(level.NumberingFormat, u"Numeric"_s);
        }
    }

    void levelFormatIsReadAnewEachTime()
    {
        ScopedStandardsStore store;
        QVERIFY(GetStandardsDatabase());
        QString setId;
        QVERIFY(CreateSetWithName(QStringLiteral("n"), setId, true));
        QCOMPARE(UpdateNumberFormatForSet(setId, 2, kUpperCaseAlpha()), WriteOutcome::Done);
        QCOMPARE(GetNumberForLevelWithFormat(setId, 1, 3), QStringLiteral("3"));
        QCOMPARE(GetNumberForLevelWithFormat(setId, 2, 3), QStringLiteral("C"));
        QCOMPARE(GetNumberForLevelWithFormat(setId, 9, 3), QStringLiteral("3")); // no such level: decimal
        QCOMPARE(UpdateNumberFormatForSet(setId, 2, kLowerCaseRoman()), WriteOutcome::Done);
        QCOMPARE(GetNumberForLevelWithFormat(setId, 2, 3), QStringLiteral("iii"));
    }

    void fullNumberFollowsTheLevelsOfItsDepth_data()
    {
        QTest::addColumn<QStringList>("formats"); // levels 1.. of the set
        QTest::addColumn<QString>("number");      // of the standard at Positions 2, 3, 4
        QTest::newRow("numeric, alpha, roman") << QStringList{u"Numeric"_s, u"Lower Case Alpha"_s, u"Lower Case Roman"_s}
                                               << "2.c.iv.";
        QTest::newRow("deeper than the levels") << QStringList{u"Numeric"_s, u"Upper Case Alpha"_s} << u"2.C.4."_s;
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
                                                 {{u"Abbreviation"_s, setId}, {u"Level"_s, i + 1}, {u"NumberingFormat"_s, formats.at(i)}})));
        }
        // The stored Level column is wrong on purpose: the depth decides the format.
        const QList<QPair<QString, QString>> chain = {{u"top"_s, u""_s}, {u"mid"_s, u"top"_s}, {u"leaf"_s, u"mid"_s}};
        for (int i = 0; i < chain.size(); ++i) {
            const SqlValue parent = chain.at(i).second.isEmpty() ? SqlValue() : SqlValue(chain.at(i).second);
            QVERIFY(db.Execute(CreateInsertQuery(QStringLiteral("Standards"),
                                                 {{u"ID"_s, chain.at(i).first}, {u"Parent_ID"_s, parent}, {u"Abbreviation"_s, setId},
                                                  {u"Level"_s, 9}, {u"HeadingID"_s, QString::number(i + 2)}})));
        }
        QVERIFY(db.Commit());
        QCOMPARE(GetNumberStringForId(setId, QStringLiteral("leaf")), number);
        QCOMPARE(GetNumberStringForId(setId, QStringLiteral("top")), QStringLiteral("2."));
        QCOMPARE(GetNumberStringForId(setId, QString()), QStringLiteral("."));
    }
};

QTEST_GUILESS_MAIN(tst_Numbering)
#include "tst_numbering.moc"
