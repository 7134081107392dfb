/*
 * Builds dictionaries in memory, writes them as a property list or as xmldict, and compares the
 * text, the bytes or the values read back with what is expected. Most checks go one of two ways: a
 * dictionary through the writer to exact text, or a hand-written document through the reader to
 * keys and values. The round trips join both ways and allow for what a dialect cannot hold. Files
 * go to one temporary folder that lives as long as the test object, and xmllint judges many of the
 * written ones independently of the reader. The tests build their own dictionaries, so none
 * depends on what another left behind.
 */
#include "tests/support/TestSupport.h"
#include "xmldict/XMLDictionary.h"
#include "tests/support/Xmllint.h"

#include <QStringEncoder>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace XMLDictionary;
// Lets a Value travel as a column of a data table: scalarElements_data and readerValues_data add
// columns of this type and their tests fetch them again.
Q_DECLARE_METATYPE(XMLDictionary::Value)

// The XML dictionary writer and reader, in both dialects, on real files checked by xmllint.
class TestXMLDictionary : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order of declaration. A slot whose name ends in _data is not
    // a test: it fills the table for the slot of the same name without the suffix, which then runs
    // once for each row.
    void goldenExample();
    void emptyDictionary_data();
    void emptyDictionary();
    void scalarElements_data();
    void scalarElements();
    void realPattern_data();
    void realPattern();
    void realIgnoresLocale();
    void dataLinesOf45();
    void repeatedAndCyclicContainers();
    void roundTrip_data();
    void roundTrip();
    void textThatXmlCannotCarry();
    void saveXmlFailures();
    void readerValues_data();
    void readerValues();
    void readerPendingKey_data();
    void readerPendingKey();
    void prefixedNamesAreOrdinaryNames_data();
    void prefixedNamesAreOrdinaryNames();
    void mergingDictionaries();
    void rejectedLeavesDictionaryUnchanged_data();
    void rejectedLeavesDictionaryUnchanged();
    void acceptedRoots_data();
    void acceptedRoots();
    void encodingFromDeclaration();
    void externalEntityIsNeverFetched();
    void nonFiniteRealsSurvive_data();
    void nonFiniteRealsSurvive();
    void emptyDateIsNoDate();

private:
    QString body(const DictionaryPtr& d, bool plist) const;
    QString saveAndLint(const DictionaryPtr& d, bool plist);
    // Shared by all tests and removed with its contents when the test object goes. Tests that use
    // a fixed file name, such as rejected.xml, overwrite it on each row.
    QTemporaryDir mDir;
    // Counts the files saveAndLint has written, so that each call gets a name of its own:
    // doc1.xml, doc2.xml and so on.
    int mFiles = 0;
};

// Compares values deeply: containers by content (keys as text), scalars as stored.
static bool sameContent(const Value& a, const Value& b)
{
    // Comes first because the branches below look only at the kind of a and then convert both
    // sides. It also keeps values of different kinds apart, such as a nil and a false.
    if (a.kind() != b.kind())
        return false;
    if (a.kind() == Value::Kind::Dictionary) {
        const auto da = a.toDictionary(), db = b.toDictionary();
        // Equal counts make every index of the loop valid on both sides, and a surplus entry in
        // either one counts as a difference.
        if (da->count() != db->count())
            return false;
        // Entries are paired by position, so the order of the keys matters too. Keys are compared
        // as text because an integer key 7 is read back as the text key "7". The values must be
        // free of cycles: the recursion ends only at scalars and empty containers.
        for (int i = 0; i < da->count(); ++i)
            if (da->keyAt(i).text() != db->keyAt(i).text() || !sameContent(da->valueAt(i), db->valueAt(i)))
                return false;
        return true;
    }
    if (a.kind() == Value::Kind::Collection) {
        const auto ca = a.toCollection(), cb = b.toCollection();
        if (ca->count() != cb->count())
            return false;
        for (int i = 0; i < ca->count(); ++i)
            if (!sameContent(ca->at(i), cb->at(i)))
                return false;
        return true;
    }
    return a == b;
}

// The text from the root's start tag on (the declaration and DOCTYPE lines are checked separately).
QString TestXMLDictionary::body(const DictionaryPtr& d, bool plist) const
{
    const QString text = ExportXMLString(d, plist);
    // The bracket in the search text matters: the DOCTYPE line also holds the word plist or
    // xmldict, but after a blank and not after "<". The first match is therefore the root's start
    // tag.
    return text.mid(text.indexOf(plist ? QLatin1String("<plist") : QLatin1String("<xmldict")));
}

// Writes d to a new file and returns its path, or an empty string when the save fails or xmllint
// refuses the file. It reports through the return value because QVERIFY and QCOMPARE leave a
// function with a bare return, which one returning a QString cannot have. Callers must check for
// the empty path.
QString TestXMLDictionary::saveAndLint(const DictionaryPtr& d, bool plist)
{
    const QString path = mDir.filePath(QStringLiteral("doc%1.xml").arg(++mFiles));
    if (!SaveXML(d, path, plist))
        return {};
    QString output;
    if (!xmllintAccepts(path, &output)) {
        qWarning().noquote() << "xmllint:" << output;
        return {};
    }
    return path;
}

// Pins the property-list output byte for byte against a stored file, including the declaration,
// the DOCTYPE line, the indentation and the line ends. Any change to the writer's layout shows
// here first and needs the stored file changed with it.
void TestXMLDictionary::goldenExample()
{
    const auto d = Dictionary::create();
    d->setValue("Alpha", Value::integer(1));
    const auto beta = Dictionary::create();
    beta->setValue("Gamma", Value::string(QStringLiteral("x")));
    d->setValue("Beta", Value::dictionary(beta));

    const QString path = saveAndLint(d, true);
    QVERIFY(!path.isEmpty());
    QFile written(path), golden(QDir(TestSupport::sourceDir()).filePath(QStringLiteral("tests/data/prefs/example.plist")));
    // Both files are opened without the Text flag, so line ends are compared as they are on disk
    // and not translated.
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
    QCOMPARE(written.readAll(), golden.readAll());
}

