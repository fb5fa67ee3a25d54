#include "desktop/loopdriver.h"

#include <QMetaObject>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <utility>

#include "app/mainloop.h"

namespace gs {
namespace {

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
  Installloopwakeup();
}

Loopdriver::~Loopdriver() {
  if (active == this) active = nullptr;
}

void Loopdriver::Wake() { Wakeactive(); }

void Loopdriver::Kick() {
  // A quit (the control interface's, or SIGTERM) cancels the questions that
  // hold the loop, so that the step under them can return and the loop end.
  if (Loopheld() && Quitposted()) {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    return;
  }
  if (!quitreached_ && !Loopheld() && Mainloophaswork()) timer_.start();
}

void Loopdriver::Tick() {
  if (Loopheld()) {
    // The hold's end kicks the loop again; spinning meanwhile would only burn
    // the processor under a dialog.
    timer_.stop();
    return;
  }
  const bool go = Mainloopturn(false);
  if (go && Afterturnhook()) Afterturnhook()();
  if (!go) {
    // The quit stays posted, so that no later request is taken, until the
    // loop is closed for good.
    timer_.stop();
    quitreached_ = true;
    if (quit_) quit_();
    return;
  }
  // A dialog inside the turn may have stopped the timer from a nested loop.
  if (Mainloophaswork()) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

Loopdriver* Activeloopdriver() { return active; }

std::function<void()>& Afterturnhook() {
  static std::function<void()> hook;
  return hook;
}

void Installloopwakeup() {
  static bool installed = false;  // written once, before any thread posts
  if (installed) return;
  installed = true;
  Setwakeup([] { Wakeactive(); });
}

Loophold::Loophold() : scope_(std::make_unique<Jobstepscope>()) {}

Loophold::~Loophold() {
  scope_.reset();
  if (!Jobsteprunning()) Wakeactive();
}

bool Loopheld() { return Jobsteprunning(); }

}  // namespace gs
