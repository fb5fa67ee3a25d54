// The commands for a client that studies how blocks sit on the page:
// "geom.plan" lays out a page as the encoder would, "geom.set" installs or
// clears a custom placement and picks the page capacity, "qualitymap" shows
// the last decode's map. Layouts read the settings and the page set-up, and
// placements change the encoder's state, so both run on the main thread; the
// request is first copied into plain values that outlive a waiter that gave up.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/jobstate.h"
#include "base/settings.h"
#include "control/commands.h"
#include "control/fragments.h"
#include "control/handoff.h"
#include "control/jsonreader.h"
#include "control/responsewriter.h"
#include "encoder/geometry.h"

namespace gs {
namespace {

constexpr int GEOM_TIMEOUT_MS = 15000;
constexpr const char* DISPATCH_FAILED = "could not dispatch to main thread";

const char* Capacityname(int pack) { return pack != 0 ? "layout" : "default"; }

// ---- geom.plan

struct t_planresult {
  // Stays -1 until a layout is found; a negative value after the hand-off means that there is no
  // plan to show.
  int layoutcells = -1;
  t_geomplan plan;
  // Copied on the main thread with the plan, so the reply shows the values in force when the
  // layout was made.
  int redundancy = 0;
  int pack = 0;
  std::vector<int> cells;  // default cell of every slot
};

// ---- geom.set

struct t_geomrequest {
  // A missing or unusable datasize stays -1, which Setcells and Setswaps treat as not given.
  int datasize = -1;
  bool modedefault = false;
  std::optional<std::string> pagesize;
  bool cellsgiven = false, swapsgiven = false;  // present, of any kind
  bool cellsarray = false, swapsarray = false;
  // The true length of the array, kept even when its elements are not read, so that Setcells can
  // refuse it.
  std::size_t ncells = 0;
  bool cellsnumbers = true;
  std::vector<int> cells;                                  // read when the length is usable
  std::vector<std::optional<std::pair<int, int>>> swaps;  // nullopt: not two numbers
};

enum class Geomreply { error, cleared, capacity, cells, swaps };

// What the main thread hands back to c_geom_set. It starts as an error, so success has to be
// stated by setting reply; the fields below matter only for the replies that write them.
struct t_geomoutcome {
  Geomreply reply = Geomreply::error;
  const char* code = "INTERNAL";
  std::string message;
  int len = 0;
  bool validated = false;  // cells checked against a datasize
  int nswaps = 0;
  int pack = 0;  // the capacity mode now in force
};

// Runs on the connection thread and refuses nothing: it records what was present and of which
// type, and Setgeometry judges it later. Everything is copied, as the action may still run after
// the waiter has returned and its request is gone.
t_geomrequest Readgeomrequest(const jv& request) {
  t_geomrequest g;
  g.datasize = jint_param(jget(&request, "datasize")).value_or(-1);
  const auto mode = jstring_param(jget(&request, "mode"));
  // Any other mode text is ignored, as if no mode had been given.
  g.modedefault = mode && *mode == "default";
  if (const auto pagesize = jstring_param(jget(&request, "pagesize"))) g.pagesize = std::string(*pagesize);
  const jv* cells = jget(&request, "cells");
  const jv* swaps = jget(&request, "swaps");
  g.cellsgiven = cells != nullptr;
  g.swapsgiven = swaps != nullptr;
  g.cellsarray = cells != nullptr && cells->type == JV_ARRAY;
  g.swapsarray = swaps != nullptr && swaps->type == JV_ARRAY;
  if (g.cellsarray) {
    g.ncells = cells->items.size();
    // A list of unusable length is not copied; ncells alone is enough to refuse it.
    if (g.ncells >= 1 && g.ncells <= GEOM_MAXCELLS) {
      for (const jv& c : cells->items) {
        if (c.type != JV_NUMBER) {
          // The cells read so far are left incomplete, so this flag must be tested before cells is
          // indexed.
          g.cellsnumbers = false;
          break;
        }
        g.cells.push_back(jtrunc(c.num));
      }
    }
  } else if (g.swapsarray) {
    for (const jv& s : swaps->items) {
      // A malformed entry is kept as nullopt rather than dropped, so Setswaps meets it in its
      // place and refuses the request: [[0,1],[2]] gives one pair and one nullopt.
      const bool pair = s.type == JV_ARRAY && s.items.size() == 2 && s.items[0].type == JV_NUMBER &&
                        s.items[1].type == JV_NUMBER;
      g.swaps.push_back(pair ? std::optional(std::pair(jtrunc(s.items[0].num), jtrunc(s.items[1].num)))
                             : std::nullopt);
    }
  }
  return g;
}

// Leaves reply at its default, error, which is how c_geom_set knows to send code and message. The
// code is kept as a bare pointer, so pass a string literal.
t_geomoutcome Refuse(const char* code, std::string message) {
  t_geomoutcome o;
  o.code = code;
  o.message = std::move(message);
  return o;
}

t_geomoutcome Badrequest(std::string message) { return Refuse("BAD_REQUEST", std::move(message)); }

// Makes geomlist[0 .. len-1] the placement in force.
void Install(int len) {
  // The caller must have checked that len fits and that the list is a permutation. Requests are
  // worked out in geomlist and copied only here, so a refused one leaves the placement in
  // geomcells as it was.
  for (int i = 0; i < len; i++) geomcells[i] = geomlist[i];
  geomlen = len;
  geommode = 1;
  // The marks of the last encode are cleared, as they do not speak of the new placement.
  geomapplied = 0;
  geomskipped = 0;
}

// Checks the length first, then the element types, then the layout if a datasize was given, and
// last the permutation. Without a datasize the list is installed with validated false: [2,0,1]
// passes as a permutation of 0..2, though nothing shows that a page has three cells.
t_geomoutcome Setcells(const t_geomrequest& g) {
  const auto len = static_cast<int>(g.ncells);
  if (g.ncells < 1 || g.ncells > GEOM_MAXCELLS) return Badrequest("cells: length out of range");
  if (!g.cellsnumbers) return Badrequest("cells must be integers");
  const bool validated = g.datasize >= 1;
  if (validated) {
    t_geomplan plan;
    // The length is compared with the layout of page 1.
    const int layout = geom_pagelayout(static_cast<std::uint32_t>(g.datasize), 1, plan);
    if (layout < 0) return Badrequest("cannot compute page layout for datasize");
    if (layout != len) {
      char text[128];
      std::snprintf(text, sizeof text, "cells length %d does not match page layout length %d", len, layout);
      return Badrequest(text);
    }
  }
  for (int i = 0; i < len; i++) geomlist[i] = g.cells[static_cast<std::size_t>(i)];
  if (geom_isperm(len) == 0) return Badrequest("cells must be a permutation of 0..len-1 (unique, in range)");
  Install(len);
  t_geomoutcome o;
  o.reply = Geomreply::cells;
  o.len = len;
  o.validated = validated;
  return o;
}

// Starts from the default order for datasize and exchanges entries in it. It is also reached when
// cells was given but is not an array, so the first check covers both members.
t_geomoutcome Setswaps(const t_geomrequest& g) {
  if (!g.swapsarray) {
    return Badrequest("specify mode:'default', or cells:[...], or swaps:[[a,b],...] (swaps need datasize)");
  }
  if (g.datasize < 1) return Badrequest("datasize is required for swaps");
  t_geomplan plan;
  const int len = geom_pagelayout(static_cast<std::uint32_t>(g.datasize), 1, plan);
  if (len < 0) return Badrequest("cannot compute page layout for datasize");
  // Fills geomlist with the default order; a count other than len means that the layout did not
  // fit the list.
  if (geom_order(plan.nx, plan.nstring, std::span<int>(geomlist)) != len) {
    char text[128];
    std::snprintf(text, sizeof text, "page layout length %d exceeds %d cells", len, GEOM_MAXCELLS);
    return Badrequest(text);
  }
  for (const auto& swap : g.swaps) {
    if (!swap) return Badrequest("each swap must be [slotA, slotB]");
    const auto [a, b] = *swap;
    if (a < 0 || a >= len || b < 0 || b >= len) return Badrequest("swap slot index out of range");
    // Swaps work on positions and take effect in turn, so each sees the result of those before it:
    // from 0,1,2 the swaps [0,1] and [1,2] give 1,0,2 and then 1,2,0.
    std::swap(geomlist[a], geomlist[b]);
  }
  // Exchanging entries cannot break a permutation, so a failure here is reported as internal and
  // not as a bad request.
  if (geom_isperm(len) == 0) return Refuse("INTERNAL", "swap result is not a permutation");
  Install(len);
  t_geomoutcome o;
  o.reply = Geomreply::swaps;
  o.len = len;
  // Counts the pairs given, including a slot swapped with itself. An empty list gives 0 and
  // installs the default order as a custom placement.
  o.nswaps = static_cast<int>(g.swaps.size());
  return o;
}

// Main thread.
t_geomoutcome Setgeometry(const t_geomrequest& g) {
  // Tested here on the main thread, in the same action that makes the change.
  if (Jobactive()) return Refuse("BUSY", "application is busy; poll status");
  // The default mode wins over all other members of the request and leaves the page capacity as it
  // is.
  if (g.modedefault) {
    geommode = 0;
    geomlen = 0;
    geomapplied = 0;
    geomskipped = 0;
    t_geomoutcome o;
    o.reply = Geomreply::cleared;
    return o;
  }
  if (g.pagesize) {
    if (*g.pagesize == "layout") {
      geompack = 1;
    } else if (*g.pagesize == "default") {
      geompack = 0;
    } else {
      return Badrequest("pagesize must be 'layout' or 'default'");
    }
    // A capacity alone is a complete request; with cells or swaps present, control goes on to the
    // placement below.
    if (!g.cellsgiven && !g.swapsgiven) {
      t_geomoutcome o;
      o.reply = Geomreply::capacity;
      o.pack = geompack;
      return o;
    }
  } else if (!g.cellsgiven && !g.swapsgiven) {
    return Badrequest("specify mode:'default', or cells:[...], or swaps:[[a,b],...], or pagesize:'layout'|'default'");
  }
  // Cells win when both lists are arrays.
  return g.cellsarray ? Setcells(g) : Setswaps(g);
}

}  // namespace

void c_geom_plan(const jv& request) {
  const std::optional<int> datasize = jint_param(jget(&request, "datasize"));
  if (!datasize || *datasize < 1) {
    resp_error("BAD_REQUEST", "datasize (int >= 1) is required");
    return;
  }
  // A missing page, or one below 1, becomes page 1.
  const int page = std::max(1, jint_param(jget(&request, "page")).value_or(1));
  // Shared with the action, so a run that outlasts the timeout still writes to live memory.
  auto result = std::make_shared<t_planresult>();
  const int handed = Runonmainthread(
      [result, size = static_cast<std::uint32_t>(*datasize), page] {
        t_planresult& r = *result;
        r.layoutcells = geom_pagelayout(size, page, r.plan);
        r.redundancy = redundancy;
        r.pack = geompack;
        // A failed layout also returns 0 and is told through layoutcells; any other result
        // therefore means that the hand-off failed.
        if (r.layoutcells < 0) return 0;
        r.cells.resize(static_cast<std::size_t>(r.layoutcells));
        if (geom_order(r.plan.nx, r.plan.nstring, r.cells) != r.layoutcells) r.layoutcells = -1;
        return 0;
      },
      GEOM_TIMEOUT_MS);
  if (handed == HANDOFF_QUESTION) return resp_error("BUSY", QUESTION_TEXT);
  if (handed != 0) {
    resp_error("INTERNAL", DISPATCH_FAILED);
    return;
  }
  // After a result of 0 the action has finished, so its record can be read without a lock. After a
  // timeout it may still be written, and the returns above leave it alone.
  const t_planresult& r = *result;
  if (r.layoutcells < 0) {
    resp_error("BAD_REQUEST", "cannot compute layout: page out of range or print area too small for current settings");
    return;
  }
  const t_geomplan& p = r.plan;
  resp_ok_begin();
  rf("\"datasize\":%d,\"page\":%d,\"pages\":%d,", *datasize, page, p.npages);
  // Fill cells are what the grid has beyond the layout: 8 rows of 10 with 77 layout cells leave 3.
  // The product is widened first so that it cannot overflow an int.
  rf("\"dx\":%d,\"px\":%d,\"redundancy\":%d,\"nstring\":%d,\"layout_cells\":%d,\"nx\":%d,\"rows\":%d,"
     "\"fill_cells\":%lld,\"pagesize_mode\":\"%s\",",
     p.dx, p.px, r.redundancy, p.nstring, r.layoutcells, p.nx, p.rows,
     static_cast<long long>(p.rows) * p.nx - r.layoutcells, Capacityname(r.pack));
  rstr(
      "\"slot_order\":\"slots 0..r: string superblocks; then data slot=(r+1)+i*r+j; then recovery "
      "slot=(r+1)+ns*r+i\",\"default_cells\":[");
  for (std::size_t i = 0; i < r.cells.size(); i++) rf(i > 0 ? ",%d" : "%d", r.cells[i]);
  rstr(
      "],\"rule\":\"default_cells is a permutation of 0..layout_cells-1; cells at index >= layout_cells are fill "
      "cells (left as superblock copies)\"");
  resp_ok_end();
}

// Copies the request, has Setgeometry judge and apply it on the main thread, then turns the
// outcome into a reply.
void c_geom_set(const jv& request) {
  auto g = std::make_shared<const t_geomrequest>(Readgeomrequest(request));
  auto outcome = std::make_shared<t_geomoutcome>();
  const int handed = Runonmainthread(
      [g, outcome] {
        *outcome = Setgeometry(*g);
        return 0;
      },
      GEOM_TIMEOUT_MS);
  if (handed == HANDOFF_QUESTION) return resp_error("BUSY", QUESTION_TEXT);
  if (handed != 0) {
    resp_error("INTERNAL", DISPATCH_FAILED);
    return;
  }
  const t_geomoutcome& o = *outcome;
  // Errors are answered before the success reply is begun; the error case in the switch below only
  // completes the enum.
  if (o.reply == Geomreply::error) {
    resp_error(o.code, o.message);
    return;
  }
  resp_ok_begin();
  switch (o.reply) {
    case Geomreply::cleared:
      rstr("\"mode\":\"default\",\"cleared\":true");
      break;
    case Geomreply::capacity:
      rf("\"pagesize_mode\":\"%s\"", Capacityname(o.pack));
      break;
    case Geomreply::cells:
      rf("\"mode\":\"custom\",\"len\":%d,\"validated_against_datasize\":%s", o.len, o.validated ? "true" : "false");
      break;
    case Geomreply::swaps:
      // Validated is a fixed true, because Setswaps takes its length from the page layout.
      rf("\"mode\":\"custom\",\"len\":%d,\"swaps_applied\":%d,\"validated\":true", o.len, o.nswaps);
      break;
    case Geomreply::error:
      break;
  }
  resp_ok_end();
}

// Needs no hand-off, so it answers from the connection thread even while the main thread is busy.
void c_qualitymap(const jv&) {
  resp_ok_begin();
  append_quality_map();
  resp_ok_end();
}

}  // namespace gs
