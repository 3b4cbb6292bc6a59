/*
 * Turns a node's kind and texts into the popup's item flags; each case only switches items on over
 * the struct's defaults, so None keeps just the two items that are always on.
 */
#include "monitor/organisation/TreeCommandsMenu.h"

namespace {
const QString defaultName = QStringLiteral("Default");
} // namespace

TreeCommandsMenu TreeCommandsMenu::forNode(Node node, const QString &text, const QString &parentText, bool hasDevices)
{
    TreeCommandsMenu m;
    switch (node) {
    case Node::None:
        break;
    case Node::Group:
        if (text != defaultName) {
            m.addSubGroup = true;
            m.deleteGroup = true;
            m.rename = true;
        }
        break;
    case Node::SubGroup:
        m.deleteDevices = true;
        if (text == defaultName) {
            m.showDeviceList = true;
        } else {
            m.showDeviceList = hasDevices;
            m.deleteSubGroup = true;
            m.rename = true;
        }
        break;
    case Node::Device:
        m.deleteDevice = true;
        // A device in a sub group named Default can be deleted but not renamed.
        m.rename = parentText != defaultName;
        break;
    }
    return m;
}
