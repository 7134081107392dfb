/*
 * Supplies shared captions and messages by handing Loc::text a fixed key, an English default and
 * the caller's language. Nothing is kept here, so a caption is looked up afresh on each call. The
 * keys are plain literals, not derived from the function names, so renaming a function leaves its
 * key as it was.
 */
#include "shell/Strings.h"

#include "platform/Loc.h"

namespace Strings {

// UIUtility::LayoutFont treats "System" specially: when no installed family has that name it keeps
// the platform's general font, while another missing face is replaced by one of its kind.
QString kDefaultFontFace(const QString& language)
{
    // The key's group is "Strings" because the function sits directly in the outer namespace; the
    // nested ones use their own, as in "Menus.kAbout".
    return Loc::text("Strings.kDefaultFontFace", QStringLiteral("System"), language);
}

namespace Menus {
QString kAbout(const QString& language) { return Loc::text("Menus.kAbout", QStringLiteral("About"), language); }
QString kContactTechSupport(const QString& language)
{
    return Loc::text("Menus.kContactTechSupport", QStringLiteral("Contact Support"), language);
}
QString kSK3MSLConversion(const QString& language)
{
    return Loc::text("Menus.kSK3MSLConversion", QStringLiteral("Skelda 3 Master Standards List Conversion..."),
                     language);
}
QString kEdit(const QString& language) { return Loc::text("Menus.kEdit", QStringLiteral("Edit"), language); }
QString kFilePreferences(const QString& language)
{
    return Loc::text("Menus.kFilePreferences", QStringLiteral("Preferences..."), language);
}
QString kHelp(const QString& language) { return Loc::text("Menus.kHelp", QStringLiteral("Help"), language); }
QString kHelpCheckForUpdate(const QString& language)
{
    return Loc::text("Menus.kHelpCheckForUpdate", QStringLiteral("Check for Update..."), language);
}
QString kTSLHelp(const QString& language)
{
    return Loc::text("Menus.kTSLHelp", QStringLiteral("Tessaline Help"), language);
}
} // namespace Menus

namespace Common {
QString kCancel(const QString& language) { return Loc::text("Common.kCancel", QStringLiteral("Cancel"), language); }
QString kConvert(const QString& language) { return Loc::text("Common.kConvert", QStringLiteral("Convert"), language); }
QString kOk(const QString& language) { return Loc::text("Common.kOk", QStringLiteral("OK"), language); }
QString kSave(const QString& language) { return Loc::text("Common.kSave", QStringLiteral("Save"), language); }
} // namespace Common

namespace Errors {
QString kFileError(const QString& language)
{
    return Loc::text("Errors.kFileError", QStringLiteral("File Error"), language);
}
QString kProxyAuthenticationError(const QString& language)
{
    // The compiler joins the adjacent literals into one text, so the space ending the first piece
    // is what separates "your" from "settings".
    return Loc::text("Errors.kProxyAuthenticationError",
                     QStringLiteral("There was a problem with your proxy authentication settings.  Please check your "
                                    "settings and try again."),
                     language);
}
QString kUnsupportedFormsError(const QString& language)
{
    // Nothing is substituted here; a translation has to carry %APPNAME% too if the program's name
    // is to appear in it.
    return Loc::text("Errors.kUnsupportedFormsError",
                     QStringLiteral("The scanning session you attempted to load contained forms not supported by "
                                    "%APPNAME% and cannot be opened. Please verify you're using the right application "
                                    "or contact technical support for further assistance."),
                     language);
}
} // namespace Errors

} // namespace Strings
