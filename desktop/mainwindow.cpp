/*
 * Builds the main window and turns menu choices, buttons, drops and keys into calls on the core's
 * decoder, printer, scanner and input queue. A typical command asks its questions, changes the
 * core's shared state directly and ends in Afteraction, which posts an empty request and kicks the
 * loop driver so that the loop carries on from there. Dropped files take the same path through
 * Queuefiles. Saving and the message boxes shown here hold the loop while they are open. The
 * button state, the scanner count and the control client label are refreshed through
 * Updatebuttons, which needs both the menu and the controls to exist.
 */
#include "desktop/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <algorithm>

#include "desktop/buttonbar.h"
#include "desktop/displaypanel.h"
#include "desktop/filedialogs.h"
#include "desktop/fileinfotext.h"
#include "desktop/infopanel.h"
#include "desktop/loopdriver.h"
#include "desktop/optionsdialog.h"
#include "desktop/pagesetupdialog.h"
#include "desktop/questions.h"
#include "desktop/scannerdialogs.h"
#include "desktop/scanfiles.h"
#include "desktop/statusline.h"
#include "app/inputqueue.h"
#include "app/jobstate.h"
#include "app/mainloop.h"
#include "base/settings.h"
#include "base/status.h"
#include "control/jobend.h"
#include "control/server.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "encoder/printdata.h"
#include "fileproc/fileproc.h"
#include "fileproc/saverestored.h"
#include "scanner/twain.h"

