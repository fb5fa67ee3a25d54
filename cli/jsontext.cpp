/*
 * Builds JSON string literals one byte at a time, letting UTF-8 sequences through unchanged.
 */
#include "cli/jsontext.h"

#include <cstdio>

namespace gs::cli {

void Jsonstring(std::string& out, std::string_view s) {
  out += '"';
  // Unsigned, because a signed char from 0x80 up would be negative and pass the test below 0x20.
  for (const unsigned char ch : s) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", ch);
      out += esc;
    } else {
      out += static_cast<char>(ch);
    }
  }
  out += '"';
}

}  // namespace gs::cli
