#pragma once
// The main window: the menu, the status line, the button bar, the display of
// the page being decoded and the file info panel; files dropped on it wait in
// the input queue.

#include <QAction>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>

#include "desktop/recentfiles.h"

namespace gs {

class Statuslinewidget;
class Buttonbar;
class Displaypanel;
class Infopanel;

/// `base` scaled by `factor`, in points or pixels as `base` is given.
QFont Scaledfont(const QFont& base, double factor);

/// The scanner state as the buttons and menu see it (1: no scanner library).
int Scannerstate();

class Mainwindow : public QMainWindow {
  Q_OBJECT

 public:
  Mainwindow();
  ~Mainwindow() override;

  Statuslinewidget* Status() const { return status_; }
  Buttonbar* Buttons() const { return buttons_; }
  Displaypanel* Display() const { return display_; }
  Infopanel* Info() const { return info_; }
  QAction* Menuaction(int id) const;

  /// Enables the buttons and menu commands by the job and scanner state.
  void Updatebuttons();

  // The commands of the menu and the buttons.
  void Openbitmap();
  void Printfilecommand();
  void Savetobitmap();
  void Stopcommand();
  void Discard(int slot);
  void Save(int slot);
  void Pagesetupcommand();
  void About();
  /// "Select source": the list of sources, whatever a control client named.
  void Selectsourcecommand();
  /// "Acquire" and the Scan button: the scan settings, then the scan.
  void Acquirecommand();
  /// "Help" (F1): how to make a paper backup and get the file back.
  void Helpcommand();
  /// Queues local files, scans to decode and any other file to print; with
  /// `ask` files that are not scans are printed only when the user agrees.
  void Queuefiles(const QList<QUrl>& urls, bool ask = false);
  /// Closes the window without the question about unsaved files (a quit
  /// a control client confirmed, or a signal).
  void Closewithoutasking();
  /// The question asked before quitting loses files partly restored; empty
  /// when nothing would be lost.
  QString Losequestion() const;
  /// A restored file was saved to `path`: the status line names it and
  /// File > Recent lists it.
  void Filesaved(const QString& path);
  /// Shows whether a control client is connected or runs a job.
  void Updatecontrolstate();
  QLabel* Controlstate() const { return controlstate_; }
  QMenu* Recentmenu() const { return recentmenu_; }
  const t_recentfiles& Recent() const { return recent_; }
  /// Rereads File > Recent from its file.
  void Loadrecent();
  /// Asks for the scanners once a session, showing that it looks; true when
  /// there is one.
  bool Searchscanners();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Createmenu();
  void Createcontrols();
  /// Places the panels in the window's current size.
  void Layoutcontrols();
  void Afteraction();
  void Rebuildrecentmenu();
  void Addopened(const QString& path);

  QFont bigfont_;
  int lineheight_ = 20;
  Statuslinewidget* status_ = nullptr;
  Buttonbar* buttons_ = nullptr;
  Displaypanel* display_ = nullptr;
  Infopanel* info_ = nullptr;
  QList<QAction*> menuactions_;
  QMenu* recentmenu_ = nullptr;
  t_recentfiles recent_;
  QLabel* controlstate_ = nullptr;
  QTimer controlpoll_;
  bool closeasked_ = true;
  int scannersfound_ = -1;  // -1: not searched yet this session
};

/// Menu command ids.
inline constexpr int CMD_OPENBITMAP = 1001, CMD_SAVETOBITMAP = 1002, CMD_SELECTSOURCE = 1003, CMD_ACQUIRE = 1004,
                     CMD_PAGESETUP = 1005, CMD_PRINT = 1006, CMD_EXIT = 1007, CMD_ABOUT = 2001, CMD_HELP = 2002;

}  // namespace gs
