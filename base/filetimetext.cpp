#include "base/filetimetext.h"

#include <langinfo.h>
#include <time.h>

#include <cstring>
#include <string>

#include "base/filetime.h"

namespace gs {
namespace {

// The locale's time format with the seconds taken out, together with the
// separator in front of them: "%H:%M:%S" gives "%H:%M", "%I:%M:%S %p" gives
// "%I:%M %p". Composite conversions are spelled out first.
std::string Timewithoutseconds() {
  std::string fmt = nl_langinfo(T_FMT);
  for (std::size_t at = 0; (at = fmt.find('%', at)) != std::string::npos && at + 1 < fmt.size();) {
    const char c = fmt[at + 1];
    if (c == 'T' || c == 'X') {
      fmt.replace(at, 2, "%H:%M:%S");
    } else if (c == 'r') {
      fmt.replace(at, 2, "%I:%M:%S %p");
    } else {
      at += 2;
    }
  }
  const std::size_t sec = fmt.find("%S");
  if (sec == std::string::npos) return fmt.empty() ? "%H:%M" : fmt;
  std::size_t from = sec;
  while (from > 0 && fmt[from - 1] != 'M' && fmt[from - 1] != 'H' && fmt[from - 1] != 'I') from--;
  fmt.erase(from, sec + 2 - from);
  return fmt;
}

}  // namespace

int Filetimetotext(std::uint64_t filetime, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  const timespec t = Filetimetounix(filetime);
  tm fields{};
  if (gmtime_r(&t.tv_sec, &fields) == nullptr) return 0;
  const std::size_t datelen = strftime(buffer, size, "%x", &fields);
  if (datelen == 0 || datelen + 1 >= size) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[datelen] = ' ';
  const std::string timefmt = Timewithoutseconds();
  const std::size_t timelen = strftime(buffer + datelen + 1, size - datelen - 1, timefmt.c_str(), &fields);
  if (timelen == 0) buffer[datelen + 1] = '\0';
  return static_cast<int>(datelen + 1 + timelen + 1);
}

}  // namespace gs