void TestXMLDictionary::emptyDictionary_data()
{
    QTest::addColumn<bool>("plist");
    QTest::addColumn<QString>("expected");
    // The four lines of the name are those after the declaration and the DOCTYPE: the root and an
    // explicit dict element, each opened and closed on its own line, even with nothing inside.
    QTest::newRow("property list: four lines") << true
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n");
    // Here the root element is itself the dictionary, so no dict element stands between it and the
    // entries and two lines are left.
    QTest::newRow("xmldict: two lines") << false
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE xmldict PUBLIC \"-//Quillmere//DTD XMLDICT 1.1//EN\" "
                          "\"http://www.quillmere.example/DTDs/XMLDictionary-1.1.dtd\">\n"
                          "<xmldict version=\"1.1\">\n</xmldict>\n");
}

void TestXMLDictionary::emptyDictionary()
{
    QFETCH(bool, plist);
    QFETCH(QString, expected);
    QCOMPARE(ExportXMLString(Dictionary::create(), plist), expected);
    QVERIFY(!saveAndLint(Dictionary::create(), plist).isEmpty());
}

void TestXMLDictionary::scalarElements_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("plistElement");
    QTest::addColumn<QString>("xmldictElement");
    const auto folder = FolderItem{QStringLiteral("/a")};
    // A property list has no element for nil, so the writer falls back to false. The same fallback
    // applies below to colors, files and values of another kind, and roundTrip relies on it for
    // what it expects back.
    QTest::newRow("nil") << Value() << "<false/>" << "<null/>";
    QTest::newRow("negative integer") << Value::integer(-42) << "<integer>-42</integer>" << "<integer>-42</integer>";
    QTest::newRow("integer without grouping") << Value::integer(1234567) << "<integer>1234567</integer>"
                                              << "<integer>1234567</integer>";
    QTest::newRow("true") << Value::boolean(true) << "<true/>" << "<true/>";
    QTest::newRow("false") << Value::boolean(false) << "<false/>" << "<false/>";
    // The color is one hexadecimal number without leading zeros: red 0, green 0, blue 255 gives
    // 0000FF and is written as #FF, and black shrinks to #0. A reader must therefore take it as a
    // number and not as three pairs of digits.
    QTest::newRow("blue") << Value::color(Color::fromRgb(0, 0, 255)) << "<false/>" << "<color>#FF</color>";
    QTest::newRow("black") << Value::color(Color::fromRgb(0, 0, 0)) << "<false/>" << "<color>#0</color>";
    QTest::newRow("other kind") << Value::other(QStringLiteral("Int64")) << "<false/>" << "<null/>";
    QTest::newRow("date in UTC") << Value::date(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC))
                                 << "<date>2026-03-04T05:06:07Z</date>" << "<date>2026-03-04T05:06:07Z</date>";
    QTest::newRow("string, escaped") << Value::string(QStringLiteral("a<b>&c")) << "<string>a&lt;b&gt;&amp;c</string>"
                                     << "<string>a&lt;b&gt;&amp;c</string>";
    // The path is written as base64: the two bytes of "/a" give L2E=. The content and the end tag
    // stand on lines of their own at the depth of the start tag, here one tab.
    QTest::newRow("file") << Value::folderItem(folder) << "<false/>" << "<file>\n\tL2E=\n\t</file>";
}

void TestXMLDictionary::scalarElements()
{
    QFETCH(Value, value);
    QFETCH(QString, plistElement);
    QFETCH(QString, xmldictElement);
    const auto d = Dictionary::create();
    // An integer key on purpose: it has to come out as the text 7 inside the key element, in both
    // dialects.
    d->setValue(7, value);
    QCOMPARE(body(d, true), QStringLiteral("<plist version=\"1.0\">\n<dict>\n\t<key>7</key>\n\t%1\n</dict>\n</plist>\n")
                                .arg(plistElement));
    // The entries stand one tab deep in both dialects although xmldict has no dict element,
    // because a property list puts its outermost dict at the margin.
    QCOMPARE(body(d, false), QStringLiteral("<xmldict version=\"1.1\">\n\t<key>7</key>\n\t%1\n</xmldict>\n")
                                 .arg(xmldictElement));
}

// The pattern keeps at least one digit after the point and at most fifteen, and writes no zero
// before the point. So 3 becomes 3.0, one half becomes .5 and zero becomes .0.
void TestXMLDictionary::realPattern_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("3") << 3.0 << "3.0";
    QTest::newRow("2.5") << 2.5 << "2.5";
    QTest::newRow("0.5: no digit before the point") << 0.5 << ".5";
    QTest::newRow("-0.25") << -0.25 << "-.25";
    QTest::newRow("zero") << 0.0 << ".0";
    QTest::newRow("one third: fifteen digits") << 1.0 / 3 << ".333333333333333";
    QTest::newRow("large, no grouping") << 1234567.125 << "1234567.125";
    // Rounds to zero at fifteen decimals, and must then lose its sign as well: the text is .0 and
    // not -.0.
    QTest::newRow("negative below rounding") << -1e-17 << ".0";
}

