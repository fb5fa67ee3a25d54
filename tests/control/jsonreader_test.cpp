#include "control/jsonreader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace gs {
namespace {

// The tree as one canonical text: strings show quotes, backslashes and every
// byte outside 0x20..0x7E as \xHH, numbers with %g.
std::string Show(const jv& v) {
  switch (v.type) {
    case JV_NULL: return "null";
    case JV_BOOL: return v.bval ? "true" : "false";
    case JV_NUMBER: {
      char text[32];
      std::snprintf(text, sizeof text, "%g", v.num);
      return text;
    }
    case JV_STRING: {
      std::string out = "\"";
      for (const char c : v.str) {
        // Where char is signed, a byte such as 0xFF would be negative and print as FFFFFFFF; the
        // cast keeps it at 255 and two digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", byte);
          out += hex;
        } else {
          out += c;
        }
      }
      return out + "\"";
    }
    case JV_ARRAY: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.items.size(); ++i) out += (i ? "," : "") + Show(v.items[i]);
      return out + "]";
    }
    case JV_OBJECT: {
      std::string out = "{";
      for (std::size_t i = 0; i < v.keys.size(); ++i) out += (i ? "," : "") + v.keys[i] + ":" + Show(v.vals[i]);
      return out + "}";
    }
  }
  return "?";
}

// A null pointer and not a text, so it cannot be confused with a parsed null, which Show() writes
// as a word.
constexpr const char* FAILS = nullptr;

TEST(JsonReader, parsesOrFailsAndLeavesTheCursorAfterTheValue) {
  const struct {
    std::string text;
    const char* tree;  // FAILS when the parse must fail
    const char* rest;  // what the cursor is left on
  } cases[] = {
      // tolerances
      {R"({"cmd":"ping",})", R"({cmd:"ping"})", ""},
      {"[1,2,]", "[1,2]", ""},
      {R"({"cmd":"ping"} trailing words)", R"({cmd:"ping"})", " trailing words"},
      {R"({"a":1,"a":2})", "{a:1,a:2}", ""},
      {" \t\r\n{ } x", "{}", " x"},
      {"[ ]", "[]", ""},
      {"truex", "true", "x"},
      {"falsey", "false", "y"},
      {"nullx", "null", "x"},
      {R"([[1,[2]],{"k":[]}])", "[[1,[2]],{k:[]}]", ""},
      // strict parts
      {"[1,,2]", FAILS, ""},
      {"[,]", FAILS, ""},
      {"{,}", FAILS, ""},
      {"[1 2]", FAILS, ""},
      {R"({"cmd" "ping"})", FAILS, ""},
      {R"({cmd:"ping"})", FAILS, ""},
      {R"({"a":1 "b":2})", FAILS, ""},
      {R"({"a":})", FAILS, ""},
      {R"({"a":1)", FAILS, ""},
      {"[1", FAILS, ""},
      {"tru", FAILS, ""},
      {"nul", FAILS, ""},
      {"not json", FAILS, ""},
      {"", FAILS, ""},
      {" \t\r\n", FAILS, ""},
      {"\v", FAILS, ""},
      // strings and escapes
      {R"("\u0041\u00e9")", R"("A?")", ""},
      {R"("\q")", R"("q")", ""},
      {R"("\"\/\\\b\f\n\r\t")", R"("\x22/\x5C\x08\x0C\x0A\x0D\x09")", ""},
      {R"("\u004a\u004A\u007f\u0080\uFFFF")", R"("JJ\x7F??")", ""},
      {R"("\ud83d\ude00")", R"("??")", ""},
      {R"("\uzz41")", R"("A")", ""},
      {R"("\u0000x")", R"("\x00x")", ""},
      {R"("\u00"x"!)", R"("\x00")", "!"},  // the quote is one of the four digits
      {"\"a\x01\t\xff\x80z\"", R"("a\x01\x09\xFF\x80z")", ""},
      {R"("abc)", FAILS, ""},
      {R"("ab\)", FAILS, ""},
      {R"("\u12)", FAILS, ""},
      {R"("\u004)", FAILS, ""},
      // numbers: whatever strtod reads
      {"-2.5e3,", "-2500", ","},
      {"+1", "1", ""},
      {"01", "1", ""},
      {".5", "0.5", ""},
      {"0x10", "16", ""},
      {"1e400", "inf", ""},
      {"-inf", "-inf", ""},
      {"infinity!", "inf", "!"},
      {"nan", "nan", ""},
      {"1.5x", "1.5", "x"},
      {"-", FAILS, ""},
      {"e5", FAILS, ""},
  };
  for (const auto& c : cases) {
    const char* cursor = c.text.c_str();
    const auto tree = jparse_value(cursor);
    if (c.tree == FAILS) {
      // The message is built only when the check fails, and then tree does hold a value to show.
      // Where the cursor stands after a failed parse is not checked, so rest is a filler in those
      // rows.
      EXPECT_FALSE(tree.has_value()) << c.text << " gave " << Show(*tree);
      continue;
    }
    ASSERT_TRUE(tree.has_value()) << c.text;
    EXPECT_EQ(Show(*tree), c.tree) << c.text;
    EXPECT_STREQ(cursor, c.rest) << c.text;
  }
}

