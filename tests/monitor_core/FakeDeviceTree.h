#pragma once

#include "common/TextFile.h"
#include "monitor/core/DeviceTreeLink.h"

#include <QList>
#include <QString>
#include <QStringList>

// A device tree for the engine's own tests: device nodes a test plants, with their
// images, and a record of what the engine asked of the tree. It starts empty, as
// the default tree has no device node; it writes its file as the real tree does
// (whole, through the durable writer), one line "group/sub group/label" per node.
class FakeDeviceTree : public DeviceTreeLink {
public:
    struct Node {
        QString group;
        QString subGroup;
        QString label;
        int image = 5;
    };

    void addDevice(const QString &group, const QString &subGroup, const QString &label, int image)
    {
        nodes.append({group, subGroup, label, image});
    }
    // "group/sub group/label" of each reveal, in order.
    QStringList revealed;
    // "name<MAC>" of each default label refresh.
    QStringList refreshedLabels;
    QStringList loadedFrom;
    mutable QStringList writtenTo;
    int updates = 0;
    int sorts = 0;
    QList<Node> nodes;
    // What loading at start-up reports: no file, the default tree.
    TreeStartupResult startup{false, false, true, false, {}, {}, {}};

    int deviceImage(const QString &group, const QString &subGroup, const QString &label) const override
    {
        const int i = indexOf(group, subGroup, label);
        return i < 0 ? -1 : nodes.at(i).image;
    }
    int markDevice(const QString &group, const QString &subGroup, const QString &label, int image) override
    {
        const int i = indexOf(group, subGroup, label);
        if (i < 0)
            return -1;
        const int before = nodes.at(i).image;
        nodes[i].image = image;
        return before;
    }
    void revealDevice(const QString &group, const QString &subGroup, const QString &label) override
    {
        revealed.append(group + '/' + subGroup + '/' + label);
    }
    void refreshDefaultLabel(const QString &name, const QString &mac) override
    {
        refreshedLabels.append(name + '<' + mac + '>');
    }
    TreeStartupResult loadAtStartup(const QString &path, const DeviceRowExists &) override
    {
        loadedFrom.append(path);
        return startup;
    }
    void sortAll() override { ++sorts; }
    void setAllDeviceImages(int image) override
    {
        for (Node &node : nodes)
            node.image = image;
    }
    bool write(const QString &path, QString *error) const override
    {
        writtenTo.append(path);
        QString text;
        for (const Node &node : nodes)
            text += node.group + '/' + node.subGroup + '/' + node.label + "\r\n";
        return TextFile::writeAtomic(path, text, error);
    }
    QList<GroupOutline> outline() const override
    {
        QList<GroupOutline> groups;
        for (const Node &node : nodes)
            groups.append({node.group, {{node.subGroup, {node.label}}}});
        return groups;
    }
    void runUpdate() override { ++updates; }

private:
    int indexOf(const QString &group, const QString &subGroup, const QString &label) const
    {
        for (int i = 0; i < nodes.size(); ++i)
            if (nodes.at(i).group == group && nodes.at(i).subGroup == subGroup && nodes.at(i).label == label)
                return i;
        return -1;
    }
};
