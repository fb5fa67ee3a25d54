#pragma once
// The left half of the main window: the state of the five file slots, one tab
// each, with Discard and Save.

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>
#include <array>

namespace gs {

struct t_fproc;

class Infopanel : public QWidget {
  Q_OBJECT

 public:
  /// `font` for labels and values, `lineheight` its line height.
  Infopanel(const QFont& font, int lineheight, QWidget* parent);

  /// Selects the slot's tab and shows its data.
  void Updatefileinfo(int slot, const t_fproc* fp);
  int Currentslot() const { return tabs_->currentIndex(); }

  enum Row { ROW_NAME, ROW_SIZE, ROW_TIME, ROW_PAGES, ROW_GOOD, ROW_BAD, ROW_CORRECTIONS, ROW_MISSING, NROWS };
  QString Value(Row row) const { return values_[row]->text(); }
  QPushButton* Discardbutton() const { return discard_; }
  QPushButton* Savebutton() const { return save_; }
  QTabBar* Tabs() const { return tabs_; }

 Q_SIGNALS:
  void discardclicked(int slot);
  void saveclicked(int slot);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTabBar* tabs_;
  QWidget* page_;
  int lineheight_;
  std::array<QLabel*, NROWS> labels_{};
  std::array<QLabel*, NROWS> values_{};
  QPushButton* discard_;
  QPushButton* save_;
};

}  // namespace gs
