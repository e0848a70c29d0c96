#pragma once
// The process-wide language: every message of the host is chosen in the
// language current at the moment it is produced.
#include <string>

#include "result.h"

namespace zdl {

// de when the current language is German, else en.
std::string L(const std::string& de, const std::string& en);
// "de" or "en"
std::string lang();
// The system's user interface language: "de" or "en".
std::string systemLang();
// Settles the language at start from settings.json, else the system's.
void loadSettings();
// Sets the language at once, then stores it in settings.json.
Status setLang(const std::string& code);

// Whether desktop notifications are wanted (settled by loadSettings; on
// unless switched off).
bool notifyOn();
// Stores the choice in settings.json beside the language; it holds from then
// on, and not at all when it could not be stored.
Status setNotify(bool on);

}  // namespace zdl
