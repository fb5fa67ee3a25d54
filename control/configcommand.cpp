// "config.set": changes the settings the next job starts with, the preset
// password and the auto-save path, for the running program (the settings file
// gets them only when the client asks for it with "persist"). The request is
// read on the connection thread into plain values; the settings are changed
// on the main thread. Every member not taken is reported, and so is every
// value that was brought into range.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A number member as the client wrote it and as a 32-bit setting takes it.
struct t_number {
  int value;
  double asked;
};

struct t_rejected {
  std::string key;
  const char* reason;
};

struct t_adjustment {
  const char* key;
  double asked;
  int set;
};

enum class Kind { integer, flag, text };
struct t_configkey {
  std::string_view name;
  Kind kind;
};

// Every member config.set takes, and the rule it is read by.
constexpr t_configkey CONFIG_KEYS[] = {
    {"dpi", Kind::integer},         {"dotpercent", Kind::integer},    {"compression", Kind::integer},
    {"redundancy", Kind::integer},  {"header", Kind::flag},           {"border", Kind::flag},
    {"autosave", Kind::flag},       {"bestquality", Kind::flag},      {"encryption", Kind::flag},
    {"opentext", Kind::flag},       {"password", Kind::text},         {"auto_save_path", Kind::text},
    {"margin_units", Kind::integer}, {"margin_left", Kind::integer},  {"margin_right", Kind::integer},
    {"margin_top", Kind::integer},  {"margin_bottom", Kind::integer}, {"persist", Kind::flag},
    {"recovery_pages", Kind::integer},
};

// What one request asks for, in the order it is applied. Owned by the
// hand-off's action, so it outlives a waiter that gave up.
struct t_configchange {
  std::optional<t_number> dpi, dotpercent, compression, redundancy, recoverypages;
  std::array<std::optional<bool>, 6> flags;  // header, border, autosave, bestquality, encryption, opentext
  Textchange password = Textchange::keep;
  std::array<char, PASSWORD_CHARS + 1> passwordtext{};
  bool passwordcut = false;
  Textchange path = Textchange::keep;
  std::string pathtext;
  bool unitsgiven = false;  // "margin_units" of any kind
  std::optional<t_number> units;
  std::array<std::optional<t_number>, 4> margins;  // left, right, top, bottom
  bool persist = false;
  std::vector<t_rejected> rejected;
  // Filled on the main thread.
  std::string adjusted;
  std::vector<t_adjustment> adjustments;
  bool persisted = false;

  t_configchange() = default;
  t_configchange(const t_configchange&) = delete;
  t_configchange& operator=(const t_configchange&) = delete;
  ~t_configchange() { Wipe(passwordtext); }
};

constexpr const char* FLAG_NAMES[] = {"header", "border", "autosave", "bestquality", "encryption", "opentext"};
int* const FLAG_SETTINGS[] = {&printheader, &printborder, &autosave, &bestquality, &encryption, &opentext};
constexpr const char* MARGIN_NAMES[] = {"margin_left", "margin_right", "margin_top", "margin_bottom"};
int* const MARGIN_SETTINGS[] = {&marginleft, &marginright, &margintop, &marginbottom};

std::optional<t_number> Numbermember(const jv& request, std::string_view name) {
  const jv* value = jget(&request, name);
  if (value == nullptr || value->type != JV_NUMBER) return std::nullopt;
  return t_number{jtrunc(value->num), value->num};
}

// The members that are no setting, or of a kind their rule does not take.
void Noterejected(const jv& request, std::vector<t_rejected>& rejected) {
  for (std::size_t i = 0; i < request.keys.size(); i++) {
    const std::string_view name = request.keys[i];
    if (name == "cmd" || name == "id") continue;
    const jv& value = request.vals[i];
    const t_configkey* key = nullptr;
    for (const t_configkey& k : CONFIG_KEYS) {
      if (k.name == name) key = &k;
    }
    const char* reason = nullptr;
    if (key == nullptr) {
      reason = "unknown key";
    } else if (key->kind == Kind::integer && value.type != JV_NUMBER) {
      reason = "expects an integer";
    } else if (key->kind == Kind::flag && !jbool_param(&value)) {
      reason = "expects true or false";
    } else if (key->kind == Kind::text && value.type != JV_STRING && value.type != JV_NULL) {
      reason = "expects a string or null";
    }
    if (reason != nullptr) rejected.push_back({std::string(name), reason});
  }
}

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
  Noterejected(request, c.rejected);
  c.dpi = Numbermember(request, "dpi");
  c.dotpercent = Numbermember(request, "dotpercent");
  c.compression = Numbermember(request, "compression");
  c.redundancy = Numbermember(request, "redundancy");
  c.recoverypages = Numbermember(request, "recovery_pages");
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
  c.units = Numbermember(request, "margin_units");
  for (std::size_t i = 0; i < c.margins.size(); i++) c.margins[i] = Numbermember(request, MARGIN_NAMES[i]);
  c.persist = jbool_param(jget(&request, "persist")).value_or(false);
  return true;
}

