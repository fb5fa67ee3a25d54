// "config.set": changes the settings the next job starts with, the preset
// password and the auto-save path. The request is read on the connection
// thread into plain values; the settings are changed on the main thread.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/settingsfile.h"
#include "app/snapshot.h"
#include "base/settings.h"
#include "base/wipe.h"
#include "control/commands.h"
#include "control/fragments.h"
#include "control/handoff.h"
#include "control/jsonreader.h"
#include "control/responsewriter.h"
#include "encoder/pagesetup.h"

namespace gs {
namespace {

constexpr int SETTINGS_TIMEOUT_MS = 15000;
constexpr int MAX_MARGIN = 9999;

enum class Textchange { keep, clear, set };

// What one request asks for, in the order it is applied. Owned by the
// hand-off's action, so it outlives a waiter that gave up.
struct t_configchange {
  std::optional<int> dpi, dotpercent, compression, redundancy, recoverypages;
  std::array<std::optional<bool>, 6> flags;  // header, border, autosave, bestquality, encryption, opentext
  Textchange password = Textchange::keep;
  std::array<char, PASSWORD_CHARS + 1> passwordtext{};
  bool passwordcut = false;
  Textchange path = Textchange::keep;
  std::string pathtext;
  bool unitsgiven = false;  // "margin_units" of any kind
  std::optional<int> units;
  std::array<std::optional<int>, 4> margins;  // left, right, top, bottom
  std::string adjusted;                       // filled on the main thread

