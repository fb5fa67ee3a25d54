/*
 * Writes text as a quoted JSON string in one pass, copying runs of ordinary bytes whole and
 * breaking a run only where a byte needs an escape.
 */
#include "base/jsonstring.h"

namespace gs {

void Appendjsonstring(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the run of bytes copied unchanged
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 15]};
        out.append(escape, sizeof escape);
        break;
      }
    }
  }
  // Copies what follows the last escape, or the whole text when there was none.
  out.append(text.substr(plain));
  out += '"';
}

}  // namespace gs