namespace gs {

// The window treats a value below 2 as no usable scanner library: the menu greys its two scanner
// commands and Searchscanners gives up at once.
int Scannerstate() { return Twainstate(); }

Mainwindow::Mainwindow() {
  setWindowTitle(tr("Glyphsafe"));
  setAcceptDrops(true);
  // The status text and the rows are larger than the desktop's font by
  // the factor the classic layout had over a 12-pixel font.
  bigfont_ = Scaledfont(QApplication::font(), 20.0 / 12.0);
  bigfont_.setBold(true);
  lineheight_ = QFontMetrics(bigfont_).height() + 2;
  // The menu has to come first: Createcontrols ends in Updatebuttons, which reaches controlstate_
  // through Updatecontrolstate, and Createmenu is what makes that label.
  Createmenu();
  Createcontrols();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize avail = screen != nullptr ? screen->availableGeometry().size() : QSize(800, 600);
  // Neither the minimum nor the first size may exceed the free screen area: with 600 x 480 pixels
  // available both become 600 x 480 instead of 640 x 520 and 800 x 600.
  setMinimumSize(std::min(640, avail.width()), std::min(520, avail.height()));
  resize(std::min(800, avail.width()), std::min(600, avail.height()));
  // A filter on the application sees the events of other widgets too, so the block view's keys
  // work whichever widget has the focus.
  qApp->installEventFilter(this);
  // Clients come and go on their own threads: the window looks twice a second.
  controlpoll_.setInterval(500);
  connect(&controlpoll_, &QTimer::timeout, this, &Mainwindow::Updatecontrolstate);
  controlpoll_.start();
  Loadrecent();
}

// The status widget is a descendant of this window and goes with it, so the flag that
// Createcontrols set for the core is cleared here.
Mainwindow::~Mainwindow() {
  qApp->removeEventFilter(this);
  Statusline().exists = false;
}

// Each entry is described by a t_item; its id is stored as the action's data, which is how
// Menuaction finds the action again.
void Mainwindow::Createmenu() {
  struct t_item {
    int id;
    const char* text;
    void (Mainwindow::*command)();
    QList<QKeySequence> keys;
  };
  auto add = [this](QMenu* menu, const t_item& item) {
    // QT_TR_NOOP only marks the text for the translation tools where the item is written; the
    // translation itself is looked up here, so it must be loaded before the window is made.
    QAction* a = menu->addAction(tr(item.text));
    a->setData(item.id);
    a->setShortcuts(item.keys);
    if (item.command != nullptr) connect(a, &QAction::triggered, this, item.command);
    menuactions_ << a;
    return a;
  };
  QMenu* file = menuBar()->addMenu(tr("&File"));
  add(file, {CMD_OPENBITMAP, QT_TR_NOOP("&Open bitmap"), &Mainwindow::Openbitmap, {QKeySequence::Open}});
  add(file, {CMD_SAVETOBITMAP, QT_TR_NOOP("Save to bitmap"), &Mainwindow::Savetobitmap, {}});
  recentmenu_ = file->addMenu(tr("&Recent"));
  file->addSeparator();
  add(file, {CMD_SELECTSOURCE, QT_TR_NOOP("&Select source"), &Mainwindow::Selectsourcecommand, {}});
  add(file, {CMD_ACQUIRE, QT_TR_NOOP("&Acquire"), &Mainwindow::Acquirecommand, {}});
  file->addSeparator();
  add(file, {CMD_PAGESETUP, QT_TR_NOOP("Page se&tup"), &Mainwindow::Pagesetupcommand, {}});
  add(file, {CMD_PRINT, QT_TR_NOOP("&Print"), &Mainwindow::Printfilecommand, {QKeySequence::Print}});
  file->addSeparator();
  // The menu shows Alt+X; Ctrl+Q is what Linux desktops quit with.
  add(file, {CMD_EXIT, QT_TR_NOOP("&Exit\tAlt+X"), nullptr,
             {QKeySequence(Qt::ALT | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Q)}});
  // QWidget::close returns bool and so does not fit the command pointer of t_item; Exit is added
  // with a null command and connected here, once Menuaction can find it.
  connect(Menuaction(CMD_EXIT), &QAction::triggered, this, &QWidget::close);
  QMenu* help = menuBar()->addMenu(tr("&Help"));
  add(help, {CMD_HELP, QT_TR_NOOP("&Help"), &Mainwindow::Helpcommand, {QKeySequence::HelpContents}});
  add(help, {CMD_ABOUT, QT_TR_NOOP("&About"), &Mainwindow::About, {}});
  // Without a scanner library its two commands are greyed.
  if (Scannerstate() < 2) {
    Menuaction(CMD_SELECTSOURCE)->setEnabled(false);
    Menuaction(CMD_ACQUIRE)->setEnabled(false);
  }
  controlstate_ = new QLabel(menuBar());
  controlstate_->setObjectName(QStringLiteral("controlstate"));
  controlstate_->setContentsMargins(6, 0, 6, 0);
  menuBar()->setCornerWidget(controlstate_);
  // The label starts empty and hidden; Updatecontrolstate shows it when there is a text and hides
  // it when the text becomes empty again.
  controlstate_->hide();
}

void Mainwindow::Loadrecent() {
  recent_ = Loadrecentfiles(Recentfilespath());
  Rebuildrecentmenu();
}

// Opened pages are offered for decoding again through the input queue, saved files are opened by
// the desktop's own program for their type. The separator appears only between two groups that
// both have entries, and with no entries at all the submenu is greyed.
void Mainwindow::Rebuildrecentmenu() {
  recentmenu_->clear();
  for (const QString& path : recent_.opened) {
    QAction* a = recentmenu_->addAction(tr("Decode %1").arg(QDir::toNativeSeparators(path)));
    connect(a, &QAction::triggered, this, [this, path] { Queuefiles({QUrl::fromLocalFile(path)}); });
  }
  if (!recent_.opened.isEmpty() && !recent_.saved.isEmpty()) recentmenu_->addSeparator();
  for (const QString& path : recent_.saved) {
    QAction* a = recentmenu_->addAction(tr("Open %1").arg(QDir::toNativeSeparators(path)));
    connect(a, &QAction::triggered, this, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
  }
  recentmenu_->setEnabled(!recentmenu_->isEmpty());
}

// The path is made absolute before it is kept, so that the entry still leads to the file when the
// program is next started from another folder.
void Mainwindow::Addopened(const QString& path) {
  Addrecent(recent_.opened, QFileInfo(path).absoluteFilePath());
  Saverecentfiles(Recentfilespath(), recent_);
  Rebuildrecentmenu();
}

void Mainwindow::Filesaved(const QString& path) {
  const QFileInfo info(path);
  QString folder = QDir::toNativeSeparators(info.absolutePath());
  const QString home = QDir::toNativeSeparators(QDir::homePath());
  // Shortens the home folder to a tilde: with the home /home/user, /home/user/docs becomes ~/docs.
  // The test includes the separator so that /home/user2 is left whole.
  if (folder == home || folder.startsWith(home + QDir::separator())) folder = '~' + folder.mid(home.size());
  status_->Setnote(tr("Saved %1 in %2").arg(info.fileName(), folder), QByteArrayLiteral("File saved"));
  info_->Keepsaved();
  Addrecent(recent_.saved, info.absoluteFilePath());
  Saverecentfiles(Recentfilespath(), recent_);
  Rebuildrecentmenu();
}

// A job run by a client takes precedence over the number of clients. The label is touched only
// when its text changes, because this runs twice a second and on every Updatebuttons.
void Mainwindow::Updatecontrolstate() {
  const int clients = Controlclientcount();
  QString text;
  if (Controlclientjob()) {
    text = tr("A control client runs a job");
  } else if (clients > 0) {
    text = tr("%n control client(s) connected", nullptr, clients);
  }
  if (text != controlstate_->text()) {
    controlstate_->setText(text);
    controlstate_->setVisible(!text.isEmpty());
  }
}

// Returns null for an id that was not added. Createmenu uses the result without a test, so it may
// ask only for entries it has already added.
QAction* Mainwindow::Menuaction(int id) const {
  for (QAction* a : menuactions_)
    if (a->data().toInt() == id) return a;
  return nullptr;
}

QFont Scaledfont(const QFont& base, double factor) {
  QFont font = base;
  // A font given in pixels reports a point size of -1, and then the pixel size is scaled instead,
  // rounded to nearest and kept at 1 or more: 12 pixels by 20/12 give 20.
  if (base.pointSizeF() > 0) {
    font.setPointSizeF(base.pointSizeF() * factor);
  } else {
    font.setPixelSize(std::max(1, static_cast<int>(base.pixelSize() * factor + 0.5)));
  }
  return font;
}

// Makes the panels as children of one central widget without a Qt layout; Layoutcontrols places
// them whenever that widget is resized.
void Mainwindow::Createcontrols() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);
  client->installEventFilter(this);
  status_ = new Statuslinewidget(bigfont_, client);
  Statusline().exists = true;
  Statusline().showpercent = 0;
  buttons_ = new Buttonbar(client);
  connect(buttons_->Button(BTN_PRINT), &QPushButton::clicked, this, &Mainwindow::Printfilecommand);
  connect(buttons_->Button(BTN_SCAN), &QPushButton::clicked, this, &Mainwindow::Acquirecommand);
  connect(buttons_->Button(BTN_OPEN), &QPushButton::clicked, this, &Mainwindow::Openbitmap);
  connect(buttons_->Button(BTN_STOP), &QPushButton::clicked, this, &Mainwindow::Stopcommand);
  connect(buttons_->Button(BTN_PAGESETUP), &QPushButton::clicked, this, &Mainwindow::Pagesetupcommand);
  // Options is a free function that knows nothing of Afteraction, so the lambda adds the call that
  // the command methods make themselves.
  connect(buttons_->Button(BTN_OPTIONS), &QPushButton::clicked, this, [this] {
    Options(this);
    Afteraction();
  });
  connect(buttons_->Button(BTN_CLOSE), &QPushButton::clicked, this, &QWidget::close);

