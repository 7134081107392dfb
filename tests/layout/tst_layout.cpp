// Every #include "…" of the production folders is checked against the layer table (docs/layers.txt): written from
// the project root, naming a file that exists, in the own folder or one the table lets this folder include. A
// reach up the chain would otherwise compile, since every library's include folder is the project root.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

struct Layer {
    QString folder;
    QStringList mayInclude;
};

// The rows of docs/layers.txt in file order (bottom layer first).
class LayerTable {
public:
    bool read(const QString& file, QString* error)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            *error = file + u": "_s + f.errorString();
            return false;
        }
        int lineNo = 0;
        for (const QString& raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
            ++lineNo;
            const QString text = raw.section(u'#', 0, 0);
            const QStringList words = text.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            if (text.front().isSpace()) { // an indented line continues the row above
                if (mLayers.isEmpty()) {
                    *error = u"%1:%2: a continuation line before the first row"_s.arg(file).arg(lineNo);
                    return false;
                }
                mLayers.last().mayInclude << words;
                continue;
            }
            Layer layer{words.first(), words.mid(1)};
            layer.mayInclude.removeAll(u"-"_s);
            mLayers << layer;
        }
        return true;
    }

    const QList<Layer>& layers() const { return mLayers; }
    int rank(const QString& folder) const
    {
        for (int i = 0; i < mLayers.size(); ++i)
            if (mLayers.at(i).folder == folder)
                return i;
        return -1;
    }
    // The top-level folders the table covers (plugin, platform, ui, …).
    QStringList roots() const
    {
        QStringList out;
        for (const Layer& l : mLayers)
            if (const QString root = l.folder.section(u'/', 0, 0); !out.contains(root))
                out << root;
        return out;
    }

    // Rows naming unknown or later folders, and folders listed twice: the table itself must read bottom to top.
    QStringList problems() const
    {
        QStringList out;
        for (int i = 0; i < mLayers.size(); ++i) {
            const Layer& l = mLayers.at(i);
            if (rank(l.folder) != i)
                out << l.folder + u" has two rows"_s;
            for (const QString& other : l.mayInclude) {
                const int r = rank(other);
                if (r < 0)
                    out << l.folder + u" may include "_s + other + u", which has no row"_s;
                else if (r >= i)
                    out << l.folder + u" may include "_s + other + u", which is not below it"_s;
            }
        }
        return out;
    }

private:
    QList<Layer> mLayers;
};

bool isSource(const QString& name)
{
    return name.endsWith(u".h"_s) || name.endsWith(u".hpp"_s) || name.endsWith(u".cpp"_s) || name.endsWith(u".c"_s);
}

