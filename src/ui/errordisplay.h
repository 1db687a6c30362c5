#pragma once

#include <QString>
#include <functional>

class QWidget;

// The application's standard error box. Without a display nobody could answer it: the text
// goes to standard error as one line and counts as answered.
void showStandardError(QWidget *parent, const QString &message);

// An information box with OK, answered the same way without a display.
void showInformation(QWidget *parent, const QString &message);

// Whether message boxes can be shown to a user (false on the offscreen platform).
bool hasInteractiveDisplay();

// Runs an operation and shows its error in the standard error box; SilentAbort shows nothing.
// Returns whether the operation completed.
bool runShowingErrors(QWidget *parent, const std::function<void()> &operation);