  t_configchange() = default;
  t_configchange(const t_configchange&) = delete;
  t_configchange& operator=(const t_configchange&) = delete;
  ~t_configchange() { Wipe(passwordtext); }
};

constexpr const char* FLAG_NAMES[] = {"header", "border", "autosave", "bestquality", "encryption", "opentext"};
int* const FLAG_SETTINGS[] = {&printheader, &printborder, &autosave, &bestquality, &encryption, &opentext};
constexpr const char* MARGIN_NAMES[] = {"margin_left", "margin_right", "margin_top", "margin_bottom"};
int* const MARGIN_SETTINGS[] = {&marginleft, &marginright, &margintop, &marginbottom};

bool Isnullorempty(const jv* value) {
  return value != nullptr && (value->type == JV_NULL || (value->type == JV_STRING && value->str.c_str()[0] == '\0'));
}

// The first PASSWORD_CHARS bytes of `text`, shortened further when that cut
// would fall inside a UTF-8 character, so that what is kept is whole text.
std::size_t Passwordlength(std::string_view text) {
  if (text.size() <= PASSWORD_CHARS) return text.size();
  std::size_t cut = PASSWORD_CHARS;
  const auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  // A character is at most four bytes; longer runs are not UTF-8 and are cut where they stand.
  for (int back = 0; back < 3 && cut > 0 && continuation(cut); back++) cut--;
  return continuation(cut) ? PASSWORD_CHARS : cut;
}

// Reads the request. Returns false, with the reply written, when a member
// cannot be taken as it is.
bool Readchange(const jv& request, t_configchange& c) {
  c.dpi = jnumber_param(jget(&request, "dpi"));
  c.dotpercent = jnumber_param(jget(&request, "dotpercent"));
  c.compression = jnumber_param(jget(&request, "compression"));
  c.redundancy = jnumber_param(jget(&request, "redundancy"));
  c.recoverypages = jnumber_param(jget(&request, "recovery_pages"));
  for (std::size_t i = 0; i < c.flags.size(); i++) c.flags[i] = jbool_param(jget(&request, FLAG_NAMES[i]));

  const jv* pw = jget(&request, "password");
  if (Isnullorempty(pw)) {
    c.password = Textchange::clear;
  } else if (const auto text = jstring_param(pw)) {
    const std::size_t n = Passwordlength(*text);
    std::memcpy(c.passwordtext.data(), text->data(), n);
    c.passwordcut = n < text->size();
    c.password = Textchange::set;
  }

  const jv* path = jget(&request, "auto_save_path");
  if (Isnullorempty(path)) {
    c.path = Textchange::clear;
  } else if (const auto text = jstring_param(path)) {
    if (text->size() >= PATH_BYTES) {
      resp_error("BAD_REQUEST", "auto_save_path path too long");
      return false;
    }
    c.pathtext = *text;
    c.path = Textchange::set;
  }

  const jv* units = jget(&request, "margin_units");
  c.unitsgiven = units != nullptr;
  c.units = jnumber_param(units);
  for (std::size_t i = 0; i < c.margins.size(); i++) c.margins[i] = jnumber_param(jget(&request, MARGIN_NAMES[i]));
  return true;
}

// `value` held within lo..hi, adding `note` to `adjusted` when it was not.
int Clampnoted(int value, int lo, int hi, const char* note, std::string& adjusted) {
  const int held = std::clamp(value, lo, hi);
  if (held != value && note != nullptr) adjusted += note;
  return held;
}

// The margins take effect in the page set-up at once and go to the settings
// file, as the page set-up dialog does.
void Applymargins() {
  Marginunit unit = Marginunit::hundredthsmm;
  if (marginunits != 2) {
    marginunits = 1;
    unit = Marginunit::thousandthsinch;
  }
  Changepageunit(pagesetup, unit);
  pagesetup.left = marginleft;
  pagesetup.right = marginright;
  pagesetup.top = margintop;
  pagesetup.bottom = marginbottom;
  Savemarginsettings(Settingsfilepath());  // a file that cannot be written is not reported
}

// Main thread.
void Applychange(t_configchange& c) {
  std::string& adjusted = c.adjusted;
  if (c.dpi) dpi = Clampnoted(*c.dpi, 20, 1200, "dpi clamped;", adjusted);
  if (c.dotpercent) dotpercent = Clampnoted(*c.dotpercent, 10, 100, "dotpercent clamped;", adjusted);
  if (c.compression) compression = Clampnoted(*c.compression, 0, 9, nullptr, adjusted);
  if (c.redundancy) redundancy = Clampnoted(*c.redundancy, 2, 10, nullptr, adjusted);
  if (c.recoverypages) recoverypages = Clampnoted(*c.recoverypages, -1, 10, "recovery_pages clamped;", adjusted);
  for (std::size_t i = 0; i < c.flags.size(); i++) {
    if (c.flags[i]) *FLAG_SETTINGS[i] = *c.flags[i] ? 1 : 0;
  }
  if (c.password == Textchange::clear) {
    Wipe(std::span<char>(gs_auto_pw));
    gs_auto_pw_set = 0;
  } else if (c.password == Textchange::set) {
    Wipe(std::span<char>(gs_auto_pw));
    std::memcpy(gs_auto_pw, c.passwordtext.data(), c.passwordtext.size());
    gs_auto_pw_set = 1;
    if (c.passwordcut) adjusted += "password cut to 32 bytes;";
  }
  if (c.path == Textchange::clear) gs_auto_outfile[0] = '\0';
  if (c.path == Textchange::set) Copytext(gs_auto_outfile, PATH_BYTES, c.pathtext.c_str());
  if (c.units) marginunits = Clampnoted(*c.units, 1, 2, "margin_units clamped;", adjusted);
  bool marginset = false;
  for (std::size_t i = 0; i < c.margins.size(); i++) {
    if (!c.margins[i]) continue;
    *MARGIN_SETTINGS[i] = Clampnoted(*c.margins[i], 0, MAX_MARGIN, "margin clamped;", adjusted);
    marginset = true;
  }
  if (c.unitsgiven || marginset) Applymargins();
}

}  // namespace

void c_config_set(const jv& request) {
  auto change = std::make_shared<t_configchange>();
  if (!Readchange(request, *change)) return;
  const int result = Runonmainthread(
      [change] {
        Applychange(*change);
        return 0;
      },
      SETTINGS_TIMEOUT_MS);
  if (result != 0) {
    resp_error("INTERNAL", "could not dispatch to main thread");
    return;
  }
  const auto s = Takesnapshot();  // the hand-off published the change before returning
  resp_ok_begin();
  rstr("\"adjusted\":");
  rjsonstr(change->adjusted);
  rstr(",");
  append_settings(*s);
  resp_ok_end();
}

}  // namespace gs
