#pragma once
// The open and save dialogs of the desktop program. Each keeps its answer in
// one of the path globals, so the next dialog starts where the last ended.

#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;

namespace gs {

struct t_filequestion {
  bool save = false;
  QString title;
  QStringList filters;  // description and patterns, pair after pair
  QString defaultsuffix;
  QString start;        // the path to start from (preselected)
  bool multiple = false;  // several existing files at once
};

/// Shows one question and returns the chosen paths (one unless `multiple`),
/// none when cancelled. The default is the desktop's file dialog; tests put
/// their own answer in.
std::function<QStringList(const t_filequestion&)>& Filequestionrunner();

/// "Open file to print": 0 with the path in `infile`, -1 when cancelled.
int Selectinfile();
/// "Open bitmap": 0 with the path in `inbmp`, -1 when cancelled.
int Selectinbmp();
/// "Open bitmap" choosing several pages at once: the chosen paths, the first
/// also in `inbmp`; none when cancelled. A path too long to keep is left out.
QStringList Selectinbmps();
/// "Save bitmap as", proposing the folder and extension of `outbmp` with the
/// base name of `infile`: 0 with the path in `outbmp`, -1 when cancelled.
int Selectoutbmp();
/// The core's question where a restored file goes: `out` (260 bytes) holds
/// the proposal and receives the answer. 0 when chosen, -1 when cancelled.
int Askoutfile(const char* name, char* out);

/// The dialog's filter text for description and pattern pairs.
QString Dialogfilters(const QStringList& pairs);
/// The filter pair "Any file (*.*)", which matches every name.
QStringList Anyfilefilter();
/// Configures `dialog` for question `q` (title, mode, filters, start).
void Setupdialog(QFileDialog& dialog, const t_filequestion& q);

/// The proposal of Selectoutbmp (pure, for tests).
QString Proposeoutbmp(const QString& outbmppath, const QString& infilepath);

}  // namespace gs
