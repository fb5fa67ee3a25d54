// config.set: member rules, clamping notes in order, the preset password and
// path, and margins that take effect in the page set-up and the settings file.

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "commandfixture.h"

namespace gs::test {
namespace {

using Configset = Commandtest;

// The "settings" object of a reply, as text (it holds no nested object).
std::string Settingstext(const std::string& reply) {
  // The first closing brace after the name ends the text and is included in it. A reply without
  // settings gives an empty string.
  const std::size_t at = reply.find("\"settings\":{");
  return at == std::string::npos ? std::string() : reply.substr(at, reply.find('}', at) - at + 1);
}

// A missing file reads as empty, which the margin test uses to show that nothing was written.
std::string Filetext(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty "adjusted" means the reply carries no note, even where a value was changed. Only the
// settings a case names are checked against numbers.
struct t_case {
  const char* request;
  const char* adjusted;
  std::vector<std::pair<const char*, int>> settings;  // members of "settings" after the change
};

TEST_F(Configset, membersClampNoteOrIgnore) {
  // Compression and redundancy are clamped without a note; each clamped margin adds its own. A
  // string or true for dpi leaves the default 200, 299.9 loses its fraction, and 1e300 ends at the
  // lower bound 20 rather than at 1200. When a member comes twice the first one counts. A margin
  // given without a unit sets the unit to 1.
  const t_case cases[] = {
      {R"({"cmd":"config.set","dpi":5000,"dotpercent":5})", "dpi clamped;dotpercent clamped;",
       {{"dpi", 1200}, {"dotpercent", 10}}},
      {R"({"cmd":"config.set","compression":12,"redundancy":1})", "", {{"compression", 9}, {"redundancy", 2}}},
      {R"({"cmd":"config.set","compression":-1,"redundancy":11})", "", {{"compression", 0}, {"redundancy", 10}}},
      {R"({"cmd":"config.set","dpi":"300"})", "", {{"dpi", 200}}},
      {R"({"cmd":"config.set","dpi":true})", "", {{"dpi", 200}}},
      {R"({"cmd":"config.set","dpi":1e300})", "dpi clamped;", {{"dpi", 20}}},
      {R"({"cmd":"config.set","dpi":299.9,"dotpercent":100})", "", {{"dpi", 299}, {"dotpercent", 100}}},
      {R"({"cmd":"config.set","header":0})", "", {{"header", 0}}},
      {R"({"cmd":"config.set","header":"yes"})", "", {{"header", 1}}},
      {R"({"cmd":"config.set","border":true,"encryption":2,"opentext":nan,"autosave":false,"bestquality":0})",
       "",
       {{"border", 1}, {"encryption", 1}, {"opentext", 1}, {"autosave", 0}, {"bestquality", 0}}},
      {R"({"cmd":"config.set","margin_top":-5})", "margin clamped;", {{"margin_top", 0}, {"margin_units", 1}}},
      {R"({"cmd":"config.set","margin_left":12000,"margin_right":20,"margin_bottom":10000})",
       "margin clamped;margin clamped;",
       {{"margin_left", 9999}, {"margin_right", 20}, {"margin_bottom", 9999}}},
      {R"({"cmd":"config.set","dpi":0,"margin_units":7,"margin_left":-1})",
       "dpi clamped;margin_units clamped;margin clamped;", {{"dpi", 20}, {"margin_units", 2}, {"margin_left", 0}}},
      {R"({"cmd":"config.set","dpi":20,"dpi":1200})", "", {{"dpi", 20}}},
      {R"({"cmd":"config.set","recovery_pages":3})", "", {{"recovery_pages", 3}}},
      {R"({"cmd":"config.set","recovery_pages":12})", "recovery_pages clamped;", {{"recovery_pages", 10}}},
  };
  for (const auto& c : cases) {
    // Each case starts from the defaults. The reset runs on the main loop's thread, which owns
    // this state, and is published before the request is sent.
    Onmainthread([] { Commandtest::Resetstate(); });
    const std::string reply = Request(c.request);
    const jv r = Parsed(reply);
    EXPECT_EQ(Boolat(r, "ok"), true) << reply;
    EXPECT_EQ(Textat(r, "result.adjusted"), c.adjusted) << c.request;
    for (const auto& [name, value] : c.settings) {
      EXPECT_EQ(Intat(r, std::string("result.settings.") + name), value) << c.request << " " << name;
    }
    // What the reply shows is what every later reader sees.
    EXPECT_EQ(Settingstext(Request(R"({"cmd":"config.get"})")), Settingstext(reply)) << c.request;
  }
}

TEST_F(Configset, presetPasswordIsCutWholeAndNeverShown) {
  const std::string forty(40, 'k');
  std::string reply = Request(R"({"cmd":"config.set","password":")" + forty + R"("})");
  jv r = Parsed(reply);
  EXPECT_EQ(Boolat(r, "result.settings.password_set"), true);
  EXPECT_EQ(Textat(r, "result.adjusted"), "password cut to 32 bytes;");
  EXPECT_EQ(reply.find("kkkk"), std::string::npos) << reply;
  std::string stored;
  // The password is read on the main loop's thread, where the settings live. Onmainthread returns
  // only after the lambda has run, so capturing a local by reference is fine.
  Onmainthread([&] { stored = gs_auto_pw; });
  EXPECT_EQ(stored, forty.substr(0, 32));

  // 31 bytes and a two-byte letter: the letter does not fit and goes whole.
  const std::string accented = std::string(31, 'a') + "\xC3\xA9";
  // Cutting at 32 bytes would leave half of the letter, since 31 and 2 make 33.
  r = Parsed(Request(R"({"cmd":"config.set","password":")" + accented + R"("})"));
  Onmainthread([&] { stored = gs_auto_pw; });
  EXPECT_EQ(stored, std::string(31, 'a'));
  // 30 bytes and the letter fit exactly.
  const std::string fits = std::string(30, 'a') + "\xC3\xA9";
  r = Parsed(Request(R"({"cmd":"config.set","password":")" + fits + R"("})"));
  EXPECT_EQ(Textat(r, "result.adjusted"), "");
  Onmainthread([&] { stored = gs_auto_pw; });
  EXPECT_EQ(stored, fits);

  for (const char* clear : {R"({"cmd":"config.set","password":null})", R"({"cmd":"config.set","password":""})"}) {
    // A password is set before each clearing request, so the second one does not pass merely
    // because the first had cleared it.
    Request(R"({"cmd":"config.set","password":"secret"})");
    r = Parsed(Request(clear));
    EXPECT_EQ(Boolat(r, "result.settings.password_set"), false) << clear;
    // Text and flag are joined into one string: "0" means an empty password and a cleared flag,
    // where "secret1" would mean both are still set.
    Onmainthread([&] { stored = std::string(gs_auto_pw) + std::to_string(gs_auto_pw_set); });
    EXPECT_EQ(stored, "0") << clear;
  }
  // Other kinds leave it as it is.
  Request(R"({"cmd":"config.set","password":"secret"})");
  r = Parsed(Request(R"({"cmd":"config.set","password":7})"));
  EXPECT_EQ(Boolat(r, "result.settings.password_set"), true);
  EXPECT_EQ(Filetext(dir_.File("glyphsafe.ini")).find("secret"), std::string::npos);
}

TEST_F(Configset, autoSavePathIsSetClearedOrRefusedWhole) {
  jv r = Parsed(Request(R"({"cmd":"config.set","auto_save_path":"/tmp/out/"})"));
  EXPECT_EQ(Textat(r, "result.settings.auto_save_path"), "/tmp/out/");
  // A number is ignored and the path stays, while null clears it.
  r = Parsed(Request(R"({"cmd":"config.set","auto_save_path":5})"));
  EXPECT_EQ(Textat(r, "result.settings.auto_save_path"), "/tmp/out/");
  r = Parsed(Request(R"({"cmd":"config.set","auto_save_path":null})"));
  EXPECT_EQ(Textat(r, "result.settings.auto_save_path"), "");

  // The slash and PATH_BYTES - 2 letters make PATH_BYTES - 1 characters, which leaves one byte for
  // the terminating zero. The request further down adds one more letter and is refused.
  const std::string longest = "/" + std::string(PATH_BYTES - 2, 'p');
  r = Parsed(Request(R"({"cmd":"config.set","auto_save_path":")" + longest + R"("})"));
  EXPECT_EQ(Textat(r, "result.settings.auto_save_path"), longest);
  const std::string reply =
      Request(R"({"cmd":"config.set","dpi":300,"auto_save_path":")" + longest + R"(p"})");
  EXPECT_EQ(Withoutelapsed(reply),
            R"({"protocol":1,"ok":false,"cmd":"config.set","error":{"code":"BAD_REQUEST",)"
            R"("message":"auto_save_path path too long"})");
  r = Parsed(Request(R"({"cmd":"config.get"})"));
  // The dpi of the refused request was valid but was not applied either: the default 200 is still
  // there.
  EXPECT_EQ(Intat(r, "result.settings.dpi"), 200);
  EXPECT_EQ(Textat(r, "result.settings.auto_save_path"), longest);
}

TEST_F(Configset, marginsTakeEffectInThePageSetupAndTheSettingsFile) {
  {
    // The file starts with a key that is no margin and with only two of the five margin keys, to
    // show what is kept, replaced and added.
    std::ofstream ini(dir_.File("glyphsafe.ini"));
    ini << "[Settings]\nRaster=300\nMargin units=1\nMargin left=1000\n";
  }
  // Paper and minimum margins are set in thousandths of an inch, so the change of unit below has
  // something to convert.
  Onmainthread([] {
    marginunits = 1;
    pagesetup.units = Marginunit::thousandthsinch;
    pagesetup.paperwidth = 8270;
    pagesetup.paperheight = 11690;
    pagesetup.minleft = pagesetup.mintop = 250;
    pagesetup.minright = pagesetup.minbottom = 100;
  });
  // The margins sent along are already in the new unit and are stored as given; 2500 here is 25
  // mm.
  const jv r = Parsed(Request(
      R"({"cmd":"config.set","margin_units":2,"margin_left":2500,"margin_right":1000,"margin_top":1000,)"
      R"("margin_bottom":1250})"));
  EXPECT_EQ(Textat(r, "result.adjusted"), "");
  t_pagesetup ps;
  Onmainthread([&] { ps = pagesetup; });
  EXPECT_EQ(ps.units, Marginunit::hundredthsmm);
  // One thousandth of an inch is 2.54 hundredths of a millimetre: 8270 gives 21005.8 and the
  // fraction is dropped. The minimum of 250 becomes 635 in the same way.
  EXPECT_EQ(ps.paperwidth, 21005);  // A4 stays A4 in the new unit
  EXPECT_EQ(ps.paperheight, 29692);
  EXPECT_EQ(ps.minleft, 635);
  EXPECT_EQ(ps.minright, 254);
  EXPECT_EQ(ps.left, 2500);
  EXPECT_EQ(ps.right, 1000);
  EXPECT_EQ(ps.top, 1000);
  EXPECT_EQ(ps.bottom, 1250);
  // Raster keeps its line, the two margin keys present change in place, and the other three follow
  // at the end.
  EXPECT_EQ(Filetext(dir_.File("glyphsafe.ini")),
            "[Settings]\nRaster=300\nMargin units=2\nMargin left=2500\nMargin right=1000\nMargin top=1000\n"
            "Margin bottom=1250\n");

  // A unit that is no number changes no value but still writes the five keys.
  std::remove(dir_.File("glyphsafe.ini").c_str());
  const jv again = Parsed(Request(R"({"cmd":"config.set","margin_units":"x"})"));
  EXPECT_EQ(Intat(again, "result.settings.margin_units"), 2);
  Onmainthread([&] { ps = pagesetup; });
  // The unit stays 2, so the paper must not be converted a second time.
  EXPECT_EQ(ps.paperwidth, 21005);
  EXPECT_EQ(Filetext(dir_.File("glyphsafe.ini")),
            "[Settings]\nMargin units=2\nMargin left=2500\nMargin right=1000\nMargin top=1000\nMargin bottom=1250\n");

  // Settings other than margins stay in memory.
  std::remove(dir_.File("glyphsafe.ini").c_str());
  Request(R"({"cmd":"config.set","dpi":300})");
  EXPECT_EQ(Filetext(dir_.File("glyphsafe.ini")), "");
}

TEST_F(Configset, theFirstUnitGivenKeepsThePaperAsItWas) {
  // The fixture's reset leaves the page set-up without paper or unit, so this margin is what
  // brings in unit 1.
  const jv r = Parsed(Request(R"({"cmd":"config.set","margin_left":700})"));
  EXPECT_EQ(Intat(r, "result.settings.margin_units"), 1);
  t_pagesetup ps;
  Onmainthread([&] { ps = pagesetup; });
  EXPECT_EQ(ps.units, Marginunit::thousandthsinch);
  // The zero size is kept as it is and no A4 numbers are filled in.
  EXPECT_EQ(ps.paperwidth, 0);  // unknown paper stays unknown: A4
  EXPECT_EQ(ps.left, 700);
  EXPECT_EQ(ps.right, 400);
}

// One writer: a change waits for the job step that runs, while readers answer
// at once from the snapshot published before it.
TEST_F(Configset, aChangeWaitsForTheRunningStepWhileStatusAnswersAtOnce) {
  // The mutex guards both flags, and the one condition variable serves both directions: the step
  // reports that it is inside, the test lets it go.
  std::mutex lock;
  std::condition_variable changed;
  bool inside = false, release = false;
  int dpiduringstep = -1;
  Onmainthread([&] {
    // A decode step above 0 makes the state "decoding", and Onmainthread publishes that before the
    // loop enters the blocking step.
    procdata.step = 1;
    Loopjobs().decodestep = [&] {
      std::unique_lock<std::mutex> guard(lock);
      inside = true;
      changed.notify_all();
      changed.wait(guard, [&] { return release; });
      // The dpi is read after the release but still inside the step, so a change let in too early
      // would show as 300. Setting the step to 0 then ends the job.
      dpiduringstep = dpi;
      procdata.step = 0;
    };
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    // Without this wait the requests could be handled before the step blocks the loop.
    changed.wait(guard, [&] { return inside; });
  }
  // The main loop is held here, so an answer that needed it would never come. EXPECT lets the test
  // go on to the release after a failure; returning early would leave the loop stuck.
  EXPECT_EQ(Textat(Parsed(Request(R"({"cmd":"status"})")), "result.state"), "decoding");
  std::string reply;
  // The change needs a thread of its own: its reply comes only after the step ends, and this
  // thread has yet to release that step.
  std::thread client([&reply] { reply = Request(R"({"cmd":"config.set","dpi":300})"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the change be posted
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
    changed.notify_all();
  }
  // Joining comes before the checks because the client writes the reply. The loop has left the
  // step by then, so dpiduringstep is set too.
  client.join();
  EXPECT_EQ(dpiduringstep, 200);
  EXPECT_EQ(Intat(Parsed(reply), "result.settings.dpi"), 300);
  // The step refers to locals of this test, so it is removed on the loop's thread before they go
  // out of scope.
  Onmainthread([] { Loopjobs().decodestep = nullptr; });
}

}  // namespace
}  // namespace gs::test
