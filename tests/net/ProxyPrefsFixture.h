#pragma once
// What the socket tests share: a fresh user preferences folder whose DisplayPreferences are published as the
// application's (the sockets read their proxy settings there), and a keyring service name of this program's own,
// since test programs run side by side in one D-Bus session.
#include "platform/CredentialStore.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

struct ProxyPrefsFixture {
    TestSupport::ScopedConfigHome home;
    DisplayPreferences prefs;

    ProxyPrefsFixture() { AppObject::setDisplayPreferences(&prefs); }
    ~ProxyPrefsFixture() { AppObject::setDisplayPreferences(nullptr); }

    // A null password leaves the old "HTTPProxyPassword" preference out.
    void setProxy(const QString& address, int port, const QString& user, const QString& password)
    {
        prefs.SetString(QStringLiteral("HTTPProxyAddress"), address);
        prefs.SetInteger(QStringLiteral("HTTPProxyPort"), port);
        prefs.SetString(QStringLiteral("HTTPProxyUsername"), user);
        if (!password.isNull())
            prefs.SetString(QStringLiteral("HTTPProxyPassword"), password);
    }

    // True when the test session's keyring is there (scripts/test.sh starts one); then entries go under a
    // service name of this program's own.
    static bool useOwnKeyring()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return false;
        CredentialStore::setServiceNameForTesting(
            QStringLiteral("Tessaline-test-%1").arg(QCoreApplication::applicationPid()));
        return true;
    }
};
