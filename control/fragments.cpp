/*
 * Writes the JSON pieces that several replies are put together from, straight into the reply being
 * built. Settings, scanner, slot and geometry members come from the snapshot the caller passes,
 * while the message and the quality map are fetched during the call itself. Slot growth takes two
 * calls: Slotndata before the work, then append_files with its result. Commas between pieces are
 * the caller's job, except after append_page, which writes its own.
 */
#include "control/fragments.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "control/outcomejson.h"
#include "control/qualitymapreply.h"
#include "control/responsewriter.h"
#include "decoder/qualitymap.h"

namespace gs {

// The name ends at the first zero byte or, without one, at the end of the field. Replacement is
// byte for byte, so a two-byte UTF-8 letter shows as two dots.
std::string Safeslotname(const t_slotview& slot) {
  std::string name;
  for (const std::uint8_t byte : slot.name) {
    if (byte == 0) break;
    const bool plain = byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\';
    name.push_back(plain ? static_cast<char>(byte) : '.');
  }
  return name;
}

namespace {

void Appendslot(int index, const t_slotview& slot, std::span<const int> before) {
  rf("{\"slot\":%d,\"name\":", index);
  rjsonstr(Safeslotname(slot));
  rf(",\"page\":%d,\"npages\":%d,\"ndata\":%d,\"nblock\":%d,\"goodblocks\":%d,\"badblocks\":%d,"
     "\"restoredbytes\":%lu,\"recoveredblocks\":%d,\"complete\":%s,\"rempages\":[",
     slot.page, slot.npages, slot.ndata, slot.nblock, slot.goodblocks, slot.badblocks,
     static_cast<unsigned long>(slot.restoredbytes), slot.recoveredblocks,
     Complete(slot) ? "true" : "false");
  // The list ends at the first zero or after NREMPAGES entries: 3, 5, 0 is written as 3,5.
  for (int i = 0; i < NREMPAGES && slot.rempages[i] != 0; i++) rf(i > 0 ? ",%d" : "%d", slot.rempages[i]);
  rstr("]");
  // This test is what leaves the member out for an empty span, and it keeps a short span from
  // being read past its end.
  if (static_cast<std::size_t>(index) < before.size()) {
    // A slot that was free was noted as -1; counting that as 0 makes a new slot with 12 blocks
    // report 12, not 13. The delta can be negative when the slot now holds fewer blocks than
    // before.
    const int earlier = before[static_cast<std::size_t>(index)] < 0 ? 0 : before[static_cast<std::size_t>(index)];
    rf(",\"ndata_delta\":%lld", static_cast<long long>(slot.ndata) - earlier);
  }
  std::string blocks = ",";
  Appendfileblocks(blocks, slot, slot.missingpages);
  rstr(blocks);
  if (slot.recoverypages) rstr(",\"recovery_pages\":true");
  rstr("}");
}

}  // namespace

void append_settings(const t_snapshot& s) {
  const t_settingsview& v = s.settings;
  rf("\"settings\":{\"dpi\":%d,\"dotpercent\":%d,\"compression\":%d,\"redundancy\":%d,\"header\":%d,"
     "\"border\":%d,\"autosave\":%d,\"bestquality\":%d,\"encryption\":%d,\"opentext\":%d,\"password_set\":%s,"
     "\"auto_save_path\":",
     v.dpi, v.dotpercent, v.compression, v.redundancy, v.printheader, v.printborder, v.autosave, v.bestquality,
     v.encryption, v.opentext, v.password_set ? "true" : "false");
  rjsonstr(v.auto_save_path);
  rf(",\"margin_units\":%d,\"margin_left\":%d,\"margin_right\":%d,\"margin_top\":%d,\"margin_bottom\":%d,"
     "\"recovery_pages\":%d}",
     v.marginunits, v.marginleft, v.marginright, v.margintop, v.marginbottom, v.recoverypages);
}

void append_twain(const t_snapshot& s) {
  rf("\"state\":%d,\"selected\":", s.scanner.state);
  rjsonstr(s.scanner.selected);
  rstr(",\"named_override\":");
  rjsonstr(s.scanner.named_override);
}

std::array<int, NFILE> Slotndata(const t_snapshot& s) {
  std::array<int, NFILE> ndata{};
  for (int i = 0; i < NFILE; i++) ndata[static_cast<std::size_t>(i)] = s.slots[i].used ? s.slots[i].ndata : -1;
  return ndata;
}

void append_files(const t_snapshot& s, std::span<const int> before) {
  rstr("\"files\":[");
  bool first = true;
  for (int i = 0; i < NFILE; i++) {
    if (!s.slots[i].used) continue;
    if (!first) rstr(",");
    first = false;
    // The slot's own index is passed, not a running count, so it lines up with the entries of
    // Slotndata; slots 0 and 2 in use are written as 0 and 2.
    Appendslot(i, s.slots[i], before);
  }
  rstr("]");
}

void append_geometry(const t_snapshot& s) {
  const t_decodeview& d = s.decode;
  const struct {
    const char* member;
    float value;
    int decimals;
  } measures[] = {{"blockborder", d.blockborder, 3}, {"xpeak", d.xpeak, 2},   {"ypeak", d.ypeak, 2},
                  {"xstep", d.xstep, 3},             {"ystep", d.ystep, 3},   {"xangle", d.xangle, 5},
                  {"yangle", d.yangle, 5},           {"sharpfactor", d.sharpfactor, 3}};
  rf("\"geometry\":{\"nposx\":%d,\"nposy\":%d", d.nposx, d.nposy);
  for (const auto& m : measures) {
    rf(",\"%s\":", m.member);
    rdouble(m.value, m.decimals);
  }
  rf(",\"cmean\":%d,\"cmin\":%d,\"cmax\":%d,\"maxdotsize\":%d}", d.cmean, d.cmin, d.cmax, d.maxdotsize);
}

void append_quality_map() {
  // The size first, then a copy of that size; should a new page start in
  // between, the cells the copy does not reach are written as not evaluated.
  int nx = 0, ny = 0;
  // A null buffer of capacity 0 asks for the size alone.
  if (Controlexportqualitymap(nullptr, 0, &nx, &ny) < 0 || nx <= 0 || ny <= 0) {
    append_quality_map_cells({}, 0, 0);
    return;
  }
  std::vector<std::uint8_t> cells;
  try {
    // Widened before multiplying, since the product of two int sizes may not fit an int.
    cells.resize(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
  } catch (const std::bad_alloc&) {
    // Without memory for the copy the map is written as an empty one, so the reply stays complete.
    append_quality_map_cells({}, 0, 0);
    return;
  }
  const int capacity = static_cast<int>(std::min<std::size_t>(cells.size(), INT_MAX));
  // This call sets nx and ny again, so the size written belongs to the map that was copied.
  const int copied = Controlexportqualitymap(cells.data(), capacity, &nx, &ny);
  if (copied < 0 || nx <= 0 || ny <= 0) {
    append_quality_map_cells({}, 0, 0);
    return;
  }
  append_quality_map_cells(std::span<const std::uint8_t>(cells.data(), static_cast<std::size_t>(copied)), nx, ny);
}

// Non-empty extra must begin with its own comma, because it directly follows the maxdotsize value.
void append_page(const t_decodeview& d, std::string_view extra) {
  rf("\"page\":{\"ngood\":%d,\"nbad\":%d,\"restored_bytes\":%lu,\"nsuper\":%d,\"good_total\":%d,\"orientation\":%d,"
     "\"grid\":{\"nposx\":%d,\"nposy\":%d,\"posx\":%d,\"posy\":%d},\"maxdotsize\":%d",
     d.ngood, d.nbad, static_cast<unsigned long>(d.nrestored), d.nsuper, d.ngood + d.nsuper, d.orientation, d.nposx,
     d.nposy, d.posx, d.posy, d.maxdotsize);
  rstr(extra);
  rstr("},");
}

// Rewords one status and returns all others unchanged: "TWAIN image 1700x2200 px acquired" becomes
// "Image 1700x2200 px read".
std::string Shownstatus(std::string_view text) {
  constexpr std::string_view head = "TWAIN image ", tail = " px acquired";
  // Head and tail can share a space: "TWAIN image px acquired" matches both with 23 characters,
  // fewer than their 24 together. The length test stops the subtraction below from wrapping round.
  if (!text.starts_with(head) || !text.ends_with(tail) || text.size() < head.size() + tail.size()) {
    return std::string(text);
  }
  const std::string_view size = text.substr(head.size(), text.size() - head.size() - tail.size());
  return "Image " + std::string(size) + " px read";
}

void append_message() {
  const t_laststatus last = Getlaststatus();
  rf("\"message\":{\"kind\":%d,\"text\":", last.kind);
  rjsonstr(Shownstatus(last.text));
  rstr("}");
}

}  // namespace gs
