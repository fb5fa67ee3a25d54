#include "app/gui/loopdriver.h"

#include <QMetaObject>
#include <QCoreApplication>
#include <utility>

#include "app/mainloop.h"
#include "app/snapshot.h"

namespace gs {
namespace {

int holds;
Loopdriver* active;  // main thread only

// Any thread: the kick runs on the main thread, through the application
// object, which outlives every driver; a driver gone by then is not asked.
void Wakeactive() {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [] {
      if (active != nullptr) active->Kick();
    }, Qt::QueuedConnection);
}

}  // namespace

Loopdriver::Loopdriver(std::function<void()> quit, QObject* parent) : QObject(parent), quit_(std::move(quit)) {
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &Loopdriver::Tick);
  active = this;
  Setwakeup([] { Wakeactive(); });
}

Loopdriver::~Loopdriver() {
  if (active == this) active = nullptr;
}

void Loopdriver::Wake() { Wakeactive(); }

void Loopdriver::Kick() {
  if (!Loopheld() && Mainloophaswork()) timer_.start();
}

void Loopdriver::Tick() {
  if (Loopheld()) {
    // The hold's end kicks the loop again; spinning meanwhile would only burn
    // the processor under a dialog.
    timer_.stop();
    return;
  }
  bool go = true;
  // Held without the hold's wake-up: the timer goes on by itself.
  holds++;
  go = Mainloopturn(false);
  Publishsnapshot();
  holds--;
  if (!go) {
    timer_.stop();
    Runmainloop();  // spends the quit, which nothing else is waiting for now
    if (quit_) quit_();
    return;
  }
  if (!Mainloophaswork()) timer_.stop();
}

Loopdriver* Activeloopdriver() { return active; }

Loophold::Loophold() { holds++; }

Loophold::~Loophold() {
  if (--holds == 0) Wakeactive();
}

bool Loopheld() { return holds > 0; }

}  // namespace gs
