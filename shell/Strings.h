#pragma once
// The interface texts that several windows share: menu captions, common button captions, shared error texts and
// the default font name. Each is looked up by "<innermost module>.<constant>" with its English text as default.
#include <QString>

namespace Strings {
QString kDefaultFontFace();

namespace Menus {
QString kAbout();
QString kContactTechSupport();
QString kSK3MSLConversion();
QString kEdit();
QString kFilePreferences();
QString kHelp();
QString kHelpCheckForUpdate();
QString kTSLHelp();
} // namespace Menus

namespace Common {
QString kCancel();
QString kConvert();
QString kOk();
QString kSave();
} // namespace Common

namespace Errors {
QString kFileError();
QString kProxyAuthenticationError();
// Holds %APPNAME%, which the caller replaces.
QString kUnsupportedFormsError();
} // namespace Errors
} // namespace Strings