void TestXMLDictionary::realPattern()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatReal(value), text);
    // The text holds fifteen decimals, so the original is rounded the same way before the
    // comparison: for one third, 333333333333333 divided by 1e15. For -1e-17 the rounding yields a
    // negative zero, which compares equal to the 0 read from .0.
    QCOMPARE(readNumber(text), std::round(value * 1e15) / 1e15);
}

void TestXMLDictionary::realIgnoresLocale()
{
    // A default-constructed QLocale is a copy of the current default, kept here so it can be put
    // back.
    const QLocale old;
    // German writes a comma as the decimal point, so a writer or reader that followed the default
    // locale would give 1,5 or stop at the point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString written = formatReal(1.5);
    const double read = readNumber(QStringLiteral("1.5"));
    // Restored before the comparisons, because a failing QCOMPARE leaves the function at once and
    // the German default would stay for the tests after it.
    QLocale::setDefault(old);
    QCOMPARE(written, QStringLiteral("1.5"));
    QCOMPARE(read, 1.5);
}

// 100 bytes make 34 groups of three, the last one padded, and so 136 base64 characters. Cut into
// lines of 45 that is three full lines and a fourth with the one character left.
void TestXMLDictionary::dataLinesOf45()
{
    QByteArray bytes(100, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    // The block sits in an inner dictionary so that its lines are indented by two tabs. This shows
    // that the 45 characters are counted without the indentation.
    const auto inner = Dictionary::create();
    inner->setValue("d", Value::memoryBlock(bytes));
    const auto d = Dictionary::create();
    d->setValue("inner", Value::dictionary(inner));
    const QStringList lines = body(d, true).split(QLatin1Char('\n'));
    const int start = int(lines.indexOf(QStringLiteral("\t\t<data>")));
    // indexOf gives -1 when the line is missing. Stopping here keeps the lookups below from
    // running on a meaningless index.
    QVERIFY(start > 0);
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(lines.at(start + i).startsWith(QLatin1String("\t\t")));
        // Takes off the two tabs checked just above, which leaves the number of base64 characters
        // on the line.
        QCOMPARE(lines.at(start + i).size() - 2, i < 4 ? 45 : 1);
    }
    QCOMPARE(lines.at(start + 5), QStringLiteral("\t\t</data>"));

    // 45 is no multiple of 4, so the line breaks cut through base64 groups. The reader has to drop
    // the line ends and tabs before it decodes, or these bytes would not come back.
    const auto back = Dictionary::create();
    QVERIFY(LoadXMLText(back, ExportXMLString(d, true)));
    QCOMPARE(back->value("inner").toDictionary()->value("d").toMemoryBlock(), bytes);
}

// A container is written in full the first time it is met and as an empty element after that,
// which is what lets the writer finish on a dictionary that holds itself. Sharing is therefore
// lost: the second mention is read back as an empty container.
void TestXMLDictionary::repeatedAndCyclicContainers()
{
    const auto shared = Dictionary::create();
    shared->setValue("k", Value::integer(1));
    const auto self = Dictionary::create();
    self->setValue("me", Value::dictionary(self));
    const auto list = Collection::create();
    list->add(Value::collection(list));
    const auto d = Dictionary::create();
    d->setValue("first", Value::dictionary(shared));
    d->setValue("second", Value::dictionary(shared));
    d->setValue("self", Value::dictionary(self));
    d->setValue("list", Value::collection(list));
    // The root counts as already written too, so the entry that leads back to it comes out as an
    // empty dict.
    d->setValue("top", Value::dictionary(d));

    QCOMPARE(body(d, true),
             QStringLiteral("<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>first</key>\n\t<dict>\n\t\t<key>k</key>\n\t\t<integer>1</integer>\n\t</dict>\n"
                            "\t<key>second</key>\n\t<dict>\n\t</dict>\n"
                            "\t<key>self</key>\n\t<dict>\n\t\t<key>me</key>\n\t\t<dict>\n\t\t</dict>\n\t</dict>\n"
                            "\t<key>list</key>\n\t<array>\n\t\t<array>\n\t\t</array>\n\t</array>\n"
                            "\t<key>top</key>\n\t<dict>\n\t</dict>\n"
                            "</dict>\n</plist>\n"));
    // The same cycles in the other dialect: the save has to come to an end there as well and leave
    // a file that xmllint accepts.
    QVERIFY(!saveAndLint(d, false).isEmpty());

    const auto back = Dictionary::create();
    QVERIFY(LoadXMLText(back, ExportXMLString(d, true)));
    QCOMPARE(back->value("second").toDictionary()->count(), 0);
    QCOMPARE(back->value("self").toDictionary()->value("me").toDictionary()->count(), 0);

    // Containers are reference counted: the test's own cycles are broken by hand.
    self->clear();
    d->clear();
    list->clear();
}

void TestXMLDictionary::roundTrip_data()
{
    QTest::addColumn<bool>("plist");
    QTest::newRow("property list") << true;
    QTest::newRow("xmldict") << false;
}

