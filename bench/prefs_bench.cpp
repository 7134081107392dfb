// Preference files and the other outside XML read at a start or from the services: the time and the whole
// process's peak memory (VmHWM) for hostile shapes, each read by the real reader in a child process of its own.
//
//   prefs_bench [user MiB] [machine MiB]        defaults 100 and 500
//
// Each line: what became of the file, the time to read it, the child's peak (VmHWM) and, for the preference
// files, its resident memory while the store or settings read from the file are still held.
//
//   user file, small keys        com.TSL/TSL.plist of that many MiB of small keys, read by XMLPreferences("TSL")
//   user file at the limit       the same shape at the largest size read (XMLDictionary::kMaxFileBytes)
//   machine-wide, one string     $XDG_CONFIG_DIRS/Korvath/Tessaline.plist holding one string of that many MiB,
//                                read by MachineSettings
//   machine-wide at the limit    the same shape at the largest size read
//   attributes                   a preference file with 32,768 attributes on one tag, an update reply with 65,536
//                                on its root, a conversion reply with 32,768 on <status>: read or refused
//   hidden markup                com.TSL/TSL.plist declaring UTF-7 with as many attributes as fit under the size
//                                limit (every '<' and '=' a UTF-7 sequence), and one whose document type holds an
//                                <!ATTLIST> of as many definitions; a conversion reply declaring UTF-7 with 65,536
//                                attributes, and one of 10 million nested elements
//   namespaces                   com.TSL/TSL.plist just under the size limit: dictionaries nested as deep as read,
//                                each declaring 16 namespace prefixes of its own (4,064 in scope), and inside them
//                                elements named with the outermost prefix until the file is full: read in time
//                                that does not grow with the declarations
#include "base/MachineSettings.h"
#include "bench/ProcStatus.h"
#include "net/ModStandardsConversion.h"
#include "prefs/XMLPreferences.h"
#include "xmldict/XMLDictionary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <utility>

namespace {

using ProcStatus::statusKiB;

// A property list of about `bytes` bytes: many small keys, or one long string.
bool writePlist(const QString& path, qint64 bytes, bool oneString)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>HelpHost</key><string>");
    const QByteArray tail = "</string></dict></plist>\n";
    if (oneString) {
        const QByteArray chunk(1 << 20, 'x');
        for (qint64 left = bytes - f.pos() - tail.size(); left > 0; left -= chunk.size())
            f.write(chunk.constData(), std::min<qint64>(chunk.size(), left));
        f.write(tail);
    } else {
        f.write("h.example</string>");
        QByteArray keys;
        for (qint64 n = 0; f.pos() + keys.size() + 64 < bytes; ++n) {
            keys += "<key>k" + QByteArray::number(n) + "</key><integer>1</integer>\n";
            if (keys.size() >= (1 << 20))
                f.write(std::exchange(keys, {}));
        }
        f.write(keys);
        f.write("<key>z</key><string>" + tail);
    }
    return f.error() == QFileDevice::NoError;
}

QByteArray attributes(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += " a" + QByteArray::number(i) + "=''";
    return text;
}

