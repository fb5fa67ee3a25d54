// The request reader on any line: it must return or fail without a fault, the
// cursor must stay inside the line, and every string it reads must come back
// after the reply writer has escaped it: byte for byte when it is plain ASCII
// or well-formed UTF-8, else with U+FFFD for the bytes that were not, so that
// a second round changes nothing.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control/jsonreader.h"
#include "control/responsewriter.h"

namespace {

// The text after one round through the reply writer and the reader; false
// when the reply was too large for one line.
bool Roundtrip(const std::string& text, std::string& back) {
  gs::resp_start();
  gs::rjsonstr(text);
  const std::string_view line = gs::resp_finish();
  if (line.empty() || line.front() != '"') return false;
  const char* end = gs::jparse_string(line.data(), back);
  if (end == nullptr || std::string_view(end) != "\n") std::abort();
  return true;
}

void Checkroundtrip(const std::string& text) {
  std::string back;
  if (!Roundtrip(text, back)) return;
  if (back == text) return;
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || back.find("\xEF\xBF\xBD") == std::string::npos) std::abort();
  std::string again;
  if (Roundtrip(back, again) && again != back) std::abort();
}

void Walk(const gs::jv& v) {
  if (v.type == gs::JV_STRING) Checkroundtrip(v.str);
  for (const auto& item : v.items) Walk(item);
  for (const auto& key : v.keys) Checkroundtrip(key);
  for (const auto& val : v.vals) Walk(val);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const char* cursor = line.c_str();
  const auto request = gs::jparse_value(cursor);
  if (!request) return 0;
  if (cursor <= line.c_str() || cursor > line.c_str() + size) std::abort();
  const gs::jv* cmd = gs::jget(&*request, "cmd");
  gs::jstring_param(cmd);
  gs::jint_param(gs::jget(&*request, "id"));
  gs::jnumber_param(cmd);
  gs::jbool_param(cmd);
  Walk(*request);
  return 0;
}
