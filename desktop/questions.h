#pragma once
// Yes-or-no questions of the main window (quitting with files half read,
// printing dropped files that are not scans). Modal: they hold the loop.

#include <QString>
#include <functional>

namespace gs {

/// Asks `text` under `title`; true for yes. The default is a message box
/// whose default button is no; tests put their own answer in.
std::function<bool(const QString& title, const QString& text)>& Questionrunner();

/// The default runner: a message box with Yes and No, No preselected.
bool Messageboxquestion(const QString& title, const QString& text);

/// Asks through Questionrunner, holding the loop while the question is up.
bool Ask(const QString& title, const QString& text);

}  // namespace gs
