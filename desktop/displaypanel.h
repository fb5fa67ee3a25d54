#pragma once
// The right half of the main window: the quality map of the page being
// decoded, or one block of it magnified, with a navigation panel.

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "desktop/blockrender.h"
#include "desktop/mapgeometry.h"

namespace gs {

struct t_data;
struct t_procdata;

inline constexpr int MODE_MAP = 0;
inline constexpr int MODE_BLOCKS = 1;
inline constexpr int NAVPANEL_HEIGHT = 75;

class Displaypanel;

/// The map or the block image; double-clicks switch between them.
class Displayarea : public QFrame {
  Q_OBJECT

 public:
  Displayarea(Displaypanel* panel, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  Displaypanel* panel_;
};

class Displaypanel : public QWidget {
  Q_OBJECT

 public:
  Displaypanel(const QFont& bigfont, QWidget* parent);

  /// Lays out the tab bar and the display area inside the panel's size.
  void Place(const QRect& frame);

  int Displaymode() const { return displaymode_; }
  void Setdisplaymode(int mode);
  /// The map changed: cell (x, y), or the whole map when both are -1.
  void Mapchanged(int x, int y);
  /// Renders a block into the block view (the core's Displayblockimage).
  void Showblock(const t_procdata* pd, int x, int y, int result, const t_data* block);
  /// A key: 0 when the block view used it, 1 when not.
  int Changeblockselection(int key);
  /// Double-click at a point of the display area.
  void Doubleclick(QPoint at);

  int Overlay() const { return overlay_; }
  void Setoverlay(int overlay);
  const t_mapgeometry& Geometry() const { return geometry_; }
  QString Positiontext() const;
  int Selectedx() const { return blockselx_; }
  int Selectedy() const { return blocksely_; }
  Displayarea* Area() const { return area_; }
  /// The block view as shown, top row first.
  QImage Blockimage() const;
  /// Copies the current map (mapnx x mapny bytes) and its size.
  std::vector<std::uint8_t> Mapcopy(int* nx, int* ny) const;

 private:
  friend class Displayarea;
  void Showselected();
  QRect Squarerect(int x, int y) const;

  QTabBar* tabs_;
  QLabel* legend_;
  Displayarea* area_;
  QWidget* navpanel_;
  QRadioButton* radios_[3];
  QLabel* pos_;
  int displaymode_ = MODE_MAP;
  int overlay_ = OVERLAY_BADDOTS;
  int mapnx_ = 0, mapny_ = 0;
  long long lastcell_ = -1;  // the cell shown last, in reading order
  t_mapgeometry geometry_;
  t_blockview view_;
  int blockselx_ = 0, blocksely_ = 0;
};

}  // namespace gs
