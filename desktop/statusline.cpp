/*
 * Paints the status line from the core's shared Statusline() record, which is read afresh at each
 * paint and not cached. Shown picks either the widget's note or the translated core message.
 * paintEvent then draws that one text twice under two clips, white on the black bar and in another
 * colour on the rest. In the record, showpercent above 0 is progress and -1 marks an error, whose
 * red Errorcolour fits to the background.
 */
#include "desktop/statusline.h"

#include <QPaintEvent>
#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "base/status.h"

namespace gs {

Statuslinewidget::Statuslinewidget(const QFont& font, QWidget* parent) : QWidget(parent) {
  setFont(font);
  // Qt then no longer clears the background, so paintEvent must cover every pixel: its two fills
  // take the inside and the edge lines the one-pixel border.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

namespace {

// Turns an sRGB channel from 0 to 255 into linear light from 0 to 1: a straight line close to
// black, a power curve above it.
double Channel(int c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white 1; green counts most because the eye is most
// sensitive to it.
double Luminance(const QColor& c) {
  return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

}  // namespace

double Contrastratio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  // The lighter colour goes on top, so the order of the arguments doesn't matter. The 0.05 keeps
  // the divisor above zero: white on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Errorcolour(const QColor& background) {
  // The classic red, darkened on a light face and lightened on a dark one
  // until it can be read (a contrast of 4.5 to 1).
  const bool dark = Luminance(background) < 0.18;
  QColor red(255, 48, 48);
  // The step count bounds the loop. On a dark face green and blue grow from 48 by 12 and reach 255
  // after 18 steps, which is white; against a luminance below 0.18 white has at least 1.05 / 0.23,
  // about 4.57, so the goal is met. On a light face each step keeps nine tenths of every channel.
  for (int step = 0; step < 20 && Contrastratio(red, background) < 4.5; step++) {
    red = dark ? QColor(255, std::min(255, red.green() + 12), std::min(255, red.blue() + 12))
               : QColor(red.red() * 9 / 10, red.green() * 9 / 10, red.blue() * 9 / 10);
  }
  return red;
}

// The core's status texts that the window shows in the user's language;
// any other text is shown as it is.
[[maybe_unused]] const char* const CORETEXTS[] = {
    QT_TRANSLATE_NOOP("Status", "Processing interrupted"),
    QT_TRANSLATE_NOOP("Status", "Recovery pages are held for their file, not saved as a file of their own"),
    QT_TRANSLATE_NOOP("Status", "File saved"),
    QT_TRANSLATE_NOOP("Status", "Input queue full"),
    QT_TRANSLATE_NOOP("Status", "Reading file"),
    QT_TRANSLATE_NOOP("Status", "Compressing file"),
    QT_TRANSLATE_NOOP("Status", "Encrypting data..."),
    QT_TRANSLATE_NOOP("Status", "File complete"),
    QT_TRANSLATE_NOOP("Status", "File restored. Press \"Save\" to save it to disk"),
    QT_TRANSLATE_NOOP("Status", "Page processed"),
    QT_TRANSLATE_NOOP("Status", "Page processed, all bad blocks successfully restored"),
    QT_TRANSLATE_NOOP("Status", "Searching for grid lines..."),
    QT_TRANSLATE_NOOP("Status", "Searching for raster..."),
    QT_TRANSLATE_NOOP("Status", "Unrecoverable errors on page, please scan it again"),
    QT_TRANSLATE_NOOP("Status", "Bitmap is truncated"),
    QT_TRANSLATE_NOOP("Status", "Encrypted data is not aligned"),
    QT_TRANSLATE_NOOP("Status", "Failed to decrypt data"),
    QT_TRANSLATE_NOOP("Status", "Failed to set decryption key"),
    QT_TRANSLATE_NOOP("Status", "File name too long"),
    QT_TRANSLATE_NOOP("Status", "Invalid file CRC, restored data is wrong"),
    QT_TRANSLATE_NOOP("Status", "Invalid file size on page label"),
    QT_TRANSLATE_NOOP("Status", "Invalid password, please try again"),
    QT_TRANSLATE_NOOP("Status", "Low memory"),
    QT_TRANSLATE_NOOP("Status", "Low memory, can't create bitmap"),
    QT_TRANSLATE_NOOP("Status", "Low memory, can't decrypt data"),
    QT_TRANSLATE_NOOP("Status", "Maximal number of processed files exceeded"),
    QT_TRANSLATE_NOOP("Status", "No grid"),
    QT_TRANSLATE_NOOP("Status", "Page label is not readable"),
    QT_TRANSLATE_NOOP("Status", "Printable area is too small, reduce borders or block size"),
    QT_TRANSLATE_NOOP("Status", "Scanned picture cannot be decoded (too small or too large)"),
    QT_TRANSLATE_NOOP("Status", "There are no scanner devices on the system"),
    QT_TRANSLATE_NOOP("Status", "Too many pages (more than 10000), reduce borders or block size"),
    QT_TRANSLATE_NOOP("Status", "Unable to access printer"),
    QT_TRANSLATE_NOOP("Status", "Unable to create PDF file"),
    QT_TRANSLATE_NOOP("Status", "Unable to create bitmap file"),
    QT_TRANSLATE_NOOP("Status", "Unable to open scanner"),
    QT_TRANSLATE_NOOP("Status", "Unable to print"),
    QT_TRANSLATE_NOOP("Status", "Unable to save PDF file"),
    QT_TRANSLATE_NOOP("Status", "Unable to save bitmap"),
    QT_TRANSLATE_NOOP("Status", "Unable to unpack data"),
    QT_TRANSLATE_NOOP("Status", "transfer failed"),
};

QString Statuslinetext(const char* message, int showpercent) {
  // translate gives the message back unchanged when it finds no translation. The lookup goes by
  // the exact text, so a core message reworded without its entry in CORETEXTS appears in English.
  QString text = QCoreApplication::translate("Status", message);
  // Both 0 and -1 add nothing; "Reading file" at 40 becomes "Reading file - 40 %".
  if (showpercent > 0) text += QStringLiteral(" - %1 %").arg(showpercent);
  return text;
}

void Statuslinewidget::Setnote(const QString& note, const QByteArray& during) {
  note_ = note;
  during_ = during;
  // repaint draws before it returns, whereas update would wait for the event loop, which may be
  // busy for a while.
  repaint();
}

QString Statuslinewidget::Shown() const {
  const t_statusline& line = Statusline();
  // The comparison uses the core's untranslated message. The note is not cleared when the message
  // changes, so it shows again if the same message comes back, until Setnote replaces it.
  if (!note_.isEmpty() && during_ == QByteArray(line.message)) return note_;
  return Statuslinetext(line.message, line.showpercent);
}

void Statuslinewidget::paintEvent(QPaintEvent*) {
  const t_statusline& line = Statusline();
  const QString text = Shown();
  QPainter p(this);
  const QRect all = rect().adjusted(1, 1, -1, -1);
  // For a widget 202 wide, `all` starts at 1 and is 200 wide; at 25 percent the split is 1 + 50 =
  // 51, so the bar covers 1 to 50 and the rest 51 to 200. Without progress the bar is empty.
  const int split = line.showpercent > 0 ? all.left() + all.width() * line.showpercent / 100 : all.left();
  const QRect done(all.left(), all.top(), split - all.left(), all.height());
  // QRect's right() is the last column inside, hence the + 1 in the width.
  const QRect rest(split, all.top(), all.right() + 1 - split, all.height());
  const QRect textrect = all.adjusted(0, 1, 0, 0);
  const int align = Qt::AlignHCenter | Qt::AlignTop;

  p.setClipRect(done);
  p.fillRect(done, Qt::black);
  p.setPen(Qt::white);
  // Both passes draw the text in the same full rectangle, so a letter that straddles the split
  // lines up and changes colour in its middle.
  p.drawText(textrect, align, text);

  p.setClipRect(rest);
  // The bar and the rest beside it keep black on white in any palette; with
  // no progress the text is the palette's own on the button face.
  const QColor face = palette().color(QPalette::Button);
  p.fillRect(rest, line.showpercent > 0 ? QColor(Qt::white) : face);
  // An error has no progress, so its text stands on the button face, the colour passed to
  // Errorcolour.
  p.setPen(line.showpercent == -1  ? Errorcolour(face)
           : line.showpercent > 0 ? QColor(Qt::black)
                                  : palette().color(QPalette::ButtonText));
  p.drawText(textrect, align, text);

  // The sunken edge.
  p.setClipping(false);
  // The edge lies outside both clip rectangles and would not appear with clipping still on.
  p.setPen(palette().color(QPalette::Dark));
  p.drawLine(0, 0, width() - 1, 0);
  p.drawLine(0, 0, 0, height() - 1);
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(1, height() - 1, width() - 1, height() - 1);
  p.drawLine(width() - 1, 1, width() - 1, height() - 1);
}

}  // namespace gs
