#include "shell/Strings.h"

#include "platform/Loc.h"

namespace Strings {

QString kDefaultFontFace() { return Loc::text("Strings.kDefaultFontFace", QStringLiteral("System")); }

namespace Menus {
QString kAbout() { return Loc::text("Menus.kAbout", QStringLiteral("About")); }
QString kContactTechSupport() { return Loc::text("Menus.kContactTechSupport", QStringLiteral("Contact Support")); }
QString kSK3MSLConversion()
{
    return Loc::text("Menus.kSK3MSLConversion", QStringLiteral("Skelda 3 Master Standards List Conversion..."));
}
QString kEdit() { return Loc::text("Menus.kEdit", QStringLiteral("Edit")); }
QString kFilePreferences() { return Loc::text("Menus.kFilePreferences", QStringLiteral("Preferences...")); }
QString kHelp() { return Loc::text("Menus.kHelp", QStringLiteral("Help")); }
QString kHelpCheckForUpdate() { return Loc::text("Menus.kHelpCheckForUpdate", QStringLiteral("Check for Update...")); }
QString kTSLHelp() { return Loc::text("Menus.kTSLHelp", QStringLiteral("Tessaline Help")); }
} // namespace Menus

namespace Common {
QString kCancel() { return Loc::text("Common.kCancel", QStringLiteral("Cancel")); }
QString kConvert() { return Loc::text("Common.kConvert", QStringLiteral("Convert")); }
QString kOk() { return Loc::text("Common.kOk", QStringLiteral("OK")); }
QString kSave() { return Loc::text("Common.kSave", QStringLiteral("Save")); }
} // namespace Common

namespace Errors {
QString kFileError() { return Loc::text("Errors.kFileError", QStringLiteral("File Error")); }
QString kProxyAuthenticationError()
{
    return Loc::text("Errors.kProxyAuthenticationError",
                     QStringLiteral("There was a problem with your proxy authentication settings.  Please check your "
                                    "settings and try again."));
}
QString kUnsupportedFormsError()
{
    return Loc::text("Errors.kUnsupportedFormsError",
                     QStringLiteral("The scanning session you attempted to load contained forms not supported by "
                                    "%APPNAME% and cannot be opened. Please verify you're using the right application "
                                    "or contact technical support for further assistance."));
}
} // namespace Errors

} // namespace Strings
