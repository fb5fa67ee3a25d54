#pragma once
// Reading and setting the options of an open SANE device by their names
// ("resolution", "mode", "tl-x", ...). Numbers are handled as doubles in the
// option's own unit whatever its type (SANE_TYPE_INT or SANE_TYPE_FIXED).

#include <sane/sane.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs {

/// An option of the device, found by name.
struct t_saneoption {
  SANE_Int index;
  const SANE_Option_Descriptor* desc;
};

/// The option named `name`, when the device has it.
std::optional<t_saneoption> Findoption(SANE_Handle h, std::string_view name);

/// True when the option can be set now (active and software-settable).
bool Settable(const t_saneoption& o);

/// The current value of a numeric option (INT or FIXED, first word).
std::optional<double> Getnumber(SANE_Handle h, const t_saneoption& o);

/// Sets a numeric option to `want` and reads it back. Returns true when the
/// device took it: exactly, or rounded to a value within one step of it (the
/// range's quantum, or the distance to the neighbouring list entry on the
/// side of `want`). A refused or inactive option gives false.
bool Setnumber(SANE_Handle h, std::string_view name, double want);

/// Sets a string option to `value` (one of its listed strings). Returns true
/// when the device took it.
bool Setstring(SANE_Handle h, std::string_view name, const char* value);

/// The strings a string option lists (empty when it has no list).
std::vector<std::string> Liststrings(const t_saneoption& o);

/// The numbers a numeric option lists: a word list as it is, a range as
/// min and max. Empty when unconstrained.
std::vector<double> Listnumbers(const t_saneoption& o);

/// Sets the options that `list` names, "name=value" pairs separated by ";"
/// (the user's own device options, such as the file the pnm backend reads).
/// Strings are set as written, numbers as read in the C locale, booleans
/// from "yes"/"no", "true"/"false", "1"/"0". Unknown names and refused values
/// are skipped.
void Setoptionlist(SANE_Handle h, std::string_view list);

}  // namespace gs
