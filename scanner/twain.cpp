#include "scanner/twain.h"

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "base/status.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "scanner/negotiate.h"
#include "scanner/saneapi.h"
#include "scanner/saneoption.h"
#include "scanner/scannerhooks.h"
#include "scanner/scanreader.h"

namespace gs {

int twainstate = 1;

char gs_scan_source[SCAN_NAME_BYTES];
char gs_scan_source_name[SCAN_NAME_BYTES];
char gs_scan_list[SCAN_LIST_BYTES];
char gs_scan_default[SCAN_NAME_BYTES];
int gs_scan_showui = 1;
int gs_scan_pixeltype = PIXEL_GRAY;
int gs_scan_dpi = 0;
int gs_scan_has_frame = 0;
float gs_scan_frame[4];
char gs_scan_cap_report[SCAN_REPORT_BYTES];

namespace {

// Once the clock has run out, how long the main thread waits for a
// cancelled reader before it looks again on a later turn.
constexpr auto CANCEL_WAIT = std::chrono::milliseconds(2000);

// The source chosen from the list, used when no name is asked for.
std::string chosensource;
SANE_Handle device = nullptr;
std::unique_ptr<Scanreader> reader;
bool expired = false;  // the transfer ran out of time and was cancelled
// Every acquisition has a number, and so do its picture and its watchers.
std::uint64_t acquisition = 0;
struct t_waitingpicture {
  std::vector<std::uint8_t> dib;
  std::uint64_t acquisition;
};
std::deque<t_waitingpicture> waiting;  // pictures not yet decoded
std::vector<std::pair<std::uint64_t, std::function<void(bool)>>> watchers;
std::uint32_t delivered = 0;

void Tellwatchers(std::uint64_t which, bool taken) {
  std::vector<std::function<void(bool)>> due;
  for (auto it = watchers.begin(); it != watchers.end();) {
    if (it->first == which) {
      due.push_back(std::move(it->second));
      it = watchers.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& watcher : due) watcher(taken);
}

// The devices of the last listing: a listing may look for network scanners
// and take seconds, so an acquisition lists again only for a name it lacks.
std::vector<std::string> knowndevices;
std::vector<std::string> knownlabels;  // vendor and model of each

// The devices SANE lists now, in its order.
std::vector<std::string> Devicenames() {
  std::vector<std::string> names, labels;
  const SANE_Device** list = nullptr;
  if (Saneapi().get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list != nullptr) {
    for (; *list != nullptr; list++) {
      const SANE_Device& d = **list;
      if (d.name == nullptr || d.name[0] == '\0') continue;
      names.emplace_back(d.name);
      std::string label = d.vendor != nullptr ? d.vendor : "";
      if (d.model != nullptr && d.model[0] != '\0') label += (label.empty() ? "" : " ") + std::string(d.model);
      labels.push_back(std::move(label));
    }
  }
  knowndevices = names;
  knownlabels = std::move(labels);
  return names;
}

// The listed device whose name equals `name` ignoring case.
std::string Finddevice(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names) {
    if (n.size() == name.size() && ::strncasecmp(n.c_str(), name.data(), name.size()) == 0) return n;
  }
  return {};
}

std::string Defaultdevice(const std::vector<std::string>& names) {
  if (const char* env = std::getenv("SANE_DEFAULT_DEVICE"); env != nullptr && env[0] != '\0') {
    if (std::string found = Finddevice(names, env); !found.empty()) return found;
  }
  return names.empty() ? std::string() : names.front();
}

// A name the fixed buffers and the "|"-joined list can carry whole.
bool Listable(const std::string& name) {
  return name.size() < SCAN_NAME_BYTES && name.find('|') == std::string::npos;
}

// Opening the manager on demand, then requiring state 3.
bool Manager() { return OpenTWAINmanager() == 0 && twainstate == 3; }

void Closedevice() {
  if (device != nullptr) Saneapi().close(device);
  device = nullptr;
}

// The transfer is over: the reader is joined, the source closed.
void Endtransfer() {
  std::vector<std::uint8_t> picture;
  Readresult result = Readresult::failed;
  if (reader) {
    result = reader->Result();
    picture = reader->Join();
    reader.reset();
  }
  twainstate = 4;
  Closedevice();
  twainstate = 3;
  if (result == Readresult::picture && !picture.empty()) {
    waiting.push_back({std::move(picture), acquisition});
  } else {
    // The dump belongs to this acquisition only.
    gs_scan_rawfile[0] = '\0';
    if (result == Readresult::failed || expired) Reporterror("transfer failed");
    Tellwatchers(acquisition, false);
  }
  expired = false;
  Deliverscannedpictures();
  Updatebuttons();
}

bool Timedout(const Scanreader& r) {
  const auto now = Scanreader::Clock::now();
  const t_scanlimits& limits = Scanlimits();
  return now - r.Started() > std::chrono::milliseconds(limits.transfer_ms) ||
         now - r.Lastprogress() > std::chrono::milliseconds(limits.stall_ms);
}

t_scansettings Pinnedsettings() {
  t_scansettings s;
  s.dpi = gs_scan_dpi;
  s.pixeltype = gs_scan_pixeltype;
  s.hasframe = gs_scan_has_frame != 0;
  for (int i = 0; i < 4; i++) s.frame[i] = gs_scan_frame[i];
  return s;
}

}  // namespace

t_scannerhooks& Scannerhooks() {
  static t_scannerhooks hooks;
  return hooks;
}

t_scanlimits& Scanlimits() {
  static t_scanlimits limits;
  return limits;
}

int LoadTWAINlibrary() {
  if (!Sanelibraryloaded() && !Loadsanelibrary()) return 0;
  if (twainstate < 2) twainstate = 2;
  return 1;
}

void CloseTWAINlibrary() { Unloadsanelibrary(); }

int OpenTWAINmanager() {
  if (twainstate >= 3) return 0;
  if (twainstate != 2 || !Sanelibraryloaded()) return -1;
  SANE_Int version = 0;
  if (Saneapi().init(&version, nullptr) != SANE_STATUS_GOOD) return -1;
  twainstate = 3;
  return 0;
}

int CloseTWAINmanager() {
  if (CloseTWAINinterface() != 0) return -1;
  if (twainstate != 3) return 0;
  Saneapi().exit();
  knowndevices.clear();
  knownlabels.clear();
  twainstate = 2;
  return 0;
}

int SelectTWAINsource() {
  if (!Manager()) {
    gs_scan_source_name[0] = '\0';
    return -1;
  }
  const std::vector<std::string> names = Devicenames();
  std::string found;
  if (gs_scan_source[0] != '\0') {
    found = Finddevice(names, gs_scan_source);
    SANE_Handle h = nullptr;
    if (found.empty() || !Listable(found) || Saneapi().open(found.c_str(), &h) != SANE_STATUS_GOOD) found.clear();
    if (h != nullptr) Saneapi().close(h);
  } else {
    std::string chosen;
    const std::string current = gs_scan_source_name[0] != '\0' ? gs_scan_source_name : chosensource;
    const t_scannerhooks& hooks = Scannerhooks();
    if (hooks.selectsource && hooks.selectsource(names, knownlabels, current, chosen)) {
      found = Finddevice(names, chosen);
    }
    if (!Listable(found)) found.clear();
    if (!found.empty()) chosensource = found;
  }
  Copytext(gs_scan_source_name, sizeof gs_scan_source_name, found.c_str());
  return found.empty() ? -1 : 0;
}

int ListTWAINsources() {
  gs_scan_list[0] = '\0';
  gs_scan_default[0] = '\0';
  // SANE lists devices while one of them scans, too.
  if (OpenTWAINmanager() != 0 || twainstate < 3) return -1;
  const std::vector<std::string> names = Devicenames();
  std::string list;
  for (const std::string& name : names) {
    if (!Listable(name) || list.size() + (list.empty() ? 0 : 1) + name.size() >= SCAN_LIST_BYTES) continue;
    if (!list.empty()) list += '|';
    list += name;
  }
  Copytext(gs_scan_list, sizeof gs_scan_list, list.c_str());
  const std::string def = Defaultdevice(names);
  if (Listable(def)) Copytext(gs_scan_default, sizeof gs_scan_default, def.c_str());
  return 0;
}

void Knownsources(std::vector<std::string>& names, std::vector<std::string>& labels) {
  names = knowndevices;
  labels = knownlabels;
}

int OpenTWAINinterface() {
  if (!Manager()) return -1;
  auto pick = [](const std::vector<std::string>& names) {
    if (gs_scan_source_name[0] != '\0') return Finddevice(names, gs_scan_source_name);
    return chosensource.empty() ? Defaultdevice(names) : Finddevice(names, chosensource);
  };
  auto open = [](const std::string& n, SANE_Handle& handle) {
    handle = nullptr;
    return !n.empty() && Listable(n) && Saneapi().open(n.c_str(), &handle) == SANE_STATUS_GOOD && handle != nullptr;
  };
  SANE_Handle h = nullptr;
  std::string name = pick(knowndevices);
  // Not among the known ones, or gone since: list again.
  if (!open(name, h)) name = pick(Devicenames());
  if (h == nullptr && !open(name, h)) {
    Reporterror("There are no scanner devices on the system");
    gs_scan_source_name[0] = '\0';
    return -1;
  }
  device = h;
  twainstate = 4;
  if (const char* options = std::getenv("GLYPHSAFE_SANE_OPTIONS"); options != nullptr) Setoptionlist(h, options);
  Copytext(gs_scan_source_name, sizeof gs_scan_source_name, name.c_str());

  t_scansettings settings = Pinnedsettings();
  if (gs_scan_showui != 0) {
    // SANE has no driver dialog: the program asks for the settings itself.
    const t_scannerhooks& hooks = Scannerhooks();
    if (!hooks.scansettings || !hooks.scansettings(name, Describesource(h), settings)) {
      CloseTWAINinterface();
      return -1;
    }
    // The next time the dialog starts from what the user chose now.
    gs_scan_dpi = settings.dpi;
    gs_scan_pixeltype = settings.pixeltype;
    gs_scan_has_frame = settings.hasframe ? 1 : 0;
    for (int i = 0; i < 4; i++) gs_scan_frame[i] = settings.frame[i];
  }
  Copytext(gs_scan_cap_report, sizeof gs_scan_cap_report, Negotiate(h, settings).c_str());

  try {
    reader = std::make_unique<Scanreader>();
    reader->Start(h, Currentdpi(h), [] {
      const t_scannerhooks& hooks = Scannerhooks();
      if (hooks.transferended) hooks.transferended();
    });
  } catch (const std::exception&) {
    reader.reset();
    CloseTWAINinterface();
    Reporterror("Unable to open scanner");
    return -1;
  }
  expired = false;
  acquisition++;
  twainstate = 5;
  return 0;
}

int AcquireTWAINheadless() {
  if (!Manager() && twainstate != 4) return -1;
  if (twainstate != 3 && twainstate != 4) return -1;
  if (twainstate == 4) CloseTWAINinterface();
  return OpenTWAINinterface() == 0 ? 0 : -1;
}

int CloseTWAINinterface() {
  if (twainstate == 5) {
    if (reader) {
      reader->Stop();
      reader.reset();
    }
    expired = false;
    gs_scan_rawfile[0] = '\0';
    twainstate = 4;
    Tellwatchers(acquisition, false);
  }
  if (twainstate == 4) {
    Closedevice();
    twainstate = 3;
  }
  return 0;
}

int GetpicturefromTWAIN() {
  if (twainstate != 5 || !reader) return -1;
  if (reader->Result() == Readresult::running) {
    if (!expired && Timedout(*reader)) {
      expired = true;
      reader->Cancel();
    }
    if (!expired) return 0;
    if (!reader->Waitfinished(CANCEL_WAIT)) {
      reader->Interrupt();  // it did not come back from the device
      return 0;
    }
  }
  Endtransfer();
  return 0;
}

int Deliverscannedpictures() {
  while (!waiting.empty() && procdata.step == 0) {
    t_waitingpicture picture = std::move(waiting.front());
    waiting.pop_front();
    const bool taken = ProcessDIB(picture.dib, 0) == 0;
    picture.dib = {};
    if (taken) {
      delivered++;
    } else {
      Reporterror("Scanned picture cannot be decoded (too small or too large)");
    }
    Tellwatchers(picture.acquisition, taken);
    if (taken) break;  // the decoder has a page now; the next one waits for it
  }
  return static_cast<int>(waiting.size());
}

void Waitforpicture(int ms) {
  if (twainstate == 5 && reader) reader->Waitfinished(std::chrono::milliseconds(ms));
}

void Whenpicturetaken(std::function<void(bool delivered)> taken) {
  if (twainstate != 5) {
    taken(false);
    return;
  }
  watchers.emplace_back(acquisition, std::move(taken));
}

std::uint32_t Scannedpicturecount() { return delivered; }

}  // namespace gs
