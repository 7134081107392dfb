/*
 * Keeps change handlers keyed by class name on top of the base class's stored values. Setting a
 * value runs no handler: NotifyIfUpdated has to be called, and it runs them without checking
 * whether anything changed. mHandlersMutex guards only the handler list, not the values.
 */
#include "prefs/DisplayPreferences.h"

#include "platform/RuntimeException.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

// The third argument makes the destructor save pending changes; the fourth selects the user's own
// folder, not the shared one.
DisplayPreferences::DisplayPreferences()
    : XMLPreferences(QStringLiteral("DisplayPreferences1.3"), false, true, false)
{
}

QString DisplayPreferences::demangle(const char* mangled)
{
    // __cxa_demangle allocates its result with malloc, hence std::free. "18DisplayPreferences"
    // gives "DisplayPreferences"; a name it rejects is returned unchanged.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}

void DisplayPreferences::throwNoObject()
{
    throw NilObjectException(QStringLiteral("DisplayPreferences: no object to register a handler for"));
}

void DisplayPreferences::AddDisplayPreferencesUpdatedHandler(const QString& className,
                                                             DisplayPreferencesUpdatedDelegate handler)
{
    if (!handler)
        return;
    QMutexLocker lock(&mHandlersMutex);
    for (auto& entry : mDisplayPrefsUpdatedHandlers)
        if (entry.first == className) {
            // Replacing in place keeps the class's position in the calling order.
            entry.second = std::move(handler);
            return;
        }
    mDisplayPrefsUpdatedHandlers.append({className, std::move(handler)});
}

void DisplayPreferences::RemoveDisplayPreferencesUpdatedHandler(const QString& className)
{
    QMutexLocker lock(&mHandlersMutex);
    mDisplayPrefsUpdatedHandlers.removeIf([&](const auto& entry) { return entry.first == className; });
}

void DisplayPreferences::NotifyIfUpdated()
{
    // Only names are collected, so a class first registered by a running handler waits for the
    // next call.
    QStringList classes;
    {
        QMutexLocker lock(&mHandlersMutex);
        for (const auto& entry : mDisplayPrefsUpdatedHandlers)
            classes << entry.first;
    }
    // Handlers run without the lock held: they read the store and may register or remove handlers. Threads
    // here are preemptive, so nothing has to yield between two handlers.
    for (const QString& className : classes) {
        // Looked up afresh, so a handler removed by an earlier one is skipped. The copy stays
        // valid even if the handler unregisters itself while running.
        DisplayPreferencesUpdatedDelegate handler;
        {
            QMutexLocker lock(&mHandlersMutex);
            for (const auto& entry : mDisplayPrefsUpdatedHandlers)
                if (entry.first == className)
                    handler = entry.second;
        }
        if (handler)
            handler(*this);
    }
}
