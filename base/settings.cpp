/*
 * Holds the settings, paths and passwords as plain globals and gives the settings their starting
 * values. A static object calls Defaultsettings during static initialisation; before that the
 * globals are zero. A later call resets settings and paths but leaves the password and the gs_auto
 * presets as they are.
 */
#include "base/settings.h"

#include <cstring>

namespace gs {

int dpi;
int dotpercent;
int compression;
int redundancy;
int printheader;
int printborder;
int autosave;
int bestquality;
int encryption;
int opentext;
int marginunits;
int marginleft;
int marginright;
int margintop;
int marginbottom;
int recoverypages;

char infile[PATH_BYTES];
char inbmp[PATH_BYTES];
char outfile[PATH_BYTES];
char outbmp[PATH_BYTES];

char password[PASSWORD_CHARS + 1];
char gs_auto_pw[PASSWORD_CHARS + 1];
int gs_auto_pw_set;
char gs_auto_outfile[PATH_BYTES];

namespace {
// Defaults hold before any settings file is read.
struct Initdefaults {
  Initdefaults() { Defaultsettings(); }
} initdefaults;
}  // namespace

void Defaultsettings() {
  dpi = 200;
  dotpercent = 70;
  compression = 9;
  redundancy = 5;
  printheader = 1;
  printborder = 0;
  autosave = 1;
  bestquality = 1;
  encryption = 0;
  opentext = 0;
  marginunits = 0;
  marginleft = 1000;
  marginright = 400;
  margintop = 400;
  marginbottom = 500;
  recoverypages = -1;
  infile[0] = inbmp[0] = outfile[0] = outbmp[0] = '\0';
}

void Copytext(char* dest, std::size_t destsize, const char* text) {
  if (destsize == 0) return;
  if (text == nullptr) text = "";
  // Looks at no more than destsize - 1 characters: 40 characters for a 33-byte buffer are cut to
  // 32, which leaves room for the terminator.
  const std::size_t n = strnlen(text, destsize - 1);
  std::memmove(dest, text, n);
  dest[n] = '\0';
}

void Fillwipepattern(char* buffer) {
  for (std::size_t i = 0; i < PASSWORD_CHARS; i++) buffer[i] = static_cast<char>(0x41 + i);
  buffer[PASSWORD_CHARS] = '\0';
}

}  // namespace gs
