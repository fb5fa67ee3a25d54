/*
 * Shows the page either as a map of coloured squares, one a cell, or as one magnified block with
 * its navigation panel. Displayarea does the painting and passes double clicks on, while
 * Displaypanel holds the state: mode, overlay, selected cell, map geometry and the rendered block
 * view. A selection runs through Showselected, which decodes the cell again, and Showblock, which
 * renders it into `view_`; the next paint turns that into an image. Mapchanged(-1, -1) must
 * announce each map of a new size, as painting refuses a map that differs from the recorded one.
 */
#include "desktop/displaypanel.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "app/cellverdict.h"
#include "codec/block.h"
#include "decoder/procdata.h"
#include "decoder/qualitymap.h"

namespace gs {
namespace {

QColor Colourof(int q) {
  const t_rgb c = Qualitycolour(q);
  return QColor(c.r, c.g, c.b);
}

// Grey for 0..127, the red tint of the same brightness with the top bit set.
QList<QRgb> Blockpalette() {
  QList<QRgb> colours(256);
  for (int i = 0; i < 128; i++) colours[i] = qRgb(2 * i, 2 * i, 2 * i);
  // The index is 128 plus the grey value v and becomes (128 + v, v, v): 230 is v = 102, drawn as
  // (230, 102, 102).
  for (int i = 128; i < 256; i++) colours[i] = qRgb(i, i - 128, i - 128);
  return colours;
}

// The block's position and its state, the state in the user's language.
QString Translatedposition(const std::string& text) {
  const QString all = QString::fromStdString(text);
  const qsizetype cut = all.indexOf('\n');
  // Text without a line break, such as the empty text, has no state to translate.
  if (cut < 0) return all;
  const QString state = all.mid(cut + 1);
  QString shown = state;
  // The number is cut out so that one translation serves all counts: "5 bytes bad" becomes "%1
  // bytes bad" with "5". "1 byte bad" does not match and is looked up whole below, so the wording
  // must agree with STATES.
  if (state.endsWith(QStringLiteral(" bytes bad"))) {
    shown = QCoreApplication::translate("Glyphsafe", "%1 bytes bad").arg(state.section(' ', 0, 0));
  } else if (!state.isEmpty()) {
    shown = QCoreApplication::translate("Glyphsafe", state.toLatin1().constData());
  }
  return all.left(cut + 1) + shown;
}

// The states Translatedposition shows.
[[maybe_unused]] const char* const STATES[] = {QT_TRANSLATE_NOOP("Glyphsafe", "No frame"),
                                               QT_TRANSLATE_NOOP("Glyphsafe", "Good"),
                                               QT_TRANSLATE_NOOP("Glyphsafe", "1 byte bad"),
                                               QT_TRANSLATE_NOOP("Glyphsafe", "Unreadable")};
// Quality of a cell that could not be read.
constexpr int QUALITY_FAILED = 17;

// The cells of the map the decoder has looked at, in reading order: those
// before the cell it reads, all of them once the page has been read.
long long Cellslooked(int nx, int ny) {
  const long long cells = static_cast<long long>(nx) * ny;
  // The decoder may hold a page with another grid than the map's; its position then says nothing
  // about these cells.
  if (procdata.nposx != nx || procdata.nposy != ny) return 0;
  // Full rows plus the cells before the current one: nx = 10, posy = 2 and posx = 3 give 23.
  if (procdata.step == 7) return static_cast<long long>(procdata.posy) * nx + procdata.posx;
  return procdata.step == 0 || procdata.step == 8 ? cells : 0;
}

QString Swatch(int q, const char* label) {
  // White squares get a grey outline to stand out from the background.
  const QColor c = q == QUALITY_UNSEEN ? QColor(Qt::white) : Colourof(q);
  // Ink and background are the same colour except for unseen cells, so the square's outline shows
  // only on white.
  const QColor ink = q == QUALITY_UNSEEN ? QColor(Qt::gray) : c;
  return QStringLiteral("<span style=\"background-color:%1; color:%2\">&#9633;&#9633;</span>&nbsp;%3")
      .arg(c.name(), ink.name(), QCoreApplication::translate("Glyphsafe", label));
}

// What the colours of the map mean.
QString Legendtext() {
  return Swatch(0, QT_TRANSLATE_NOOP("Glyphsafe", "good")) + QStringLiteral(" ") +
         Swatch(8, QT_TRANSLATE_NOOP("Glyphsafe", "corrected")) + QStringLiteral(" ") +
         Swatch(QUALITY_FAILED, QT_TRANSLATE_NOOP("Glyphsafe", "failed")) + QStringLiteral(" ") +
         Swatch(QUALITY_UNSEEN, QT_TRANSLATE_NOOP("Glyphsafe", "not read"));
}

}  // namespace

Displayarea::Displayarea(Displaypanel* panel, QWidget* parent) : QFrame(parent), panel_(panel) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(0);
  // Qt no longer clears the background, so each path through paintEvent has to fill the whole
  // exposed area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Displayarea::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QColor grey = palette().color(QPalette::Button);
  Displaypanel& d = *panel_;
  if (d.displaymode_ == MODE_MAP && d.geometry_.scale > 0) {
    int nx = 0, ny = 0;
    const std::vector<std::uint8_t> map = d.Mapcopy(&nx, &ny);
    // The map has changed size since Mapchanged recorded it, so `geometry_` no longer fits; plain
    // grey is shown until the new size is announced.
    if (nx != d.mapnx_ || ny != d.mapny_ || map.empty()) {
      p.fillRect(event->rect(), grey);
      return;
    }
    const t_maprect& r = d.geometry_.rect;
    const QRect maprect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    p.fillRect(event->rect(), grey);
    p.fillRect(maprect.intersected(event->rect()), Qt::white);
    // Only the squares the repaint touches.
    const int s = d.geometry_.scale;
    const QRect want = event->rect().intersected(maprect);
    if (want.isEmpty()) return;
    // Pixels become cell indices, both ends included: with the map at 10 and s = 4, pixels 13 to
    // 18 touch columns 3 / 4 = 0 to 8 / 4 = 2.
    const int x0 = std::max(0, (want.left() - r.left) / s), x1 = std::min(nx - 1, (want.right() - r.left) / s);
    const int y0 = std::max(0, (want.top() - r.top) / s), y1 = std::min(ny - 1, (want.bottom() - r.top) / s);
    // A cell looked at where no block was found is drawn as failed.
    const std::vector<t_cellverdict> verdicts = Cellverdicts(map, nx, ny, Cellslooked(nx, ny));
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(x);
        // The verdict goes before the stored quality. Cells that match neither test keep the white
        // filled in above.
        if (verdicts[i] == t_cellverdict::noblock) {
          p.fillRect(d.Squarerect(x, y), Colourof(QUALITY_FAILED));
        } else if (map[i] != QUALITY_UNSEEN) {
          p.fillRect(d.Squarerect(x, y), Colourof(map[i]));
        }
      }
    return;
  }
  if (d.displaymode_ == MODE_BLOCKS && !d.view_.pixels.empty()) {
    // The block view's width is rounded down to a multiple of 4, so up to three columns at the
    // right are covered by this grey alone.
    p.fillRect(event->rect(), grey);
    p.drawImage(0, 0, d.Blockimage());
    return;
  }
  p.fillRect(event->rect(), grey);
}

