#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The text a device's configuration is saved as: the lines of its information,
// a rule, the header of the port grid, a rule, then one line per port, each line
// ended by CR LF. A column is as wide as its width in characters plus two blanks.
struct ConfigurationExport {
    static constexpr int RuleWidth = 147;

    QStringList informationLines;
    QStringList header;
    // One width per header column, in characters.
    QList<int> widths;
    // The port rows' cells; a missing cell is empty.
    QList<QStringList> rows;

    QString text() const;
    // One line: each cell left-justified to its column's width, then two blanks; a
    // longer text is never cut.
    static QString line(const QStringList &cells, const QList<int> &widths);
};
