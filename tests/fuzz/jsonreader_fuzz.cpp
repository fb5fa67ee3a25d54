// The request reader on any line: it must return or fail without a fault, the
// cursor must stay inside the line, and every string it reads must come back
// byte for byte after the reply writer has escaped it.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control/jsonreader.h"
#include "control/responsewriter.h"

namespace {

void Checkroundtrip(const std::string& text) {
  gs::resp_start();
  gs::rjsonstr(text);
  const std::string_view line = gs::resp_finish();
  if (line.empty() || line.front() != '"') return;  // too large for one reply
  std::string back;
  const char* end = gs::jparse_string(line.data(), back);
  if (end == nullptr || std::string_view(end) != "\n" || back != text) std::abort();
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