void Displayarea::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) panel_->Doubleclick(event->position().toPoint());
}

Displaypanel::Displaypanel(const QFont& bigfont, QWidget* parent) : QWidget(parent) {
  tabs_ = new QTabBar(this);
  tabs_->addTab(QCoreApplication::translate("Glyphsafe", "Quality map"));
  tabs_->addTab(QCoreApplication::translate("Glyphsafe", "Blocks"));
  tabs_->setFocusPolicy(Qt::NoFocus);
  // The tab's index is the mode. The comparison ends the loop that arises when Setdisplaymode
  // itself moves the tab.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index != displaymode_) Setdisplaymode(index);
  });
  area_ = new Displayarea(this, this);
  legend_ = new QLabel(Legendtext(), this);
  legend_->setTextFormat(Qt::RichText);
  legend_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  // A child of the area, so it lies over the bottom of the block picture and moves with it.
  navpanel_ = new QWidget(area_);
  navpanel_->setAutoFillBackground(true);
  auto* topline = new QWidget(navpanel_);  // the panel's black top edge
  topline->setObjectName(QStringLiteral("topline"));
  topline->setAutoFillBackground(true);
  QPalette black = topline->palette();
  black.setColor(QPalette::Window, Qt::black);
  topline->setPalette(black);
  static const char* const labels[3] = {QT_TRANSLATE_NOOP("Glyphsafe", "Show grid"),
                                        QT_TRANSLATE_NOOP("Glyphsafe", "Show bad dots"),
                                        QT_TRANSLATE_NOOP("Glyphsafe", "No overlay")};
  for (int k = 0; k < 3; k++) {
    radios_[k] = new QRadioButton(QCoreApplication::translate("Glyphsafe", labels[k]), navpanel_);
    radios_[k]->setFocusPolicy(Qt::NoFocus);
    // The labels must stay in the order of the OVERLAY_ constants, because the choice is counted
    // up from OVERLAY_GRID.
    const int choice = OVERLAY_GRID + k;
    // `clicked` comes from the user only; the setChecked in Setoverlay does not raise it, so the
    // two cannot call each other in turn.
    connect(radios_[k], &QRadioButton::clicked, this, [this, choice] {
      if (choice != overlay_) {
        Setoverlay(choice);
        Showselected();
      }
    });
  }
  // Checks the button without touching `overlay_`, which has to start at the same choice.
  radios_[OVERLAY_BADDOTS - OVERLAY_GRID]->setChecked(true);
  pos_ = new QLabel(navpanel_);
  pos_->setFont(bigfont);
  pos_->setAlignment(Qt::AlignCenter);
  pos_->setFrameStyle(QFrame::Box | QFrame::Sunken);
  static const struct {
    const char* text;
    int key;
  } arrows[4] = {{"L", Qt::Key_Left}, {"R", Qt::Key_Right}, {"U", Qt::Key_Up}, {"D", Qt::Key_Down}};
  for (const auto& a : arrows) {
    auto* b = new QPushButton(QString::fromLatin1(a.text), navpanel_);
    // Place finds the arrows by these names, so a change here must be made there as well.
    b->setObjectName(QString::fromLatin1(a.text));
    b->setFont(bigfont);
    b->setFocusPolicy(Qt::NoFocus);
    const int key = a.key;
    connect(b, &QPushButton::clicked, this, [this, key] {
      if (displaymode_ == MODE_BLOCKS) Changeblockselection(key);
    });
  }
  navpanel_->hide();
}