// The source files below root/top, relative to root, in name order.
QStringList sourcesUnder(const QDir& root, const QString& top)
{
    QDirIterator it(root.filePath(top), QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        if (const QString f = it.next(); isSource(f))
            files << root.relativeFilePath(f);
    files.sort();
    return files;
}

// The #include "…" lines of a file: line number and the path written; false when the file cannot be read.
bool includesOf(const QString& file, QList<std::pair<int, QString>>* out)
{
    static const QRegularExpression include(uR"re(^\s*#\s*include\s*"([^"]*)")re"_s);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (int n = 0; n < lines.size(); ++n)
        if (const auto m = include.match(lines.at(n)); m.hasMatch())
            *out << std::pair{n + 1, m.captured(1)};
    return true;
}

// What is wrong with an include path whatever the layers say: a bare name, or no such file from the root.
QString pathProblem(const QDir& root, const QString& path)
{
    if (!path.contains(u'/'))
        return u"names a header by bare name; write it from the project root"_s;
    if (!QFileInfo(root.filePath(path)).isFile())
        return u"names a file that does not exist (written from the project root?)"_s;
    return {};
}

// Every problem of the production folders under root, as "file:line: what is wrong", and the number of
// includes read.
QStringList checkTree(const QString& root, const LayerTable& table, int* includesRead = nullptr)
{
    const QDir base(root);
    QStringList out;
    int read = 0;
    for (const QString& top : table.roots()) {
        for (const QString& file : sourcesUnder(base, top)) {
            const QString folder = QFileInfo(file).path();
            const int rank = table.rank(folder);
            if (rank < 0) {
                out << file + u": "_s + folder + u" is not a folder of the layer table"_s;
                continue;
            }
            QList<std::pair<int, QString>> includes;
            if (!includesOf(base.filePath(file), &includes))
                out << file + u": cannot be read"_s;
            for (const auto& [line, path] : includes) {
                ++read;
                const QString where = u"%1:%2: #include \"%3\" "_s.arg(file).arg(line).arg(path);
                const QString target = QFileInfo(path).path();
                const int targetRank = table.rank(target);
                if (const QString problem = pathProblem(base, path); !problem.isEmpty())
                    out << where + problem;
                else if (target == folder || table.layers().at(rank).mayInclude.contains(target))
                    continue;
                else if (targetRank < 0)
                    out << where + u"reaches into "_s + target + u", which is not a folder of the layer table"_s;
                else if (targetRank > rank)
                    out << where + u"runs up the chain: "_s + folder + u" may not include "_s + target;
                else
                    out << where + u"skips into "_s + target + u", which "_s + folder + u" may not include"_s;
            }
        }
    }
    if (includesRead)
        *includesRead = read;
    return out;
}

QString sourceRoot()
{
    const QString fromEnv = TestSupport::sourceDir();
    return fromEnv.isEmpty() ? QStringLiteral(TESSALINE_SOURCE_ROOT) : fromEnv;
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tableReadsBottomToTop();
    void productionIncludesFollowTheTable();
    void architectureShowsTheTable();
    void testsAndBenchmarksIncludeFromTheRoot();
    void checkerReportsEachKindOfFault_data();
    void checkerReportsEachKindOfFault();

private:
    LayerTable mTable;
};

void TestLayout::initTestCase()
{
    QString error;
    QVERIFY2(mTable.read(sourceRoot() + u"/docs/layers.txt"_s, &error), qPrintable(error));
}

void TestLayout::tableReadsBottomToTop()
{
    QVERIFY(mTable.layers().size() > 10);
    const QStringList problems = mTable.problems();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // The rules the table stands for, spelled out so an edit of the table cannot drop them unnoticed.
    const auto may = [this](const QString& from, const QString& to) {
        return mTable.layers().at(mTable.rank(from)).mayInclude.contains(to);
    };
    QVERIFY(!may(u"prefs"_s, u"standards"_s) && !may(u"standards"_s, u"prefs"_s));
    QVERIFY(!may(u"net"_s, u"platform/gui"_s));
    QVERIFY(may(u"shell"_s, u"platform/gui"_s));
    QVERIFY(!may(u"ui/dialogs"_s, u"ui/prefs"_s) && !may(u"ui/prefs"_s, u"ui/update"_s));
}

void TestLayout::productionIncludesFollowTheTable()
{
    int read = 0;
    const QStringList problems = checkTree(sourceRoot(), mTable, &read);
    QVERIFY2(problems.isEmpty(), qPrintable(u"\n"_s + problems.join(u'\n')));
    QVERIFY2(read > 100, qPrintable(u"only %1 includes found under %2"_s.arg(read).arg(sourceRoot())));
}

// docs/ARCHITECTURE.md carries the table's rows as they are, and describes every folder of it.
void TestLayout::architectureShowsTheTable()
{
    const auto read = [](const QString& name) {
        QFile f(sourceRoot() + u"/docs/"_s + name);
        return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QStringList rows;
    for (const QString& line : read(u"layers.txt"_s).split(u'\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith(u'#'))
            rows << line;
    const QString architecture = read(u"ARCHITECTURE.md"_s);
    QVERIFY2(architecture.contains(rows.join(u'\n')), "the table of docs/layers.txt is not in docs/ARCHITECTURE.md");
    for (const Layer& l : mTable.layers())
        QVERIFY2(architecture.contains(u'`' + l.folder + u"/`"_s), qPrintable(l.folder + u" is not described"_s));
}

// Tests and benchmarks are outside the layers, but their includes too are written from the project root. The moc
// output a test includes ("tst_x.moc") is made in the build folder under that bare name.
void TestLayout::testsAndBenchmarksIncludeFromTheRoot()
{
    const QDir root(sourceRoot());
    QStringList problems;
    for (const QString& top : {u"tests"_s, u"bench"_s}) {
        for (const QString& file : sourcesUnder(root, top)) {
            QList<std::pair<int, QString>> includes;
            QVERIFY2(includesOf(root.filePath(file), &includes), qPrintable(file));
            for (const auto& [line, path] : includes)
                if (const QString problem = pathProblem(root, path); !problem.isEmpty() && !path.endsWith(u".moc"_s))
                    problems << u"%1:%2: #include \"%3\" "_s.arg(file).arg(line).arg(path) + problem;
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(u"\n"_s + problems.join(u'\n')));
}

// The checker itself, on a small tree: one probe file with one include line, and what it must report.
void TestLayout::checkerReportsEachKindOfFault_data()
{
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    const QString probe = u"standards/Probe.cpp"_s;
    QTest::newRow("own folder") << probe << u"#include \"standards/Store.h\""_s << QString();
    QTest::newRow("lower layer") << probe << u"#include \"base/ModFS.h\""_s << QString();
    QTest::newRow("system header") << probe << u"#include <QString>"_s << QString();
    QTest::newRow("up the chain") << probe << u"#include \"ui/main/Window.h\""_s
                                  << u"standards/Probe.cpp:1: #include \"ui/main/Window.h\" runs up the chain: "
                                     "standards may not include ui/main"_s;
    QTest::newRow("side by side") << probe << u"  #  include \"prefs/Prefs.h\""_s
                                  << u"standards/Probe.cpp:1: #include \"prefs/Prefs.h\" skips into prefs, which "
                                     "standards may not include"_s;
    QTest::newRow("widgets from net") << u"net/Socket.cpp"_s << u"#include \"platform/gui/Box.h\""_s
                                      << u"net/Socket.cpp:1: #include \"platform/gui/Box.h\" skips into "
                                         "platform/gui, which net may not include"_s;
    QTest::newRow("bare name") << probe << u"#include \"Store.h\""_s
                               << u"standards/Probe.cpp:1: #include \"Store.h\" names a header by bare name; write it "
                                  "from the project root"_s;
    QTest::newRow("missing file") << probe << u"#include \"standards/Gone.h\""_s
                                  << u"standards/Probe.cpp:1: #include \"standards/Gone.h\" names a file that does "
                                     "not exist (written from the project root?)"_s;
    QTest::newRow("outside the table") << probe << u"#include \"tests/support/Fixture.h\""_s
                                       << u"standards/Probe.cpp:1: #include \"tests/support/Fixture.h\" reaches into "
                                          "tests/support, which is not a folder of the layer table"_s;
    QTest::newRow("folder outside the table") << u"standards/deeper/Probe.cpp"_s << u"#include \"base/ModFS.h\""_s
                                              << u"standards/deeper/Probe.cpp: standards/deeper is not a folder of "
                                                 "the layer table"_s;
}

void TestLayout::checkerReportsEachKindOfFault()
{
    QFETCH(QString, probe);
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    for (const char* header : {"standards/Store.h", "base/ModFS.h", "ui/main/Window.h", "prefs/Prefs.h",
                               "platform/gui/Box.h", "tests/support/Fixture.h"})
        QVERIFY(writeFile(tree.filePath(QString::fromLatin1(header)), "#pragma once\n"));
    QVERIFY(writeFile(tree.filePath(probe), line.toUtf8() + "\n"));
    const QStringList problems = checkTree(tree.path(), mTable);
    QCOMPARE(problems, expected.isEmpty() ? QStringList() : QStringList{expected});
}

QTEST_GUILESS_MAIN(TestLayout)
#include "tst_layout.moc"
