#pragma once
// Running command handlers as the connection loop does: a request line is
// parsed, its "cmd" and "id" noted, the command table called, the reply taken. A
// main loop runs on its own thread for the handlers that hand work to it.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/mainloop.h"
#include "app/settingsfile.h"
#include "app/snapshot.h"
#include "base/settings.h"
#include "base/status.h"
#include "common/tempdir.h"
#include "control/dispatch.h"
#include "control/jsonreader.h"
#include "control/responsewriter.h"
#include "decoder/procdata.h"
#include "decoder/qualitymap.h"
#include "encoder/geometry.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"
#include "fileproc/fileproc.h"

namespace gs::test {

/// The reply line (without its line feed) to `line`.
inline std::string Request(const std::string& line) {
  resp_start();
  const char* cursor = line.c_str();
  const std::optional<jv> request = jparse_value(cursor);
  if (!request || request->type != JV_OBJECT) {
    resp_error("BAD_REQUEST", "line is not a valid JSON object");
  } else {
    if (const auto cmd = jstring_param(jget(&*request, "cmd"))) g_curcmd = std::string(*cmd);
    if (const auto id = jnumber_param(jget(&*request, "id")); id && *id >= 0) g_curid = *id;
    Dispatchrequest(*request);
  }
  std::string reply(resp_finish());
  if (!reply.empty() && reply.back() == '\n') reply.pop_back();
  return reply;
}

/// The reply with its variable end (",\"elapsed_ms\":N}") cut off.
inline std::string Withoutelapsed(const std::string& reply) {
  const std::size_t at = reply.rfind(",\"elapsed_ms\":");
  return at == std::string::npos ? reply : reply.substr(0, at);
}

/// The value at `path` in `root`: member names and array indexes separated
/// by dots ("result.commands.19.name"). Null when there is none.
inline const jv* At(const jv& root, std::string_view path) {
  const jv* node = &root;
  while (node != nullptr && !path.empty()) {
    const std::size_t dot = path.find('.');
    const std::string_view step = path.substr(0, dot);
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    if (node->type == JV_ARRAY) {
      const std::size_t i = std::stoul(std::string(step));
      node = i < node->items.size() ? &node->items[i] : nullptr;
    } else {
      node = jget(node, step);
    }
  }
  return node;
}

inline jv Parsed(const std::string& reply) {
  const char* cursor = reply.c_str();
  std::optional<jv> v = jparse_value(cursor);
  EXPECT_TRUE(v.has_value()) << reply;
  return v ? std::move(*v) : jv{};
}

inline int Intat(const jv& root, std::string_view path) {
  const jv* v = At(root, path);
  EXPECT_TRUE(v != nullptr && v->type == JV_NUMBER) << path;
  return v != nullptr ? static_cast<int>(v->num) : -1;
}

inline std::string Textat(const jv& root, std::string_view path) {
  const jv* v = At(root, path);
  EXPECT_TRUE(v != nullptr && v->type == JV_STRING) << path;
  return v != nullptr ? v->str : std::string();
}

inline std::optional<bool> Boolat(const jv& root, std::string_view path) {
  const jv* v = At(root, path);
  if (v == nullptr || v->type != JV_BOOL) return std::nullopt;
  return v->bval != 0;
}

/// Runs python3's json module over every line of `replies`; "" when all
/// parse, else what python said.
inline std::string Pythonjsonerrors(const std::vector<std::string>& replies, const Tempdir& dir) {
  const std::string file = dir.File("replies.jsonl");
  {
    std::ofstream out(file, std::ios::binary);
    for (const auto& r : replies) out << r << '\n';
  }
  const std::string errors = dir.File("python.err");
  const std::string command = std::string(GS_PYTHON) + " -c 'import json,sys\nfor n,l in enumerate(open(sys.argv[1],\"rb\"),1):\n"
                              "    v=json.loads(l)\n    assert isinstance(v,dict) and v[\"protocol\"]==1, n\n' '" +
                              file + "' 2>'" + errors + "'";
  if (std::system(command.c_str()) == 0) return {};
  std::ifstream in(errors);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Fresh application state, a settings file in a temporary folder, and the
/// main loop running on a thread of its own for the length of a test.
class Commandtest : public testing::Test {
 protected:
  void SetUp() override {
    Resetstate();
    Usesettingsfile(dir_.File("glyphsafe.ini"));
    // Jobs that stay where a test puts them.
    saved_ = Loopjobs();
    Loopjobs() = t_loopjobs{};
    Publishsnapshot();
    loop_ = std::thread([] { Runmainloop(); });
  }
  void TearDown() override {
    Stoploop();
    Loopjobs() = saved_;
    Usesettingsfile("");
    Resetstate();
  }
  void Stoploop() {
    if (!loop_.joinable()) return;
    Postquit();
    loop_.join();
  }

 public:
  static void Resetstate() {
    Defaultsettings();
    Releasefilevalues();
    pagesetup = t_pagesetup{};
    resx = resy = 0;
    geommode = geomlen = geompack = geomapplied = geomskipped = 0;
    gs_auto_pw[0] = '\0';
    gs_auto_pw_set = 0;
    gs_auto_outfile[0] = '\0';
    procdata.step = 0;
    printdata.step = 0;
    for (auto& f : fproc) f = t_fproc{};
    Clearlaststatus();
    Initqualitymap(0, 0);
  }
  /// Runs `change` on the main loop's thread and publishes what it did.
  static void Onmainthread(const std::function<void()>& change) {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    Postrequest([&] {
      change();
      Publishsnapshot();
      std::lock_guard<std::mutex> guard(lock);
      finished = true;
      done.notify_all();
    });
    std::unique_lock<std::mutex> guard(lock);
    done.wait(guard, [&] { return finished; });
  }

 protected:
  Tempdir dir_;
  t_loopjobs saved_;
  std::thread loop_;
};

}  // namespace gs::test
