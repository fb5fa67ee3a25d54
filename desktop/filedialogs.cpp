#include "desktop/filedialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "desktop/loopdriver.h"
#include "desktop/scanfiles.h"
#include "app/mainloop.h"
#include "base/settings.h"

namespace gs {
namespace {

QStringList Anyfile() { return {QCoreApplication::translate("Filedialogs", "Any file (*.*)"), QStringLiteral("*")}; }
// What the encoder writes, whatever else the decoder reads.
QStringList Bitmapfile() {
  return {QCoreApplication::translate("Filedialogs", "Bitmap file (*.bmp)"), QStringLiteral("*.bmp *.BMP")};
}

QStringList Rundialog(const t_filequestion& q) {
  QFileDialog dialog(QApplication::activeWindow());
  Setupdialog(dialog, q);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

bool Fits(const QString& path) {
  const QByteArray bytes = path.toLocal8Bit();
  return !bytes.isEmpty() && static_cast<std::size_t>(bytes.size()) < PATH_BYTES;
}

// Asks and keeps the first answer in `global` (260 bytes); a path that would
// not fit whole is refused rather than cut into another file's name.
QStringList Askmany(const t_filequestion& q, char* global) {
  if (Quitposted()) return {};  // the program is closing: nobody is asked
  QStringList chosen;
  {
    Loophold hold;
    chosen = Filequestionrunner()(q);
  }
  if (!q.multiple && chosen.size() > 1) chosen = chosen.mid(0, 1);
  chosen.removeIf([](const QString& path) { return !Fits(path); });
  if (!chosen.isEmpty()) Copytext(global, PATH_BYTES, chosen.first().toLocal8Bit().constData());
  return chosen;
}

int Ask(const t_filequestion& q, char* global) { return Askmany(q, global).isEmpty() ? -1 : 0; }

}  // namespace

QStringList Anyfilefilter() { return Anyfile(); }

// Qt takes the last parenthesis of a filter as its patterns and, with the
// details hidden, shows what comes before: "Any file (*.*)" thus shows as
// written but matches names without a dot too.
QString Dialogfilters(const QStringList& pairs) {
  QStringList out;
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) out << pairs[i] + QStringLiteral(" (") + pairs[i + 1] + ')';
  return out.join(QStringLiteral(";;"));
}

void Setupdialog(QFileDialog& dialog, const t_filequestion& q) {
  dialog.setWindowTitle(q.title);
  // The desktop's own dialog (native or portal) when it has one.
  dialog.setOptions(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(q.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(q.save ? QFileDialog::AnyFile : q.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setNameFilter(Dialogfilters(q.filters));
  if (!q.defaultsuffix.isEmpty()) dialog.setDefaultSuffix(q.defaultsuffix);
  if (!q.start.isEmpty()) {
    const QFileInfo start(q.start);
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  }
}

std::function<QStringList(const t_filequestion&)>& Filequestionrunner() {
  static std::function<QStringList(const t_filequestion&)> runner = Rundialog;
  return runner;
}

int Selectinfile() {
  return Ask({false, QCoreApplication::translate("Filedialogs", "Open file to print"), Anyfile(), QString(),
              QString::fromLocal8Bit(infile)},
             infile);
}

namespace {

t_filequestion Openbitmapquestion(bool multiple) {
  return {false, QCoreApplication::translate("Filedialogs", "Open bitmap"), Scanfilter() + Anyfile(),
          QStringLiteral("bmp"), QString::fromLocal8Bit(inbmp), multiple};
}

}  // namespace

int Selectinbmp() { return Ask(Openbitmapquestion(false), inbmp); }

QStringList Selectinbmps() { return Askmany(Openbitmapquestion(true), inbmp); }

QString Proposeoutbmp(const QString& outbmppath, const QString& infilepath) {
  const QFileInfo out(outbmppath), in(infilepath);
  const QString dir = outbmppath.contains('/') ? out.path() + '/' : QString();
  const QString name = out.fileName();
  const qsizetype dot = name.lastIndexOf('.');
  const QString ext = dot > 0 ? name.mid(dot) : QStringLiteral(".bmp");
  return dir + in.completeBaseName() + ext;
}

int Selectoutbmp() {
  const QByteArray proposal = Proposeoutbmp(QString::fromLocal8Bit(outbmp), QString::fromLocal8Bit(infile)).toLocal8Bit();
  if (static_cast<std::size_t>(proposal.size()) < PATH_BYTES) Copytext(outbmp, PATH_BYTES, proposal.constData());
  return Ask({true, QCoreApplication::translate("Filedialogs", "Save bitmap as"), Bitmapfile() + Anyfile(),
              QStringLiteral("bmp"),
              QString::fromLocal8Bit(outbmp)},
             outbmp);
}

int Askoutfile(const char*, char* out) {
  return Ask({true, QCoreApplication::translate("Filedialogs", "Save file as"), Anyfile(), QString(),
              QString::fromLocal8Bit(out)},
             out);
}

}  // namespace gs
