#pragma once
// The application-wide preferences store "DisplayPreferences1.3", with change handlers registered one per class.
// Written only when it is destroyed holding changes.
#include "prefs/XMLPreferences.h"

#include <QList>
#include <functional>
#include <typeinfo>

class DisplayPreferences : public XMLPreferences {
public:
    using DisplayPreferencesUpdatedDelegate = std::function<void(DisplayPreferences&)>;

    DisplayPreferences();

    using XMLPreferences::GetBoolean;
    using XMLPreferences::GetColor;
    using XMLPreferences::GetInteger;
    using XMLPreferences::GetString;
    bool GetBoolean(const QString& key) { return GetBoolean(key, false); }
    Color GetColor(const QString& key) { return GetColor(key, Color::fromRgb(255, 255, 255)); }
    qint32 GetInteger(const QString& key) { return GetInteger(key, 0); }
    QString GetString(const QString& key) { return GetString(key, QString()); }

    // Registers the handler under the object's class name, replacing the handler any object of that class
    // registered before. An empty handler changes nothing. The object must be present.
    template <typename T> void AddDisplayPreferencesUpdatedHandler(const T* object, DisplayPreferencesUpdatedDelegate handler)
    {
        AddDisplayPreferencesUpdatedHandler(ClassNameOf(object), std::move(handler));
    }
    template <typename T> void RemoveDisplayPreferencesUpdatedHandler(const T* object)
    {
        RemoveDisplayPreferencesUpdatedHandler(ClassNameOf(object));
    }
    void AddDisplayPreferencesUpdatedHandler(const QString& className, DisplayPreferencesUpdatedDelegate handler);
    void RemoveDisplayPreferencesUpdatedHandler(const QString& className);

    // Calls every registered handler with this store. A handler that throws ends the notification and the
    // exception reaches the caller.
    void NotifyIfUpdated();
    void LoadPreferences() { NotifyIfUpdated(); }
    qint32 VisibleColumnCountZ() const { return 0; }

    // The fully qualified class name of the object (its dynamic type when it has virtual functions).
    template <typename T> static QString ClassNameOf(const T* object)
    {
        if (!object)
            throwNoObject();
        return demangle(typeid(*object).name());
    }
    static QString demangle(const char* mangled);

protected:
    mutable QMutex mHandlersMutex;
    QList<std::pair<QString, DisplayPreferencesUpdatedDelegate>> mDisplayPrefsUpdatedHandlers;

private:
    [[noreturn]] static void throwNoObject();
};