// One case, in this (child) process: prints its outcome, time and peak.
int runCase(const QString& name, const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    QString outcome;
    long heldKiB = -1; // resident while what was read is still held
    if (name == u"user") {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
        XMLPreferences p(QStringLiteral("TSL"), false, false, false);
        outcome = p.GetType(QStringLiteral("k1")) ? QStringLiteral("read") : QStringLiteral("not read");
        heldKiB = statusKiB("VmRSS:");
    } else if (name == u"machine") {
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder));
        outcome = MachineSettings::HelpHost().size() > 1024 ? QStringLiteral("read") : QStringLiteral("not read");
        heldKiB = statusKiB("VmRSS:");
    } else if (name == u"prefs-attributes") {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
        XMLPreferences p(QStringLiteral("Crowded"), false, false, false);
        outcome = p.GetType(QStringLiteral("a")) ? QStringLiteral("read") : QStringLiteral("refused");
    } else if (name == u"conversion-utf7" || name == u"conversion-nested") {
        QByteArray reply;
        if (name == u"conversion-utf7") {
            reply = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-conversionResult+AD4-+ADw-status"
                    + attributes(65536).replace("=", "+AD0-") + "+AD4-Success+ADw-/status+AD4-+ADw-set+AD4-eA+AD0-+AD0-"
                    + "+ADw-/set+AD4-+ADw-/conversionResult+AD4-";
        } else {
            reply = "<conversionResult><status>Failure</status><set>x" + QByteArray("<a>").repeated(10000000)
                    + QByteArray("</a>").repeated(10000000) + "</set></conversionResult>";
        }
        timer.restart();
        const auto kind = ModStandardsConversion::ParseReply(reply).kind;
        outcome = kind == ModStandardsConversion::Reply::Kind::Success   ? QStringLiteral("read: Success")
                  : kind == ModStandardsConversion::Reply::Kind::Refused ? QStringLiteral("read: Refused")
                                                                         : QStringLiteral("refused");
    } else if (name == u"update-attributes") {
        const QString reply = QString::fromLatin1("<updatePackage" + attributes(65536)
                                                  + "><currentVersion>9</currentVersion></updatePackage>");
        timer.restart();
        outcome = XMLDictionary::XmlDocument::parse(reply) ? QStringLiteral("read") : QStringLiteral("refused");
    } else if (name == u"conversion-attributes") {
        const QByteArray reply = "<conversionResult><status" + attributes(32768)
            + ">Success</status><set>eA==</set></conversionResult>";
        timer.restart();
        outcome = ModStandardsConversion::ParseReply(reply).kind == ModStandardsConversion::Reply::Kind::Success
            ? QStringLiteral("read")
            : QStringLiteral("refused");
    }
    std::printf("%s\t%lld ms\t%.1f MiB", qPrintable(outcome), timer.elapsed(), statusKiB("VmHWM:") / 1024.0);
    if (heldKiB >= 0)
        std::printf("\theld %.1f MiB", heldKiB / 1024.0);
    std::printf("\n");
    return 0;
}

