/*
 * Loads plug-in libraries, collects the functions they register and manages the counted strings
 * passed between them and the host. load opens the library and calls its entry point with
 * hostResolve; the plug-in asks that for host functions by name, and the registering ones fill the
 * Plugin that gLoading points to. A finished plug-in goes into gLoaded, which answers later loads
 * of the same file. Strings do not depend on loading: each carries its own count, and gLiveStrings
 * tracks how many exist.
 */
#include "platform/PluginHost.h"

#include "platform/RuntimeException.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <dlfcn.h>
#include <map>
#include <mutex>

// The count starts at one, the hold of whoever called buildString, so a single unlockString frees
// a string that was not retained.
struct TslHostString {
    std::atomic<int> references{1};
    QByteArray bytes;
};

namespace PluginHost {

// Lets the loader fill a Plugin while others only read it.
struct PluginAccess {
    static void setPath(Plugin& p, const QString& path) { p.mPath = path; }
    static void setVersion(Plugin& p, int version) { p.mVersion = version; }
    static void add(Plugin& p, const QString& declaration, TslFunction function)
    {
        // The two lists run in parallel: function() uses an index found in one to read the other,
        // so both must grow together.
        p.mDeclarations << declaration;
        p.mFunctions << function;
    }
};

namespace {

std::mutex gLoadMutex;                                      // one load at a time
std::map<QString, std::shared_ptr<const Plugin>> gLoaded;   // by canonical path
Plugin* gLoading = nullptr;                                  // the plug-in whose entry point runs now
std::atomic<int> gLiveStrings{0};

// The resolver hands out plain C functions, so they reach the plug-in being loaded through gLoading, which is
// set only while its entry point runs on the loading thread (under gLoadMutex).
extern "C" void hostRegisterPluginVersion(int version)
{
    if (gLoading)
        PluginAccess::setVersion(*gLoading, version);
}

extern "C" void hostPluginRegisterMethod(TslMethodDefinition* definition)
{
    if (!gLoading || !definition || !definition->function || !definition->declaration)
        return;
    PluginAccess::add(*gLoading, QString::fromUtf8(definition->declaration), definition->function);
}

extern "C" TslHostString* hostBuildString(const char* chars, unsigned int length) { return buildString(chars, length); }
extern "C" void hostUnlockString(TslHostString* string) { unlockString(string); }

extern "C" TslFunction hostResolve(const char* name)
{
    if (!name)
        return nullptr;
    const QByteArray n(name);
    if (n == TSL_HOST_REGISTER_VERSION)
        return reinterpret_cast<TslFunction>(&hostRegisterPluginVersion);
    if (n == TSL_HOST_REGISTER_METHOD)
        return reinterpret_cast<TslFunction>(&hostPluginRegisterMethod);
    if (n == TSL_HOST_BUILD_STRING)
        return reinterpret_cast<TslFunction>(&hostBuildString);
    if (n == TSL_HOST_UNLOCK_STRING)
        return reinterpret_cast<TslFunction>(&hostUnlockString);
    return nullptr;
}

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object the path comes from the kernel's link to the running program;
    // dropping the last section turns /opt/x/bin/app into /opt/x/bin.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

} // namespace

TslFunction Plugin::function(const QString& declaration) const
{
    // Finds the first match, so if a declaration is registered twice the earlier function is the
    // one returned.
    const qsizetype i = mDeclarations.indexOf(declaration);
    return i < 0 ? nullptr : mFunctions.at(i);
}

QString pluginFolder()
{
    return QDir::cleanPath(programFolder() + QStringLiteral("/../") + QStringLiteral(TESSALINE_PLUGIN_SUBDIR));
}

QString pluginPath(const QString& baseName)
{
    return pluginFolder() + QStringLiteral("/lib") + baseName + QStringLiteral(".so");
}

std::shared_ptr<const Plugin> load(const QString& absolutePath)
{
    // A name without a folder would make dlopen search the library path, where anyone could plant one.
    if (!QDir::isAbsolutePath(absolutePath))
        throw RuntimeException(QStringLiteral("Plug-in path is not absolute: %1").arg(absolutePath));
    const QFileInfo info(absolutePath);
    // Resolves symbolic links, so two links to one library share one entry in gLoaded. The result
    // is empty when the file does not exist.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        throw RuntimeException(QStringLiteral("Plug-in not found: %1").arg(absolutePath));

    // Held until the entry point returns, so a second thread asking for the same library waits and
    // then finds it in gLoaded. The mutex is not recursive: an entry point must not lead back into
    // load.
    std::lock_guard lock(gLoadMutex);
    if (const auto found = gLoaded.find(canonical); found != gLoaded.end())
        return found->second;

    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(QFile::encodeName(canonical).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        throw RuntimeException(QStringLiteral("Could not load the plug-in %1: %2")
                                   .arg(canonical, QString::fromLocal8Bit(reason ? reason : "unknown error")));
    }
    auto entry = reinterpret_cast<TslPluginEntryFn>(dlsym(handle, TSL_PLUGIN_ENTRY_NAME));
    if (!entry) {
        dlclose(handle);
        throw RuntimeException(QStringLiteral("The plug-in %1 has no entry point %2")
                                   .arg(canonical, QStringLiteral(TSL_PLUGIN_ENTRY_NAME)));
    }

    // The library stays loaded: its functions and the texts of its definitions are used for the rest of the run.
    auto plugin = std::make_shared<Plugin>();
    PluginAccess::setPath(*plugin, canonical);
    gLoading = plugin.get();
    try {
        entry(&hostResolve);
    } catch (...) {
        // Cleared before the exception leaves, because unwinding destroys the Plugin and gLoading
        // would be left dangling.
        gLoading = nullptr;
        throw;
    }
    gLoading = nullptr;
    gLoaded.emplace(canonical, plugin);
    return plugin;
}

TslHostString* buildString(const char* chars, unsigned int length)
{
    auto* s = new TslHostString;
    // The bytes are copied, so the caller's buffer need not outlive the call. length counts bytes,
    // not characters.
    if (chars && length)
        s->bytes = QByteArray(chars, qsizetype(length));
    ++gLiveStrings;
    return s;
}

void retainString(TslHostString* string)
{
    if (string)
        string->references.fetch_add(1, std::memory_order_relaxed);
}

void unlockString(TslHostString* string)
{
    // fetch_sub gives the count before the subtraction: 2 leaves one holder and the string lives,
    // 1 means this was the last. The acquire-release order makes other threads' earlier use of the
    // string complete before the delete.
    if (string && string->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete string;
        --gLiveStrings;
    }
}

QString textOf(const TslHostString* string) { return string ? QString::fromUtf8(string->bytes) : QString(); }

QString takeString(TslHostString* string)
{
    // The text must be copied out first, since giving up the hold may delete the string.
    const QString text = textOf(string);
    unlockString(string);
    return text;
}

int liveStringCount() { return gLiveStrings.load(); }

} // namespace PluginHost
