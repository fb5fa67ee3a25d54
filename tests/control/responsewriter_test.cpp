/*
 * Checks the one-line JSON replies built by the resp_ functions and the r-prefixed append
 * functions, byte for byte. A test calls resp_start first, then sets g_curcmd, g_curid or g_t0
 * where it needs them, appends between resp_ok_begin and resp_ok_end or calls resp_error, and
 * takes the line from resp_finish. That state outlives a single call, so each case starts over
 * with resp_start. Elapsed time differs from run to run, so full envelopes are compared after
 * Masked has put N in place of its digits.
 */
#include "control/responsewriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "control/jsonreader.h"

namespace gs {
namespace {

constexpr std::string_view ELAPSED = R"("elapsed_ms":)";

// The milliseconds of the line's elapsed time (-1 when it has none).
long Elapsed(std::string_view line) {
  // The last match is taken because the elapsed time closes the line, so the same text inside an
  // earlier member is not picked up.
  const auto at = line.rfind(ELAPSED);
  // atol stops at the first character that is no digit, so the closing brace and newline after the
  // number do no harm.
  return at == std::string_view::npos ? -1 : std::atol(std::string(line.substr(at + ELAPSED.size())).c_str());
}

// The finished line with its elapsed time replaced by N.
std::string Masked(std::string_view line) {
  std::string masked(line);
  const auto at = masked.rfind(ELAPSED);
  if (at == std::string::npos) return masked;
  const auto digits = at + ELAPSED.size();
  return masked.replace(digits, masked.find_first_not_of("0123456789", digits) - digits, "N");
}

// Sets the command and id from a request line as the connection loop does.
void Startrequest(const char* line) {
  // Must come first: a line that is no JSON object returns early below, and its reply then shows
  // the empty command and missing id that resp_start leaves.
  resp_start();
  const auto request = jparse_value(line);
  if (!request || request->type != JV_OBJECT) return;
  if (const auto cmd = jstring_param(jget(&*request, "cmd"))) g_curcmd = *cmd;
  // Negative ids collapse to -1, which the envelope leaves out: -3 gives no id, 0 is kept and 2.5
  // is written as 2.
  if (const auto id = jnumber_param(jget(&*request, "id"))) g_curid = *id < 0 ? -1 : *id;
}

TEST(ResponseWriter, envelopesCarryTheCommandAndAnIdOfZeroOrMore) {
  const struct {
    const char* request;
    // Chooses the path: resp_ok_begin and resp_ok_end when true, resp_error when false.
    bool ok;
    const char* reply;
  } cases[] = {
      {R"({"cmd":"ping","id":7})", true, R"({"protocol":1,"ok":true,"cmd":"ping","id":7,"result":{}})"},
      {R"({"cmd":"ping","id":0})", true, R"({"protocol":1,"ok":true,"cmd":"ping","id":0,"result":{}})"},
      {R"({"cmd":"ping","id":-3})", true, R"({"protocol":1,"ok":true,"cmd":"ping","result":{}})"},
      {R"({"cmd":"ping","id":2.5})", true, R"({"protocol":1,"ok":true,"cmd":"ping","id":2,"result":{}})"},
      {R"({"cmd":"ping","id":"7"})", true, R"({"protocol":1,"ok":true,"cmd":"ping","result":{}})"},
      {R"({"cmd":"ping","id":1e300})", true, R"({"protocol":1,"ok":true,"cmd":"ping","result":{}})"},
      {R"({"cmd":"ping"})", true, R"({"protocol":1,"ok":true,"cmd":"ping","result":{}})"},
      {R"({"id":5})", false,
       R"({"protocol":1,"ok":false,"cmd":"","id":5,"error":{"code":"UNKNOWN_COMMAND","message":"m"}})"},
      {"not json", false, R"({"protocol":1,"ok":false,"cmd":"","error":{"code":"UNKNOWN_COMMAND","message":"m"}})"},
      {R"({"cmd":"a\"b"})", false,
       R"({"protocol":1,"ok":false,"cmd":"a\"b","error":{"code":"UNKNOWN_COMMAND","message":"m"}})"},
  };
  for (const auto& c : cases) {
    Startrequest(c.request);
    if (c.ok) {
      resp_ok_begin();
      resp_ok_end();
    } else {
      resp_error("UNKNOWN_COMMAND", "m");
    }
    std::string expected = c.reply;
    // Goes in just before the last brace, so the table can leave out the member that every
    // envelope ends with.
    expected.insert(expected.size() - 1, R"(,"elapsed_ms":N)");
    EXPECT_EQ(Masked(resp_finish()), expected + "\n") << c.request;
  }
}