// Lays out tabs, legend and area from top to bottom, with the navigation panel along the area's
// lower edge. It ends by renewing the map geometry and the block view, since both depend on the
// area's size.
void Displaypanel::Place(const QRect& frame) {
  setGeometry(frame);
  const int tabheight = tabs_->sizeHint().height();
  tabs_->setGeometry(0, 0, frame.width(), tabheight);
  // The legend has a row of its own between the tabs and the map.
  const int legendheight = legend_->sizeHint().height() + 4;
  legend_->setGeometry(4, tabheight + 2, std::max(0, frame.width() - 8), legendheight);
  const int top = tabheight + 2 + legendheight;
  area_->setGeometry(0, top, frame.width(), frame.height() - top);
  const int W = area_->width(), H = area_->height();
  // The radio buttons as tall as the desktop's font needs, the panel with them.
  const int radioheight = std::max(20, radios_[0]->sizeHint().height());
  int radiowidth = 130;
  for (QRadioButton* r : radios_) radiowidth = std::max(radiowidth, r->sizeHint().width());
  for (int k = 0; k < 3; k++) radios_[k]->setGeometry(6, 7 + (radioheight + 2) * k, radiowidth, radioheight);
  // Grows with the font: radio buttons 24 high need 3 * 26 + 9 = 87.
  const int navheight = std::max(NAVPANEL_HEIGHT, 3 * (radioheight + 2) + 9);
  navpanel_->setGeometry(0, H - navheight, W, navheight);
  navpanel_->findChild<QWidget*>(QStringLiteral("topline"))->setGeometry(0, 0, W, 1);
  // As wide as "16 bytes bad" needs in the host's font, between the radio
  // buttons and the arrows.
  const int poswidth = std::max(130, QFontMetrics(pos_->font()).horizontalAdvance(QStringLiteral("16 bytes bad")) + 12);
  const int left = radiowidth + 10, right = W - 116;  // between the radio buttons and the arrows
  // Takes the wanted width if the gap allows, but at least 60. With W = 400 and radio buttons 130
  // wide the gap is 140 to 284, so a 130-wide label starts at 147. With W = 250 the gap is
  // negative, and the label is 60 wide at 140.
  const int width = std::max(60, std::min(poswidth, right - left));
  pos_->setGeometry(std::max(left, (left + right - width) / 2), 14, width, 48);
  navpanel_->findChild<QPushButton*>(QStringLiteral("L"))->setGeometry(W - 110, 23, 32, 32);
  navpanel_->findChild<QPushButton*>(QStringLiteral("R"))->setGeometry(W - 36, 23, 32, 32);
  navpanel_->findChild<QPushButton*>(QStringLiteral("U"))->setGeometry(W - 73, 5, 32, 32);
  navpanel_->findChild<QPushButton*>(QStringLiteral("D"))->setGeometry(W - 73, 41, 32, 32);
  Sizeblockview(view_, W, H);
  // A new size keeps the block shown, drawn again at the new size.
  const int x = blockselx_, y = blocksely_;
  Mapchanged(-1, -1);
  // Redrawing is needed as Sizeblockview has emptied the picture. A cell outside the map, or an
  // empty map, is not decoded.
  if (displaymode_ == MODE_BLOCKS && x < mapnx_ && y < mapny_) {
    blockselx_ = x;
    blocksely_ = y;
    Showselected();
  }
}

