// The panels with the figures a person sees: button bar, status line, quality
// map, block view and its keys, file info texts, file dialog filters.
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QtTest/QtTest>
#include <cstring>

#include "desktop/blockrender.h"
#include "desktop/buttonbar.h"
#include "desktop/desktop.h"
#include "desktop/displaypanel.h"
#include "desktop/fileinfotext.h"
#include "desktop/filedialogs.h"
#include "desktop/mapgeometry.h"
#include "desktop/panellayout.h"
#include "desktop/scanfiles.h"
#include "desktop/statusline.h"
#include "base/status.h"
#include "codec/block.h"
#include "decoder/qualitymap.h"
#include "fileproc/fileproc.h"

namespace gs {

// Checks the desktop panels against worked figures. The layout, text and colour functions are
// called with fixed sizes and values, and in several tests the real widget is then built to show
// that it uses the same results; colours are checked by grabbing a widget into an image and
// reading single points. The slots run one after another in one process and share the status line
// record and the quality map. A test that changes either switches it off or empties it in its last
// line, which a failed check skips, because QVERIFY and QCOMPARE return from the slot.
class Panelstest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void buttonBarOf724Pixels() {
    const auto spans = Buttonlayout(724);
    // The buttons stand 103 apart, which is 724 / 7 rounded down, with 3 pixels between
    // neighbours. The last one takes what is left, 724 - 618 = 106, so the bar is filled to its
    // right edge.
    const int xs[7] = {0, 103, 206, 309, 412, 515, 618};
    for (int k = 0; k < 6; k++) {
      QCOMPARE(spans[k].x, xs[k]);
      QCOMPARE(spans[k].width, 100);
    }
    QCOMPARE(spans[6].x, 618);
    QCOMPARE(spans[6].width, 106);
    // The widget places its buttons so.
    Buttonbar bar(nullptr);
    // Qt delivers the resize event of a hidden widget when it is shown, so the geometry is read
    // after the window is exposed.
    bar.resize(724, 32);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.Button(BTN_PRINT)->geometry(), QRect(0, 0, 100, 32));
    QCOMPARE(bar.Button(BTN_OPTIONS)->geometry(), QRect(515, 0, 100, 32));
    QCOMPARE(bar.Button(BTN_CLOSE)->geometry(), QRect(618, 0, 106, 32));
  }

  void buttonStatesWhileAJobRunsAndIdle() {
    Buttonbar bar(nullptr);
    struct t_case {
      bool job;
      int scanner;
      bool print, scan, open, stop, page, options;
    };
    // The second value is the scanner state. A running job outweighs it: state 3 then greys Scan
    // just as state 1 does. Without a job, state 5 greys Open as well as Scan but leaves Print
    // usable.
    const t_case cases[] = {
        {true, 1, false, false, false, true, false, false},   // only Stop and Close
        {true, 3, false, false, false, true, false, false},
        {false, 1, true, false, true, false, true, true},     // no scanner library
        {false, 3, true, true, true, false, true, true},
        {false, 5, true, false, false, false, true, true},    // a source delivers
    };
    // One bar serves all the rows, so buttons greyed by the job rows must also come back when the
    // job is over.
    for (const t_case& c : cases) {
      bar.Updatebuttons(c.job, c.scanner);
      QCOMPARE(bar.Button(BTN_PRINT)->isEnabled(), c.print);
      QCOMPARE(bar.Button(BTN_SCAN)->isEnabled(), c.scan);
      QCOMPARE(bar.Button(BTN_OPEN)->isEnabled(), c.open);
      QCOMPARE(bar.Button(BTN_STOP)->isEnabled(), c.stop);
      QCOMPARE(bar.Button(BTN_PAGESETUP)->isEnabled(), c.page);
      QCOMPARE(bar.Button(BTN_OPTIONS)->isEnabled(), c.options);
      QVERIFY(bar.Button(BTN_CLOSE)->isEnabled());
    }
  }

  void statusLinePaintsProgressAndErrors() {
    QFont font;
    // A pixel size, unlike a point size, does not change with the dots per inch of the display.
    font.setPixelSize(20);
    Statuslinewidget line(font, nullptr);
    line.resize(402, 30);
    Statusline().exists = true;
    Message("Half", 50);
    QCOMPARE(Statuslinetext(Statusline().message, Statusline().showpercent), QStringLiteral("Half - 50 %"));
    QImage shot = line.grab().toImage();
    // Half of 402 pixels puts the boundary near x = 201, so x = 5 and x = 395 lie well inside the
    // two parts.
    QCOMPARE(QColor(shot.pixel(5, 25)), QColor(Qt::black));    // done part
    QCOMPARE(QColor(shot.pixel(395, 25)), QColor(Qt::white));  // the rest
    Reporterror("Input queue full");
    shot = line.grab().toImage();
    const QColor error = Errorcolour(line.palette().color(QPalette::Button));
    QVERIFY(error.red() > 2 * error.green() && error.red() > 2 * error.blue());
    // 4.5 to 1 is the least contrast that WCAG level AA accepts for normal text. The error colour
    // is derived from this background, so it has to be measured against the same one.
    QVERIFY(Contrastratio(error, line.palette().color(QPalette::Button)) > 4.5);
    bool red = false;
    // Smoothed letter edges blend with the background, so one pixel of the exact colour is enough
    // and ends the search.
    for (int y = 0; y < shot.height() && !red; y++)
      for (int x = 0; x < shot.width() && !red; x++) red = QColor(shot.pixel(x, y)) == error;
    QVERIFY2(red, "the error text is red");
    // A percentage of -1 stands for no progress figure, and the message is shown alone.
    QCOMPARE(Statuslinetext("Input queue full", -1), QStringLiteral("Input queue full"));
    Statusline().exists = false;
  }

  void mapScaleAndRectangle() {
    // The scale is the largest whole square size that fits both ways: 301 / 20 and 451 / 30 both
    // give 15. The rectangle is one pixel larger than its squares, 20 * 15 + 1 = 301 by 30 * 15 +
    // 1 = 451, and here fills the area.
    const t_mapgeometry g = Mapgeometry(20, 30, 301, 451);
    QCOMPARE(g.scale, 15);
    QCOMPARE(g.rect.left, 0);
    QCOMPARE(g.rect.top, 0);
    QCOMPARE(g.rect.right, 301);
    QCOMPARE(g.rect.bottom, 451);
    // 301 / 500 is 0 in whole numbers, so the scale is held at 1. The corner stays at 0 instead of
    // going negative, as centring an oversized map would make it.
    const t_mapgeometry big = Mapgeometry(500, 600, 301, 451);  // more squares than pixels
    QCOMPARE(big.scale, 1);
    QCOMPARE(big.rect.left, 0);
    QCOMPARE(big.rect.top, 0);
    // The width decides, since 301 / 10 = 30 is less than 451 / 10 = 45. The map is then 301 high,
    // and (451 - 301) / 2 = 75 pixels stay free above it.
    const t_mapgeometry centred = Mapgeometry(10, 10, 301, 451);
    QCOMPARE(centred.scale, 30);
    QCOMPARE(centred.rect.left, 0);
    QCOMPARE(centred.rect.top, 75);
    // A map without columns gives scale 0 and no division by zero; a caller that divides by the
    // scale has to test for this.
    QCOMPARE(Mapgeometry(0, 5, 301, 451).scale, 0);
  }

  void doubleClickOutsideTheSquaresOpensNothing() {
    const t_mapgeometry g = Mapgeometry(10, 10, 301, 451);  // squares of 30 from (0, 75)
    int c = -1, r = -1;
    // (60 - 75) / 30 is 0 in C++, because integer division rounds toward zero, so the quotient
    // alone would pass for row 0. The sign of the distance has to be looked at before dividing.
    QVERIFY(!Mapsquareat(g, 10, 10, 10, 60, &c, &r));  // less than a square above the map
    // (380 - 75) / 30 = 10, one past the last row, 9.
    QVERIFY(!Mapsquareat(g, 10, 10, 10, 380, &c, &r));  // below it
    // 299 / 30 = 9 is the last column, and y = 75 is the first pixel line of row 0.
    QVERIFY(Mapsquareat(g, 10, 10, 299, 75, &c, &r));
    QCOMPARE(c, 9);
    QCOMPARE(r, 0);
    const t_mapgeometry left = Mapgeometry(10, 2, 451, 301);  // squares of 45 from (0, 105)
    // The same trap in a wide area: (100 - 105) / 45 is also 0.
    QVERIFY(!Mapsquareat(left, 10, 2, 5, 100, &c, &r));
  }

  void mapColoursAsPainted() {
    QCOMPARE(Qualitycolour(0).g, 247);
    // From 0 to 16 bad bytes the colour goes from green to red: 119 and 247 change places while
    // blue is 64 at both ends. 17 and above is black, for a block that could not be read.
    const t_rgb q0 = Qualitycolour(0), q16 = Qualitycolour(16), q17 = Qualitycolour(17), q200 = Qualitycolour(200);
    QCOMPARE(QColor(q0.r, q0.g, q0.b), QColor(119, 247, 64));
    QCOMPARE(QColor(q16.r, q16.g, q16.b), QColor(247, 119, 64));
    QCOMPARE(QColor(q17.r, q17.g, q17.b), QColor(Qt::black));
    QCOMPARE(QColor(q200.r, q200.g, q200.b), QColor(Qt::black));
    // On screen: a 20 x 30 map in 301 x 451 pixels, three cells read.
    QFont font;
    Displaypanel panel(font, nullptr);
    panel.resize(301, 500);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.Place(QRect(0, 0, 301, 500));
    // The first Place lays the panel out so that the top of the map area is known. The second adds
    // that offset to 451, which makes the area exactly 301 x 451 whatever stands above it.
    panel.Place(QRect(0, 0, 301, 451 + panel.Area()->geometry().top()));
    QCOMPARE(panel.Area()->size(), QSize(301, 451));
    Initqualitymap(20, 30);
    panel.Mapchanged(-1, -1);
    Addblocktomap(0, 0, 0);
    Addblocktomap(1, 0, 16);
    Addblocktomap(2, 0, 17);
    QCOMPARE(panel.Geometry().scale, 15);
    // grab() paints the area afresh, so the cells added after Mapchanged show without another
    // call.
    const QImage shot = panel.Area()->grab().toImage();
    // With squares of 15 pixels, x = 7, 22, 37 and 52 are the middles of columns 0 to 3, away from
    // the square edges.
    QCOMPARE(QColor(shot.pixel(7, 7)), QColor(119, 247, 64));
    QCOMPARE(QColor(shot.pixel(22, 7)), QColor(247, 119, 64));
    QCOMPARE(QColor(shot.pixel(37, 7)), QColor(Qt::black));
    QCOMPARE(QColor(shot.pixel(52, 7)), QColor(Qt::white));  // not evaluated
    Initqualitymap(0, 0);
  }

  void blockViewKeysAtTheEdgesOfTheMap() {
    QFont font;
    Displaypanel panel(font, nullptr);
    panel.Place(QRect(0, 0, 390, 450));
    Initqualitymap(6, 4);
    panel.Mapchanged(-1, -1);
    // A result of 1 means that the key was not used, 0 that it was.
    QCOMPARE(panel.Changeblockselection(Qt::Key_Home), 1);  // the map view uses no key
    panel.Setdisplaymode(MODE_BLOCKS);
    struct t_case {
      int key, x, y;
    };
    // Each step starts where the one before left the selection, so the order matters. Columns run
    // from 0 to 5 and rows from 0 to 3; End and PageDown take one coordinate to its last value and
    // keep the other. A key that would leave the map, such as Left in column 0, changes nothing
    // but still counts as used.
    const t_case walk[] = {
        {Qt::Key_Home, 0, 0},     {Qt::Key_Left, 0, 0},  {Qt::Key_Up, 0, 0},      {Qt::Key_End, 5, 0},
        {Qt::Key_Right, 5, 0},    {Qt::Key_PageDown, 5, 3}, {Qt::Key_Down, 5, 3}, {Qt::Key_Left, 4, 3},
        {Qt::Key_PageUp, 4, 0},   {Qt::Key_Home, 0, 0},
    };
    for (const t_case& c : walk) {
      QCOMPARE(panel.Changeblockselection(c.key), 0);
      QCOMPARE(panel.Selectedx(), c.x);
      QCOMPARE(panel.Selectedy(), c.y);
    }
    QCOMPARE(panel.Changeblockselection(Qt::Key_A), 1);
    // No page behind the map: the block view says so.
    QVERIFY(panel.Positiontext().endsWith(QStringLiteral("No frame")));
    QCOMPARE(panel.Overlay(), OVERLAY_BADDOTS);
    panel.Changeblockselection(Qt::Key_Space);
    QCOMPARE(panel.Overlay(), OVERLAY_NONE);
    panel.Changeblockselection(Qt::Key_Space);
    QCOMPARE(panel.Overlay(), OVERLAY_BADDOTS);
    // Space is not a plain on and off switch: from the grid it goes to the bad dots, not to no
    // overlay.
    panel.Setoverlay(OVERLAY_GRID);
    panel.Changeblockselection(Qt::Key_Space);
    QCOMPARE(panel.Overlay(), OVERLAY_BADDOTS);
    // Any double-click in the block view goes back to the map.
    panel.Doubleclick(QPoint(1, 1));
    QCOMPARE(panel.Displaymode(), MODE_MAP);
    Initqualitymap(0, 0);
  }

  void blockViewMarksTheDotsReadWrongly() {
    // A synthetic cell: 35 x 35 pixels a dot, one block of 32 x 32 dots.
    const int pitch = 4, cell = 35 * pitch, size = cell + 2 * 20;
    // The side is 4 * 35 + 2 * 20 = 180 pixels: a cell of 140 with a margin of 20 all round, which
    // is why bx and by are 20. The region points into this vector, so the vector has to outlive
    // it.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size) * size, 200);
    t_blockregion region;
    region.image = image.data();
    region.width = region.height = size;
    region.xstep = region.ystep = static_cast<float>(cell);
    region.bx = region.by = 20;
    region.bw = region.bh = static_cast<float>(cell);
    region.orientation = 0;
    t_data block{};
    // The block is all zero, so this set bit is a dot where the raw reading and the corrected data
    // disagree.
    region.raw[3] = 1u << 5;  // orientation 0: dot column 3, row 5
    t_blockview view;
    Sizeblockview(view, 390, 380);
    QCOMPARE(view.width, 388);
    const std::string text = Renderblockview(view, &region, 4, 7, 1, &block, OVERLAY_BADDOTS);
    QCOMPARE(QString::fromStdString(text), QStringLiteral("(4,7)\n1 byte bad"));
    // A mark is a flag bit in the pixel byte and can be counted whatever grey lies under it. Count
    // before the next Renderblockview, which draws into the same view.
    int marked = 0;
    for (std::uint8_t p : view.pixels) marked += (p & BLOCKVIEW_MARK) != 0;
    // The frame plus one outlined dot, nothing of the grid.
    std::vector<std::uint8_t> framed = view.pixels;
    Renderblockview(view, &region, 4, 7, 1, nullptr, OVERLAY_BADDOTS);  // no block: the grid
    int grid = 0;
    for (std::uint8_t p : view.pixels) grid += (p & BLOCKVIEW_MARK) != 0;
    region.raw[3] = 0;
    // With the bit cleared no dot differs, and the marks left are those of the frame, the baseline
    // for the comparison below.
    Renderblockview(view, &region, 4, 7, 0, &block, OVERLAY_BADDOTS);
    int frameonly = 0;
    for (std::uint8_t p : view.pixels) frameonly += (p & BLOCKVIEW_MARK) != 0;
    QVERIFY(frameonly > 0);
    QVERIFY2(marked > frameonly && marked < frameonly + 64, "one dot square beside the frame");
    QVERIFY(grid > marked);
    Renderblockview(view, &region, 4, 7, 0, &block, OVERLAY_NONE);
    // OVERLAY_NONE takes away the frame as well as the dot marks.
    for (std::uint8_t p : view.pixels) QVERIFY((p & BLOCKVIEW_MARK) == 0);
    const t_data* none = nullptr;
    QCOMPARE(QString::fromStdString(Renderblockview(view, &region, 1, 2, -1, none, OVERLAY_GRID)),
             QStringLiteral("(1,2)\nNo frame"));
    // The number after the position picks the text: -1 without a block is no frame, 17 is
    // unreadable, and 1 and 5 are counts of bad bytes, with the singular for 1.
    QCOMPARE(QString::fromStdString(Renderblockview(view, &region, 1, 2, 17, &block, OVERLAY_GRID)),
             QStringLiteral("(1,2)\nUnreadable"));
    QCOMPARE(QString::fromStdString(Renderblockview(view, &region, 1, 2, 5, &block, OVERLAY_GRID)),
             QStringLiteral("(1,2)\n5 bytes bad"));
  }

  void pageListWithSevenAndEightMissingPages() {
    // The 0 ends the list before the array is full.
    const int seven[NREMPAGES] = {2, 5, 7, 9, 11, 13, 15, 0};
    const int eight[NREMPAGES] = {2, 5, 7, 9, 11, 13, 15, 17};
    const int none[NREMPAGES] = {};
    QCOMPARE(QString::fromStdString(Pagelisttext(seven, NREMPAGES, 10, 3)),
             QStringLiteral(" 2, 5, 7, 9, 11, 13, 15"));
    // Seven numbers are written at most; an eighth entry shows as dots, to tell that more pages
    // are missing.
    QCOMPARE(QString::fromStdString(Pagelisttext(eight, NREMPAGES, 10, 3)),
             QStringLiteral(" 2, 5, 7, 9, 11, 13, 15..."));
    QCOMPARE(QString::fromStdString(Pagelisttext(none, NREMPAGES, 10, 10)),
             QStringLiteral(" Finished, press \"Save\""));
    // An empty list alone does not mean finished: the last two arguments must also be equal, and
    // with 10 and 9 the text is empty.
    QCOMPARE(QString::fromStdString(Pagelisttext(none, NREMPAGES, 10, 9)), QString());
  }

  void fileInfoShowsTheSafeStoredNameOnly() {
    t_fproc fp;
    fp.busy = 1;
    // The two leading dots and the slash come out as underscores, so the name shown cannot point
    // to another directory; the dot of the extension stays.
    std::memcpy(fp.name, "../report.txt", 13);
    for (int i = 32; i < NAME_BYTES; i++) fp.name[i] = static_cast<std::uint8_t>('A' + i % 26);  // salt, vector
    fp.origsize = 1234;
    fp.npages = 3;
    fp.nblock = 10;
    fp.ndata = 9;
    fp.rempages[0] = 2;
    const t_fileinfotext t = Fileinfotext(&fp);
    QCOMPARE(QString::fromStdString(t.name), QStringLiteral(" ___report.txt"));
    QCOMPARE(QString::fromStdString(t.size), QStringLiteral(" 1234 bytes"));
    QCOMPARE(QString::fromStdString(t.pages), QStringLiteral(" 3"));
    QCOMPARE(QString::fromStdString(t.missing), QStringLiteral(" 2"));
    QVERIFY(t.candiscard);
    QVERIFY(!t.cansave);
    // A full 31-character name stops at byte 30, before the salt.
    std::memset(fp.name, 'n', 31);
    // The memset covers bytes 0 to 30 and the loop above began at 32, so byte 31 keeps its first
    // value and ends the name.
    QCOMPARE(QString::fromStdString(Fileinfotext(&fp).name), QStringLiteral(" ") + QString(31, 'n'));
    QCOMPARE(QString::fromStdString(Fileinfotext(nullptr).name), QStringLiteral(" (None)"));
    // Recovery pages, complete as they are, are held for their file, not offered for saving.
    fp.ndata = fp.nblock;
    fp.rempages[0] = 0;
    QVERIFY(Fileinfotext(&fp).cansave);
    // The same complete data with the last argument true: saving is refused although 10 of 10
    // blocks are there, and discarding stays possible.
    const t_fileinfotext held = Fileinfotext(&fp, -1, true);
    QCOMPARE(QString::fromStdString(held.missing), QStringLiteral(" Held for its file"));
    QVERIFY(held.candiscard);
    QVERIFY(!held.cansave);
  }

  void scansAreSortedByExtension() {
    QVERIFY(Isscanpath(QStringLiteral("/tmp/PAGE1.BMP")));
    QVERIFY(Isscanpath(QStringLiteral("page.bmp")));
    // The last extension of the last path component counts, so neither an inner .bmp nor one in a
    // directory name is enough.
    QVERIFY(!Isscanpath(QStringLiteral("/tmp/data.bmp.zip")));
    QVERIFY(!Isscanpath(QStringLiteral("/tmp/x.bmp/readme")));
    QVERIFY(!Isscanpath(QStringLiteral("/tmp/bmp")));
    // The open dialog offers exactly what the decoder takes by name.
    for (const QString& e : Scanextensions()) {
      QVERIFY2(Isscanpath("/scans/page." + e), qPrintable(e));
      QVERIFY2(Isscanpath("/scans/PAGE." + e.toUpper()), qPrintable(e));
    }
    for (const char* other : {"gif", "webp", "txt", "zip", "svg", "xcf"}) QVERIFY(!Isscanpath(QStringLiteral("/a.") + other));
  }

  void anyFileMatchesNamesWithoutADot() {
    QFileDialog dialog;
    t_filequestion q;
    q.title = QStringLiteral("Open file to print");
    q.filters = Anyfilefilter();
    Setupdialog(dialog, q);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Open file to print"));
    // This is the object name inside Qt's own file dialog; a native dialog has no such child,
    // hence the null check.
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(combo != nullptr);
    QCOMPARE(combo->itemText(0), QStringLiteral("Any file (*.*)"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model != nullptr);
    // Outside Windows the pattern *.* would hide names without a dot, so the label keeps it while
    // the file model gets a plain *.
    QCOMPARE(model->nameFilters(), QStringList{QStringLiteral("*")});
  }

  void proposalsAndCommandLine() {
    // The directory comes from the earlier output path and the name from the input, whose last
    // extension gives way to bmp: a.tar.gz becomes a.tar.bmp. With no earlier path the proposal is
    // a bare name.
    QCOMPARE(Proposeoutbmp(QStringLiteral("/out/old.bmp"), QStringLiteral("/docs/report.pdf")),
             QStringLiteral("/out/report.bmp"));
    QCOMPARE(Proposeoutbmp(QString(), QStringLiteral("report.pdf")), QStringLiteral("report.bmp"));
    QCOMPARE(Proposeoutbmp(QStringLiteral("/out/noext"), QStringLiteral("/d/a.tar.gz")), QStringLiteral("/out/a.tar.bmp"));
    // The program name and the options drop out. --pipe takes P with it, --control-file carries
    // its value after the equals sign, and after -- even a name that begins with a dash is a file.
    const QStringList args = {"glyphsafe", "--control", "--pipe", "P", "a.bmp", "--control-file=x", "--", "-b.txt"};
    QCOMPARE(Commandlinefiles(args), (QStringList{"a.bmp", "-b.txt"}));
  }
};

}  // namespace gs

// QTEST_MAIN creates the QApplication the widgets need and runs the slots; the moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(gs::Panelstest)
#include "panels_test.moc"
