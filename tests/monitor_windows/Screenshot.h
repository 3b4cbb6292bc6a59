#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

// Grabs a window as the operator would see it. The picture goes to the folder named
// by CORVANEL_SCREENSHOT_DIR when it is set (docs/screenshots is made that way);
// otherwise it is only checked to be a real picture.
inline bool saveScreenshot(QWidget &window, const QString &fileName)
{
    const QPixmap pixmap = window.grab();
    if (pixmap.isNull())
        return false;
    const QString folder = qEnvironmentVariable("CORVANEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    return pixmap.save(QDir(folder).filePath(fileName));
}
