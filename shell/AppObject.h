#pragma once
// What the windows, dialogs and sockets read of the application object. The application object itself sits above
// every window (app/App.h); it publishes its fields here as it makes them.
class DisplayPreferences;
class Scanner;

namespace AppObject {
// The application-wide preferences; nullptr until the start-up has created them.
DisplayPreferences* DisplayPreferences();
// The scanner placeholder; nullptr before the start-up.
const ::Scanner* Scanner();

// Set by the application object (nullptr when it lets them go); it keeps ownership.
void setDisplayPreferences(::DisplayPreferences* preferences);
void setScanner(const ::Scanner* scanner);
} // namespace AppObject
