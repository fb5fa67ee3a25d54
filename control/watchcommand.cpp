// "watch": streams the running job as it goes, one line for each change of
// its progress and for each page and file event, read from the snapshots the
// main loop publishes (so it never waits for the main thread). The last line,
// once no job runs any more, is the command's own reply.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/snapshot.h"
#include "control/commands.h"
#include "control/connection.h"
#include "control/fragments.h"
#include "control/jsonreader.h"
#include "control/responsewriter.h"

namespace gs {
namespace {

constexpr int LOOK_MS = 20;  // how often the newest snapshot is looked at

const char* Statename(const t_snapshot& s) {
  return s.decode.step != 0 ? "decoding" : s.encode.step != 0 ? "encoding" : "idle";
}

bool Running(const t_snapshot& s) { return s.decode.step != 0 || s.encode.step != 0; }

// How far the job is: the decoder by the block it looks at, the encoder by
// the bytes read.
int Percent(const t_snapshot& s) {
  if (s.decode.step != 0) {
    const t_decodeview& d = s.decode;
    const long long cells = static_cast<long long>(d.nposx) * d.nposy;
    if (cells <= 0) return 0;
    return static_cast<int>(std::clamp((static_cast<long long>(d.posy) * d.nposx + d.posx) * 100 / cells, 0LL, 100LL));
  }
  if (s.encode.step != 0) {
    const t_encodeview& e = s.encode;
    return e.origsize == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(100, 100ull * e.readsize / e.origsize));
  }
  return 100;
}

// Sends one line of the stream, in the envelope of the request in hand.
bool Sendevent(const std::function<void()>& members) {
  resp_restart();
  resp_ok_begin();
  members();
  resp_ok_end();
  const bool sent = Sendnow(resp_finish());
  resp_restart();
  return sent;
}

bool Sendprogress(const t_snapshot& s) {
  return Sendevent([&s] {
    rf("\"event\":\"progress\",\"state\":\"%s\",\"percent\":%d,", Statename(s), Percent(s));
    rf("\"pages_written\":%lu,\"message\":{\"kind\":%d,\"text\":", static_cast<unsigned long>(s.encode.pageswritten),
       s.lastkind);
    rjsonstr(Shownstatus(s.lasttext));
    rstr("}");
  });
}

// The events of slot `i` between two snapshots; false when the client is gone.
bool Sendslotevents(int i, const t_slotview& was, const t_slotview& now) {
  const auto file = [i](const t_slotview& v, const char* what) {
    return Sendevent([&] {
      rf("\"event\":\"file\",\"what\":\"%s\",\"slot\":%d,\"name\":", what, i);
      rjsonstr(Safeslotname(v));
      rf(",\"npages\":%d,\"ndata\":%d,\"nblock\":%d", v.npages, v.ndata, v.nblock);
    });
  };
  const auto complete = [](const t_slotview& v) { return v.used && Complete(v); };
  if (was.used && !now.used) return file(was, "closed");
  if (!now.used) return true;
  if (!was.used && !file(now, "started")) return false;
  if (now.ndata != (was.used ? was.ndata : 0) || now.goodblocks != (was.used ? was.goodblocks : 0)) {
    const bool sent = Sendevent([&] {
      rf("\"event\":\"page\",\"slot\":%d,\"page\":%d,\"ndata\":%d,\"nblock\":%d,\"goodblocks\":%d,\"badblocks\":%d,"
         "\"rempages\":[",
         i, now.page, now.ndata, now.nblock, now.goodblocks, now.badblocks);
      for (int k = 0; k < NREMPAGES && now.rempages[k] != 0; k++) rf(k > 0 ? ",%d" : "%d", now.rempages[k]);
      rstr("]");
    });
    if (!sent) return false;
  }
  if (complete(now) && !complete(was)) return file(now, "complete");
  return true;
}

bool Sendpagewritten(std::uint32_t pages) {
  return Sendevent([pages] {
    rf("\"event\":\"page\",\"state\":\"encoding\",\"pages_written\":%lu", static_cast<unsigned long>(pages));
  });
}

// The events between two snapshots; false when the client is gone.
bool Sendchanges(const t_snapshot& was, const t_snapshot& now) {
  for (int i = 0; i < NFILE; i++) {
    if (!Sendslotevents(i, was.slots[i], now.slots[i])) return false;
  }
  for (std::uint32_t n = was.encode.pageswritten + 1; n <= now.encode.pageswritten; n++) {
    if (!Sendpagewritten(n)) return false;
  }
  const bool moved = std::string_view(Statename(now)) != Statename(was) || Percent(now) != Percent(was) ||
                     now.lasttext != was.lasttext || now.lastkind != was.lastkind;
  return !moved || !Running(now) || Sendprogress(now);
}

}  // namespace

void c_watch(const jv& request) {
  const int timeout = jint_param(jget(&request, "timeout_ms")).value_or(INT_MAX);
  const bool wait = jbool_param(jget(&request, "wait")).value_or(false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout, 0));
  std::shared_ptr<const t_snapshot> was = Takesnapshot();
  std::shared_ptr<const t_snapshot> now = was;
  bool gone = false;
  if (!Running(*was) && wait) {
    // Said at once, so that the client knows it may start the job now.
    gone = !Sendevent([] { rstr("\"event\":\"waiting\",\"state\":\"idle\""); });
    while (!gone && now->jobsstarted == was->jobsstarted && std::chrono::steady_clock::now() < deadline) {
      gone = Clienthungup(LOOK_MS);
      now = Takesnapshot();
    }
  }
  // A job that started, even one that ended again between two looks.
  if (!Running(*now) && now->jobsstarted == was->jobsstarted) {
    resp_ok_begin();
    rstr("\"watching\":false,\"state\":\"idle\"");
    return resp_ok_end();
  }
  if (Running(*was)) {
    gone = gone || !Sendevent([&was] { rf("\"event\":\"start\",\"state\":\"%s\"", Statename(*was)); }) ||
           !Sendprogress(*was);
  } else {
    // Told from the idle state before it, so that nothing of the job is left out.
    const char* state = Running(*now) ? Statename(*now) : "started";
    gone = gone || !Sendevent([state] { rf("\"event\":\"start\",\"state\":\"%s\"", state); });
  }
  bool timedout = false;
  while (!gone) {
    now = Takesnapshot();
    if (now->serial != was->serial) {
      gone = !Sendchanges(*was, *now);
      was = now;
    }
    if (!Running(*now)) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      timedout = true;
      break;
    }
    gone = gone || Clienthungup(LOOK_MS);
  }
  resp_ok_begin();
  rf("\"watching\":true,\"event\":\"end\",\"state\":\"%s\",\"timeout\":%s,", Statename(*was),
     timedout ? "true" : "false");
  append_message();
  rstr(",");
  append_files(*was);
  resp_ok_end();
}

}  // namespace gs