  // The rows and the block position are set a little smaller than the status
  // text so that the labels fit beside their values in half the window.
  QFont rowfont = Scaledfont(bigfont_, 16.0 / 20.0);
  display_ = new Displaypanel(rowfont, client);
  info_ = new Infopanel(rowfont, QFontMetrics(rowfont).height() + 2, client);
  connect(info_, &Infopanel::discardclicked, this, &Mainwindow::Discard);
  connect(info_, &Infopanel::saveclicked, this, &Mainwindow::Save);
  // Sets the first state of the buttons; it comes last because it uses the button bar and the
  // label from the menu.
  Updatebuttons();
}

void Mainwindow::Layoutcontrols() {
  QRect r = centralWidget()->rect().adjusted(3, 3, -3, -3);
  const int statusheight = lineheight_ + 2 * 4;
  status_->setGeometry(r.left(), r.top(), r.width(), statusheight);
  // setTop moves only the upper edge and leaves the bottom where it is, so after each row r is the
  // area still free below it.
  r.setTop(r.top() + statusheight + 3);
  const int buttonheight = std::max(32, buttons_->Button(BTN_PRINT)->sizeHint().height());
  buttons_->setGeometry(r.left(), r.top() + 2, r.width(), buttonheight);
  r.setTop(r.top() + buttonheight + 7);
  // The display takes the right half, the file info panel what is left.
  const int split = (r.left() + r.right() + 1 + 3) / 2;
  // QRect::right() is the last pixel inside, hence the + 1. For a client area 800 wide r runs from
  // 3 to 796 and split is 803 / 2 = 401: the display gets 396 pixels from 401 on, the info panel
  // 395 from 3 on, with a gap of 3 between them.
  display_->Place(QRect(split, r.top(), r.right() + 1 - split, r.height()));
  info_->setGeometry(r.left(), r.top(), split - 3 - r.left(), r.height());
}