// Repeats open and close depth times around inner: a depth of 2 with brackets around 1 gives
// [[1]]. An open text that holds two brackets adds two levels each time.
std::string Nested(int depth, const char* open, const char* inner, const char* close) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// The limit counts arrays and objects together: JV_MAX_DEPTH of them around a number still parse,
// one more fails. The mixed case opens two levels per round, hence half the rounds. Input 100000
// levels deep must come back as a failure and not use up the stack.
TEST(JsonReader, nestingDeeperThanTheLimitFails) {
  const struct {
    std::string text;
    bool parses;
  } cases[] = {
      {Nested(JV_MAX_DEPTH, "[", "1", "]"), true},
      {Nested(JV_MAX_DEPTH + 1, "[", "1", "]"), false},
      {Nested(JV_MAX_DEPTH, R"({"a":)", "1", "}"), true},
      {Nested(JV_MAX_DEPTH + 1, R"({"a":)", "1", "}"), false},
      {Nested(JV_MAX_DEPTH / 2, R"([{"a":)", "1", "}]"), true},
      {std::string(100000, '['), false},
      {Nested(100000, "[", "", "]"), false},
  };
  for (const auto& c : cases) {
    const char* cursor = c.text.c_str();
    EXPECT_EQ(jparse_value(cursor).has_value(), c.parses) << c.text.substr(0, 40) << " (" << c.text.size() << ")";
  }
}

TEST(JsonReader, aLineOfNulBytesFails) {
  // The reader gets a pointer and no length, so the first zero byte ends the text and the line
  // looks empty to it.
  const std::string line(4096, '\0');
  const char* cursor = line.c_str();
  EXPECT_FALSE(jparse_value(cursor).has_value());
}

TEST(JsonReader, longStringsAndWideArraysAreReadWhole) {
  const std::string long_text(1000, 'x');
  std::string elements;
  // Each element brings its own comma, so the list ends with one before the bracket, which the
  // reader tolerates.
  for (int i = 0; i < 100000; ++i) elements += std::to_string(i) + ",";
  const std::string text = R"({"s":")" + long_text + R"(","a":[)" + elements + "]}";
  const char* cursor = text.c_str();
  const auto tree = jparse_value(cursor);
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(jget(&*tree, "s")->str, long_text);
  const jv* array = jget(&*tree, "a");
  ASSERT_EQ(array->items.size(), 100000u);
  EXPECT_EQ(array->items[99999].num, 99999.0);
}

TEST(JsonReader, aRequestIsReadWholeUpToTheValueLimit) {
  const std::string long_text(1000, 'x');
  // The object, its string and its array are three values; the rest fit the limit exactly.
  const std::size_t width = JV_MAX_VALUES - 3;
  std::string elements;
  for (std::size_t i = 0; i < width; ++i) elements += std::to_string(i) + ",";
  const std::string text = R"({"s":")" + long_text + R"(","a":[)" + elements + "]}";
  const char* cursor = text.c_str();
  bool toomany = true;
  const auto tree = jparse_value(cursor, JV_MAX_VALUES, &toomany);
  ASSERT_TRUE(tree.has_value());
  EXPECT_FALSE(toomany);
  EXPECT_EQ(jget(&*tree, "s")->str, long_text);
  const jv* array = jget(&*tree, "a");
  ASSERT_EQ(array->items.size(), width);
  EXPECT_EQ(array->items[width - 1].num, static_cast<double>(width - 1));

  // One more value fails, and says why.
  const std::string wider = R"({"s":")" + long_text + R"(","a":[)" + elements + "0]}";
  cursor = wider.c_str();
  EXPECT_FALSE(jparse_value(cursor, JV_MAX_VALUES, &toomany).has_value());
  EXPECT_TRUE(toomany);
  const std::string broken = "{\"a\":";
  cursor = broken.c_str();
  EXPECT_FALSE(jparse_value(cursor, JV_MAX_VALUES, &toomany).has_value());
  EXPECT_FALSE(toomany);
}

