// Text counted and cut as a user sees it: every counting and cutting function agrees with the characters a
// reader sees, flags after an emoji and long runs of regional indicators included.
#include "shell/VisibleText.h"

#include <QtTest>

namespace {

const QString kGrin = QStringLiteral("\U0001F600");
const QString kFrance = QStringLiteral("\U0001F1EB\U0001F1F7");
const QString kGermany = QStringLiteral("\U0001F1E9\U0001F1EA");
const QString kLoneIndicator = QStringLiteral("\U0001F1EE");
const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
const QString kThumbMedium = QStringLiteral("\U0001F44D\U0001F3FD");

// The characters' lengths in UTF-16 units, written as "2,4,4".
QList<qsizetype> lengthsOf(const char* written)
{
    QList<qsizetype> lengths;
    for (const QString& part : QString::fromLatin1(written).split(u','))
        lengths.append(part.toLongLong());
    return lengths;
}

// The positions where one character ends and the next begins, 0 and the text's end included.
QList<qsizetype> boundariesOf(const QList<qsizetype>& lengths)
{
    QList<qsizetype> at{0};
    for (const qsizetype length : lengths)
        at.append(at.last() + length);
    return at;
}

} // namespace

class TestVisibleText : public QObject {
    Q_OBJECT
private slots:
    void characters_data();
    void characters();
};

void TestVisibleText::characters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qsizetype>>("lengths"); // of each character the text shows, in UTF-16 units

    const QString letters = QStringLiteral("abcdefghijklmn");
    QTest::newRow("flags after an emoji") << kGrin + kFrance + kGermany << lengthsOf("2,4,4");
    QTest::newRow("flag after a letter") << QStringLiteral("a") + kFrance << lengthsOf("1,4");
    QTest::newRow("flag after a copyright sign") << QStringLiteral("\u00A9") + kFrance << lengthsOf("1,4");
    QTest::newRow("flag after a heart") << QStringLiteral("\u2764") + kFrance << lengthsOf("1,4");
    QTest::newRow("flag after a heart with its emoji selector")
        << QStringLiteral("\u2764\uFE0F") + kFrance + kGermany << lengthsOf("2,4,4");
    QTest::newRow("three regional indicators") << kFrance + kLoneIndicator << lengthsOf("4,2");
    QTest::newRow("three regional indicators after an emoji") << kGrin + kFrance + kLoneIndicator << lengthsOf("2,4,2");
    QTest::newRow("letters, emoji, flag") << letters + kGrin + kFrance << lengthsOf("1,1,1,1,1,1,1,1,1,1,1,1,1,1,2,4");
    QTest::newRow("emoji, flag, letters") << kGrin + kFrance + letters << lengthsOf("2,4,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
    QTest::newRow("flag after a family") << kFamily + kFrance << lengthsOf("8,4");
    QTest::newRow("family") << QStringLiteral("x") + kFamily + QStringLiteral("y") << lengthsOf("1,8,1");
    QTest::newRow("flag after a skin tone") << kThumbMedium + kFrance << lengthsOf("4,4");
    QTest::newRow("combining marks") << QStringLiteral("e\u0301\u0323x") << lengthsOf("3,1");
    QTest::newRow("flag with a combining mark, then a flag")
        << kGrin + kFrance + QStringLiteral("\u20E0") + kGermany << lengthsOf("2,5,4");
    QTest::newRow("a mark between indicators starts their pairing anew")
        << kGrin + kLoneIndicator + QStringLiteral("\u0301") + kFrance << lengthsOf("2,3,4");
    QTest::newRow("unpaired surrogates") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00)
                                         << lengthsOf("1,1,1,1");
    // Longer than the stretch of text a cut looks at around its position: the pairing still counts from the
    // run's first indicator.
    QString longRun;
    QList<qsizetype> longRunLengths{2};
    for (int i = 0; i < 40; ++i) {
        longRun += kFrance;
        longRunLengths.append(4);
    }
    QTest::newRow("forty flags after an emoji") << kGrin + longRun << longRunLengths;
    QTest::newRow("forty flags and a half after an emoji")
        << kGrin + longRun + kLoneIndicator << (QList<qsizetype>(longRunLengths) << 2);
}

// Counting, stepping back by characters, finding where a cut splits nothing, and the one-line cut with "…" all
// see the same characters.
void TestVisibleText::characters()
{
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, lengths);
    const QList<qsizetype> boundaries = boundariesOf(lengths);
    QCOMPARE(boundaries.last(), text.size());

    QCOMPARE(VisibleText::CharacterCount(text), lengths.size());

    for (qsizetype position = 0, at = 0; position <= text.size(); ++position) {
        while (at + 1 < boundaries.size() && boundaries.at(at + 1) <= position)
            ++at;
        QVERIFY2(VisibleText::BoundaryAtOrBefore(text, position) == boundaries.at(at),
                 qPrintable(QStringLiteral("at %1: %2 instead of %3")
                                .arg(position)
                                .arg(VisibleText::BoundaryAtOrBefore(text, position))
                                .arg(boundaries.at(at))));
        // Cut to fit a limit, the text keeps only whole characters.
        if (position < text.size()) {
            const QString cut = VisibleText::OneLine(text, position);
            QCOMPARE(cut, text.left(boundaries.at(at)) + QChar(0x2026));
        }
    }
    for (qsizetype characters = 0; characters <= lengths.size(); ++characters) {
        QCOMPARE(VisibleText::CharactersBefore(text, text.size(), characters),
                 boundaries.at(lengths.size() - characters));
    }
    QCOMPARE(VisibleText::CharactersBefore(text, text.size(), lengths.size() + 1), -1);
}

QTEST_GUILESS_MAIN(TestVisibleText)
#include "tst_visibletext.moc"