void Mainwindow::Updatebuttons() {
  // The bar sets its buttons by job and scanner state first; the scan button is adjusted
  // afterwards, or the bar's own choice would overwrite it.
  buttons_->Updatebuttons(Jobactive(), Scannerstate());
  QPushButton* scan = buttons_->Button(BTN_SCAN);
  // Only a finished search that found nothing (0) greys the button here. The value -1, not
  // searched yet, leaves it as the bar set it, since pressing it is what starts the search.
  if (scannersfound_ == 0) {
    scan->setEnabled(false);
    scan->setToolTip(tr("No scanner was found. Connect one, then look again with File > Select source."));
  } else if (Scannerstate() < 2) {
    scan->setToolTip(tr("Scanning needs SANE (the package libsane1)."));
  } else {
    scan->setToolTip(QString());
  }
  Updatecontrolstate();
  update();
}

// The count is kept in scannersfound_, so the slow listing runs only while it is negative: at the
// first call, and again after Selectsourcecommand has reset it. Without the scanner library it
// returns false and leaves the count alone.
bool Mainwindow::Searchscanners() {
  if (Scannerstate() < 2) return false;
  if (scannersfound_ < 0) {
    // Listing may look for network scanners and take seconds.
    status_->Setnote(tr("Looking for scanners..."), QByteArray(Statusline().message));
    // Override cursors are stacked in Qt, so each one set needs its own restore; an early return
    // between the two would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ListTWAINsources();
    QApplication::restoreOverrideCursor();
    std::vector<std::string> names, labels;
    Knownsources(names, labels);
    scannersfound_ = static_cast<int>(names.size());
    status_->Setnote(scannersfound_ == 0 ? tr("No scanner found") : QString(), QByteArray(Statusline().message));
    Updatebuttons();
  }
  return scannersfound_ > 0;
}

void Mainwindow::Afteraction() {
  // An empty request brings the loop round once: it publishes what the
  // command changed and tells those waiting for a job's end (a control
  // client, when Stop ended its job) in the loop's own order.
  Postrequest([] {});
  // Kick starts the driver's zero-delay timer, so the turn comes after this command has returned
  // to Qt. There may be no active driver, hence the test.
  if (Loopdriver* d = Activeloopdriver()) d->Kick();
}

