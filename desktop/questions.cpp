#include "desktop/questions.h"

#include <QApplication>
#include <QMessageBox>

#include "desktop/loopdriver.h"

namespace gs {
bool Messageboxquestion(const QString& title, const QString& text) {
  return QMessageBox::question(QApplication::activeWindow(), title, text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

std::function<bool(const QString& title, const QString& text)>& Questionrunner() {
  static std::function<bool(const QString&, const QString&)> runner = Messageboxquestion;
  return runner;
}

bool Ask(const QString& title, const QString& text) {
  Loophold hold;
  return Questionrunner()(title, text);
}

}  // namespace gs