// `number` held within lo..hi, adding `note` to `adjusted` when it was not;
// every value that differs from what was asked is an adjustment.
int Clampnoted(const char* key, const t_number& number, int lo, int hi, const char* note, t_configchange& c) {
  const int held = std::clamp(number.value, lo, hi);
  if (held != number.value && note != nullptr) c.adjusted += note;
  if (static_cast<double>(held) != number.asked) c.adjustments.push_back({key, number.asked, held});
  return held;
}

int* const HELD_SETTINGS[] = {&dpi,       &dotpercent, &compression, &redundancy,  &recoverypages, &printheader,
                              &printborder, &autosave, &bestquality, &encryption,  &opentext,
                              &marginunits, &marginleft, &marginright, &margintop, &marginbottom};
using t_heldvalues = std::array<int, std::size(HELD_SETTINGS)>;

t_heldvalues Heldvalues() {
  t_heldvalues values{};
  for (std::size_t i = 0; i < values.size(); i++) values[i] = *HELD_SETTINGS[i];
  return values;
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
}

// Main thread.
void Applychange(t_configchange& c) {
  const t_heldvalues before = Heldvalues();
  std::string& adjusted = c.adjusted;
  if (c.dpi) dpi = Clampnoted("dpi", *c.dpi, 20, 1200, "dpi clamped;", c);
  if (c.dotpercent) dotpercent = Clampnoted("dotpercent", *c.dotpercent, 10, 100, "dotpercent clamped;", c);
  if (c.compression) compression = Clampnoted("compression", *c.compression, 0, 9, nullptr, c);
  if (c.redundancy) redundancy = Clampnoted("redundancy", *c.redundancy, 2, 10, nullptr, c);
  if (c.recoverypages)
    recoverypages = Clampnoted("recovery_pages", *c.recoverypages, -1, 10, "recovery_pages clamped;", c);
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
  if (c.units) marginunits = Clampnoted("margin_units", *c.units, 1, 2, "margin_units clamped;", c);
  bool marginset = false;
  for (std::size_t i = 0; i < c.margins.size(); i++) {
    if (!c.margins[i]) continue;
    *MARGIN_SETTINGS[i] = Clampnoted(MARGIN_NAMES[i], *c.margins[i], 0, MAX_MARGIN, "margin clamped;", c);
    marginset = true;
  }
  if (c.unitsgiven || marginset) Applymargins();
  if (c.persist) {
    Releasefilevalues();
    c.persisted = Savesettings(Settingsfilepath()) == 0;
    return;
  }
  // The running program only: the settings file keeps what it had.
  const t_heldvalues after = Heldvalues();
  for (std::size_t i = 0; i < after.size(); i++) {
    if (after[i] != before[i]) Holdfilevalue(HELD_SETTINGS[i], before[i], after[i]);
  }
}

void Appendnumber(double value) {
  if (std::isfinite(value))
    rf("%.15g", value);
  else
    rstr("null");
}

void Appendreport(const t_configchange& c) {
  rstr(",\"adjustments\":[");
  for (std::size_t i = 0; i < c.adjustments.size(); i++) {
    rf("%s{\"key\":\"%s\",\"asked\":", i > 0 ? "," : "", c.adjustments[i].key);
    Appendnumber(c.adjustments[i].asked);
    rf(",\"set\":%d}", c.adjustments[i].set);
  }
  rstr("],\"rejected\":[");
  for (std::size_t i = 0; i < c.rejected.size(); i++) {
    rstr(i > 0 ? ",{\"key\":" : "{\"key\":");
    rjsonstr(c.rejected[i].key);
    rstr(",\"reason\":");
    rjsonstr(c.rejected[i].reason);
    rstr("}");
  }
  rf("],\"persisted\":%s,", c.persisted ? "true" : "false");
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
  if (result == HANDOFF_QUESTION) return resp_error("BUSY", QUESTION_TEXT);
  if (result != 0) {
    resp_error("INTERNAL", "could not dispatch to main thread");
    return;
  }
  const auto s = Takesnapshot();  // the hand-off published the change before returning
  resp_ok_begin();
  rstr("\"adjusted\":");
  rjsonstr(change->adjusted);
  Appendreport(*change);
  append_settings(*s);
  resp_ok_end();
}

}  // namespace gs
