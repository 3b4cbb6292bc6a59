#pragma once

#include "sim/logic/FleetOptions.h"

#include <QString>
#include <QStringList>

// The simulator's command line, read into fleet options. Every value is checked;
// a monitor address outside 127.0.0.0/8 is refused.
class SimCommandLine {
public:
    // `arguments` includes the program name first, as QCoreApplication gives it.
    bool parse(const QStringList &arguments);

    const FleetOptions &options() const { return m_options; }
    QString error() const { return m_error; }
    bool helpRequested() const { return m_help; }
    bool versionRequested() const { return m_version; }
    // The usage line names the program by its file name.
    static QString helpText();
    static QString versionText();

private:
    bool fail(const QString &message);

    FleetOptions m_options;
    QString m_error;
    bool m_help = false;
    bool m_version = false;
};
