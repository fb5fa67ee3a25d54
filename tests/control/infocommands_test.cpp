// ping, version, help, describe, status and config.get: replies compared as
// text where the text is fixed, member by member where it is large.

#include <unistd.h>

#include <cstring>
#include <limits>

#include "commandfixture.h"
#include "control/fragments.h"
#include "control/buildid.h"
#include "control/server.h"

namespace gs::test {
namespace {

using Infocommands = Commandtest;

constexpr const char* DEFAULT_SETTINGS =
    "\"settings\":{\"dpi\":200,\"dotpercent\":70,\"compression\":9,\"redundancy\":5,\"header\":1,\"border\":0,"
    "\"autosave\":1,\"bestquality\":1,\"encryption\":0,\"opentext\":0,\"password_set\":false,\"auto_save_path\":\"\","
    "\"margin_units\":0,\"margin_left\":1000,\"margin_right\":400,\"margin_top\":400,\"margin_bottom\":500,"
    "\"recovery_pages\":-1}";

// Each expected reply ends with the brace of result and leaves the outer object open, because
// Withoutelapsed() cuts the text where elapsed_ms would begin. The ping cases pin down the id: 7
// comes back as it is, 2.5 is cut to 2, while -3 and the string "x" are left out of the reply.
TEST_F(Infocommands, fixedRepliesAsText) {
  const std::string build = BUILD_ID;
  const struct {
    const char* request;
    std::string reply;  // up to "elapsed_ms"
  } cases[] = {
      {R"({"cmd":"ping","id":7})", R"({"protocol":1,"ok":true,"cmd":"ping","id":7,"result":{"pong":true})"},
      {R"({"cmd":"ping","id":-3})", R"({"protocol":1,"ok":true,"cmd":"ping","result":{"pong":true})"},
      {R"({"cmd":"ping","id":2.5})", R"({"protocol":1,"ok":true,"cmd":"ping","id":2,"result":{"pong":true})"},
      {R"({"cmd":"ping","id":"x"})", R"({"protocol":1,"ok":true,"cmd":"ping","result":{"pong":true})"},
      {R"({"cmd":"version"})", R"({"protocol":1,"ok":true,"cmd":"version","result":{"app":"Glyphsafe","version":"1.10","build":")" +
                                   build + R"(","protocol":1})"},
      {R"({"cmd":"config.get"})",
       std::string(R"({"protocol":1,"ok":true,"cmd":"config.get","result":{)") + DEFAULT_SETTINGS + "}"},
  };
  for (const auto& c : cases) {
    const std::string reply = Request(c.request);
    EXPECT_EQ(Withoutelapsed(reply), c.reply) << c.request;
    // The comparison above has dropped the tail, so this checks that the whole reply still closes
    // its outer object.
    EXPECT_EQ(reply.back(), '}');
  }
}

TEST_F(Infocommands, helpListsTheCommandsAndNamesTheSocket) {
  const jv r = Parsed(Request(R"({"cmd":"help"})"));
  const jv* commands = At(r, "result.commands");
  ASSERT_NE(commands, nullptr);
  ASSERT_EQ(commands->items.size(), 17u);
  EXPECT_EQ(commands->items[0].str, "help");
  EXPECT_EQ(commands->items[16].str, "ping");
  EXPECT_NE(Textat(r, "result.summary").find("Unix domain socket"), std::string::npos);
  EXPECT_EQ(Textat(r, "result.quickstart"), "Run 'describe' for the full machine-readable manifest.");
}

TEST_F(Infocommands, describeIsTheManifestOfTwentyCommands) {
  const std::string reply = Request(R"({"cmd":"describe"})");
  const jv r = Parsed(reply);
  EXPECT_EQ(Intat(r, "result.protocol"), 1);
  EXPECT_EQ(Textat(r, "result.transport.type"), "unix-socket");
  EXPECT_EQ(Textat(r, "result.transport.name"), Controlsocketpath());
  EXPECT_EQ(Textat(r, "result.transport.discovery_file"), Controlfilepath());
  EXPECT_EQ(At(r, "result.conventions.error_codes")->items.size(), 8u);
  const jv* commands = At(r, "result.commands");
  ASSERT_NE(commands, nullptr);
  std::vector<std::string> names;
  for (const jv& c : commands->items) names.push_back(jget(&c, "name")->str);
  EXPECT_EQ(names, (std::vector<std::string>{"ping", "version", "describe", "status", "qualitymap", "config.get",
                                             "config.set", "geom.plan", "geom.set", "decode", "encode", "print", "save",
                                             "stop", "discard", "scan.list", "scan.source", "scan.preview", "scan",
                                             "quit"}));
  // Examples are objects with POSIX paths; parameters carry their details.
  EXPECT_EQ(At(r, "result.commands.9.example")->type, JV_OBJECT);
  EXPECT_EQ(Textat(r, "result.commands.9.example.file"), "/home/user/scans/page1.bmp");
  EXPECT_EQ(At(r, "result.commands.6.params")->items.size(), 18u);
  EXPECT_EQ(Intat(r, "result.commands.6.params.1.range.1"), 100);
  EXPECT_EQ(Intat(r, "result.commands.6.params.12.enum.1"), 2);
  EXPECT_EQ(Boolat(r, "result.commands.7.params.0.required"), true);
  EXPECT_EQ(Intat(r, "result.commands.7.params.1.default"), 1);
  EXPECT_NE(At(r, "result.commands.7.note_slots"), nullptr);
  EXPECT_NE(At(r, "result.commands.8.note"), nullptr);
  EXPECT_EQ(At(r, "result.commands.19.params")->items.size(), 1u);
  EXPECT_EQ(At(r, "result.commands.5.params")->items.size(), 0u);
  EXPECT_EQ(At(r, "result.workflows")->items.size(), 6u);
  EXPECT_EQ(Textat(r, "result.state_model.state"), "idle|decoding|encoding");
  EXPECT_EQ(Textat(r, "result.conventions.note_confirm"), "print, discard and quit require \"confirm\":true");
  EXPECT_EQ(reply.find("C:\\"), std::string::npos);
  EXPECT_EQ(reply.find("named-pipe"), std::string::npos);
}

