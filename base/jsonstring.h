#pragma once
// Text as a JSON string, for every JSON the programs write.

#include <string>
#include <string_view>

namespace gs {

/// Appends `text` to `out` as a JSON string: quoted, with '"', '\\', line
/// feed, carriage return and tab escaped by name and every other control
/// byte as \u00XX. Other bytes are copied as they are.
void Appendjsonstring(std::string& out, std::string_view text);

}  // namespace gs
