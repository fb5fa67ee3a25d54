// What a person does with the desktop program, on real reference pages:
// open and decode, save, discard, stop, drop files, and a dialog opened from
// inside a job step that holds the loop.
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "desktop/buttonbar.h"
#include "desktop/displaypanel.h"
#include "desktop/infopanel.h"
#include "desktop/passworddialog.h"
#include "desktop/statusline.h"
#include "base/shellhooks.h"
#include "guifixture.h"

namespace gs::test {

// Drives a real main window with clicks, menu commands and drops, then checks the panels, status
// line, input queue and file slots. Each test gets its own Guifixture, whose answers list must be
// filled before the click, because file questions are asked while the click is being handled.
// Decoding runs on afterwards from the event loop, so tests wait with Waitidle before they look at
// results. Tests that must catch a job half-way swap functions in Loopjobs and have to put the
// saved ones back.
class Flowstest : public QObject {
  Q_OBJECT

  std::unique_ptr<Guifixture> f;

  // A failed QVERIFY returns from this helper alone: the failure is recorded, but the calling test
  // goes on.
  void Drop(const QList<QUrl>& urls) { QVERIFY(f->Drop(urls)); }

  // Opens a reference page through the "Open bitmap" button and decodes it.
  void Openanddecode(const char* page) {
    // Queued ahead of the click; with no answer waiting, the fixture treats the question as
    // cancelled and nothing would be decoded.
    f->answers.push_back(Reference(page));
    QTest::mouseClick(f->window->Buttons()->Button(BTN_OPEN), Qt::LeftButton);
    QVERIFY(f->Waitidle());
  }

 private Q_SLOTS:
  void init() { f = std::make_unique<Guifixture>(); }
  // The old fixture must be gone before init builds the next one. Assigning over it would
  // construct the new window first, and the old destructor would then remove the hooks just
  // installed.
  void cleanup() { f.reset(); }

  void theWindowItsMenuAndItsStartingState() {
    Mainwindow& w = *f->window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Glyphsafe"));
    QVERIFY(w.width() <= 800 && w.height() <= 600);
    QVERIFY(w.maximumSize().width() > 2000 && w.maximumSize().height() > 2000);  // resizable
    const struct {
      int id;
      const char* text;
      bool enabled;
    } items[] = {{CMD_OPENBITMAP, "&Open bitmap", true}, {CMD_SAVETOBITMAP, "Save to bitmap", true},
                 {CMD_SELECTSOURCE, "&Select source", false}, {CMD_ACQUIRE, "&Acquire", false},
                 {CMD_PAGESETUP, "Page se&tup", true}, {CMD_PRINT, "&Print", true},
                 {CMD_EXIT, "&Exit\tAlt+X", true}, {CMD_ABOUT, "&About", true}};
    for (const auto& item : items) {
      QAction* a = w.Menuaction(item.id);
      QVERIFY(a != nullptr);
      QCOMPARE(a->text(), QString::fromLatin1(item.text));
      QCOMPARE(a->isEnabled(), item.enabled);
    }
    QCOMPARE(QString::fromLatin1(Statusline().message), QStringLiteral("Glyphsafe v1.10"));
    QCOMPARE(w.Info()->Value(Infopanel::ROW_NAME), QStringLiteral(" (None)"));
    QCOMPARE(w.Display()->Displaymode(), MODE_MAP);
    // A cancelled dialog cancels the command without a word.
    w.Menuaction(CMD_SAVETOBITMAP)->trigger();
    QCOMPARE(f->asked.back().title, QStringLiteral("Open file to print"));
    // The answers list is empty here, so the file question returns nothing; the command must end
    // without a job and without a status message.
    QVERIFY(!Jobactive());
    QCOMPARE(Getlaststatus().kind, STATUS_EMPTY);
  }

