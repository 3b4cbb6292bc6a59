#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

// A program of a Debian package that a test needs (promtool, prometheus, python3
// with a module): when it is missing, the project's install script installs it,
// as `make test` does before the tests. Empty, with the reason, when it still is.
inline QString installedProgram(const QString &name, QString *why)
{
    QString path = QStandardPaths::findExecutable(name);
    if (!path.isEmpty())
        return path;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(TEST_SOURCE_DIR "/scripts/install-deps.sh"), {});
    const bool finished = install.waitForFinished(15 * 60 * 1000);
    path = QStandardPaths::findExecutable(name);
    if (path.isEmpty() && why)
        *why = QStringLiteral("%1 is missing and scripts/install-deps.sh could not install it (%2): %3")
                   .arg(name, finished ? QStringLiteral("exit %1").arg(install.exitCode()) : QStringLiteral("no end in 15 minutes"),
                        QString::fromLocal8Bit(install.readAll().right(400)));
    return path;
}
