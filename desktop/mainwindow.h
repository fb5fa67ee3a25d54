#pragma once
// The main window: the menu, the status line, the button bar, the display of
// the page being decoded and the file info panel; files dropped on it wait in
// the input queue.

#include <QAction>
#include <QFont>
#include <QMainWindow>

namespace gs {

class Statuslinewidget;
class Buttonbar;
class Displaypanel;
class Infopanel;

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
  /// Queues dropped local files, scans to decode and any other file to print.
  void Queuefiles(const QList<QUrl>& urls);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Createmenu();
  void Createcontrols();
  void Afteraction();

  QFont bigfont_;
  int lineheight_ = 20;
  Statuslinewidget* status_ = nullptr;
  Buttonbar* buttons_ = nullptr;
  Displaypanel* display_ = nullptr;
  Infopanel* info_ = nullptr;
  QList<QAction*> menuactions_;
};

/// Menu command ids.
inline constexpr int CMD_OPENBITMAP = 1001, CMD_SAVETOBITMAP = 1002, CMD_SELECTSOURCE = 1003, CMD_ACQUIRE = 1004,
                     CMD_PAGESETUP = 1005, CMD_PRINT = 1006, CMD_EXIT = 1007, CMD_ABOUT = 2001;

}  // namespace gs
