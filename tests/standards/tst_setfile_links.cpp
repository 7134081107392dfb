// Saving a set file where the name chosen is a symbolic link. Exports often go to folders every user may write
// to, where anyone can leave a link under the name the user will pick, aimed at one of the user's own files. The
// writer follows a link only where the kernel's own rule for such folders (fs.protected_symlinks) would: a link the
// user owns, a link the folder's owner made, or any link in a folder that is not both sticky and writable by all.
// Any other link, and a loop of links, is refused with a message naming it: nothing is written, nothing replaced,
// and the links stay as they were. Links of another owner need root to make (lchown); the cases skip without it.
#include "standards/SetFile.h"

#include "platform/RuntimeException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;

const QString kXml = u"<customStandards name=\"Exported\"/>"_s;
const QByteArray kPrivate = "the user's private notes";

bool setOwner(const QString& path, uid_t owner)
{
    return ::lchown(QFile::encodeName(path).constData(), owner, owner) == 0;
}

QByteArray readRaw(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the set file; what the refusal said, or "" when it was written.
QString refusalOfWrite(const QString& chosen)
{
    try {
        SetFile::WriteSetFile(chosen, kXml);
    } catch (const IOException& e) {
        return e.Message();
    }
    return {};
}

// A folder of the user's own ("home") and a folder others share ("shared", given its mode and owner), in a
// temporary folder of their own.
struct Folders {
    QTemporaryDir row;
    QString home;
    QString shared = row.filePath(QStringLiteral("shared"));
    Folders(const QString& parent, const QString& homeName)
        : row(QDir(parent).filePath(QStringLiteral("row-XXXXXX"))), home(row.filePath(homeName))
    {
        if (!QDir().mkpath(home) || !QDir().mkpath(shared))
            qFatal("cannot make the folders");
    }
    bool share(int mode, uid_t owner) const
    {
        return setOwner(shared, owner) && ::chmod(QFile::encodeName(shared).constData(), mode_t(mode)) == 0;
    }
};

// Everything in a folder, hidden entries too.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestSetFileLinks : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (::geteuid() != 0)
            QSKIP("links and folders of another owner need root to make");
        QVERIFY(mDir.isValid());
    }
    void linkChosenAsTheFile_data();
    void linkChosenAsTheFile();
    void loopOfLinksIsRefused_data();
    void loopOfLinksIsRefused();
    void linkToAFolderOnTheWay_data();
    void linkToAFolderOnTheWay();
    void ownLinkToAFileNotThereYet();

private:
    QTemporaryDir mDir;
};

void TestSetFileLinks::linkChosenAsTheFile_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<uint>("linkOwner");
    QTest::addColumn<bool>("throughOwnLink"); // the user picked a link of their own that leads to that link
    QTest::addColumn<bool>("followed");

    QTest::newRow("another user's link in a folder every user may write to")
        << 01777 << uint(kRoot) << uint(kNobody) << false << false;
    QTest::newRow("the same, reached through a link of the user's own")
        << 01777 << uint(kRoot) << uint(kNobody) << true << false;
    QTest::newRow("the user's own link there") << 01777 << uint(kRoot) << uint(kRoot) << false << true;
    QTest::newRow("the folder owner's link there") << 01777 << uint(kNobody) << uint(kNobody) << false << true;
    QTest::newRow("another user's link in a folder only its owner writes")
        << 0755 << uint(kRoot) << uint(kNobody) << false << true;
    QTest::newRow("another user's link in a folder all may write, not sticky")
        << 0777 << uint(kRoot) << uint(kNobody) << false << true;
    QTest::newRow("another user's link in a sticky folder not all may write")
        << 01775 << uint(kRoot) << uint(kNobody) << false << true;
}

// The user exports to "share.kvcs" in the folder, which is a link to the user's private file.
void TestSetFileLinks::linkChosenAsTheFile()
{
    QFETCH(int, folderMode);
    QFETCH(uint, folderOwner);
    QFETCH(uint, linkOwner);
    QFETCH(bool, throughOwnLink);
    QFETCH(bool, followed);

    const Folders folders(mDir.path(), u"home"_s);
    const QString& home = folders.home;
    const QString& shared = folders.shared;
    const QString notes = QDir(home).filePath(u"notes.txt"_s);
    {
        QFile f(notes);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(kPrivate), kPrivate.size());
    }
    QVERIFY(QFile::setPermissions(notes, QFile::ReadOwner | QFile::WriteOwner));
    const QString link = QDir(shared).filePath(u"share.kvcs"_s);
    QVERIFY(QFile::link(notes, link));
    QVERIFY(setOwner(link, linkOwner));
    QVERIFY(folders.share(folderMode, folderOwner));
    QString chosen = link;
    if (throughOwnLink) {
        chosen = QDir(home).filePath(u"shortcut.kvcs"_s);
        QVERIFY(QFile::link(link, chosen));
    }

    const QString refusal = refusalOfWrite(chosen);
    QCOMPARE(QFileInfo(link).symLinkTarget(), notes);
    QCOMPARE(entries(shared), QStringList{u"share.kvcs"_s});
    if (followed) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(SetFile::ReadSetFileText(notes), kXml);
        return;
    }
    QVERIFY2(refusal.contains(link), qPrintable(u"refused: \"%1\""_s.arg(refusal)));
    QVERIFY2(refusal.contains(u"another user"_s), qPrintable(refusal));
    QCOMPARE(readRaw(notes), kPrivate);
}

