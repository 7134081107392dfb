#pragma once
// The plug-in host: loads a plug-in library by absolute path, calls its entry point once with a resolver that
// offers the host's functions (plugin/PluginApi.h), and keeps the functions the plug-in registers by their
// declaration text. Plug-ins stay loaded for the rest of the run.
#include "plugin/PluginApi.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace PluginHost {

// One loaded plug-in library.
class Plugin {
public:
    QString path() const { return mPath; }
    // The interface version the plug-in announced (0 when it announced none).
    int version() const { return mVersion; }
    // Declaration texts in the order the plug-in registered them.
    QStringList declarations() const { return mDeclarations; }
    // The function registered under exactly this declaration text, or nullptr.
    TslFunction function(const QString& declaration) const;
    template <class Fn>
    Fn functionAs(const QString& declaration) const { return reinterpret_cast<Fn>(function(declaration)); }

private:
    friend struct PluginAccess;
    QString mPath;
    int mVersion = 0;
    QStringList mDeclarations;
    QList<TslFunction> mFunctions;
};

// <folder of the running program>/../lib/tessaline: the same place in the build tree and when installed.
QString pluginFolder();
// The absolute path of a plug-in library in pluginFolder(): "Ventrel" -> <folder>/libVentrel.so.
QString pluginPath(const QString& baseName);

// Loads the library at an absolute path (never searched for by name) and runs its entry point, once per path;
// later calls give the same plug-in. Raises RuntimeException when the path is not absolute, the library cannot
// be loaded or has no entry point.
std::shared_ptr<const Plugin> load(const QString& absolutePath);

// The host's strings: reference counted, made by plug-ins through the resolver and owned by whoever receives one.
TslHostString* buildString(const char* chars, unsigned int length);
void retainString(TslHostString* string);
void unlockString(TslHostString* string);
// The text of a host string (NULL is the empty string); does not change its count.
QString textOf(const TslHostString* string);
// Takes over a string returned by a plug-in function: gives its text and gives up the caller's hold.
QString takeString(TslHostString* string);
// Host strings alive now (made and not yet released); for tests that look for leaks.
int liveStringCount();

}
