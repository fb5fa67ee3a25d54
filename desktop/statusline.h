#pragma once
// The status line: the last status text, centred, over a black bar that grows
// with the progress; an error in red.

#include <QWidget>

namespace gs {

class Statuslinewidget : public QWidget {
  Q_OBJECT

 public:
  Statuslinewidget(const QFont& font, QWidget* parent);

  /// Shows `note` in place of the status text as long as the status text is
  /// `during` (the core's own words, which clients read, stay as they are);
  /// an empty note shows the status text again. Paints at once.
  void Setnote(const QString& note, const QByteArray& during);
  /// The text as painted now.
  QString Shown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString note_;
  QByteArray during_;
};

/// The status line's text as painted: the message in the user's language,
/// and " - N %" with progress.
QString Statuslinetext(const char* message, int showpercent);

/// The contrast ratio of two colours as WCAG 2 defines it (1 to 21).
double Contrastratio(const QColor& a, const QColor& b);
/// The colour of an error text on `background`.
QColor Errorcolour(const QColor& background);

}  // namespace gs
