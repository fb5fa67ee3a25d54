#pragma once
// The print job's printer through Qt's printing support: the page set-up's
// printer (or the default one), the print dialog when the user prints, none
// when a control client has given its consent; pages drawn one image pixel
// on one device pixel, in grey, lossless.

#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <functional>
#include <memory>

#include "encoder/printerport.h"

namespace gs {

/// Told what a finished print job sent where ("Sent 3 pages of report.pdf
/// to Office"); empty: nobody listens.
std::function<void(const QString& report)>& Printsenthook();

class Qtprinterport : public Printerport {
 public:
  ~Qtprinterport() override;
  Printeropen Open(const std::string& title, bool header, bool ask, t_printersheet& sheet) override;
  bool Printpage(const t_printerpage& page) override;
  bool Printtextpage(const std::vector<std::string>& lines) override;
  bool Finish() override;

 private:
  bool Startdocument();

  std::unique_ptr<QPrinter> printer_;
  QPainter painter_;
  QFont titlefont_, infofont_;
  int pages_ = 0;
};

}  // namespace gs
