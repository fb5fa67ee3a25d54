// What the window costs a decode: one reference page decoded through the
// desktop program's loop (map and status line painted per cell, offscreen)
// against the same page through the core's own loop with no window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QUrl>
#include <memory>

#include "desktop/desktop.h"
#include "desktop/loopdriver.h"
#include "desktop/mainwindow.h"
#include "app/jobstate.h"
#include "app/mainloop.h"
#include "base/settings.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "fileproc/fileproc.h"

namespace {

const char* const PAGE = GS_REFERENCE_DIR "/multi_0001.bmp";

void Reset() {
  gs::Defaultsettings();
  gs::autosave = 0;
  for (int i = 0; i < gs::NFILE; i++) gs::Closefproc(i);
}

void Decodethroughwindow(benchmark::State& state) {
  Reset();
  gs::Mainwindow window;
  gs::Installguihooks(&window);
  gs::Loopdriver driver([] {});
  window.show();
  for (auto _ : state) {
    Reset();
    window.Queuefiles({QUrl::fromLocalFile(QString::fromLatin1(PAGE))});
    while (gs::Jobactive() || gs::Mainloophaswork()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  state.counters["cells"] = gs::procdata.nposx * gs::procdata.nposy;
  gs::Installguihooks(nullptr);
}
BENCHMARK(Decodethroughwindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void Decodewithoutwindow(benchmark::State& state) {
  for (auto _ : state) {
    Reset();
    if (gs::Decodebitmap(PAGE) != 0) state.SkipWithError("page not read");
    while (gs::Jobactive()) gs::Mainloopturn(false);
  }
  state.counters["cells"] = gs::procdata.nposx * gs::procdata.nposy;
}
BENCHMARK(Decodewithoutwindow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
