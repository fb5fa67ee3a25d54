#pragma once
// The reader of request lines: one line of JSON text becomes a tree of `jv`
// values, and the command handlers look their parameters up by name.
//
// Tolerant where that costs nothing: a comma before `}` or `]`, text after the
// value, `true`/`false`/`null` followed by anything (`nullx` is null, the x left
// unread), numbers in every form strtod knows ("+1", "01", "0x10", "inf").
// Strict where a command could be misread: member names must be quoted strings
// followed by `:`, two commas in a row fail, containers must be closed.
// Texts are bytes: UTF-8 is neither checked nor converted.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs {

// Kind tags of `jv::type`.
inline constexpr int JV_NULL = 0;
inline constexpr int JV_BOOL = 1;
inline constexpr int JV_NUMBER = 2;
inline constexpr int JV_STRING = 3;
inline constexpr int JV_ARRAY = 4;
inline constexpr int JV_OBJECT = 5;

/// Arrays and objects nested deeper than this fail the parse, so that a line
/// of brackets cannot exhaust a connection thread's stack.
inline constexpr int JV_MAX_DEPTH = 128;

/// The values a request may hold (every number, string, literal, array and
/// object counts one), so that a line of `[{},{},...]` cannot cost a
/// connection thread more than a few megabytes.
inline constexpr std::size_t JV_MAX_VALUES = 65536;

/// One parsed value. Only the fields of its own kind are set; the others stay
/// empty. A value owns its children; releasing the root releases the tree.
struct jv {
  int type = JV_NULL;
  double num = 0;                 // JV_NUMBER
  int bval = 0;                   // JV_BOOL: 0 or 1
  std::string str;                // JV_STRING; may hold a zero byte from \u0000
  std::vector<jv> items;          // JV_ARRAY elements, in order
  std::vector<std::string> keys;  // JV_OBJECT member names, in order of appearance
  std::vector<jv> vals;           // JV_OBJECT member values, parallel to keys
};

/// Reads one value from the NUL-terminated text at `cursor`, after skipping
/// whitespace (space, tab, line feed, carriage return). On success returns the
/// value and leaves `cursor` just after it; what follows is not examined. On
/// any error (malformed text, end of text inside a string or container,
/// nesting deeper than JV_MAX_DEPTH, more than `maxvalues` values, memory
/// exhausted) returns nullopt and leaves `cursor` unspecified; `toomany`, when
/// given, tells whether the values were too many.
std::optional<jv> jparse_value(const char*& cursor, std::size_t maxvalues = SIZE_MAX, bool* toomany = nullptr);

/// Reads the string whose opening quote is at `quote` into `out` (replaced).
/// Escapes: \" \/ \\ \b \f \n \r \t; \uXXXX of either case, a non-hex character
/// counting as digit 0, gives that byte below 0x80 and '?' otherwise (surrogate
/// pairs are not combined); a backslash before any other byte gives that byte.
/// Every other byte is copied unchanged. Returns the position just after the
/// closing quote, or nullptr when `quote` is not at a quote or the text ends
/// inside the string or an escape.
const char* jparse_string(const char* quote, std::string& out);

/// The value of the first member of object `node` named `name` (byte for byte,
/// case-sensitive; a name is compared up to a zero byte it may hold). Null when
/// `node` is null, not an object, or has no such member. The result stays owned
/// by `node`.
const jv* jget(const jv* node, std::string_view name);

/// `value` truncated toward zero to a 32-bit int; INT_MIN when it is not a
/// number or lies outside the 32-bit range.
int jtrunc(double value);

// The four rules by which handlers read a parameter `value` (usually a jget
// result). A null value, or one of a kind the rule does not accept, gives
// nullopt: the parameter counts as not given.

/// Integer parameter: a number truncated by jtrunc, or a bool as 0 or 1.
std::optional<int> jint_param(const jv* value);
/// Number-only parameter: a number truncated by jtrunc.
std::optional<int> jnumber_param(const jv* value);
/// Bool parameter: a bool, or a number that is true unless exactly 0 (NaN is true).
std::optional<bool> jbool_param(const jv* value);
/// String parameter: a string's text up to any zero byte it holds (an empty
/// text is a given but empty value). The view points into `value`.
std::optional<std::string_view> jstring_param(const jv* value);

}  // namespace gs
