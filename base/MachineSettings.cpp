#include "base/MachineSettings.h"

#include "base/ModDebugTrace.h"
#include "xmldict/XMLDictionary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <optional>

namespace MachineSettings {
namespace {

struct State {
    QMutex mutex;
    std::optional<QHash<QString, QString>> values; // read on first use
    QHash<QString, QString> overrides;
};

State& state()
{
    static State s;
    return s;
}

QStringList settingsFiles()
{
    QStringList files;
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        files << QDir(dir).filePath(QStringLiteral("Korvath/Tessaline.plist"));
    if (QCoreApplication::instance())
        files << QDir(QCoreApplication::applicationDirPath())
                     .absoluteFilePath(QStringLiteral("../" TESSALINE_DATA_SUBDIR "/Tessaline.plist"));
    return files;
}

// The keys the program reads; whatever else a file holds is let go once it is read.
const QStringList& usedKeys()
{
    static const QStringList keys{QStringLiteral("StandardsDatabaseKey"), QStringLiteral("WebServicesHost"),
                                  QStringLiteral("TestServicesHost"), QStringLiteral("HelpHost"),
                                  QStringLiteral("SharedDocumentsFolder")};
    return keys;
}

// A key found in an earlier file wins over the same key in a later one. A file that cannot be read, is too large
// or is damaged is passed over for the next, with a line in `skipped` saying why.
QHash<QString, QString> readAll(QStringList& skipped)
{
    QHash<QString, QString> values;
    for (const QString& path : settingsFiles()) {
        if (!QFileInfo(path).isFile())
            continue;
        const auto dict = XMLDictionary::Dictionary::create();
        QString failure;
        if (!XMLDictionary::LoadXML(dict, path, &failure)) {
            skipped << QStringLiteral("MachineSettings: %1 skipped: %2").arg(path, failure);
            continue;
        }
        for (int i = 0; i < dict->count(); ++i) {
            const QString key = dict->keyAt(i).text();
            const XMLDictionary::Value v = dict->valueAt(i);
            if (values.contains(key) || !usedKeys().contains(key))
                continue;
            if (v.kind() == XMLDictionary::Value::Kind::String)
                values.insert(key, v.toString());
            else if (v.kind() == XMLDictionary::Value::Kind::Integer)
                values.insert(key, QString::number(v.toInteger()));
        }
    }
    return values;
}

} // namespace

QString value(const QString& key, const QString& fallback)
{
    State& s = state();
    QStringList skipped;
    QString answer = fallback;
    {
        QMutexLocker lock(&s.mutex);
        if (const auto it = s.overrides.constFind(key); it != s.overrides.constEnd())
            return *it;
        if (!s.values)
            s.values = readAll(skipped);
        if (const auto it = s.values->constFind(key); it != s.values->constEnd())
            answer = *it;
    }
    // Written once the lock is let go: no other thread waits on the trace log's file.
    for (const QString& line : skipped)
        ModDebugTrace::WriteToDebugTraceLog(line);
    return answer;
}

QString StandardsDatabaseKey() { return value(QStringLiteral("StandardsDatabaseKey")); }
QString WebServicesHost() { return value(QStringLiteral("WebServicesHost")); }
QString TestServicesHost() { return value(QStringLiteral("TestServicesHost")); }
QString HelpHost() { return value(QStringLiteral("HelpHost")); }
QString SharedDocumentsFolder() { return value(QStringLiteral("SharedDocumentsFolder"), QStringLiteral("/srv/Shared")); }

void setOverride(const QString& key, const QString& value)
{
    QMutexLocker lock(&state().mutex);
    state().overrides.insert(key, value);
}

void clearOverrides()
{
    QMutexLocker lock(&state().mutex);
    state().overrides.clear();
}

void reload()
{
    QMutexLocker lock(&state().mutex);
    state().values.reset();
}

} // namespace MachineSettings
