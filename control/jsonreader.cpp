/*
 * Turns JSON text ending in a zero byte into a tree of jv values and hands out members as typed
 * parameters. Parsevalue picks the kind by the first character and passes objects and arrays to
 * their own routines, which call it again for their contents. Each routine returns the position
 * after what it read, or null, which fails the whole parse. One budget shared by all levels limits
 * the number of values, and a depth count limits nesting. The getters accept jget's null, so a
 * missing member and one of the wrong kind both come out empty.
 */
#include "control/jsonreader.h"

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "control/clocale.h"

namespace gs {
namespace {

const char* Skipspace(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  return p;
}

// A non-hex character counts as digit 0.
int Hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

bool Startswith(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

// The values read so far in one request.
struct t_budget {
  std::size_t values = 0;
  std::size_t limit = SIZE_MAX;
  // Tells a request with too many values from one with bad syntax; both end in null.
  bool exceeded = false;
};

const char* Parsevalue(const char* p, jv& out, int depth, t_budget& budget);

const char* Parseobject(const char* p, jv& out, int depth, t_budget& budget) {
  out.type = JV_OBJECT;
  ++p;  // the '{'
  for (;;) {
    p = Skipspace(p);
    if (*p == '}') return p + 1;
    if (*p != '"') return nullptr;
    std::string name;
    p = jparse_string(p, name);
    if (p == nullptr) return nullptr;
    p = Skipspace(p);
    if (*p != ':') return nullptr;
    jv value;
    p = Parsevalue(p + 1, value, depth, budget);
    if (p == nullptr) return nullptr;
    // Names and values are added in pairs, so the same index fits both lists; jget depends on it.
    // Repeated names are all kept.
    out.keys.push_back(std::move(name));
    out.vals.push_back(std::move(value));
    p = Skipspace(p);
    if (*p == '}') return p + 1;
    if (*p != ',') return nullptr;
    // Back at the top a closing brace is accepted, so {"a":1,} reads like {"a":1}. Arrays treat a
    // last comma the same way.
    ++p;
  }
}

const char* Parsearray(const char* p, jv& out, int depth, t_budget& budget) {
  out.type = JV_ARRAY;
  ++p;  // the '['
  for (;;) {
    p = Skipspace(p);
    if (*p == ']') return p + 1;
    jv value;
    p = Parsevalue(p, value, depth, budget);
    if (p == nullptr) return nullptr;
    out.items.push_back(std::move(value));
    p = Skipspace(p);
    if (*p == ']') return p + 1;
    if (*p != ',') return nullptr;
    ++p;
  }
}

const char* Parsevalue(const char* p, jv& out, int depth, t_budget& budget) {
  // Containers count as well: [1,2] uses three values, so a limit of 2 fails at the second number.
  if (++budget.values > budget.limit) {
    budget.exceeded = true;
    return nullptr;
  }
  p = Skipspace(p);
  switch (*p) {
    case '{':
      // The root is at depth 0, so at most JV_MAX_DEPTH containers lie inside one another. This
      // bounds the recursion and with it the stack.
      return depth < JV_MAX_DEPTH ? Parseobject(p, out, depth + 1, budget) : nullptr;
    case '[':
      return depth < JV_MAX_DEPTH ? Parsearray(p, out, depth + 1, budget) : nullptr;
    case '"':
      out.type = JV_STRING;
      return jparse_string(p, out.str);
    default:
      break;
  }
  // Only the beginning is compared. In {"a":truex} the value ends after "true", and the object
  // then fails on the x.
  if (Startswith(p, "true")) {
    out.type = JV_BOOL;
    out.bval = 1;
    return p + 4;
  }
  if (Startswith(p, "false")) {
    out.type = JV_BOOL;
    return p + 5;
  }
  if (Startswith(p, "null")) return p + 4;
  // strtod's own forms, read with a decimal point whatever the user's locale.
  char* end = nullptr;
  const locale_t c = Clocale();
  const double value = c != static_cast<locale_t>(0) ? ::strtod_l(p, &end, c) : ::strtod(p, &end);
  // Nothing was consumed: the text ended or holds no known value here.
  if (end == p) return nullptr;
  out.type = JV_NUMBER;
  out.num = value;
  return end;
}

}  // namespace

// `cursor` moves only on success, to just after the value; what follows it is left to the caller.
// Running out of memory counts as a failed parse.
std::optional<jv> jparse_value(const char*& cursor, std::size_t maxvalues, bool* toomany) {
  t_budget budget;
  budget.limit = maxvalues;
  if (toomany != nullptr) *toomany = false;
  try {
    jv root;
    const char* end = Parsevalue(cursor, root, 0, budget);
    if (toomany != nullptr) *toomany = budget.exceeded;
    if (end == nullptr) return std::nullopt;
    cursor = end;
    return root;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

const char* jparse_string(const char* quote, std::string& out) {
  out.clear();
  if (*quote != '"') return nullptr;
  try {
    out.reserve(64);
    const char* p = quote + 1;
    for (;;) {
      const char c = *p++;
      if (c == '\0') return nullptr;
      if (c == '"') return p;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      const char e = *p++;
      switch (e) {
        // Stops at the end of the text, so that a backslash in last place does not lead past it.
        case '\0': return nullptr;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          int code = 0;
          for (int i = 0; i < 4; ++i) {
            // Each digit is tested before the position moves by four, which keeps a cut-off escape
            // inside the text.
            if (p[i] == '\0') return nullptr;
            code = code * 16 + Hexdigit(p[i]);
          }
          p += 4;
          out.push_back(code < 0x80 ? static_cast<char>(code) : '?');
          break;
        }
        default: out.push_back(e); break;  // \" \/ \\ and any other byte: the byte itself
      }
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::length_error&) {
    return nullptr;
  }
}

const jv* jget(const jv* node, std::string_view name) {
  if (node == nullptr || node->type != JV_OBJECT) return nullptr;
  for (std::size_t i = 0; i < node->keys.size(); ++i) {
    // The first match wins: {"slot":1,"slot":2} yields 1.
    if (std::string_view(node->keys[i].c_str()) == name) return &node->vals[i];
  }
  return nullptr;
}

// Drops the fraction towards zero, 2.9 to 2 and -2.9 to -2. Converting a double outside int's
// range is undefined, so such values become INT_MIN instead.
int jtrunc(double value) {
  // Negated so that NaN, which compares false, lands here too.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT_MIN;
  return static_cast<int>(value);
}

// Takes true and false as 1 and 0; jnumber_param refuses them.
std::optional<int> jint_param(const jv* value) {
  if (value != nullptr && value->type == JV_BOOL) return value->bval;
  return jnumber_param(value);
}

std::optional<int> jnumber_param(const jv* value) {
  if (value == nullptr || value->type != JV_NUMBER) return std::nullopt;
  return jtrunc(value->num);
}

std::optional<bool> jbool_param(const jv* value) {
  if (value == nullptr) return std::nullopt;
  if (value->type == JV_BOOL) return value->bval != 0;
  if (value->type == JV_NUMBER) return value->num != 0.0;  // NaN != 0 holds: true
  return std::nullopt;
}

std::optional<std::string_view> jstring_param(const jv* value) {
  if (value == nullptr || value->type != JV_STRING) return std::nullopt;
  return std::string_view(value->str.c_str());
}

}  // namespace gs
