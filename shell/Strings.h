#pragma once
// The interface texts that several windows share: menu captions, common button captions, shared error texts and
// the default font name. Each is looked up by "<innermost module>.<constant>" ("Menus.kAbout") with its English
// text as default, in the language given (empty: the user's language).
#include <QString>

namespace Strings {
QString kDefaultFontFace(const QString& language = {});

namespace Menus {
QString kAbout(const QString& language = {});
QString kContactTechSupport(const QString& language = {});
QString kSK3MSLConversion(const QString& language = {});
QString kEdit(const QString& language = {});
QString kFilePreferences(const QString& language = {});
QString kHelp(const QString& language = {});
QString kHelpCheckForUpdate(const QString& language = {});
QString kTSLHelp(const QString& language = {});
} // namespace Menus

namespace Common {
QString kCancel(const QString& language = {});
QString kConvert(const QString& language = {});
QString kOk(const QString& language = {});
QString kSave(const QString& language = {});
} // namespace Common

namespace Errors {
QString kFileError(const QString& language = {});
QString kProxyAuthenticationError(const QString& language = {});
// Holds %APPNAME%, which the caller replaces.
QString kUnsupportedFormsError(const QString& language = {});
} // namespace Errors
} // namespace Strings