#define FFFD "\xef\xbf\xbd"

TEST(ResponseWriter, stringsAreEscapedByteForByte) {
  const struct {
    // A std::string, since one case holds a NUL byte and is built with an explicit length of 4; a
    // plain C string would end there.
    std::string text;
    const char* json;
  } cases[] = {
      {"tab\t quote\" \x01", R"("tab\t quote\" \u0001")"},
      {"back\\slash/ \n\r", R"("back\\slash/ \n\r")"},
      {std::string("\0\x08\x0c\x1f", 4), R"("\u0000\u0008\u000c\u001f")"},
      {"\x7f\xe9\xff ", "\"\x7f\xef\xbf\xbd\xef\xbf\xbd \""},
      // Well-formed UTF-8 stays; every byte of a broken, overlong, surrogate or
      // too-large sequence becomes U+FFFD.
      {"r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80|\xe2\x82", "\"" FFFD FFFD "|" FFFD FFFD FFFD "|" FFFD FFFD FFFD FFFD "|" FFFD FFFD "\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    resp_start();
    rjsonstr(c.text);
    EXPECT_EQ(resp_finish(), std::string(c.json) + "\n") << c.json;
  }
  // A null pointer is written as an empty JSON string.
  resp_start();
  rjsonstr(static_cast<const char*>(nullptr));
  EXPECT_EQ(resp_finish(), "\"\"\n");
}
#undef FFFD

TEST(ResponseWriter, numbersAndNonFiniteValues) {
  resp_start();
  // 0.125 is exact in binary, so two decimals are a tie that rounds to the even digit: 0.12, not
  // 0.13.
  rf("%d %.2f %lu|", -5, 0.125, 4294967295ul);
  rdouble(1.5, 3);
  rstr(",");
  rdouble(-0.25, 2);
  rstr(",");
  rdouble(1.0 / 0.0, 3);
  rstr(",");
  rdouble(-1.0 / 0.0, 3);
  rstr(",");
  rdouble(std::nan(""), 3);
  EXPECT_EQ(resp_finish(), "-5 0.12 4294967295|1.500,-0.25,null,null,null\n");
}

TEST(ResponseWriter, elapsedTimeWrapsAt32Bits) {
  resp_start();
  g_t0 = tick_ms() + 1000;  // as if the tick count wrapped since the request came
  resp_ok_begin();
  resp_ok_end();
  const std::string_view line = resp_finish();
  EXPECT_EQ(Masked(line), R"({"protocol":1,"ok":true,"cmd":"","result":{},"elapsed_ms":N})" "\n");
  // The start lies 1000 ms ahead, so the unsigned 32-bit difference is 4294967296 - 1000 =
  // 4294966296 plus the few milliseconds the test takes.
  EXPECT_GT(Elapsed(line), 4294967296l - 1000 - 60000) << line;
  EXPECT_LE(Elapsed(line), 4294967295l) << line;
}

TEST(ResponseWriter, nothingWrittenMeansNothingToSend) {
  resp_start();
  // Not even the newline that ends the other lines is added.
  EXPECT_TRUE(resp_finish().empty());
}

// A success reply whose result member "x" pads the text to exactly `size` bytes.
void Okreplyofsize(std::size_t size) {
  resp_start();
  g_curcmd = "status";
  g_curid = 3;
  resp_ok_begin();
  rstr(R"("x":")");
  // Everything around the padding, without the final newline. The size is unsigned, so `size` must
  // not be smaller than this.
  const std::size_t frame = std::string_view(R"({"protocol":1,"ok":true,"cmd":"status","id":3,"result":{"x":")").size() +
                            std::string_view(R"("},"elapsed_ms":1000000000})").size();
  rstr(std::string(size - frame, 'a'));
  rstr("\"");
  // Set before resp_ok_end writes the time. A slow run does not change the length, as values from
  // 1000000000 up to the 32-bit limit all have ten digits.
  g_t0 = tick_ms() - 1000000000;  // ten digits of elapsed time, as counted above
  resp_ok_end();
}

