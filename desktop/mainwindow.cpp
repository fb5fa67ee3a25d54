#include "desktop/mainwindow.h"

#include <QApplication>
#include <QDragEnterEvent>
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
#include "desktop/infopanel.h"
#include "desktop/loopdriver.h"
#include "desktop/optionsdialog.h"
#include "desktop/pagesetupdialog.h"
#include "desktop/scanfiles.h"
#include "desktop/statusline.h"
#include "app/inputqueue.h"
#include "app/jobstate.h"
#include "app/mainloop.h"
#include "base/settings.h"
#include "base/status.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "encoder/printdata.h"
#include "fileproc/fileproc.h"
#include "fileproc/saverestored.h"
#include "scanner/twain.h"

namespace gs {

int Scannerstate() { return Twainstate(); }

Mainwindow::Mainwindow() {
  setWindowTitle(QStringLiteral("Glyphsafe"));
  setAcceptDrops(true);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize avail = screen != nullptr ? screen->availableGeometry().size() : QSize(800, 600);
  setFixedSize(std::min(800, avail.width()), std::min(600, avail.height()));
  bigfont_.setPixelSize(20);
  bigfont_.setBold(true);
  bigfont_.setStyleHint(QFont::SansSerif);
  lineheight_ = QFontMetrics(bigfont_).height() + 2;
  Createmenu();
  Createcontrols();
  qApp->installEventFilter(this);
}

Mainwindow::~Mainwindow() {
  qApp->removeEventFilter(this);
  Statusline().exists = false;
}

void Mainwindow::Createmenu() {
  struct t_item {
    int id;
    const char* text;
    void (Mainwindow::*command)();
  };
  auto add = [this](QMenu* menu, const t_item& item) {
    QAction* a = menu->addAction(QString::fromLatin1(item.text));
    a->setData(item.id);
    if (item.command != nullptr) connect(a, &QAction::triggered, this, item.command);
    menuactions_ << a;
    return a;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  add(file, {CMD_OPENBITMAP, "&Open bitmap", &Mainwindow::Openbitmap});
  add(file, {CMD_SAVETOBITMAP, "Save to bitmap", &Mainwindow::Savetobitmap});
  file->addSeparator();
  add(file, {CMD_SELECTSOURCE, "&Select source", &Mainwindow::Selectsourcecommand});
  add(file, {CMD_ACQUIRE, "&Acquire", &Mainwindow::Acquirecommand});
  file->addSeparator();
  add(file, {CMD_PAGESETUP, "Page se&tup", &Mainwindow::Pagesetupcommand});
  add(file, {CMD_PRINT, "&Print", &Mainwindow::Printfilecommand});
  file->addSeparator();
  // "Alt+X" is shown, not bound: the menu has no accelerators.
  add(file, {CMD_EXIT, "&Exit\tAlt+X", nullptr});
  connect(Menuaction(CMD_EXIT), &QAction::triggered, this, &QWidget::close);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  add(help, {CMD_ABOUT, "&About", &Mainwindow::About});
  // Without a scanner library its two commands are greyed.
  if (Scannerstate() < 2) {
    Menuaction(CMD_SELECTSOURCE)->setEnabled(false);
    Menuaction(CMD_ACQUIRE)->setEnabled(false);
  }
}

QAction* Mainwindow::Menuaction(int id) const {
  for (QAction* a : menuactions_)
    if (a->data().toInt() == id) return a;
  return nullptr;
}

void Mainwindow::Createcontrols() {
  auto* client = new QWidget(this);
  setCentralWidget(client);
  client->setFixedSize(width(), height() - menuBar()->sizeHint().height());
  QRect r = client->rect().adjusted(3, 3, -3, -3);

  status_ = new Statuslinewidget(bigfont_, client);
  const int statusheight = lineheight_ + 2 * 4;
  status_->setGeometry(r.left(), r.top(), r.width(), statusheight);
  r.setTop(r.top() + statusheight + 3);
  Statusline().exists = true;
  Statusline().showpercent = 0;

  buttons_ = new Buttonbar(client);
  buttons_->setGeometry(r.left(), r.top() + 2, r.width(), 32);
  r.setTop(r.top() + 39);
  connect(buttons_->Button(BTN_PRINT), &QPushButton::clicked, this, &Mainwindow::Printfilecommand);
  connect(buttons_->Button(BTN_SCAN), &QPushButton::clicked, this, &Mainwindow::Acquirecommand);
  connect(buttons_->Button(BTN_OPEN), &QPushButton::clicked, this, &Mainwindow::Openbitmap);
  connect(buttons_->Button(BTN_STOP), &QPushButton::clicked, this, &Mainwindow::Stopcommand);
  connect(buttons_->Button(BTN_PAGESETUP), &QPushButton::clicked, this, &Mainwindow::Pagesetupcommand);
  connect(buttons_->Button(BTN_OPTIONS), &QPushButton::clicked, this, [this] {
    Options(this);
    Afteraction();
  });
  connect(buttons_->Button(BTN_CLOSE), &QPushButton::clicked, this, &QWidget::close);

  // The display takes the right half, the file info panel what is left.
  const int split = (r.left() + r.right() + 1 + 3) / 2;
  // The rows and the block position are set a little smaller than the status
  // text so that the labels fit beside their values in half the window.
  QFont rowfont = bigfont_;
  rowfont.setPixelSize(16);
  display_ = new Displaypanel(rowfont, client);
  display_->Place(QRect(split, r.top(), r.right() + 1 - split, r.height()));
  info_ = new Infopanel(rowfont, QFontMetrics(rowfont).height() + 2, client);
  info_->setGeometry(r.left(), r.top(), split - 3 - r.left(), r.height());
  connect(info_, &Infopanel::discardclicked, this, &Mainwindow::Discard);
  connect(info_, &Infopanel::saveclicked, this, &Mainwindow::Save);
  Updatebuttons();
}

void Mainwindow::Updatebuttons() {
  buttons_->Updatebuttons(Jobactive(), Scannerstate());
  update();
}

void Mainwindow::Afteraction() {
  // An empty request brings the loop round once: it publishes what the
  // command changed and tells those waiting for a job's end (a control
  // client, when Stop ended its job) in the loop's own order.
  Postrequest([] {});
  if (Loopdriver* d = Activeloopdriver()) d->Kick();
}

void Mainwindow::Openbitmap() {
  if (Selectinbmp() == 0) Decodebitmap(nullptr);
  Afteraction();
}

void Mainwindow::Printfilecommand() {
  if (Selectinfile() == 0) Printfile(infile, nullptr);
  Afteraction();
}

void Mainwindow::Savetobitmap() {
  if (Selectinfile() == 0 && Selectoutbmp() == 0) Printfile(infile, outbmp);
  Afteraction();
}

void Mainwindow::Stopcommand() {
  Stopbitmapdecoding(procdata);
  Stopprinting(printdata);
  Clearqueue();
  gs::Updatebuttons();
  Message("Processing interrupted", 0);
  Afteraction();
}

void Mainwindow::Discard(int slot) {
  Closefproc(slot);
  Message("", 0);
  Afteraction();
}

void Mainwindow::Save(int slot) {
  {
    Loophold hold;  // its questions are modal
    Saverestoredfile(slot, 0);
  }
  Afteraction();
}

void Mainwindow::Selectsourcecommand() {
  // The person at the window chooses from the list, not by a client's name.
  gs_scan_source[0] = '\0';
  SelectTWAINsource();
  Afteraction();
}

void Mainwindow::Acquirecommand() {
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
  Loophold hold;
  QMessageBox box(this);
  box.setWindowTitle(QStringLiteral("About Glyphsafe"));
  box.setTextFormat(Qt::PlainText);
  box.setText(QStringLiteral("\nGlyphsafe v%1.%2\n\n"
                             "Keeps files on paper as pages of printed dots.\n\n"
                             "CRC-16 and Reed-Solomon code: Glyphsafe's own.\n"
                             "Compression: libbzip2 by Julian Seward, under its BSD-style licence.\n"
                             "AES-192, PBKDF2 and SHA-1: OpenSSL libcrypto, under the Apache License 2.0.\n"
                             "Window and printing: Qt 6, under the GNU LGPL 3.")
                  .arg(GS_VERSION_MAJOR)
                  .arg(GS_VERSION_MINOR, 2, 10, QLatin1Char('0')));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void Mainwindow::Queuefiles(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (path.isEmpty()) continue;
    Addfiletoqueue(path.toLocal8Bit().constData(), Isscanpath(path) ? QUEUE_DECODE : QUEUE_ENCODE);
  }
  Afteraction();
}

void Mainwindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (mime == nullptr || !mime->hasUrls()) return;
  const QList<QUrl> urls = mime->urls();
  if (std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); })) event->acceptProposedAction();
}

void Mainwindow::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (mime == nullptr || !mime->hasUrls()) return;
  event->acceptProposedAction();
  Queuefiles(mime->urls());
}

bool Mainwindow::eventFilter(QObject* watched, QEvent* event) {
  // The block view's keys come before any widget sees them, as long as no
  // dialog is up.
  if (event->type() == QEvent::KeyPress && QApplication::activeModalWidget() == nullptr && isActiveWindow()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (display_ != nullptr && display_->Changeblockselection(key->key()) == 0) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace gs
