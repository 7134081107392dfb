#include "platform/Loc.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QTranslator>
#include <memory>
#include <optional>
#include <unordered_map>

namespace Loc {
namespace {

using Translator = std::unique_ptr<QTranslator>; // null: the language has no file

struct Translations {
    QMutex mutex;
    std::optional<QString> folderOverride;
    std::optional<Translator> user;                 // the user's language, read on first use
    std::unordered_map<QString, Translator> byName; // the languages asked for by name
};

Translations& translations()
{
    static Translations t;
    return t;
}

QString folderLocked(const Translations& t)
{
    if (t.folderOverride)
        return *t.folderOverride;
    if (!QCoreApplication::instance())
        return QString();
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/../" TESSALINE_DATA_SUBDIR "/translations"));
}

// tessaline_<language>.qm of the locale's languages, most specific first ("de_AT", then "de"). Nothing before
// the application object exists, since the folder is not known yet.
std::optional<Translator> load(const QLocale& locale, const QString& folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("tessaline"), QStringLiteral("_"), folder))
        return nullptr;
    return translator;
}

} // namespace

QString text(const char* key, const QString& englishDefault, const QString& language)
{
    if (!key || !*key)
        return englishDefault;
    Translations& t = translations();
    // Files are read and searched under the lock: a lookup is a search in a mapped file, and the first one of a
    // language reads the file once.
    QMutexLocker lock(&t.mutex);
    const QTranslator* translator = nullptr;
    if (language.isEmpty()) {
        if (!t.user)
            t.user = load(QLocale(), folderLocked(t));
        if (!t.user)
            return englishDefault;
        translator = t.user->get();
    } else {
        auto found = t.byName.find(language);
        if (found == t.byName.end()) {
            std::optional<Translator> loaded = load(QLocale(language), folderLocked(t));
            if (!loaded)
                return englishDefault;
            found = t.byName.emplace(language, std::move(*loaded)).first;
        }
        translator = found->second.get();
    }
    if (!translator)
        return englishDefault;
    const QString translated = translator->translate(kContext, key);
    return translated.isEmpty() ? englishDefault : translated;
}

QString dataSize(qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 0, QLocale::DataSizeIecFormat); }

QString translationsFolder()
{
    Translations& t = translations();
    QMutexLocker lock(&t.mutex);
    return folderLocked(t);
}

void setTranslationsFolder(const QString& folder)
{
    Translations& t = translations();
    QMutexLocker lock(&t.mutex);
    t.folderOverride = folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    t.user.reset();
    t.byName.clear();
}

} // namespace Loc
