#pragma once
// GUID texts for set, standard and installation IDs, made by the identity plug-in Ventrel.
#include <QString>

namespace ModIdentity {
// Loads the plug-in from the program's library folder on first use (if the application has not bound it yet)
// and calls "GenerateGUID(Formated as Boolean) as String" with True: 36 upper-case characters with hyphens.
// Throws RuntimeException when the plug-in cannot be loaded or bound, or gives no text.
QString GenerateGUID();
// Binds the plug-in now; false (with a reason) when it cannot be loaded or does not register the function.
// Safe to call from any thread; once bound, later calls do nothing.
bool bind(QString* error = nullptr);
}