TEST_F(Infocommands, statusWhenIdle) {
  const jv r = Parsed(Request(R"({"cmd":"status"})"));
  EXPECT_EQ(Textat(r, "result.state"), "idle");
  EXPECT_EQ(Intat(r, "result.settings.dpi"), 200);
  EXPECT_EQ(Intat(r, "result.twain.state"), 1);
  EXPECT_EQ(Textat(r, "result.twain.selected"), "");
  EXPECT_EQ(Textat(r, "result.block_geometry.mode"), "default");
  EXPECT_EQ(Textat(r, "result.block_geometry.pagesize_mode"), "default");
  EXPECT_EQ(Boolat(r, "result.block_geometry.applied_during_last_encode"), false);
  EXPECT_EQ(Boolat(r, "result.decode.active"), false);
  EXPECT_EQ(Boolat(r, "result.encode.active"), false);
  EXPECT_EQ(At(r, "result.files")->type, JV_ARRAY);
  EXPECT_EQ(At(r, "result.files")->items.size(), 0u);
  EXPECT_EQ(Intat(r, "result.last_message.kind"), 0);
  EXPECT_EQ(Intat(r, "result.server.pid"), static_cast<int>(::getpid()));
  EXPECT_EQ(Textat(r, "result.server.pipe"), Controlsocketpath());
}

TEST_F(Infocommands, statusShowsWhatTheMainLoopPublished) {
  Onmainthread([] {
    printdata.step = 4;
    printdata.datasize = 4000000000u;
    geommode = 1;
    geomlen = 12;
    geompack = 1;
    Reporterror("Unable to open \"x\"\tnow\x01");
    fproc[2].busy = 1;
    std::strcpy(reinterpret_cast<char*>(fproc[2].name), "r\xC3\xA9sum\xC3\xA9\".txt");
    fproc[2].nblock = 10;
    fproc[2].ndata = 7;
    fproc[2].rempages[0] = 2;
    fproc[2].rempages[1] = 5;
  });
  const std::string reply = Request(R"({"cmd":"status"})");
  const jv r = Parsed(reply);
  EXPECT_EQ(Textat(r, "result.state"), "encoding");
  EXPECT_EQ(Boolat(r, "result.encode.active"), true);
  // 4000000000 does not fit a 32-bit int, so the number is compared as the double the reader keeps
  // and not through Intat().
  EXPECT_EQ(At(r, "result.encode.datasize")->num, 4000000000.0);
  EXPECT_EQ(Textat(r, "result.block_geometry.mode"), "custom");
  EXPECT_EQ(Intat(r, "result.block_geometry.len"), 12);
  EXPECT_EQ(Textat(r, "result.block_geometry.pagesize_mode"), "layout");
  EXPECT_EQ(Intat(r, "result.last_message.kind"), 2);
  EXPECT_NE(reply.find(R"("text":"Unable to open \"x\"\tnow\u0001")"), std::string::npos) << reply;
  EXPECT_EQ(At(r, "result.files")->items.size(), 1u);
  EXPECT_EQ(Intat(r, "result.files.0.slot"), 2);
  // Names are flattened, not escaped: both bytes of each accented e and the quote turn into dots.
  // After "sum" come two dots for the letter, one for the quote and the real one before "txt".
  EXPECT_EQ(Textat(r, "result.files.0.name"), "r..sum....txt");
  EXPECT_EQ(Boolat(r, "result.files.0.complete"), false);
  EXPECT_EQ(At(r, "result.files.0.rempages")->items.size(), 2u);
  EXPECT_EQ(At(r, "result.files.0.ndata_delta"), nullptr);

  // printdata.step was set to 4 above and is not cleared here, so with both steps set the state
  // must name the decode.
  Onmainthread([] { procdata.step = 3; });
  EXPECT_EQ(Textat(Parsed(Request(R"({"cmd":"status"})")), "result.state"), "decoding");
}

TEST_F(Infocommands, everyReplyParsesWithPython) {
  Onmainthread([] {
    Reporterror("quote \" backslash \\ tab \t bell \x07");
    fproc[0].busy = 1;
    std::strcpy(reinterpret_cast<char*>(fproc[0].name), "\x01\x80\xFF\"\\");
  });
  Initqualitymap(2, 2);
  std::vector<std::string> replies;
  // Refusals must be valid JSON as well, so the list includes an unknown command and a request
  // that is an array and not an object.
  for (const char* request :
       {R"({"cmd":"ping","id":0})", R"({"cmd":"version"})", R"({"cmd":"help"})", R"({"cmd":"describe","id":9})",
        R"({"cmd":"status"})", R"({"cmd":"config.get"})",
        R"({"cmd":"config.set","dpi":9999,"margin_top":-1,"password":"p\u00e9\"","auto_save_path":"/a\"b\\c"})",
        R"({"cmd":"geom.plan","datasize":100000})", R"({"cmd":"geom.plan"})", R"({"cmd":"geom.set"})",
        R"({"cmd":"geom.set","cells":[1,0]})", R"({"cmd":"qualitymap"})", R"({"cmd":"nothing"})", "[1,2]"}) {
    replies.push_back(Request(request));
  }
  EXPECT_EQ(Pythonjsonerrors(replies, dir_), "");
}

