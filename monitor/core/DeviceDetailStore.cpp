/*
 * Keeps DeviceDetail.ini in an IniFile held in memory. Reads, writes and section removal go
 * straight to it, and flush saves only when something changed. resetAliveAtStartup edits the
 * file's text directly and then reloads the memory copy from the file. storePortConfiguration
 * turns one port configuration text into three per-port keys.
 */
#include "monitor/core/DeviceDetailStore.h"

#include "common/TextFile.h"
#include "monitor/core/ItemText.h"

#include <QFile>

DeviceDetailStore::DeviceDetailStore(QString path)
    : m_ini(std::move(path))
{
}

bool DeviceDetailStore::load()
{
    return m_ini.load();
}

QString DeviceDetailStore::read(const QString &mac, const QString &key) const
{
    return m_ini.read(mac, key);
}

bool DeviceDetailStore::write(const QString &mac, const QString &key, const QString &value)
{
    return m_ini.write(mac, key, value); // the document itself only marks real changes
}

void DeviceDetailStore::removeSection(const QString &mac)
{
    m_ini.removeSection(mac);
}

bool DeviceDetailStore::flush(QString *error)
{
    if (!m_ini.isDirty())
        return true;
    return m_ini.save(error);
}

int DeviceDetailStore::resetAliveAtStartup(QString *error)
{
    if (!flush(error))
        return -1; // nothing written in memory is lost by the reload below
    // With no file there is nothing to reset, and the memory copy stays as loaded.
    if (!QFile::exists(m_ini.path()))
        return 0;
    QString text;
    if (!TextFile::read(m_ini.path(), text)) {
        if (error)
            *error = QStringLiteral("cannot read the file");
        return -1;
    }
    const QString from = QStringLiteral("ALIVE=YES");
    // The count is taken without regard to case, as the replace is. For example, a text holding
    // "ALIVE=YES" and "alive=yes" returns 2, and both become "ALIVE=NO".
    const int count = int(text.count(from, Qt::CaseInsensitive));
    if (count > 0) {
        text.replace(from, QStringLiteral("ALIVE=NO"), Qt::CaseInsensitive);
        // When this write fails, the memory copy is not reloaded and -1 is returned.
        if (!TextFile::writeAtomic(m_ini.path(), text, error))
            return -1;
    }
    // The file is reloaded even when nothing was replaced, so memory matches the file afterwards.
    if (!m_ini.load()) {
        if (error)
            *error = QStringLiteral("cannot read the file");
        return -1;
    }
    return count;
}

int DeviceDetailStore::storePortConfiguration(const QString &mac, const QString &text)
{
    bool ok = false;
    const int port = itemValue(text, QStringLiteral("No=")).trimmed().toInt(&ok);
    // A device has ports 1 to 16: any other number would make keys nobody reads.
    if (!ok || port < 1 || port > 16)
        return -1;
    // Port 3 gives nn = "03", so the keys become PORT_03_NAME, PORT_03_SOCKET_NO and
    // PORT_03_PROTOCOL.
    const QString nn = QStringLiteral("%1").arg(port, 2, 10, QLatin1Char('0'));
    // The three values are stored as itemValue returns them, without the trimming the port number
    // gets.
    write(mac, QStringLiteral("PORT_%1_NAME").arg(nn), itemValue(text, QStringLiteral("Name=")));
    write(mac, QStringLiteral("PORT_%1_SOCKET_NO").arg(nn), itemValue(text, QStringLiteral("Socket_No=")));
    write(mac, QStringLiteral("PORT_%1_PROTOCOL").arg(nn), itemValue(text, QStringLiteral("Protocol=")));
    return port;
}
