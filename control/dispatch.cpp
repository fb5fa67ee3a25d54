/*
 * Finds the handler by a linear search through a constant table and passes the request on unread.
 * The name comes from g_curcmd, not from the argument, so the caller must set it first.
 */
#include "control/dispatch.h"

#include <string_view>

#include "control/commands.h"
#include "control/jsonreader.h"
#include "control/responsewriter.h"

namespace gs {
namespace {

struct t_command {
  std::string_view name;
  void (*handler)(const jv& request);
};

constexpr t_command commands[] = {
    {"ping", c_ping},
    {"version", c_version},
    {"help", c_help},
    {"describe", c_describe},
    {"status", c_status},
    {"config.get", c_config_get},
    {"config.set", c_config_set},
    {"decode", c_decode},
    {"encode", c_encode},
    {"print", c_print},
    {"save", c_save},
    {"stop", c_stop},
    {"discard", c_discard},
    {"quit", c_quit},
    {"scan.list", c_scan_list},
    {"scan.source", c_scan_source},
    {"scan.preview", c_scan_preview},
    {"scan", c_scan},
    {"scan.close", c_scan_close},
    {"qualitymap", c_qualitymap},
    {"geom.plan", c_geom_plan},
    {"geom.set", c_geom_set},
};

}  // namespace

void Dispatchrequest(const jv& request) {
  for (const t_command& command : commands) {
    // The whole name must match, so "scan" does not catch "scan.list" and the order of the rows
    // does not matter while names are unique.
    if (command.name == g_curcmd) {
      command.handler(request);
      return;
    }
  }
  resp_error("UNKNOWN_COMMAND", "unknown command; try 'describe'");
}

}  // namespace gs
