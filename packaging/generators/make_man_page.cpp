// Writes a program's man page from its source, with the EXIT STATUS section made from
// the same table the program's --help prints, so the two always agree.
//   make_man_page PROGRAM SOURCE OUTPUT
// The source holds the line ".\" @EXIT_STATUS@" where the section goes.
#include "common/ExitStatus.h"
#include "monitor/app/ExitCodes.h"
#include "sim/logic/SimExitStatus.h"
#include "tool/logic/ToolExitStatus.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <span>

namespace {

const QString Marker = QStringLiteral(".\\\" @EXIT_STATUS@\n");

int fail(const QString &message)
{
    std::fprintf(stderr, "make_man_page: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return fail("usage: make_man_page PROGRAM SOURCE OUTPUT");
    const QString program = QString::fromLocal8Bit(argv[1]);
    std::span<const ExitStatus> statuses;
    if (program == "corvanel")
        statuses = monitorExitStatuses;
    else if (program == "tolvenic")
        statuses = toolExitStatuses;
    else if (program == "calderbeam-sim")
        statuses = simExitStatuses;
    else
        return fail("no exit status table for " + program);

    QFile source(QString::fromLocal8Bit(argv[2]));
    if (!source.open(QIODevice::ReadOnly))
        return fail(source.fileName() + ": " + source.errorString());
    QString page = QString::fromUtf8(source.readAll());
    if (page.count(Marker) != 1)
        return fail(source.fileName() + ": needs the line " + Marker.trimmed() + " exactly once");
    page.replace(Marker, ExitStatusText::manSection(statuses));

    QFile output(QString::fromLocal8Bit(argv[3]));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(page.toUtf8()) < 0 || !output.flush())
        return fail(output.fileName() + ": " + output.errorString());
    return 0;
}
