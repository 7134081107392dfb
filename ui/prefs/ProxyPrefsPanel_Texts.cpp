// The proxy page's texts, each looked up as "ProxyPrefsPanel.<name>" with its English text as default.
#include "ui/prefs/ProxyPrefsPanel.h"

#include "platform/Loc.h"

QString ProxyPrefsPanel::kEncryptionNote()
{
    return Loc::text("ProxyPrefsPanel.kEncryptionNote",
                QStringLiteral("Any communication to Korvath web services that transmits any identifitable "
                               "information is secured using 128-bit RSA encryption."));
}

QString ProxyPrefsPanel::kIfAuth()
{
    return Loc::text("ProxyPrefsPanel.kIfAuth", QStringLiteral("If your proxy requires authentication, enter that information here."));
}

// The lookup key is typed by hand in each function here, so it does not follow a rename: if the
// function's name changes and the string does not, the text is still looked up under the old key.
QString ProxyPrefsPanel::kItemName() { return Loc::text("ProxyPrefsPanel.kItemName", QStringLiteral("Proxy")); }
QString ProxyPrefsPanel::kProxyAddress() { return Loc::text("ProxyPrefsPanel.kProxyAddress", QStringLiteral("Proxy address:")); }

QString ProxyPrefsPanel::kProxyInfo()
{
    // The compiler joins the two adjacent literals into one string, so the blank before the first
    // closing quote is what separates "server," from "enter".
    return Loc::text("ProxyPrefsPanel.kProxyInfo", QStringLiteral("If your network configuration requires the use of a proxy server, "
                                             "enter the proxy information below."));
}

QString ProxyPrefsPanel::kProxyPassword() { return Loc::text("ProxyPrefsPanel.kProxyPassword", QStringLiteral("Proxy password:")); }
QString ProxyPrefsPanel::kProxyPort() { return Loc::text("ProxyPrefsPanel.kProxyPort", QStringLiteral("Proxy port:")); }
QString ProxyPrefsPanel::kProxySettings() { return Loc::text("ProxyPrefsPanel.kProxySettings", QStringLiteral("Proxy Settings")); }
QString ProxyPrefsPanel::kProxyUsername() { return Loc::text("ProxyPrefsPanel.kProxyUsername", QStringLiteral("Proxy username:")); }
QString ProxyPrefsPanel::kTestProxy() { return Loc::text("ProxyPrefsPanel.kTestProxy", QStringLiteral("Test Proxy")); }

QString ProxyPrefsPanel::kTooltip()
{
    return Loc::text("ProxyPrefsPanel.kTooltip", QStringLiteral("Change proxy settings for connecting to Korvath web services"));
}

// The range and the port used for a blank field are plain words in this text, not taken from a
// constant. A change to what the port check accepts, or to the default, has to be made here by
// hand as well.
QString ProxyPrefsPanel::kBadPort()
{
    return Loc::text("ProxyPrefsPanel.kBadPort", QStringLiteral("The proxy port must be a whole number from 1 to 65535, or left blank "
                                           "for the usual proxy port 3128."));
}

// The text promises that nothing was saved and that the old password remains, so it holds only
// where a failed password write stops the save before any other value is stored.
QString ProxyPrefsPanel::kPasswordNotSaved()
{
    return Loc::text("ProxyPrefsPanel.kPasswordNotSaved",
                QStringLiteral("The proxy password could not be stored in the keyring, so nothing was saved and "
                               "the password stored before is kept."));
}

// For a keyring that answered but had no entry; kPasswordUnreadable is for one that gave no
// answer. The two must stay apart: there a password may still exist and is said to be kept, while
// here there is none to show.
QString ProxyPrefsPanel::kPasswordNotFound()
{
    return Loc::text("ProxyPrefsPanel.kPasswordNotFound", QStringLiteral("No proxy password was found in the keyring. If the keyring "
                                                    "is locked, unlock it and open Preferences again."));
}

QString ProxyPrefsPanel::kPasswordUnreadable()
{
    return Loc::text("ProxyPrefsPanel.kPasswordUnreadable", QStringLiteral("The keyring could not be read, so the stored proxy "
                                                      "password is not shown; it is kept unless you type a new one."));
}

// Tells the user that the password is still in the preferences file, so it fits only while that
// copy has not been deleted.
QString ProxyPrefsPanel::kPasswordNotMoved()
{
    return Loc::text("ProxyPrefsPanel.kPasswordNotMoved",
                     QStringLiteral("The keyring is not available: the proxy password stays in the preferences file "
                                    "until a later start can move it there."));
}
