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

const QStringList ANYFILE = {QStringLiteral("Any file (*.*)"), QStringLiteral("*")};
// What the encoder writes, whatever else the decoder reads.
const QStringList BITMAPFILE = {QStringLiteral("Bitmap file (*.bmp)"), QStringLiteral("*.bmp *.BMP")};

QString Rundialog(const t_filequestion& q) {
  QFileDialog dialog(QApplication::activeWindow());
  Setupdialog(dialog, q);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

// Asks and keeps the answer in `global` (260 bytes); a path that would not fit
// whole is refused rather than cut into another file's name.
int Ask(const t_filequestion& q, char* global) {
  if (Quitposted()) return -1;  // the program is closing: nobody is asked
  QString chosen;
  {
    Loophold hold;
    chosen = Filequestionrunner()(q);
  }
  const QByteArray bytes = chosen.toLocal8Bit();
  if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) >= PATH_BYTES) return -1;
  Copytext(global, PATH_BYTES, bytes.constData());
  return 0;
}

}  // namespace

QStringList Anyfilefilter() { return ANYFILE; }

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
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(q.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(q.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(Dialogfilters(q.filters));
  if (!q.defaultsuffix.isEmpty()) dialog.setDefaultSuffix(q.defaultsuffix);
  if (!q.start.isEmpty()) {
    const QFileInfo start(q.start);
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  }
}

std::function<QString(const t_filequestion&)>& Filequestionrunner() {
  static std::function<QString(const t_filequestion&)> runner = Rundialog;
  return runner;
}

int Selectinfile() {
  return Ask({false, QStringLiteral("Open file to print"), ANYFILE, QString(), QString::fromLocal8Bit(infile)}, infile);
}

int Selectinbmp() {
  return Ask({false, QStringLiteral("Open bitmap"), Scanfilter() + ANYFILE, QStringLiteral("bmp"),
              QString::fromLocal8Bit(inbmp)},
             inbmp);
}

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
  return Ask({true, QStringLiteral("Save bitmap as"), BITMAPFILE + ANYFILE, QStringLiteral("bmp"),
              QString::fromLocal8Bit(outbmp)},
             outbmp);
}

int Askoutfile(const char*, char* out) {
  return Ask({true, QStringLiteral("Save file as"), ANYFILE, QString(), QString::fromLocal8Bit(out)}, out);
}

}  // namespace gs