void Displaypanel::Setdisplaymode(int mode) {
  if (mode == displaymode_) return;
  // Set before the tab moves: setCurrentIndex signals at once, and the handler compares against
  // this value.
  displaymode_ = mode;
  tabs_->setCurrentIndex(mode);
  navpanel_->setVisible(mode == MODE_BLOCKS);
  legend_->setVisible(mode == MODE_MAP);
  area_->update();
}

// Asks for the size with a null buffer, then copies. If the second call delivers another amount
// than was allocated, the result is empty, which paintEvent treats as nothing to draw.
std::vector<std::uint8_t> Displaypanel::Mapcopy(int* nx, int* ny) const {
  int w = 0, h = 0;
  Controlexportqualitymap(nullptr, 0, &w, &h);
  std::vector<std::uint8_t> map(static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)));
  const int got = Controlexportqualitymap(map.data(), static_cast<int>(map.size()), &w, &h);
  if (got != static_cast<int>(map.size())) map.clear();
  *nx = w;
  *ny = h;
  return map;
}

QRect Displaypanel::Squarerect(int x, int y) const {
  const int s = geometry_.scale;
  return QRect(geometry_.rect.left + x * s, geometry_.rect.top + y * s, s, s);
}

void Displaypanel::Mapchanged(int x, int y) {
  // Both coordinates negative announce a new map: size, geometry, progress and selection all start
  // again.
  if (x < 0 && y < 0) {
    Controlexportqualitymap(nullptr, 0, &mapnx_, &mapny_);
    geometry_ = Mapgeometry(mapnx_, mapny_, area_->width(), area_->height());
    lastcell_ = -1;
    blockselx_ = blocksely_ = 0;
    if (displaymode_ == MODE_MAP) area_->update();
    return;
  }
  // Cells reported while a block is shown are not repainted one by one; the switch back to the map
  // redraws the whole area.
  if (displaymode_ != MODE_MAP || geometry_.scale <= 0 || x >= mapnx_ || y >= mapny_) return;
  // The cells passed over since the last one shown were looked at too.
  const long long cell = static_cast<long long>(y) * mapnx_ + x;
  // A cell at or before the last one is repainted alone; only forward progress covers a stretch.
  const long long from = lastcell_ >= 0 && lastcell_ < cell ? lastcell_ : cell;
  lastcell_ = cell;
  // Within one row just the stretch is repainted; across rows, all of them in full width. With 10
  // columns, going from cell 18 to 21 repaints rows 1 and 2.
  const int fromy = static_cast<int>(from / mapnx_);
  if (fromy == y)
    area_->update(Squarerect(static_cast<int>(from % mapnx_), y).united(Squarerect(x, y)));
  else
    area_->update(Squarerect(0, fromy).united(Squarerect(mapnx_ - 1, y)));
}