// Of three chosen pages, one is started at once and two are queued. An empty choice changes
// nothing and still ends in Afteraction.
void Mainwindow::Openbitmap() {
  const QStringList pages = Selectinbmps();
  for (const QString& page : pages) Addopened(page);
  // The first page starts now, the others wait in the queue in their order.
  if (!pages.isEmpty()) Decodebitmap(nullptr);
  // Starts at 1 because page 0 is already with the decoder. The converted name is a temporary that
  // lives until the call returns, so its pointer is good only during the call.
  for (qsizetype i = 1; i < pages.size(); i++) Addfiletoqueue(pages[i].toLocal8Bit().constData(), QUEUE_DECODE);
  Afteraction();
}

void Mainwindow::Printfilecommand() {
  // Selectinfile returns 0 when a file was chosen and leaves its name in infile. The null second
  // argument means paper; Savetobitmap passes a bitmap name there instead.
  if (Selectinfile() == 0) Printfile(infile, nullptr);
  Afteraction();
}

void Mainwindow::Savetobitmap() {
  // The output name is asked for only after an input file was chosen; cancelling either dialog
  // prints nothing.
  if (Selectinfile() == 0 && Selectoutbmp() == 0) Printfile(infile, outbmp);
  Afteraction();
}

void Mainwindow::Stopcommand() {
  // Whoever started the job, a control client too: the loop tells it the
  // job ended when it next comes round.
  Stopbitmapdecoding(procdata);
  // Decoding and printing are both stopped without asking which one runs, and the queue is emptied
  // as well, or the next waiting file would start in their place.
  Stopprinting(printdata);
  Clearqueue();
  // The member of the same name hides the free function inside this class, so the namespace has to
  // be written out.
  gs::Updatebuttons();
  Message("Processing interrupted", 0);
  Afteraction();
}

// Gives up the file in this slot without a question, whatever has been restored of it so far.
void Mainwindow::Discard(int slot) {
  Closefproc(slot);
  Message("", 0);
  Afteraction();
}

// The inner block ends the hold before Afteraction is called: Kick starts the timer only when the
// loop is not held, so inside the block it would have no effect.
void Mainwindow::Save(int slot) {
  {
    Loophold hold;  // its questions are modal
    Saverestoredfile(slot, 0);
  }
  Afteraction();
}

void Mainwindow::Selectsourcecommand() {
  // The person at the window chooses from the list, not by a client's name;
  // asking for the list is asking to look again.
  gs_scan_source[0] = '\0';
  // Back to "not searched", so that Searchscanners lists the devices anew instead of answering
  // from the earlier count.
  scannersfound_ = -1;
  // The result is not tested: the dialog below opens even when no scanner was found.
  Searchscanners();
  std::vector<std::string> names, labels;
  Knownsources(names, labels);
  std::string chosen;
  const std::string current = gs_scan_source_name;
  // A cancel leaves no source chosen, as the core's own choosing does.
  if (!Selectsourcedialog(names, labels, current, chosen)) chosen.clear();
  Copytext(gs_scan_source_name, sizeof gs_scan_source_name, chosen.c_str());
  Afteraction();
}

void Mainwindow::Acquirecommand() {
  // The first use in a session makes the search; later ones answer from the kept count. When it
  // fails there is nothing to open, but the loop is still brought round.
  if (!Searchscanners()) {
    Afteraction();
    return;
  }
  gs_scan_showui = 1;
  OpenTWAINinterface();
  gs::Updatebuttons();
  Afteraction();
}

void Mainwindow::Pagesetupcommand() {
  Setuppage(this);
  Afteraction();
}