void TestXMLDictionary::roundTrip()
{
    QFETCH(bool, plist);
    // Each part is something a careless writer loses: blanks at both ends, CR LF and a lone CR,
    // which an XML parser turns into LF unless they are written as references, a character that
    // takes two UTF-16 units, markup characters, and the sequence that ends a CDATA section.
    const QString awkward = QStringLiteral("  line one\r\nline\ttwo\rthree\n\u00e9\u4e2d\U0001F600 & <tag> ]]> \"q\"  ");
    const auto nested = Dictionary::create();
    nested->setValue("n", Value::real(-0.25));
    const auto items = Collection::create();
    items->add(Value::string(QStringLiteral("a")));
    items->add(Value::integer(2));
    items->add(Value::dictionary(nested));
    const QDateTime when(QDate(2025, 12, 31), QTime(23, 59, 58), Qt::UTC);

    const auto d = Dictionary::create();
    // The smallest 32-bit integer. It is written as a difference because 2147483648 does not fit
    // an int, so putting a minus before it would not give an int constant.
    d->setValue("int", Value::integer(-2147483647 - 1));
    d->setValue("real", Value::real(123456.75));
    d->setValue("date", Value::date(when));
    d->setValue("text", Value::string(awkward));
    d->setValue("empty", Value::string(QString()));
    d->setValue("yes", Value::boolean(true));
    d->setValue("no", Value::boolean(false));
    // The length is given because the data starts with a zero byte, where a QByteArray made from
    // the pointer alone would end. Four escaped bytes and the six letters make 10.
    d->setValue("bytes", Value::memoryBlock(QByteArray("\0\1\2\377binary", 10)));
    d->setValue("noBytes", Value::memoryBlock(QByteArray()));
    d->setValue("items", Value::collection(items));
    d->setValue(QStringLiteral("k\u00e9y <&>"), Value::string(QStringLiteral("key text")));
    d->setValue(7, Value::string(QStringLiteral("integer key")));
    d->setValue("nil", Value());
    d->setValue("color", Value::color(Color::fromRgb(255, 128, 0)));
    d->setValue("file", Value::folderItem(FolderItem{QStringLiteral("/srv/\u00e9t\u00e9")}));
    d->setValue("other", Value::other(QStringLiteral("Currency")));

    const QString path = saveAndLint(d, plist);
    QVERIFY(!path.isEmpty());
    const auto back = Dictionary::create();
    QVERIFY(LoadXML(back, path));

    // What neither dialect holds, and what only xmldict holds, comes back as the Part of the format allows.
    const auto expected = Dictionary::create();
    // The expected dictionary is the original with its keys as text, since a key element holds
    // nothing but text: the integer key 7 is looked for as "7".
    for (int i = 0; i < d->count(); ++i)
        expected->setValue(d->keyAt(i).text(), d->valueAt(i));
    // A property list wrote these four as false, so they come back as booleans. Replacing a value
    // must leave its key in place, because sameContent compares by position.
    if (plist) {
        for (const char* k : {"nil", "color", "file", "other"})
            expected->setValue(k, Value::boolean(false));
    } else {
        // xmldict has elements for nil, color and file, so only the value of another kind is lost.
        // It was written as null and comes back as nil.
        expected->setValue("other", Value());
    }
    if (!sameContent(Value::dictionary(back), Value::dictionary(expected))) {
        // Names the entries that differ before the test fails, as the failure message alone does
        // not tell which of them it was.
        for (int i = 0; i < expected->count(); ++i)
            if (!sameContent(back->value(expected->keyAt(i)), expected->valueAt(i)))
                qWarning() << "differs:" << expected->keyAt(i).text();
        QFAIL("round trip changed the dictionary");
    }
}

void TestXMLDictionary::textThatXmlCannotCarry()
{
    // Control characters, unpaired surrogates and U+FFFE would make the file unreadable: they are dropped.
    QString text = QStringLiteral("a\u0001b\u001Fc");
    // Surrogates are appended as single QChars because a string literal cannot name them by a
    // universal character name. The d after this one keeps it from pairing with the low surrogate
    // added further down, so both stay unpaired.
    text += QChar(0xD800);
    text += QStringLiteral("d");
    text += QChar(0xFFFE);
    text += QChar(0xDC00);
    text += QStringLiteral("e");
    const auto d = Dictionary::create();
    // The key carries a control character as well. Keys are cleaned like values, so the entry is
    // found under plain "k" after loading.
    d->setValue(QStringLiteral("k\u0002"), Value::string(text));
    const QString path = saveAndLint(d, true);
    QVERIFY(!path.isEmpty());
    const auto back = Dictionary::create();
    QVERIFY(LoadXML(back, path));
    QCOMPARE(back->value("k").toString(), QStringLiteral("abcde"));
}

void TestXMLDictionary::saveXmlFailures()
{
    const auto d = Dictionary::create();
    d->setValue("a", Value::integer(1));
    // SaveXML does not create the folders of the path: it reports failure.
    QVERIFY(!SaveXML(d, mDir.filePath(QStringLiteral("missing/folder/file.plist")), true));
    // Without a dictionary the save must fail before it touches the disk, which is why the next
    // line checks that no empty file was left.
    QVERIFY(!SaveXML(nullptr, mDir.filePath(QStringLiteral("none.plist")), true));
    QVERIFY(!QFile::exists(mDir.filePath(QStringLiteral("none.plist"))));
    QVERIFY(!SaveXML(d, mDir.path(), true)); // a folder is no file
    QVERIFY(QFileInfo(mDir.path()).isDir());
}

