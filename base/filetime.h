#pragma once
// File times as they stand on paper: FILETIME, 100-ns intervals since
// 1601-01-01 UTC, unsigned 64-bit. Converted to and from Unix time at the edge.

#include <time.h>

#include <cstdint>

namespace gs {

/// FILETIME of a Unix time, dates before 1970 included. A time before 1601
/// gives 0, one beyond the FILETIME range the largest value.
std::uint64_t Unixtofiletime(const timespec& t);

/// Unix time of a FILETIME. Every 64-bit value converts without overflow (the
/// value is read as signed, so values of 2^63 and above lie before 1601).
timespec Filetimetounix(std::uint64_t filetime);

}  // namespace gs