// Renders even while the map is showing, so the block is ready when the tab changes. A null `pd`
// clears both picture and text. Without a sized view nothing happens, and the selection stays as
// it was.
void Displaypanel::Showblock(const t_procdata* pd, int x, int y, int result, const t_data* block) {
  if (view_.pixels.empty()) return;
  blockselx_ = x;
  blocksely_ = y;
  if (pd == nullptr) {
    Renderblockview(view_, nullptr, x, y, result, block, overlay_);
    pos_->setText(QString());
  } else {
    const t_blockregion region = Blockregionof(*pd);
    pos_->setText(Translatedposition(Renderblockview(view_, &region, x, y, result, block, overlay_)));
  }
  if (displaymode_ == MODE_BLOCKS) area_->update();
}

// Reads the selected cell afresh from the decoder's data, so a change of overlay also decodes
// again. repaint() draws before returning, where the update() in Showblock only schedules it.
void Displaypanel::Showselected() {
  t_data block{};
  const int result = Decodeblock(procdata, blockselx_, blocksely_, &block);
  Showblock(&procdata, blockselx_, blocksely_, result, &block);
  area_->repaint();
}

// `overlay` must be one of the three OVERLAY_ constants, as it indexes the radio buttons. The
// picture is not redrawn here; callers follow with Showselected.
void Displaypanel::Setoverlay(int overlay) {
  overlay_ = overlay;
  radios_[overlay - OVERLAY_GRID]->setChecked(true);
}

// Returns 0 when the key was used and 1 when it was not, as for any key in map mode. A step
// against the map's edge counts as used though nothing moves.
int Displaypanel::Changeblockselection(int key) {
  if (displaymode_ == MODE_MAP) return 1;
  int x = blockselx_, y = blocksely_;
  switch (key) {
    // From the grid, too, Space leads to the bad dots first.
    case Qt::Key_Space: Setoverlay(overlay_ == OVERLAY_BADDOTS ? OVERLAY_NONE : OVERLAY_BADDOTS); break;
    case Qt::Key_PageUp: y = 0; break;
    case Qt::Key_PageDown: y = mapny_ - 1; break;
    case Qt::Key_End: x = mapnx_ - 1; break;
    case Qt::Key_Home: x = 0; break;
    case Qt::Key_Left: x--; break;
    case Qt::Key_Up: y--; break;
    case Qt::Key_Right: x++; break;
    case Qt::Key_Down: y++; break;
    default: return 1;
  }
  // Limits to the map's last column, then to 0. That order matters for an empty map, where the
  // last column is -1 and the result must be 0.
  x = std::max(0, std::min(x, mapnx_ - 1));
  y = std::max(0, std::min(y, mapny_ - 1));
  // Space changes the overlay and not the cell, so it has to force the redraw.
  if (key == Qt::Key_Space || x != blockselx_ || y != blocksely_) {
    blockselx_ = x;
    blocksely_ = y;
    Showselected();
  }
  return 0;
}

void Displaypanel::Doubleclick(QPoint at) {
  if (displaymode_ == MODE_BLOCKS) {
    Setdisplaymode(MODE_MAP);
    area_->repaint();
    return;
  }
  int column = 0, row = 0;
  // A double click beside the squares changes nothing.
  if (!Mapsquareat(geometry_, mapnx_, mapny_, at.x(), at.y(), &column, &row)) return;
  // The mode comes first, since Showselected repaints whatever the current mode shows.
  Setdisplaymode(MODE_BLOCKS);
  blockselx_ = column;
  blocksely_ = row;
  Showselected();
}

QString Displaypanel::Positiontext() const { return pos_->text(); }

QImage Displaypanel::Blockimage() const {
  QImage image(view_.width, view_.height, QImage::Format_Indexed8);
  // A view of zero width or height gives a null image, which has no lines to copy into.
  if (image.isNull()) return image;
  static const QList<QRgb> palette = Blockpalette();
  // The view's bytes are the palette indices themselves, so they are copied unconverted; the image
  // keeps its own pixels and does not depend on `view_` afterwards.
  image.setColorTable(palette);
  // The view's row 0 is the bottom row on the screen.
  for (int j = 0; j < view_.height; j++)
    std::copy_n(view_.pixels.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(view_.width), view_.width,
                image.scanLine(view_.height - 1 - j));
  return image;
}

}  // namespace gs