// The reader is lenient about content. A number is read as far as it makes sense and the rest is
// ignored, and with no number at all the value is 0. Element names are matched without regard to
// case.
void TestXMLDictionary::readerValues_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<Value>("expected");
    QTest::newRow("integer, text after the number") << "<integer>12abc</integer>" << Value::integer(12);
    QTest::newRow("integer, no number") << "<integer>abc</integer>" << Value::integer(0);
    // Integers are read as numbers with fraction and exponent and then cut toward zero, so -7.9
    // gives -7 and 1e3 gives 1000.
    QTest::newRow("integer, fraction cut") << "<integer>-7.9</integer>" << Value::integer(-7);
    QTest::newRow("integer, exponent") << "<integer>1e3</integer>" << Value::integer(1000);
    // A value beyond 32 bits is held at the largest integer and does not wrap around.
    QTest::newRow("integer, above 32 bits") << "<integer>99999999999</integer>" << Value::integer(2147483647);
    QTest::newRow("integer, leading blanks") << "<integer>  5</integer>" << Value::integer(5);
    QTest::newRow("real") << "<real>-.25</real>" << Value::real(-0.25);
    QTest::newRow("real, exponent") << "<real>1.5E2x</real>" << Value::real(150);
    QTest::newRow("real, no number") << "<real>x1</real>" << Value::real(0);
    // An exponent mark without digits does not belong to the number, so reading stops before it
    // and 2 remains.
    QTest::newRow("real, bare exponent mark") << "<real>2e</real>" << Value::real(2);
    QTest::newRow("string keeps blanks and line ends") << "<string>\n\t a \n</string>" << Value::string(QStringLiteral("\n\t a \n"));
    QTest::newRow("string, CR by reference") << "<string>a&#13;b</string>" << Value::string(QStringLiteral("a\rb"));
    QTest::newRow("string, empty element") << "<string/>" << Value::string(QString());
    // Markup inside a string is kept as the characters written, comment included. It is neither
    // dropped nor read as elements.
    QTest::newRow("string holding markup") << "<string>a<b>c</b><!--n-->d</string>" << Value::string(QStringLiteral("a<b>c</b><!--n-->d"));
    QTest::newRow("red") << "<color>#FF0000</color>" << Value::color(Color::fromRgb(255, 0, 0));
    QTest::newRow("black") << "<color>#0</color>" << Value::color(Color::fromRgb(0, 0, 0));
    QTest::newRow("true with content") << "<TRUE>no</TRUE>" << Value::boolean(true);
    QTest::newRow("null") << "<null>x</null>" << Value();
    // Line ends and tabs are skipped before decoding: AAEC gives the bytes 0, 1 and 2, and Aw==
    // gives 3.
    QTest::newRow("data over indented lines") << "<data>\n\t\tAAEC\n\t\tAw==\n\t</data>" << Value::memoryBlock(QByteArray("\0\1\2\3", 4));
    QTest::newRow("file") << "<file>L2E=</file>" << Value::folderItem(FolderItem{QStringLiteral("/a")});
    QTest::newRow("date") << "<date>2026-03-04T05:06:07Z</date>"
                          << Value::date(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
}

void TestXMLDictionary::readerValues()
{
    QFETCH(QString, element);
    QFETCH(Value, expected);
    const auto d = Dictionary::create();
    QVERIFY(LoadXMLText(d, QStringLiteral("<xmldict><key>v</key>%1</xmldict>").arg(element)));
    QCOMPARE(d->count(), 1);
    const Value v = d->value("v");
    // The kind is checked apart from the value, and as an int so that a failure prints both
    // numbers.
    QCOMPARE(int(v.kind()), int(expected.kind()));
    QVERIFY(v == expected);
}

// The reader holds one key waiting for its value. These rows fix when that key is used up or
// dropped, since a slip here would store a value under the wrong key.
void TestXMLDictionary::readerPendingKey_data()
{
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("expected"); // key=value pairs as read back, ";"-separated
    QTest::newRow("second value of a key wins") << "<key>a</key><string>1</string><key>a</key><string>2</string>" << "a=2";
    // The second key does not take the place of the first: the value that follows is stored under
    // neither.
    QTest::newRow("two keys then a value store nothing") << "<key>a</key><key>b</key><string>x</string>" << "";
    QTest::newRow("value without key is dropped") << "<string>x</string><key>b</key><string>y</string>" << "b=y";
    // The unknown element takes the place of the value, so the string after it has no key and is
    // dropped.
    QTest::newRow("unknown element clears the key") << "<key>a</key><foo/><string>x</string>" << "";
    QTest::newRow("comments between entries") << "<key>a</key><!-- c --><string>x</string>" << "a=x";
    // Text that is no date stores nothing at all, unlike an empty date element, which is stored as
    // a date without a value: see emptyDateIsNoDate.
    QTest::newRow("date that is no date stores nothing") << "<key>a</key><date>soon</date>" << "";
}

void TestXMLDictionary::readerPendingKey()
{
    QFETCH(QString, entries);
    QFETCH(QString, expected);
    const auto d = Dictionary::create();
    QVERIFY(LoadXMLText(d, QStringLiteral("<plist><dict>%1</dict></plist>").arg(entries)));
    QStringList got;
    for (int i = 0; i < d->count(); ++i)
        got << d->keyAt(i).text() + QLatin1Char('=') + d->valueAt(i).toString();
    QCOMPARE(got.join(QLatin1Char(';')), expected);

    // In an array every value element is an item and key elements are ignored.
    const auto a = Dictionary::create();
    QVERIFY(LoadXMLText(a, QStringLiteral("<plist><dict><key>l</key><array><key>k</key><string>x</string><dict/></array></dict></plist>")));
    // The two items are the string and the empty dict.
    QCOMPARE(a->value("l").toCollection()->count(), 2);
}

