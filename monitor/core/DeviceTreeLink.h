#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Whether the device table has a row with this group, sub group and display name.
using DeviceRowExists = std::function<bool(const QString &group, const QString &subGroup, const QString &displayName)>;

// What loading the tree at start-up found.
struct TreeStartupResult {
    bool fileFound = false;
    bool readFailed = false;      // the file exists but could not be read; it is left alone
    bool usedDefault = false;     // missing, unreadable or empty file: the default tree, not saved
    bool saved = false;
    QString saveError;            // why the pruned tree could not be saved
    QStringList formatErrors;     // malformed lines of the file
    QStringList removedNodes;     // device nodes without a device-table row, and nodes below device level
};

// How the engine reaches the device tree the operator sees. The tree lives above
// the engine (it is a model for a view, with its own file and commands); whatever
// composes the monitor gives the engine this link to it. A device node is named by
// its group, sub group and label (the device row's display name); image indexes
// are the tree's: 3 new device, 4 up, 5 failed.
class DeviceTreeLink {
public:
    // The tree as the operator sees it: groups in order, each with its sub groups in
    // order, each with the labels of its device nodes in order.
    struct SubGroupOutline {
        QString name;
        QStringList deviceLabels;
    };
    struct GroupOutline {
        QString name;
        QList<SubGroupOutline> subGroups;
    };

    virtual ~DeviceTreeLink() = default;

    // The image of the device node; -1 when the tree has no such node.
    virtual int deviceImage(const QString &group, const QString &subGroup, const QString &label) const = 0;
    // Gives the device node the image and returns the one it had; -1 (and nothing
    // changes) when the tree has no such node.
    virtual int markDevice(const QString &group, const QString &subGroup, const QString &label, int image) = 0;
    // Brings the device node into view (parents expanded, scrolled to).
    virtual void revealDevice(const QString &group, const QString &subGroup, const QString &label) = 0;
    // New device information: the device's node under a "Default" sub group, labelled
    // with its MAC text, takes the label "name<MAC>".
    virtual void refreshDefaultLabel(const QString &name, const QString &mac) = 0;
    // The tree of the file at `path`, or the default tree, pruned to the devices
    // `rowExists` knows, and saved at once.
    virtual TreeStartupResult loadAtStartup(const QString &path, const DeviceRowExists &rowExists) = 0;
    // Every level ascending by text.
    virtual void sortAll() = 0;
    virtual void setAllDeviceImages(int image) = 0;
    // Writes the whole tree to `path`; false (with the reason) when it cannot be written.
    virtual bool write(const QString &path, QString *error) const = 0;
    virtual QList<GroupOutline> outline() const = 0;
    // One run of the periodic tree update (the engine's TreeTimer).
    virtual void runUpdate() = 0;
};
