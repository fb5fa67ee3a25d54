#pragma once
// The commands of the control interface, one row each: name, handler,
// summary, parameters and example. Dispatch, "describe" and "help" are all
// made from these rows, so adding a command is one handler and one row.

#include <span>
#include <string_view>

namespace gs {

struct jv;

/// One parameter as "describe" shows it. Texts are plain (escaped when
/// written); `defaultvalue` and `limits` are JSON text written as they stand.
struct t_paramrow {
  std::string_view name;
  std::string_view type;
  bool required = false;
  std::string_view defaultvalue = {};  // e.g. 300000
  std::string_view limits = {};        // e.g. "range":[10,100] or "enum":[1,2]
  std::string_view notes = {};
};

struct t_commandrow {
  std::string_view name;
  void (*handler)(const jv& request);
  std::string_view summary;
  std::span<const t_paramrow> params = {};
  std::string_view example = {};    // a request as JSON text, or empty
  std::string_view notename = {};   // one further member ("note", "note_slots")
  std::string_view notetext = {};
};

/// Every command, in the order "describe" and "help" list them.
std::span<const t_commandrow> Commandtable();

/// The row of command `name` (exact and case-sensitive), or null.
const t_commandrow* Findcommand(std::string_view name);

}  // namespace gs
