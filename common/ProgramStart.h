#pragma once

#include <QString>

// What the programs share at start-up, before their windows exist.
namespace ProgramStart {

// True when a display is named: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
bool displayNamed();

// The display the programs run on, as the environment names it ("" when none):
// WAYLAND_DISPLAY, else DISPLAY, else QT_QPA_PLATFORM.
QString displayName();

// While it lives, a display that cannot be opened after all (DISPLAY names a server
// that is gone, no platform plugin loads) ends the program with `status` and
// "<program>: no display could be opened ...; <advice>" on standard error, instead
// of Qt's abort. Create it just before the QApplication, destroy it just after.
class DisplayFailureGuard {
public:
    DisplayFailureGuard(const QString &program, const QString &advice, int status);
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard &) = delete;
    DisplayFailureGuard &operator=(const DisplayFailureGuard &) = delete;
};

// A help text whose usage line names the program by its file name, not by the path
// it was started with ("Usage: /opt/x/bin/corvanel" becomes "Usage: corvanel").
QString withPlainProgramName(QString helpText, const QString &startedAs);

} // namespace ProgramStart
