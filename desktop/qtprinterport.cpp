#include "desktop/qtprinterport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <algorithm>
#include <cstring>

#include "desktop/pagesetupdialog.h"
#include "encoder/geometry.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"

namespace gs {
namespace {

constexpr QRgb TEXT_GREY = 0x808080;

QFont Headerfont(int pixels) {
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  font.setFamily(QStringLiteral("Sans Serif"));
  font.setWeight(QFont::Light);
  font.setPixelSize(pixels > 0 ? pixels : 1);
  return font;
}

}  // namespace

Qtprinterport::~Qtprinterport() {
  // Qt's PDF and CUPS output ignore abort(): the pages drawn so far still go
  // out, as a failed job leaves the pages it printed before the failure.
  if (painter_.isActive()) {
    printer_->abort();
    painter_.end();
  }
}

Printeropen Qtprinterport::Open(const std::string& title, bool header, bool ask, t_printersheet& sheet) {
  // A printer named in the page set-up that is gone is an error: the job
  // never goes to another printer instead.
  const QString name = QString::fromStdString(pagesetup.printername);
  const QPrinterInfo info = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
  if (info.isNull() && (!name.isEmpty() || !ask)) return Printeropen::noprinter;
  printer_ = info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                           : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  printer_->setResolution(resx > 0 && resy > 0 ? std::min(resx, resy) : DEFAULT_PPI);
  printer_->setColorMode(QPrinter::GrayScale);
  printer_->setFullPage(false);  // the painter starts at the printable area
  printer_->setPageSize(Pagelayoutof(pagesetup).pageSize());
  printer_->setDocName(QString::fromStdString(title));
  if (ask) {
    // Without widgets (the headless program) no one can answer the dialog.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return Printeropen::cancelled;
    QPrintDialog dialog(printer_.get(), QApplication::activeWindow());
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setMinMax(1, 9999);
    if (dialog.exec() != QDialog::Accepted) return Printeropen::cancelled;
    // The dialog sets the colour mode its printer offers; the pages are grey
    // dots, printed in black and white, and go in at a third of the size.
    printer_->setColorMode(QPrinter::GrayScale);
    if (printer_->printRange() == QPrinter::PageRange && printer_->fromPage() > 0) {
      sheet.firstpage = printer_->fromPage();
      sheet.lastpage = printer_->toPage();
    }
  }
  // The document starts with its first page: Qt sends a document begun and
  // ended with nothing on it as one blank sheet.
  if (!printer_->isValid()) return Printeropen::cannotstart;
  const QRect area = printer_->pageLayout().paintRectPixels(printer_->resolution());
  sheet.ppix = printer_->logicalDpiX();
  sheet.ppiy = printer_->logicalDpiY();
  sheet.width = area.width();
  sheet.height = area.height();
  if (header) {
    titlefont_ = Headerfont(sheet.ppiy / 6);
    infofont_ = Headerfont(sheet.ppiy / 10);
    sheet.titleheight = QFontMetrics(titlefont_, printer_.get()).boundingRect(QStringLiteral("Page")).height();
    sheet.infoheight = QFontMetrics(infofont_, printer_.get()).boundingRect(QStringLiteral("Page")).height();
  }
  return Printeropen::ok;
}

bool Qtprinterport::Startdocument() {
  if (!painter_.begin(printer_.get())) return false;
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::LosslessImageRendering, true);
  return true;
}

bool Qtprinterport::Printpage(const t_printerpage& page) {
  if (!printer_ || page.width <= 0 || page.height <= 0 ||
      page.pixels.size() != static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height)) {
    return false;
  }
  if (pages_ == 0 && !Startdocument()) return false;
  if (pages_ > 0 && (!painter_.isActive() || !printer_->newPage())) return false;
  pages_++;
  QImage image(page.width, page.height, QImage::Format_Grayscale8);
  if (image.isNull()) return false;
  for (int y = 0; y < page.height; y++) {
    const std::size_t row = static_cast<std::size_t>(page.height - 1 - y) * static_cast<std::size_t>(page.width);
    std::memcpy(image.scanLine(y), page.pixels.data() + row, static_cast<std::size_t>(page.width));
  }
  painter_.drawImage(QRect(page.left, page.top, page.width, page.height), image);
  painter_.setPen(QColor(TEXT_GREY));
  const auto line = [this, &page](const std::string& text, const QFont& font, int top) {
    if (text.empty()) return;
    painter_.setFont(font);
    const int half = printer_->width();
    painter_.drawText(QRect(page.textcentre - half, top, 2 * half, printer_->height()), Qt::AlignHCenter | Qt::AlignTop,
                      QString::fromLocal8Bit(text.c_str()));
  };
  line(page.title, titlefont_, page.titletop);
  line(page.footer, infofont_, page.footertop);
  return true;
}

// The cover sheet: the lines in a fixed-width font sized so that 80
// characters fill the printable width.
bool Qtprinterport::Printtextpage(const std::vector<std::string>& lines) {
  if (!printer_) return false;
  if (pages_ == 0 && !Startdocument()) return false;
  if (pages_ > 0 && (!painter_.isActive() || !printer_->newPage())) return false;
  pages_++;
  QFont font(QStringLiteral("Monospace"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(std::max(1, printer_->width() / 80 * 5 / 3));
  painter_.setFont(font);
  painter_.setPen(QColor(Qt::black));
  const int step = QFontMetrics(font, printer_.get()).lineSpacing();
  int y = step;
  for (const std::string& line : lines) {
    if (y > printer_->height()) break;
    painter_.drawText(0, y, QString::fromUtf8(line.c_str()));
    y += step;
  }
  return true;
}

bool Qtprinterport::Finish() {
  if (!printer_) return false;
  if (pages_ == 0) return true;  // a range past the last page: nothing to send
  if (!painter_.isActive()) return false;
  const bool ended = painter_.end();
  const bool sent = ended && printer_->printerState() != QPrinter::Error;
  if (sent && Printsenthook()) {
    const QString where = printer_->outputFileName().isEmpty() ? printer_->printerName() : printer_->outputFileName();
    Printsenthook()(QCoreApplication::translate("Printing", "Sent %n page(s) of %1 to %2", nullptr, pages_)
                        .arg(QFileInfo(QString::fromLocal8Bit(printdata.infile)).fileName(), where));
  }
  return sent;
}

std::function<void(const QString& report)>& Printsenthook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

}  // namespace gs