  void saveToBitmapEncodesIntoPages() {
    QTemporaryDir dir;
    f->answers.push_back(Reference("small.bin"));
    f->answers.push_back(dir.filePath(QStringLiteral("small.bmp")));
    f->window->Menuaction(CMD_SAVETOBITMAP)->trigger();
    // Both questions, for the source and for the target, come before the encoding runs, hence the
    // check ahead of Waitidle.
    QCOMPARE(f->asked.size(), std::size_t{2});
    QCOMPARE(f->asked[1].title, QStringLiteral("Save bitmap as"));
    // Filters come in pairs, a label followed by its patterns.
    QCOMPARE(f->asked[1].filters, (QStringList{"Bitmap file (*.bmp)", "*.bmp *.BMP", "Any file (*.*)", "*"}));
    QVERIFY(f->Waitidle());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("small.bmp"))));
    QCOMPARE(QString::fromLocal8Bit(infile), Reference("small.bin"));
  }

  void openBitmapFillsTheMapAndShowsTheFile() {
    Openanddecode("border.bmp");
    QCOMPARE(f->asked.size(), std::size_t{1});
    QCOMPARE(f->asked[0].title, QStringLiteral("Open bitmap"));
    // Three label and pattern pairs, so the even indexes checked below are labels.
    QCOMPARE(f->asked[0].filters.size(), 6);
    QCOMPARE(f->asked[0].filters[2], QStringLiteral("Bitmap file (*.bmp)"));
    QCOMPARE(f->asked[0].filters[4], QStringLiteral("Any file (*.*)"));
    int nx = 0, ny = 0;
    const std::vector<std::uint8_t> map = f->window->Display()->Mapcopy(&nx, &ny);
    QVERIFY(nx > 10 && ny > 10);
    QVERIFY(std::none_of(map.begin(), map.end(), [](std::uint8_t q) { return q == QUALITY_UNSEEN; }));
    // A cell must be at least 2 pixels wide for the one-pixel offsets used further down to stay
    // inside it.
    QVERIFY(f->window->Display()->Geometry().scale > 1);
    // The painted map shows a good square where the first cell is.
    const t_mapgeometry& g = f->window->Display()->Geometry();
    const QImage shot = f->window->Display()->Area()->grab().toImage();
    // Half a cell in from the corner samples the middle of the first square, clear of its edges.
    QCOMPARE(QColor(shot.pixel(g.rect.left + g.scale / 2, g.rect.top + g.scale / 2)), QColor(119, 247, 64));
    Infopanel* info = f->window->Info();
    QCOMPARE(info->Value(Infopanel::ROW_NAME), QStringLiteral(" border.bin"));
    QCOMPARE(info->Value(Infopanel::ROW_SIZE), QStringLiteral(" 30000 bytes"));
    QCOMPARE(info->Value(Infopanel::ROW_PAGES), QStringLiteral(" 1"));
    QCOMPARE(info->Value(Infopanel::ROW_MISSING), QStringLiteral(" Finished, press \"Save\""));
    QVERIFY(info->Savebutton()->isEnabled());
    QVERIFY(info->Discardbutton()->isEnabled());
    QVERIFY(f->window->Buttons()->Button(BTN_OPEN)->isEnabled());
    QVERIFY(!f->window->Buttons()->Button(BTN_STOP)->isEnabled());
    // A double-click on the map shows that block, another goes back.
    Displaypanel* d = f->window->Display();
    // One pixel inside the cell at column 3, row 2, which is the position the panel must then
    // name.
    d->Doubleclick(QPoint(g.rect.left + g.scale * 3 + 1, g.rect.top + g.scale * 2 + 1));
    QCOMPARE(d->Displaymode(), MODE_BLOCKS);
    QCOMPARE(d->Positiontext(), QStringLiteral("(3,2)\nGood"));
    d->Doubleclick(QPoint(5, 5));
    QCOMPARE(d->Displaymode(), MODE_MAP);
  }

  void saveWritesTheRestoredFile() {
    Openanddecode("border.bmp");
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("restored.bin"));
    f->answers.push_back(target);
    QTest::mouseClick(f->window->Info()->Savebutton(), Qt::LeftButton);
    QCOMPARE(f->asked.back().title, QStringLiteral("Save file as"));
    QVERIFY(f->asked.back().save);
    // Saving has finished by the time the click returns, so the file is read back with no wait in
    // between.
    QFile restored(target), original(Reference("border.bin"));
    QVERIFY(restored.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    QVERIFY(restored.readAll() == original.readAll());
    // The statistics stay until another file takes the slot; the status names
    // the file and its folder.
    QCOMPARE(f->window->Info()->Value(Infopanel::ROW_NAME), QStringLiteral(" border.bin"));
    QCOMPARE(f->window->Info()->Value(Infopanel::ROW_MISSING), QStringLiteral(" Saved"));
    QVERIFY(!f->window->Info()->Savebutton()->isEnabled());
    QVERIFY(!f->window->Info()->Discardbutton()->isEnabled());
    QCOMPARE(f->window->Status()->Shown(),
             QStringLiteral("Saved restored.bin in %1").arg(QDir::toNativeSeparators(dir.path())));
    QCOMPARE(QString::fromLatin1(Statusline().message), QStringLiteral("File saved"));  // what clients read
    QCOMPARE(f->window->Recent().saved, QStringList{target});
    QCOMPARE(QString::fromLocal8Bit(outfile), target);
    // The next file takes the panel.
    Openanddecode("border.bmp");
    QCOMPARE(f->window->Info()->Value(Infopanel::ROW_MISSING), QStringLiteral(" Finished, press \"Save\""));
  }

  void anEncryptedFileAsksForItsPasswordWithoutShowingIt() {
    Openanddecode("secret.bmp");
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("secret.txt"));
    // The target is asked for on each press of Save, and the wrong password costs one press, so
    // the same answer is queued twice.
    f->answers.push_back(target);
    f->answers.push_back(target);
    // Answers the password question: first a wrong one, then the right one.
    QStringList typed = {QStringLiteral("wrong"), QStringLiteral("glyphsafe-test")};
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    int maxlength = 0;
    QString title;
    // A std::function, because the lambda has to name itself to try again while no password dialog
    // is up. Once it finds one it answers and stops, so it is armed anew for the second press.
    std::function<void()> answer = [&] {
      auto* dialog = qobject_cast<Passworddialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        QTimer::singleShot(10, answer);
        return;
      }
      title = dialog->windowTitle();
      echo = dialog->Field(0)->echoMode();
      maxlength = dialog->Field(0)->maxLength();
      dialog->Field(0)->setText(typed.takeFirst());
      dialog->accept();
    };
    // Armed before the click, which does not return while the password dialog is open.
    QTimer::singleShot(10, answer);
    QTest::mouseClick(f->window->Info()->Savebutton(), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Data encrypted"));
    QCOMPARE(echo, QLineEdit::Password);
    QCOMPARE(maxlength, 32);
    QCOMPARE(QString::fromLatin1(Statusline().message), QStringLiteral("Invalid password, please try again"));
    // A wrong password must not leave a file behind, not even an empty one.
    QVERIFY(!QFile::exists(target));
    QTimer::singleShot(10, answer);
    QTest::mouseClick(f->window->Info()->Savebutton(), Qt::LeftButton);
    QFile restored(target), original(Reference("secret.txt"));
    QVERIFY(restored.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    QVERIFY(restored.readAll() == original.readAll());
    QVERIFY2(std::string_view(password) != "glyphsafe-test", "the password does not stay behind");
  }

  void discardFreesTheSlotAndClearsTheStatus() {
    Openanddecode("border.bmp");
    QVERIFY(fproc[0].busy != 0);
    QTest::mouseClick(f->window->Info()->Discardbutton(), Qt::LeftButton);
    // A slot that is not busy can take another file, so discarding gives the place back and does
    // not just blank the panel.
    QCOMPARE(fproc[0].busy, 0);
    QCOMPARE(f->window->Info()->Value(Infopanel::ROW_NAME), QStringLiteral(" (None)"));
    QCOMPARE(f->window->Info()->Value(Infopanel::ROW_SIZE), QString());
    QVERIFY(!f->window->Info()->Discardbutton()->isEnabled());
    QCOMPARE(QString::fromLatin1(Statusline().message), QString());
    QCOMPARE(Getlaststatus().kind, STATUS_EMPTY);
  }

  void stopDuringADecode() {
    // The job halts after its first turn of cell reading, so that Stop finds
    // it running however fast the pages read.
    struct Restorejobs {
      // Restored by the destructor, so the real job functions return even when a failed check
      // leaves the test early.
      const t_loopjobs saved = Loopjobs();
      ~Restorejobs() { Loopjobs() = saved; }
    } jobs;
    int cellturns = 0;
    Loopjobs().decodestep = [&] {
      // The counter moves at step 7 alone, as the && stops there otherwise. The first such turn
      // finds 0 and runs the real step; later ones find 1 or more and do nothing, which keeps the
      // job at step 7.
      if (procdata.step == 7 && cellturns++ > 0) return;
      jobs.saved.decodestep();
    };
    f->answers.push_back(Reference("multi_0001.bmp"));
    QTest::mouseClick(f->window->Buttons()->Button(BTN_OPEN), Qt::LeftButton);
    QVERIFY(Jobactive());
    // Arrives while a job runs, so it waits in the queue, where Stop has to remove it.
    Drop({QUrl::fromLocalFile(Reference("multi_0002.bmp"))});
    // While the job runs only Stop and Close can be pressed.
    Buttonbar* b = f->window->Buttons();
    for (Buttonid id : {BTN_PRINT, BTN_SCAN, BTN_OPEN, BTN_PAGESETUP, BTN_OPTIONS}) QVERIFY(!b->Button(id)->isEnabled());
    QVERIFY(b->Button(BTN_STOP)->isEnabled() && b->Button(BTN_CLOSE)->isEnabled());
    // Two turns counted means that the one real turn of cell reading is over and the job now
    // stands still.
    QTRY_VERIFY(cellturns > 1);  // a few cells
    bool told = false;  // as a control client waiting for the job's end is
    Whenidle([&told] { told = true; });
    QTest::mouseClick(b->Button(BTN_STOP), Qt::LeftButton);
    // Stop takes effect within the click; the idle callback may come later, from the event loop,
    // so that is waited for.
    QVERIFY(!Jobactive());
    QTRY_VERIFY(told);
    QCOMPARE(Getqueuefreecount(), QUEUE_ENTRIES);
    QCOMPARE(QString::fromLatin1(Statusline().message), QStringLiteral("Processing interrupted"));
    QVERIFY(b->Button(BTN_OPEN)->isEnabled() && !b->Button(BTN_STOP)->isEnabled());
    // Gives the event loop time to start a file that had wrongly stayed in the queue.
    QTest::qWait(50);
    QVERIFY(!Jobactive());  // the dropped file stays unstarted
  }

  void threeFilesDroppedDuringADecodeFollowItInOrder() {
    std::vector<std::string> started;
    std::vector<bool> busyatstart;
    const t_loopjobs saved = Loopjobs();
    // Notes the path and whether a job was still active, then decodes as usual. The bitmap opened
    // with the button does not pass through here, so just the three queued files are recorded.
    Loopjobs().decode = [&](const char* path) {
      started.emplace_back(path);
      busyatstart.push_back(Jobactive());
      Decodebitmap(path);
    };
    f->answers.push_back(Reference("border.bmp"));
    QTest::mouseClick(f->window->Buttons()->Button(BTN_OPEN), Qt::LeftButton);
    QVERIFY(Jobactive());
    // Deliberately out of numerical order: a queue that sorted its names would start with page 1
    // and fail below.
    Drop({QUrl::fromLocalFile(Reference("multi_0003.bmp")), QUrl::fromLocalFile(Reference("multi_0001.bmp")),
          QUrl::fromLocalFile(Reference("multi_0002.bmp"))});
    QCOMPARE(Getqueuefreecount(), QUEUE_ENTRIES - 3);
    QVERIFY(started.empty());
    const bool idle = f->Waitidle();
    // Put back before any check can return, since the replacement refers to local variables of
    // this test.
    Loopjobs() = saved;
    QVERIFY(idle);
    QCOMPARE(started.size(), std::size_t{3});
    QVERIFY(QString::fromStdString(started[0]).endsWith("multi_0003.bmp"));
    QVERIFY(QString::fromStdString(started[1]).endsWith("multi_0001.bmp"));
    QVERIFY(QString::fromStdString(started[2]).endsWith("multi_0002.bmp"));
    QCOMPARE(busyatstart, (std::vector<bool>{false, false, false}));
    // Both files are in their slots, the three pages made multi.bin whole.
    QVERIFY(fproc[0].busy && fproc[1].busy);
    // All blocks are present although the pages came as 3, 1, 2, so the file is put together
    // whatever their order.
    QCOMPARE(fproc[1].ndata, fproc[1].nblock);
    QCOMPARE(f->window->Info()->Value(Infopanel::ROW_NAME), QStringLiteral(" multi.bin"));
  }

  void aDroppedMultiPageTiffIsReadPageAfterPage() {
    QTemporaryDir dir;
    // The capital extension checks that the file type is recognised regardless of case.
    const QString tiff = dir.filePath(QStringLiteral("scan.TIF"));
    QProcess convert;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    convert.setProcessEnvironment(env);
    // The pages go in as 2, 3, 1. The file is complete just when all three have been read, so
    // stopping after the first page would show.
    convert.start(QStringLiteral("convert"), {Reference("multi_0002.bmp"), Reference("multi_0003.bmp"),
                                              Reference("multi_0001.bmp"), QStringLiteral("-compress"),
                                              QStringLiteral("lzw"), tiff});
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0) QSKIP("ImageMagick cannot make the TIFF");
    Drop({QUrl::fromLocalFile(tiff)});
    QVERIFY(f->Waitidle());
    QVERIFY(f->driver->Running() == false);
    QCOMPARE(f->window->Info()->Value(Infopanel::ROW_NAME), QStringLiteral(" multi.bin"));
    QCOMPARE(f->window->Info()->Value(Infopanel::ROW_MISSING), QStringLiteral(" Finished, press \"Save\""));
  }

  void droppedFilesBeyond128AreRefusedOneMessageEach() {
    int errors = 0;
    auto shown = Shellhooks().showstatus;
    // Counts the messages with percent -1, which marks an error, and passes each call on so that
    // the status line still changes.
    Shellhooks().showstatus = [&errors, shown](const char* text, int percent) {
      if (percent == -1) errors++;
      shown(text, percent);
    };
    QList<QUrl> urls;
    for (int i = 0; i < 130; i++) urls << QUrl::fromLocalFile(QStringLiteral("/nonexistent/file%1.txt").arg(i));
    // Placed among the first files, where the queue still has room. Were it queued or reported,
    // the error count below would be 3 and not 130 - 128 = 2.
    urls.insert(5, QUrl(QStringLiteral("https://example.org/remote.bmp")));  // not a local file: skipped
    {
      // The drop itself is handled at once; the hold merely keeps queued files from starting, so
      // that the full queue can be inspected.
      Loophold hold;  // nothing starts while we look
      Drop(urls);
      QCOMPARE(Getqueuefreecount(), 0);
      QCOMPARE(errors, 2);
      QCOMPARE(QString::fromLatin1(Statusline().message), QStringLiteral("Input queue full"));
      QCOMPARE(Statusline().showpercent, -1);
      char path[PATH_BYTES];
      // The first file dropped is the first one out, and a .txt file is queued for encoding.
      QCOMPARE(Getfilefromqueue(path), QUEUE_ENCODE);
      QCOMPARE(QString::fromLocal8Bit(path), QStringLiteral("/nonexistent/file0.txt"));
      // Emptied while the hold still stands; otherwise the loop would set to work on files that do
      // not exist.
      Clearqueue();
    }
  }

  void aQuitCancelsTheQuestionThatHoldsTheLoop() {
    const t_loopjobs saved = Loopjobs();
    int answer = 0, steps = 0;
    std::thread poster;
    Loopjobs().decodestep = [&] {
      if (++steps > 1) return;
      // SIGTERM or the control interface's quit, while the question is up.
      QTimer::singleShot(50, [&] { poster = std::thread([] { Postquit(); }); });
      char pw[PASSWORD_CHARS + 1];
      // Blocks inside the job step until the quit closes the dialog, which then counts as
      // cancelled: -1.
      answer = Shellhooks().askpassword(false, pw);
      // Once closing, nobody is asked again.
      QCOMPARE(Shellhooks().askoutfile("x.txt", pw), -1);
    };
    // A step other than 0 is enough to make a decode job active, so no bitmap is needed; Kick sets
    // the driver going.
    procdata.step = 1;
    f->driver->Kick();
    QTRY_VERIFY_WITH_TIMEOUT(f->quitreached, 10000);
    // A std::thread destroyed while still joinable ends the program, so it is joined before the
    // checks that could return.
    if (poster.joinable()) poster.join();
    procdata.step = 0;
    Loopjobs() = saved;
    QCOMPARE(answer, -1);
    QCOMPARE(steps, 1);
    // The file question after the quit returned -1 without reaching the fixture's question runner.
    QVERIFY(f->asked.empty());
    Runmainloop();  // spends the quit
  }

  void aDialogOpenedInsideAJobStepHoldsRequestsAndSteps() {
    const t_loopjobs saved = Loopjobs();
    int steps = 0;
    std::atomic<bool> requestran{false};
    // Both start at values that fail the test, so it cannot pass if the look during the dialog
    // never took place.
    bool randuringdialog = true;
    int stepsduringdialog = -1;
    std::thread poster;
    Loopjobs().decodestep = [&] {
      steps++;
      if (steps == 1) {
        // While the question is up: a request from another thread, and a look.
        QTimer::singleShot(30, [&] { poster = std::thread([&] { Postrequest([&] { requestran = true; }); }); });
        // Looks 270 ms after the request was posted, ample time for it to run if it were not held,
        // then cancels the dialog so that the step can go on.
        QTimer::singleShot(300, [&] {
          randuringdialog = requestran;
          stepsduringdialog = steps;
          if (QWidget* modal = QApplication::activeModalWidget()) static_cast<QDialog*>(modal)->reject();
        });
        char pw[PASSWORD_CHARS + 1];
        QCOMPARE(Shellhooks().askpassword(false, pw), -1);
      }
      // Two more turns after the dialog show that the loop resumes; the third ends the job.
      if (steps == 3) procdata.step = 0;
    };
    procdata.step = 1;
    f->driver->Kick();
    const bool idle = f->Waitidle(10000);
    // Held does not mean lost: the request must still run once the dialog has closed.
    QTRY_VERIFY(requestran.load());
    if (poster.joinable()) poster.join();
    Loopjobs() = saved;
    QVERIFY(idle);
    QVERIFY2(!randuringdialog, "no request runs under a dialog of a job step");
    // The value 1 is the step that opened the dialog; a 2 would mean that a second step had
    // started inside the first.
    QCOMPARE(stepsduringdialog, 1);
    QCOMPARE(steps, 3);
  }
};

}  // namespace gs::test

// Supplies a main with a QApplication, which widgets need. The .moc file is included because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(gs::test::Flowstest)
#include "flows_test.moc"
