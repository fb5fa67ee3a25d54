#pragma once
// The status line: the last status text, centred, over a black bar that grows
// with the progress; an error in red.

#include <QWidget>

namespace gs {

class Statuslinewidget : public QWidget {
  Q_OBJECT

 public:
  Statuslinewidget(const QFont& font, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// The status line's text as painted: the message, and " - N %" with progress.
QString Statuslinetext(const char* message, int showpercent);

}  // namespace gs