// Property lists use no namespaces: a name with a prefix is an ordinary name, which the reader does not know,
// whether or not the prefix is declared, and a declaration is an ordinary attribute.
void TestXMLDictionary::prefixedNamesAreOrdinaryNames_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expected"); // key=value pairs as read back, ";"-separated

    // The prefixed element counts as unknown and clears the waiting key a, so only b is stored.
    QTest::newRow("declared prefix on a value")
        << "<plist><dict><key>a</key><p:string xmlns:p=\"urn:p\">x</p:string><key>b</key><string>y</string></dict>"
           "</plist>"
        << "b=y";
    QTest::newRow("undeclared prefix on a value")
        << "<plist><dict><key>a</key><p:string>x</p:string><key>b</key><string>y</string></dict></plist>"
        << "b=y";
    QTest::newRow("prefix on a key")
        << "<plist><dict><p:key xmlns:p=\"urn:p\">a</p:key><string>x</string><key>b</key><string>y</string></dict>"
           "</plist>"
        << "b=y";
    // With the prefix it is no dict, and a property list whose first element is not a dict is
    // refused as a whole.
    QTest::newRow("prefix on the dictionary")
        << "<plist><p:dict xmlns:p=\"urn:p\"><key>a</key><string>x</string></p:dict></plist>"
        << "<refused>";
    // Unlike the row before, this document is accepted. A root other than plist is read as
    // xmldict, where the entries stand directly under the root, so the dict is a value without a
    // key and is dropped.
    QTest::newRow("prefix on the root: read as xmldict, its dictionary without a key")
        << "<p:plist xmlns:p=\"urn:p\"><dict><key>a</key><string>x</string></dict></p:plist>"
        << "";
    QTest::newRow("default namespace declared") << "<plist xmlns=\"urn:d\"><dict xmlns=\"urn:e\"><key>a</key>"
                                                   "<string xmlns=\"urn:f\">x</string></dict></plist>"
                                                << "a=x";
    QTest::newRow("a string holding prefixed markup, as written")
        << "<plist><dict><key>a</key><string>1<p:b xmlns:p=\"urn:p\">2</p:b><q:c/>3</string></dict></plist>"
        << "a=1<p:b xmlns:p=\"urn:p\">2</p:b><q:c/>3";
    // Two attributes of the same name on one tag are not well-formed XML, whatever the attribute
    // means.
    QTest::newRow("the same prefix declared twice on a tag")
        << "<plist><dict xmlns:p=\"urn:p\" xmlns:p=\"urn:q\"><key>a</key><string>x</string></dict></plist>"
        << "<refused>";
}

