#include "desktop/statusline.h"

#include <QPaintEvent>
#include <QPainter>

#include "base/status.h"

namespace gs {

Statuslinewidget::Statuslinewidget(const QFont& font, QWidget* parent) : QWidget(parent) {
  setFont(font);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QString Statuslinetext(const char* message, int showpercent) {
  QString text = QString::fromUtf8(message);
  if (showpercent > 0) text += QStringLiteral(" - %1 %").arg(showpercent);
  return text;
}

void Statuslinewidget::paintEvent(QPaintEvent*) {
  const t_statusline& line = Statusline();
  const QString text = Statuslinetext(line.message, line.showpercent);
  QPainter p(this);
  const QRect all = rect().adjusted(1, 1, -1, -1);
  const int split = line.showpercent > 0 ? all.left() + all.width() * line.showpercent / 100 : all.left();
  const QRect done(all.left(), all.top(), split - all.left(), all.height());
  const QRect rest(split, all.top(), all.right() + 1 - split, all.height());
  const QRect textrect = all.adjusted(0, 1, 0, 0);
  const int align = Qt::AlignHCenter | Qt::AlignTop;

  p.setClipRect(done);
  p.fillRect(done, Qt::black);
  p.setPen(Qt::white);
  p.drawText(textrect, align, text);

  p.setClipRect(rest);
  p.fillRect(rest, line.showpercent > 0 ? QColor(Qt::white) : palette().color(QPalette::Button));
  p.setPen(line.showpercent == -1 ? QColor(255, 48, 48) : QColor(Qt::black));
  p.drawText(textrect, align, text);

  // The sunken edge.
  p.setClipping(false);
  p.setPen(palette().color(QPalette::Dark));
  p.drawLine(0, 0, width() - 1, 0);
  p.drawLine(0, 0, 0, height() - 1);
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(1, height() - 1, width() - 1, height() - 1);
  p.drawLine(width() - 1, 1, width() - 1, height() - 1);
}

}  // namespace gs