void Mainwindow::About() {
  // exec() runs an event loop of its own in which the driver's timer could fire; the hold lasts
  // until the function returns and keeps jobs from advancing under the box.
  Loophold hold;
  QMessageBox box(this);
  box.setWindowTitle(tr("About Glyphsafe"));
  box.setTextFormat(Qt::PlainText);
  // The minor version is padded to two digits, as --version prints it: 1 and 5 give v1.05.
  box.setText(QStringLiteral("\nGlyphsafe v%1.%2\n\n").arg(GS_VERSION_MAJOR).arg(GS_VERSION_MINOR, 2, 10, QLatin1Char('0')) +
              tr("Keeps files on paper as pages of printed dots.\n"
                 "Glyphsafe is free software under the GNU General Public License, version 3 or later.\n\n"
                 "CRC-16 and Reed-Solomon code: Glyphsafe's own.\n"
                 "Window and printing: Qt %1, GNU LGPL 3.\n"
                 "Scanning: SANE (libsane), GNU GPL 2 with its exception, loaded at run time.\n"
                 "AES-192, PBKDF2, SHA-1 and random numbers: OpenSSL libcrypto, Apache License 2.0.\n"
                 "Compression: libbzip2 by Julian Seward, BSD-style licence.\n"
                 "Recovery pages: Intel ISA-L erasure code, BSD 3-clause licence.\n"
                 "Folders as one archive: libarchive, BSD 2-clause licence.\n"
                 "Scans: libpng (libpng licence), libtiff (libtiff licence), "
                 "libjpeg-turbo (IJG and BSD licences), poppler (GNU GPL 2).")
                  .arg(QString::fromLatin1(qVersion())));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void Mainwindow::Helpcommand() {
  Loophold hold;
  QMessageBox box(this);
  box.setWindowTitle(tr("Glyphsafe help"));
  box.setTextFormat(Qt::PlainText);
  box.setText(
      tr("Make a paper backup: Print (Ctrl+P) asks for a file and prints it as pages of dots. "
         "Save to bitmap writes the pages to image files instead.\n\n"
         "Get the file back: scan every page at three times the dot raster (600 dpi for the default 200 dpi), "
         "in grey, then Open bitmap (Ctrl+O) and choose all the pages at once, or drop them on the window, "
         "or use Scan. The pages may come in any order. When the panel on the left says the file is "
         "finished, press Save.\n\n"
         "Double-click the quality map to see a block magnified; the arrow keys move, space shows or hides "
         "the dots read wrongly.\n\n"
         "More in the manual: man glyphsafe."));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

namespace {

// The local files among `urls`, as paths.
QStringList Localpaths(const QList<QUrl>& urls) {
  // Keeps the order and any duplicates; addresses that are not local files are dropped without a
  // message.
  QStringList paths;
  for (const QUrl& url : urls)
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
  return paths;
}

}  // namespace

// Works in two passes: the first collects the names of files that are not scans, so that one
// question covers them all, the second queues the files in the order given. If one scan and one
// other file are dropped and the answer is no, the scan is still decoded and the other file
// skipped.
void Mainwindow::Queuefiles(const QList<QUrl>& urls, bool ask) {
  const QStringList paths = Localpaths(urls);
  QStringList printing;
  for (const QString& path : paths)
    if (!Isscanpath(path)) printing << QFileInfo(path).fileName();
  // A file that is not a scan is encoded and printed: paper, and no undo.
  const bool print = printing.isEmpty() || !ask ||
                     gs::Ask(tr("Print files"),
                             tr("%n file(s) that are not scans: %1. Encode and print them?", nullptr,
                                static_cast<int>(printing.size()))
                                 .arg(printing.join(QStringLiteral(", "))));
  for (const QString& path : paths) {
    const bool scan = Isscanpath(path);
    if (!scan && !print) continue;
    // Only scans enter the recent list as opened; files to print do not.
    if (scan) Addopened(path);
    Addfiletoqueue(path.toLocal8Bit().constData(), scan ? QUEUE_DECODE : QUEUE_ENCODE);
  }
  Afteraction();
}

void Mainwindow::Closewithoutasking() {
  // False means that the next close event asks nothing; closeEvent sets it back to true.
  closeasked_ = false;
  close();
}

// Only reads the file slots and joins one phrase for each slot in use, for example "a.zip is
// restored but not saved; 2 of 5 pages read for b.txt: quit and lose them?".
QString Mainwindow::Losequestion() const {
  QStringList lost;
  for (int slot = 0; slot < NFILE; slot++) {
    const t_fproc& fp = fproc[slot];
    if (fp.busy == 0) continue;
    const QString name = QString::fromStdString(Fileinfotext(&fp).name).trimmed();
    // Once the count of restored blocks equals the count of data blocks the file is complete and
    // only the saving is outstanding; otherwise the pages read are reported.
    if (fp.nblock == fp.ndata) {
      lost << tr("%1 is restored but not saved").arg(name);
    } else {
      lost << tr("%1 of %2 pages read for %3").arg(Pagesread(fp)).arg(fp.npages).arg(name);
    }
  }
  if (lost.isEmpty()) return {};
  return tr("%1: quit and lose them?").arg(lost.join(QStringLiteral("; ")));
}

void Mainwindow::closeEvent(QCloseEvent* event) {
  // The question is left out when Closewithoutasking cleared the flag, when a quit is already
  // posted, or when nothing would be lost. Ignoring the event keeps the window open.
  if (closeasked_ && !Quitposted()) {
    const QString question = Losequestion();
    if (!question.isEmpty() && !gs::Ask(tr("Quit Glyphsafe"), question)) {
      event->ignore();
      return;
    }
  }
  // The waiver of Closewithoutasking holds for one close event only.
  closeasked_ = true;
  QMainWindow::closeEvent(event);
}

void Mainwindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (mime == nullptr || !mime->hasUrls()) return;
  const QStringList paths = Localpaths(mime->urls());
  if (paths.isEmpty()) return;
  // Qt delivers moves and the drop only to a widget that accepted the drag, so the early returns
  // above refuse anything without a local file.
  event->acceptProposedAction();
  // Where the drop lands: the decoder for scans, the printer for the rest.
  const auto scans = std::count_if(paths.begin(), paths.end(), [](const QString& p) { return Isscanpath(p); });
  const int n = static_cast<int>(paths.size());
  QString where;
  if (scans == n) {
    where = tr("Drop to decode %n page(s)", nullptr, n);
  } else if (scans == 0) {
    where = tr("Drop to encode and print %n file(s) (asks first)", nullptr, n);
  } else {
    where = tr("Drop to decode %n page(s)", nullptr, static_cast<int>(scans)) +
            tr(", and to print %n other file(s) (asks first)", nullptr, n - static_cast<int>(scans));
  }
  status_->Setnote(where, QByteArray(Statusline().message));
  // The selector names the object "client", as set in Createcontrols, so the border is drawn round
  // the central widget and not round every panel in it.
  centralWidget()->setStyleSheet(QStringLiteral("QWidget#client { border: 2px dashed palette(highlight); }"));
}

// What is being dragged was judged when it entered, so moves are accepted without another look.
void Mainwindow::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void Mainwindow::dragLeaveEvent(QDragLeaveEvent*) {
  status_->Setnote(QString(), QByteArray());
  centralWidget()->setStyleSheet(QString());
}

void Mainwindow::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the note and the border from dragEnterEvent have to
  // be cleared here too.
  status_->Setnote(QString(), QByteArray());
  centralWidget()->setStyleSheet(QString());
  const QMimeData* mime = event->mimeData();
  if (mime == nullptr || !mime->hasUrls()) return;
  event->acceptProposedAction();
  // Asks before printing, as the note shown during the drag announced.
  Queuefiles(mime->urls(), true);
}

bool Mainwindow::eventFilter(QObject* watched, QEvent* event) {
  // Falls through without returning, so the central widget still handles its own resize.
  if (event->type() == QEvent::Resize && watched == centralWidget()) Layoutcontrols();
  // The block view's keys come before any widget sees them, as long as no
  // dialog is up.
  if (event->type() == QEvent::KeyPress && QApplication::activeModalWidget() == nullptr && isActiveWindow()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // A result of 0 means the block view used the key, and returning true ends the event there.
    // Any other key goes on to the widget with the focus.
    if (display_ != nullptr && display_->Changeblockselection(key->key()) == 0) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace gs