void TestXMLDictionary::prefixedNamesAreOrdinaryNames()
{
    QFETCH(QString, document);
    QFETCH(QString, expected);
    const auto d = Dictionary::create();
    // A refused document ends the test here. QCOMPARE then fails if the row expected entries, and
    // a row that expects a refusal but loads fails at the comparison of the pairs.
    if (!LoadXMLText(d, document)) {
        QCOMPARE(QStringLiteral("<refused>"), expected);
        return;
    }
    QStringList got;
    for (int i = 0; i < d->count(); ++i)
        got << d->keyAt(i).text() + QLatin1Char('=') + d->valueAt(i).toString();
    QCOMPARE(got.join(QLatin1Char(';')), expected);
    // The same from bytes, and from a file as preference files and the machine settings are read.
    const auto fromBytes = Dictionary::create();
    QVERIFY(LoadXMLBytes(fromBytes, document.toUtf8()));
    QCOMPARE(fromBytes->count(), d->count());
    const QString path = mDir.filePath(QStringLiteral("prefixed.plist"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(document.toUtf8());
    // Closed before loading, so that the buffered bytes are on disk when LoadXML opens the file by
    // its path.
    file.close();
    const auto fromFile = Dictionary::create();
    QVERIFY(LoadXML(fromFile, path));
    QCOMPARE(fromFile->count(), d->count());
}

void TestXMLDictionary::mergingDictionaries()
{
    const auto d = Dictionary::create();
    const auto existing = Dictionary::create();
    existing->setValue("kept", Value::integer(1));
    existing->setValue("both", Value::integer(2));
    d->setValue("m", Value::dictionary(existing));
    d->setValue("before", Value::string(QStringLiteral("stays")));
    const auto list = Collection::create();
    list->add(Value::integer(9));
    d->setValue("l", Value::collection(list));

    // The key m comes twice, and both dictionaries are merged into the one already there: the
    // first turns both from 2 to 3, the second adds new, and kept stays 1.
    QVERIFY(LoadXMLText(d, QStringLiteral("<plist version=\"1.0\"><dict>"
                                          "<key>m</key><dict><key>both</key><integer>3</integer></dict>"
                                          "<key>m</key><dict><key>new</key><integer>4</integer></dict>"
                                          "<key>l</key><array><integer>5</integer></array>"
                                          "</dict></plist>")));
    const auto m = d->value("m").toDictionary();
    // The same object, not an equal copy: whoever holds the old dictionary sees the loaded values
    // in it.
    QCOMPARE(m.get(), existing.get());
    QCOMPARE(m->value("kept").toInteger(), 1);
    QCOMPARE(m->value("both").toInteger(), 3);
    QCOMPARE(m->value("new").toInteger(), 4);
    QCOMPARE(d->value("before").toString(), QStringLiteral("stays"));
    QCOMPARE(d->value("l").toCollection()->count(), 1); // an array never merges
    QCOMPARE(d->value("l").toCollection()->at(0).toInteger(), 5);
}

void TestXMLDictionary::rejectedLeavesDictionaryUnchanged_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("malformed") << QByteArray("<plist><dict><key>a</key><string>x</dict></plist>");
    QTest::newRow("not XML") << QByteArray("hello");
    QTest::newRow("empty") << QByteArray();
    // A property list is read up to version 1.0 and an xmldict up to 1.1. The rows of
    // acceptedRoots_data show the other side of these limits.
    QTest::newRow("plist too new") << QByteArray("<plist version=\"1.1\"><dict><key>a</key><string>x</string></dict></plist>");
    QTest::newRow("plist version 2") << QByteArray("<plist version=\"2\"><dict/></plist>");
    QTest::newRow("xmldict too new") << QByteArray("<xmldict version=\"1.2\"><key>a</key><string>x</string></xmldict>");
    QTest::newRow("plist with whitespace only") << QByteArray("<plist>\n\t \n</plist>");
    QTest::newRow("plist empty") << QByteArray("<plist/>");
    // The dict has to be the first element of the root. A dict after something else does not save
    // the document.
    QTest::newRow("plist array first") << QByteArray("<plist><array/><dict><key>a</key><string>x</string></dict></plist>");
    QTest::newRow("undeclared entity") << QByteArray("<plist><dict><key>a</key><string>&nope;</string></dict></plist>");
    // Declarations that would let a small file expand into a large one while it is read.
    QTest::newRow("internal entity") << QByteArray("<!DOCTYPE xmldict [<!ENTITY e \"x\">]><xmldict><key>a</key><string>&e;</string></xmldict>");
    // About 10,000 characters that would grow to 2000 times 4000, or 8 million, if the entity were
    // replaced.
    QTest::newRow("entity used many times")
        << QByteArray("<!DOCTYPE plist [<!ENTITY a \"" + QByteArray(4000, 'a') + "\">]><plist><dict><key>a</key><string>"
                      + QByteArray("&a;").repeated(2000) + "</string></dict></plist>");
    // Each level multiplies by ten: a is 10 characters, b is 100 and c is 1000. A few more levels
    // of the same size would run into billions.
    QTest::newRow("nested entities")
        << QByteArray("<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><plist><dict><key>a</key><string>&c;</string></dict></plist>");
    // The declaration is enough for a refusal, whether or not the entity is used.
    QTest::newRow("entity declared, never used")
        << QByteArray("<!DOCTYPE plist [<!ENTITY a \"x\">]><plist><dict><key>a</key><string>x</string></dict></plist>");
    QTest::newRow("parameter entity") << QByteArray("<!DOCTYPE plist [<!ENTITY % p \"x\">]><plist><dict/></plist>");
    QTest::newRow("attribute default")
        << QByteArray("<!DOCTYPE plist [<!ATTLIST string big CDATA \"" + QByteArray(4000, 'b')
                      + "\">]><plist><dict><key>a</key><string>x</string></dict></plist>");
    // 400 arrays inside one another, closed correctly, so that the depth and not a syntax error is
    // the reason for the refusal.
    QByteArray deep = "<xmldict><key>a</key>";
    for (int i = 0; i < 400; ++i)
        deep += "<array>";
    for (int i = 0; i < 400; ++i)
        deep += "</array>";
    QTest::newRow("nested too deeply") << (deep + "</xmldict>");
    // Qt's reader takes seconds over a tag like this (its time grows with the square of the attributes).
    QByteArray crowded = "<plist version=\"1.0\"";
    // The names run from a0 to a65535 and are all different, so the tag is not refused for a
    // repeated attribute.
    for (int i = 0; i < 65536; ++i)
        crowded += " a" + QByteArray::number(i) + "=''";
    QTest::newRow("65,536 attributes on the root") << (crowded + "><dict><key>a</key><string>x</string></dict></plist>");
    // A document type is read only as far as its identifiers: any internal subset, even an empty one, is refused.
    QTest::newRow("empty internal subset")
        << QByteArray("<!DOCTYPE xmldict []><xmldict><key>a</key><string>x</string></xmldict>");
}

// Loading is all or nothing through each of the three entry points: bytes, text and file. Many of
// the documents set the key a to x, so a reader that stored entries before it had accepted the
// whole document would change "old" here.
void TestXMLDictionary::rejectedLeavesDictionaryUnchanged()
{
    QFETCH(QByteArray, document);
    const auto inner = Dictionary::create();
    inner->setValue("x", Value::integer(1));
    const auto d = Dictionary::create();
    d->setValue("a", Value::string(QStringLiteral("old")));
    d->setValue("inner", Value::dictionary(inner));
    QVERIFY(!LoadXMLBytes(d, document));
    QCOMPARE(d->count(), 2);
    QVERIFY(!LoadXMLText(d, QString::fromUtf8(document)));
    QCOMPARE(d->count(), 2);
    QCOMPARE(d->value("a").toString(), QStringLiteral("old"));
    // The nested dictionary is checked as well, since a load can merge into existing dictionaries
    // and not only add to the outer one.
    QCOMPARE(inner->count(), 1);

    const QString path = mDir.filePath(QStringLiteral("rejected.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(document);
    f.close();
    QVERIFY(!LoadXML(d, path));
    QCOMPARE(d->count(), 2);
    QVERIFY(!LoadXML(d, mDir.filePath(QStringLiteral("no such file"))));
}

void TestXMLDictionary::acceptedRoots_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("plist version 1") << "<plist version=\"1\"><dict><key>a</key><string>x</string></dict></plist>";
    QTest::newRow("plist version 1.00") << "<plist version=\"1.00\"><dict><key>a</key><string>x</string></dict></plist>";
    QTest::newRow("plist version 0.9") << "<plist version=\"0.9\"><dict><key>a</key><string>x</string></dict></plist>";
    // A comment, a processing instruction and blank space may come before the dict: only elements
    // count when the reader looks for the first one.
    QTest::newRow("plist without version") << "<plist><!-- c --><?pi x?>\n<dict><key>a</key><string>x</string></dict></plist>";
    QTest::newRow("PLIST in capitals") << "<PLIST><DICT><KEY>a</KEY><STRING>x</STRING></DICT></PLIST>";
    // Versions are compared as numbers: 1.10 equals 1.1 and passes, while 1.2 is too new.
    QTest::newRow("xmldict 1.10") << "<xmldict version=\"1.10\"><key>a</key><string>x</string></xmldict>";
    QTest::newRow("any other root is xmldict") << "<settings><key>a</key><string>x</string></settings>";
    // A DOCTYPE that gives identifiers only is accepted, unlike one with an internal subset, which
    // rejectedLeavesDictionaryUnchanged_data shows refused.
    QTest::newRow("DOCTYPE is not looked at")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//x//y\" \"http://127.0.0.1:1/none.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>a</key><string>x</string></dict></plist>";
}

void TestXMLDictionary::acceptedRoots()
{
    QFETCH(QString, document);
    const auto d = Dictionary::create();
    QVERIFY(LoadXMLText(d, document));
    QCOMPARE(d->value("a").toString(), QStringLiteral("x"));
}

// Property lists are read in UTF-8, UTF-16 and UTF-32 (the latter two told by their first bytes), as every writer
// of property lists writes them; a declaration of another encoding is refused, in a text too.
void TestXMLDictionary::encodingFromDeclaration()
{
    const QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?><plist><dict><key>a</key>"
                                            "<string>\u00e9t\u00e9</string></dict></plist>");
    // The bytes really are in the encoding the declaration names, so the refusal is due to the
    // encoding itself and not to a mismatch.
    const QByteArray latin1 = document.arg(QStringLiteral("ISO-8859-1")).toLatin1();
    const auto d = Dictionary::create();
    QVERIFY(!LoadXMLBytes(d, latin1));
    QVERIFY(!LoadXMLText(d, QString::fromLatin1(latin1)));
    QCOMPARE(d->count(), 0);
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE, QStringConverter::Utf32BE}) {
        const bool wide = encoding == QStringConverter::Utf32BE;
        // The byte order mark is needed: the declaration says just UTF-16 or UTF-32, and the first
        // bytes tell the reader the width and the order.
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        const auto u = Dictionary::create();
        QVERIFY(LoadXMLBytes(u, encoder(document.arg(wide ? QStringLiteral("UTF-32") : QStringLiteral("UTF-16")))));
        QCOMPARE(u->value("a").toString(), QStringLiteral("\u00e9t\u00e9"));
    }
    // A text is already decoded: its declaration does not re-decode it.
    const auto t = Dictionary::create();
    QVERIFY(LoadXMLText(t, document.arg(QStringLiteral("UTF-16"))));
    QCOMPARE(t->value("a").toString(), QStringLiteral("\u00e9t\u00e9"));
}

