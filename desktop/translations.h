#pragma once
// The desktop program in the user's language: its own texts and Qt's, for
// the language of the locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). The
// control interface and the command line stay English.

namespace gs {

/// Installs the translators for the system locale's languages into the
/// application: the program's installed translations first, else those built
/// into it. Returns true when one of the program's own was found (English
/// needs none).
bool Loadtranslations();

}  // namespace gs