// The fragment writers on snapshots made by hand.
std::string Fragment(const std::function<void()>& write) {
  // The writers emit members without braces around them, so a pair is added here to make the
  // result an object. resp_finish() ends the reply with a newline, which pop_back() takes off.
  resp_start();
  rstr("{");
  write();
  rstr("}");
  std::string text(resp_finish());
  text.pop_back();
  return text;
}

TEST(Fragments, filesWithSlotGrowthAndCompleteness) {
  t_snapshot s;
  s.slots[0].used = true;  // nothing read yet: never complete
  s.slots[3].used = true;
  std::memcpy(s.slots[3].name, "a\\b\x7F", 5);
  s.slots[3].nblock = s.slots[3].ndata = 4;
  s.slots[3].restoredbytes = 3000000000u;
  for (int i = 0; i < NREMPAGES; i++) s.slots[3].rempages[i] = i + 1;
  s.slots[0].missingpages = {1, 2};
  const int before[NFILE] = {-1, -1, -1, 1, -1};
  EXPECT_EQ(Fragment([&] { append_files(s, before); }),
            R"({"files":[{"slot":0,"name":"","page":0,"npages":0,"ndata":0,"nblock":0,"goodblocks":0,)"
            R"("badblocks":0,"restoredbytes":0,"recoveredblocks":0,"complete":false,"rempages":[],"ndata_delta":0,)"
            R"("blocks":{"total":0,"present":0,"rebuilt":0,"missing":0},"missing_pages":[1,2]},)"
            R"({"slot":3,"name":"a.b.","page":0,"npages":0,"ndata":4,"nblock":4,"goodblocks":0,"badblocks":0,)"
            R"("restoredbytes":3000000000,"recoveredblocks":0,"complete":true,"rempages":[1,2,3,4,5,6,7,8],)"
            R"("ndata_delta":3,"blocks":{"total":4,"present":4,"rebuilt":0,"missing":0},"missing_pages":[]}]})");
  EXPECT_EQ(Slotndata(s), (std::array<int, NFILE>{0, -1, -1, 4, -1}));
}

// JSON has no infinity or NaN, so a float that holds one is written as null and the reply stays
// parseable. The number of decimals depends on the field: two for the peaks, three for
// blockborder, the steps and sharpfactor, five for the angles. The finite values set here are
// exact in binary, -0.03125 being -1/32, so rounding cannot blur the expected text.
TEST(Fragments, geometryFormatsAndWritesNonFiniteAsNull) {
  t_snapshot s;
  s.decode.nposx = 28;
  s.decode.nposy = 45;
  s.decode.blockborder = 0.5f;
  s.decode.xpeak = 12.25f;
  s.decode.xstep = std::numeric_limits<float>::infinity();
  s.decode.xangle = -0.03125f;
  s.decode.yangle = std::numeric_limits<float>::quiet_NaN();
  s.decode.maxdotsize = 3;
  EXPECT_EQ(Fragment([&] { append_geometry(s); }),
            R"({"geometry":{"nposx":28,"nposy":45,"blockborder":0.500,"xpeak":12.25,"ypeak":0.00,"xstep":null,)"
            R"("ystep":0.000,"xangle":-0.03125,"yangle":null,"sharpfactor":0.000,"cmean":0,"cmin":0,"cmax":0,)"
            R"("maxdotsize":3}})");
}

}  // namespace
}  // namespace gs::test