void TestXMLDictionary::externalEntityIsNeverFetched()
{
    // The file exists and can be read, so a reader that did follow the reference would succeed and
    // the test would notice.
    const QString secret = mDir.filePath(QStringLiteral("secret.txt"));
    QFile f(secret);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("secret");
    f.close();
    const auto d = Dictionary::create();
    // The entity is declared in an internal subset, which is refused before any reference to it
    // matters.
    QVERIFY(!LoadXMLText(d, QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file://%1\">]>"
                                           "<plist><dict><key>a</key><string>&x;</string></dict></plist>")
                                .arg(secret)));
    QCOMPARE(d->count(), 0);
    // An entity the document does not declare is never looked up either.
    QVERIFY(!LoadXMLText(d, QStringLiteral("<!DOCTYPE plist SYSTEM \"file://%1\"><plist><dict><key>a</key>"
                                           "<string>&x;</string></dict></plist>")
                                .arg(secret)));
    QCOMPARE(d->count(), 0);
}

void TestXMLDictionary::nonFiniteRealsSurvive_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "inf";
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "-inf";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "nan";
}

// Written as the spellings other property-list readers take, read back as themselves (not 0); the spellings of
// other writers read too.
void TestXMLDictionary::nonFiniteRealsSurvive()
{
    QFETCH(double, value);
    QFETCH(QString, written);
    const auto d = Dictionary::create();
    d->setValue("r", Value::real(value));
    const QString path = mDir.filePath(QStringLiteral("reals.plist"));
    QVERIFY(SaveXML(d, path, true));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(f.readAll()).contains(QStringLiteral("<real>%1</real>").arg(written)));
    const auto back = Dictionary::create();
    QVERIFY(LoadXML(back, path));
    const double read = back->value("r").toDouble();
    // NaN is unequal even to itself, so the test compares whether both sides are NaN and compares
    // the values only when they are not.
    QCOMPARE(std::isnan(read), std::isnan(value));
    if (!std::isnan(value))
        QCOMPARE(read, value);

    // Turns inf into Infinity and -inf into -Infinity. The replacement changes the fetched copy of
    // written, which is not used again after this line.
    const QString other = written == u"nan" ? QStringLiteral("NaN") : written.replace(QStringLiteral("inf"), QStringLiteral("Infinity"));
    const auto spelled = Dictionary::create();
    // The blanks around the word are deliberate: they must not keep it from being recognized.
    QVERIFY(LoadXMLText(spelled, QStringLiteral("<plist><dict><key>r</key><real> %1 </real></dict></plist>").arg(other)));
    QCOMPARE(std::isnan(spelled->value("r").toDouble()), std::isnan(value));
    if (!std::isnan(value))
        QCOMPARE(spelled->value("r").toDouble(), value);
}

// An invalid date keeps its kind through a save and a load: it is written as an empty element and
// read back as a date that is not valid, not as nil and not as a missing entry.
void TestXMLDictionary::emptyDateIsNoDate()
{
    const auto d = Dictionary::create();
    d->setValue("t", Value::date(QDateTime()));
    const QString text = ExportXMLString(d, true);
    QVERIFY(text.contains(QStringLiteral("<date></date>")));
    const auto back = Dictionary::create();
    QVERIFY(LoadXMLText(back, text));
    QCOMPARE(int(back->value("t").kind()), int(Value::Kind::Date));
    QVERIFY(!back->value("t").toDate().isValid());
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestXMLDictionary)
#include "tst_xmldictionary.moc"