// The old content of out is replaced, not added to. A missing opening quote and a missing closing
// one both give nullptr.
TEST(JsonReader, parseStringStartsAtTheQuoteAndReturnsThePositionAfterIt) {
  std::string out = "old";
  const char* text = R"("a\tb" rest)";
  EXPECT_STREQ(jparse_string(text, out), " rest");
  EXPECT_EQ(out, "a\tb");
  EXPECT_EQ(jparse_string("abc\"", out), nullptr);
  EXPECT_EQ(jparse_string("\"abc", out), nullptr);
}

TEST(JsonReader, getFindsTheFirstMemberOfThatExactName) {
  const char* text = R"({"a":1,"a":2,"A":3,"cmd\u0000x":"ping","":4})";
  const auto tree = jparse_value(text);
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(jget(&*tree, "a")->num, 1.0);
  EXPECT_EQ(jget(&*tree, "A")->num, 3.0);
  EXPECT_EQ(jget(&*tree, "cmd")->str, "ping");  // a name ends at its zero byte
  EXPECT_EQ(jget(&*tree, "")->num, 4.0);
  EXPECT_EQ(jget(&*tree, "b"), nullptr);
  EXPECT_EQ(jget(nullptr, "a"), nullptr);
  EXPECT_EQ(jget(&tree->vals[0], "a"), nullptr);  // not an object
}

// Numbers are cut toward zero, and what does not fit an int after that, NaN included, becomes
// INT_MIN: 2147483647.9 still gives INT_MAX, 2147483648 does not. jint_param() takes booleans as 1
// or 0, while jnumber_param() refuses them. A flag looks at the number before the cut, so 0.1 is
// true although its int is 0.
TEST(JsonReader, parameterRulesAcceptTheirKindsAndTruncateSafely) {
  constexpr std::optional<int> NONE;
  const struct {
    const char* member;  // the value of member "v"; nullptr: no member
    std::optional<int> integer, number;
    std::optional<bool> flag;
    std::optional<std::string> text;
  } cases[] = {
      {"2.9", 2, 2, true, {}},
      {"-2.9", -2, -2, true, {}},
      {"1e300", INT_MIN, INT_MIN, true, {}},
      {"-1e300", INT_MIN, INT_MIN, true, {}},
      {"nan", INT_MIN, INT_MIN, true, {}},
      {"inf", INT_MIN, INT_MIN, true, {}},
      {"2147483647.9", INT_MAX, INT_MAX, true, {}},
      {"2147483648", INT_MIN, INT_MIN, true, {}},
      {"-2147483648.9", INT_MIN, INT_MIN, true, {}},
      {"-2147483649", INT_MIN, INT_MIN, true, {}},
      {"0", 0, 0, false, {}},
      {"-0.0", 0, 0, false, {}},
      {"0.1", 0, 0, true, {}},
      {"true", 1, NONE, true, {}},
      {"false", 0, NONE, false, {}},
      {R"("5")", NONE, NONE, {}, "5"},
      {R"("")", NONE, NONE, {}, ""},
      {R"("a\u0000b")", NONE, NONE, {}, "a"},
      {"null", NONE, NONE, {}, {}},
      {"[1]", NONE, NONE, {}, {}},
      {"{}", NONE, NONE, {}, {}},
      {nullptr, NONE, NONE, {}, {}},
  };
  for (const auto& c : cases) {
    // A nullptr member makes an empty object, so jget() returns nullptr and the rules are tried on
    // a missing parameter.
    const std::string text = c.member ? std::string(R"({"v":)") + c.member + "}" : "{}";
    const char* cursor = text.c_str();
    const auto tree = jparse_value(cursor);
    ASSERT_TRUE(tree.has_value()) << text;
    const jv* v = jget(&*tree, "v");
    EXPECT_EQ(jint_param(v), c.integer) << text;
    EXPECT_EQ(jnumber_param(v), c.number) << text;
    EXPECT_EQ(jbool_param(v), c.flag) << text;
    const auto s = jstring_param(v);
    EXPECT_EQ(s.has_value(), c.text.has_value()) << text;
    if (s && c.text) {
      EXPECT_EQ(*s, *c.text) << text;
    }
  }
}

}  // namespace
}  // namespace gs
