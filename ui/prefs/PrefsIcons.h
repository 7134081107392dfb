#pragma once
// The preferences panels' toolbar icons: PNG files as one line of Base64 each.
namespace PrefsIcons {
extern const char* const kMiscellaneousIcon;
extern const char* const kProxyIcon;
} // namespace PrefsIcons