void TestSetFileLinks::loopOfLinksIsRefused_data()
{
    QTest::addColumn<QStringList>("links"); // each leads to the next, the last to the first
    QTest::newRow("two links") << QStringList{u"l1.kvcs"_s, u"l2.kvcs"_s};
    QTest::newRow("a link to itself") << QStringList{u"self.kvcs"_s};
    QTest::newRow("three links") << QStringList{u"a.kvcs"_s, u"b.kvcs"_s, u"c.kvcs"_s};
}

void TestSetFileLinks::loopOfLinksIsRefused()
{
    QFETCH(QStringList, links);
    QTemporaryDir folder(mDir.filePath(u"loop-XXXXXX"_s));
    for (qsizetype i = 0; i < links.size(); ++i)
        QVERIFY(QFile::link(links.at((i + 1) % links.size()), folder.filePath(links.at(i))));
    const QString chosen = folder.filePath(links.first());

    const QString refusal = refusalOfWrite(chosen);
    QVERIFY2(refusal.contains(chosen), qPrintable(u"refused: \"%1\""_s.arg(refusal)));
    QVERIFY2(refusal.contains(u"loop"_s), qPrintable(refusal));
    QStringList expected = links;
    expected.sort();
    QCOMPARE(entries(folder.path()), expected);
    for (const QString& name : links)
        QVERIFY(QFileInfo(folder.filePath(name)).isSymLink());
}

void TestSetFileLinks::linkToAFolderOnTheWay_data()
{
    QTest::addColumn<uint>("linkOwner");
    QTest::addColumn<QString>("after"); // what the chosen name has after the link
    QTest::addColumn<bool>("followed");
    QTest::newRow("another user's link to a folder") << uint(kNobody) << u"set.kvcs"_s << false;
    QTest::newRow("the same, with \"..\" after it") << uint(kNobody) << u"../home/set.kvcs"_s << false;
    QTest::newRow("the user's own link to a folder") << uint(kRoot) << u"set.kvcs"_s << true;
    // ".." after a link is the parent of where the link led, as the kernel reads it.
    QTest::newRow("the user's own link, with \"..\" after it") << uint(kRoot) << u"../home/set.kvcs"_s << true;
}

// The link stands for a folder on the way to the file: "shared/dir" leads to the user's own folder "private/home".
void TestSetFileLinks::linkToAFolderOnTheWay()
{
    QFETCH(uint, linkOwner);
    QFETCH(QString, after);
    QFETCH(bool, followed);
    const Folders folders(mDir.path(), u"private/home"_s);
    const QString& home = folders.home;
    const QString& shared = folders.shared;
    QVERIFY(folders.share(01777, kRoot));
    const QString link = QDir(shared).filePath(u"dir"_s);
    QVERIFY(QFile::link(home, link));
    QVERIFY(setOwner(link, linkOwner));
    const QString refusal = refusalOfWrite(link + u'/' + after);
    QCOMPARE(entries(shared), QStringList{u"dir"_s});
    if (followed) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(SetFile::ReadSetFileText(QDir(home).filePath(u"set.kvcs"_s)), kXml);
        return;
    }
    QVERIFY2(refusal.contains(link), qPrintable(u"refused: \"%1\""_s.arg(refusal)));
    QVERIFY(entries(home).isEmpty());
}

// A link of the user's own whose file is not there yet: the file is made where the link leads, the link stays.
void TestSetFileLinks::ownLinkToAFileNotThereYet()
{
    QTemporaryDir folder(mDir.filePath(u"new-XXXXXX"_s));
    const QString target = folder.filePath(u"made.kvcs"_s);
    const QString link = folder.filePath(u"link.kvcs"_s);
    QVERIFY(QFile::link(u"made.kvcs"_s, link));
    SetFile::WriteSetFile(link, kXml);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(SetFile::ReadSetFileText(target), kXml);
    QCOMPARE(entries(folder.path()), (QStringList{u"link.kvcs"_s, u"made.kvcs"_s}));
}

QTEST_GUILESS_MAIN(TestSetFileLinks)
#include "tst_setfile_links.moc"