// Runs one case in a child process and prints its line.
void child(const char* label, const QString& name, const QString& folder)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), name, folder});
    if (!process.waitForFinished(15 * 60 * 1000)) {
        process.kill();
        process.waitForFinished();
        std::printf("%-58s did not end within 15 minutes\n", label);
        return;
    }
    const QByteArray line = process.readAllStandardOutput().trimmed();
    std::printf("%-58s %s\n", label,
                process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
                    ? line.constData()
                    : qPrintable(QStringLiteral("ended abnormally (%1) %2").arg(process.exitCode()).arg(
                          QString::fromLocal8Bit(line))));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == u"--case")
        return runCase(args.at(2), args.at(3));

    const qint64 userMiB = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 100;
    const qint64 machineMiB = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 500;
    const qint64 limit = XMLDictionary::kMaxFileBytes;
    QTemporaryDir dir;
    const auto folder = [&](const QString& name) { return QDir(dir.path()).filePath(name); };
    std::printf("case%55s outcome\ttime\tpeak (VmHWM, whole process)\tresident after reading\n", "");

    const struct {
        const char* label;
        QString kind;
        qint64 bytes;
        bool oneString;
    } files[] = {
        {"user file, small keys", QStringLiteral("user"), userMiB << 20, false},
        {"user file at the limit, small keys", QStringLiteral("user"), limit, false},
        {"machine-wide file, one string", QStringLiteral("machine"), machineMiB << 20, true},
        {"machine-wide file at the limit, one string", QStringLiteral("machine"), limit, true},
    };
    int n = 0;
    for (const auto& f : files) {
        const QString where = folder(QStringLiteral("case%1").arg(++n));
        const QString path = f.kind == u"user" ? QDir(where).filePath(QStringLiteral("com.TSL/TSL.plist"))
                                               : QDir(where).filePath(QStringLiteral("Korvath/Tessaline.plist"));
        if (!writePlist(path, f.bytes, f.oneString)) {
            std::printf("%s: could not write %s\n", f.label, qPrintable(path));
            return 1;
        }
        const QByteArray label = QByteArray(f.label) + " (" + QByteArray::number(f.bytes) + " bytes)";
        child(label.constData(), f.kind, where);
        QFile::remove(path);
    }

    const QString crowded = folder(QStringLiteral("crowded"));
    QDir().mkpath(QDir(crowded).filePath(QStringLiteral("com.TSL")));
    QFile prefs(QDir(crowded).filePath(QStringLiteral("com.TSL/Crowded.plist")));
    if (!prefs.open(QIODevice::WriteOnly))
        return 1;
    prefs.write("<plist version=\"1.0\"><dict><key>a</key><integer" + attributes(32768) + ">1</integer></dict></plist>");
    prefs.close();
    child("preference file, 32,768 attributes on one tag", QStringLiteral("prefs-attributes"), crowded);
    // Markup hidden from a reader of ASCII bytes, and a document type of its own, each just under the size limit.
    const QByteArray entry = "<plist version=\"1.0\"><dict><key>k1</key><integer>1</integer></dict></plist>";
    QByteArray utf7 =
        "<?xml version=\"1.0\" encoding=\"UTF-7\"?>"
        + entry.left(entry.indexOf("<integer") + 8).replace('<', "+ADw-").replace('>', "+AD4-").replace('=', "+AD0-");
    const QByteArray utf7Tail = "+AD4-1+ADw-/integer+AD4-+ADw-/dict+AD4-+ADw-/plist+AD4-";
    for (int i = 0; utf7.size() + utf7Tail.size() + 32 < limit; ++i)
        utf7 += " a" + QByteArray::number(i, 36) + "+AD0-''";
    utf7 += utf7Tail;
    QByteArray attlist = "<!DOCTYPE plist [<!ATTLIST integer";
    for (int i = 0; attlist.size() < limit - entry.size() - 64; ++i)
        attlist += " d" + QByteArray::number(i) + " CDATA 'x'";
    attlist += ">]>" + entry;
    // Namespace declarations as many as the bounds let a file carry, and names that would be looked up in all of them.
    // The outer dictionary and 253 inside it, each declaring 16: the elements inside are nested 256 deep. The
    // prefixes are of one length and differ only at their end, so telling them apart takes a look at each whole.
    const auto prefix = [](int n) { return "p" + QByteArray(40, 'x') + QByteArray::number(n).rightJustified(4, '0'); };
    QByteArray namespaced = "<plist version=\"1.0\">";
    QByteArray closing = "</plist>";
    for (int level = 0; level < 254; ++level) {
        namespaced += level ? "<key>n</key><dict" : "<dict";
        for (int i = 0; i < 16; ++i)
            namespaced += " xmlns:" + prefix(level * 16 + i) + "=\"u\"";
        namespaced += level ? ">" : "><key>k1</key><integer>1</integer>";
        closing.prepend("</dict>");
    }
    while (namespaced.size() + closing.size() + 64 < limit)
        namespaced += "<" + prefix(0) + ":a/>";
    namespaced += closing;
    for (const auto& [label, content] : {std::pair{"preference file declaring UTF-7, attributes hidden", utf7},
                                         std::pair{"preference file, <!ATTLIST> in its document type", attlist},
                                         std::pair{"preference file, 4,064 namespace prefixes in scope", namespaced}}) {
        const QString where = folder(QStringLiteral("case%1").arg(++n));
        const QString path = QDir(where).filePath(QStringLiteral("com.TSL/TSL.plist"));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return 1;
        file.close();
        child(QByteArray(label + QByteArrayLiteral(" (") + QByteArray::number(content.size()) + " bytes)").constData(),
              QStringLiteral("user"), where);
    }
    child("update reply, 65,536 attributes on its root", QStringLiteral("update-attributes"), crowded);
    child("conversion reply, 32,768 attributes on <status>", QStringLiteral("conversion-attributes"), crowded);
    child("conversion reply declaring UTF-7, 65,536 attributes hidden", QStringLiteral("conversion-utf7"), crowded);
    child("conversion reply of 10 million nested elements", QStringLiteral("conversion-nested"), crowded);
    return 0;
}
