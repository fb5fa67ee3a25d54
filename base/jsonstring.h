#pragma once
// Text as a JSON string, for every JSON the programs write.

#include <string>
#include <string_view>

namespace gs {

/// Appends `text` to `out` as a JSON string: quoted, with '"', '\\', line
/// feed, carriage return and tab escaped by name and every other control
/// byte as \u00XX. Well-formed UTF-8 and the other bytes from 0x20 up are
/// copied as they are; each byte that is no part of a well-formed UTF-8
/// character becomes U+FFFD, so that what is written is always UTF-8.
void Appendjsonstring(std::string& out, std::string_view text);

}  // namespace gs
