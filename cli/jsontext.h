#pragma once
// JSON text for the --json summaries of the command-line front end.

#include <string>
#include <string_view>

namespace gs::cli {

/// Appends `s` to `out` as a JSON string: quoted, with quotes, backslashes and
/// control characters escaped.
void Jsonstring(std::string& out, std::string_view s);

}  // namespace gs::cli
