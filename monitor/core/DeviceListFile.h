#pragma once

#include <QString>

class DeviceTable;

// What a load of the device list file did, for the system log.
struct DeviceListLoadResult {
    bool ok = true;          // false only when the file exists but cannot be read
    bool fileFound = false;
    int linesRead = 0;       // lines taken into the table (a line may be overwritten by the next)
    int linesDropped = 0;    // lines that found the table full
    int overlongLines = 0;   // lines with more than 30 cells; the cells past 30 were dropped
};

// "DeviceList.txt": the device table between runs. One line per row, the 30 cells
// separated by ",", an empty cell written as one space, CR LF, always 200 lines.
// There is no quoting, so a cell never carries a "," or a line break into the
// file: those are written as ";" and a space.
//
// Loading follows the rules files written by earlier versions rely on: every ","
// ends a cell, trimmed of spaces and control characters; the text after the last
// "," is kept untrimmed when it is not empty; and the next line goes to the next
// row only when this row has both a group and a sub group, otherwise it is loaded
// over the same row again. A line never writes past column 29, and once every row
// of the table is kept the remaining lines are dropped, never written over a row.
class DeviceListFile {
public:
    static DeviceListLoadResult load(const QString &path, DeviceTable &table);
    // The same from text already read; the table is emptied first.
    static DeviceListLoadResult parse(const QString &text, DeviceTable &table);

    // Writes all 200 rows atomically; false when the file cannot be written.
    static bool save(const QString &path, const DeviceTable &table, QString *error = nullptr);
    static QString format(const DeviceTable &table);
};