TEST(ResponseWriter, aReplyThatWouldOverflowIsReplacedByACompleteError) {
  const std::string too_large =
      R"({"protocol":1,"ok":false,"cmd":"status","id":3,"error":{"code":"INTERNAL","message":"reply too large"},)"
      R"("elapsed_ms":N})"
      "\n";
  // One byte below the capacity leaves room for the newline, so the finished line fills it
  // exactly; one byte more, as in the next call, brings the error instead.
  Okreplyofsize(REPLY_CAPACITY - 1);
  const auto fits = resp_finish();
  EXPECT_EQ(fits.size(), REPLY_CAPACITY);
  EXPECT_EQ(fits.substr(fits.size() - 2), "}\n");

  Okreplyofsize(REPLY_CAPACITY);
  EXPECT_EQ(Masked(resp_finish()), too_large);

  // A formatted piece too long for the formatting buffer would be cut: the same.
  resp_start();
  g_curcmd = "status";
  g_curid = 3;
  resp_ok_begin();
  rf(R"("x":"%s")", std::string(9000, 'a').c_str());
  resp_ok_end();
  EXPECT_EQ(Masked(resp_finish()), too_large);
}

TEST(ResponseWriter, anErrorReplyIsWholeEvenForAnOverlongCommand) {
  resp_start();
  g_curcmd = std::string(300000, '\x01');
  resp_error("UNKNOWN_COMMAND", "unknown command; try 'describe'");
  const std::string line(resp_finish());
  EXPECT_GT(line.size(), 300000u * 6);
  const char* cursor = line.c_str();
  const auto reply = jparse_value(cursor);
  // An assertion that stops the test, because the lines below dereference the parsed reply.
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(jget(&*reply, "cmd")->str.size(), 300000u);
  EXPECT_EQ(jget(jget(&*reply, "error"), "code")->str, "UNKNOWN_COMMAND");
}

TEST(ResponseWriter, anErrorReplyReplacesWhatWasAppendedBefore) {
  resp_start();
  g_curcmd = "save";
  resp_ok_begin();
  rstr(R"("half":)");
  // Drops the open result object and the dangling "half" key. The reply has no id because none was
  // set after resp_start.
  resp_error("BAD_REQUEST", "no such slot");
  EXPECT_EQ(Masked(resp_finish()),
            R"({"protocol":1,"ok":false,"cmd":"save","error":{"code":"BAD_REQUEST","message":"no such slot"},)"
            R"("elapsed_ms":N})"
            "\n");
}

TEST(ResponseWriter, everyThreadBuildsItsOwnReply) {
  std::string seen[4];
  std::thread threads[4];
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it. The threads share only `seen`,
    // and each writes its own element, so no lock is needed.
    threads[t] = std::thread([t, &seen] {
      for (int i = 0; i < 200; ++i) {
        resp_start();
        g_curcmd = "t" + std::to_string(t);
        g_curid = i;
        resp_ok_begin();
        rf(R"("n":%d)", t * 1000 + i);
        resp_ok_end();
        // Masked returns a copy, which can be read after the thread has ended. Each round
        // overwrites the last, so only i = 199 is compared: thread 3 ends with n = 3199.
        seen[t] = Masked(resp_finish());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(seen[t], R"({"protocol":1,"ok":true,"cmd":"t)" + std::to_string(t) + R"(","id":199,"result":{"n":)" +
                           std::to_string(t * 1000 + 199) + R"(},"elapsed_ms":N})" + "\n");
  }
}

}  // namespace
}  // namespace gs
