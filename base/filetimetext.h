#pragma once
// A file time as the user reads it: the short date and the time without
// seconds, in the formats of the current LC_TIME locale.

#include <cstddef>
#include <cstdint>

namespace gs {

/// Writes the calendar date and time of `filetime` (taken as it stands, not
/// converted to local time) into `buffer`: the locale's short date, a blank,
/// and the locale's time without seconds ("01.06.2007 13:45" in a German
/// locale). Returns the length of the date plus one and of the time plus one
/// (each counted with a terminator, so the text's length plus 1); 0 when
/// nothing could be formatted, with `buffer` emptied when it has room.
int Filetimetotext(std::uint64_t filetime, char* buffer, std::size_t size);

}  // namespace gs
