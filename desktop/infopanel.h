#pragma once
// The left half of the main window: the state of the five file slots, one tab
// each, with Discard and Save.

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>
#include <array>

#include "desktop/fileinfotext.h"

namespace gs {

struct t_fproc;

class Infopanel : public QWidget {
  Q_OBJECT

 public:
  /// `font` for labels and values, `lineheight` its line height.
  Infopanel(const QFont& font, int lineheight, QWidget* parent);

  /// Selects the slot's tab and shows its data.
  void Updatefileinfo(int slot, const t_fproc* fp);
  /// The file whose slot was freed last was saved: its statistics stay shown
  /// until another file takes the slot.
  void Keepsaved();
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
  std::array<t_fileinfotext, 5> live_{};  // the last text of each slot's file
  std::array<bool, 5> kept_{};            // that text stays: the file was saved
  int freed_ = -1;                        // the slot freed last
  t_fileinfotext lastfreed_;              // and its file's last text
  QPushButton* discard_;
  QPushButton* save_;
};

}  // namespace gs
