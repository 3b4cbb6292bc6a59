#pragma once

#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// A real alarm command for the tests: a shell script that writes its arguments,
// its environment (NUL-separated, so values may hold line breaks) and its standard
// input to files named after its process id, then does what the test asks through
// its first argument:
//   record      ends at once
//   block       touches started.<pid>, then waits until the file "release" exists
//   fail        writes to its standard error and exits 3
//   hang        starts a grandchild that sleeps (its pid in grandchild.<pid>) and sleeps itself
class ChildScript {
public:
    ChildScript()
    {
        m_path = m_dir.file("alarm.sh");
        m_dir.write("alarm.sh",
                    "#!/bin/sh\n"
                    "out=\"$(dirname \"$0\")\"\n"
                    "f=\"$out/run.$$\"\n"
                    "printf '%s\\0' \"$@\" > \"$f.args\"\n"
                    "env -0 > \"$f.env\"\n"
                    "cat > \"$f.stdin\"\n"
                    "case \"$1\" in\n"
                    "  block) touch \"$out/started.$$\"; while [ ! -e \"$out/release\" ]; do sleep 0.02; done ;;\n"
                    "  fail) printf 'boom: no pager\\nsecond line\\377' >&2; head -c 2000 /dev/zero | tr '\\0' x >&2; exit 3 ;;\n"
                    "  hang) sleep 60 & echo $! > \"$out/grandchild.$$\"; echo 'hanging' >&2; sleep 60 ;;\n"
                    "esac\n"
                    "touch \"$f.done\"\n");
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    void release() const { m_dir.write("release", ""); }

    struct Run {
        QStringList args;
        QHash<QString, QString> env;
        QJsonObject input;
        QByteArray rawInput;
    };
    // Every run that wrote its files, in no particular order.
    QList<Run> runs() const
    {
        QList<Run> out;
        const QStringList stdins = QDir(m_dir.path()).entryList({"run.*.stdin"}, QDir::Files);
        for (const QString &name : stdins) {
            const QString base = name.chopped(QStringLiteral(".stdin").size());
            Run r;
            for (const QByteArray &a : split(m_dir.read(base + ".args")))
                r.args << QString::fromUtf8(a);
            for (const QByteArray &pair : split(m_dir.read(base + ".env"))) {
                const qsizetype eq = pair.indexOf('=');
                if (eq > 0)
                    r.env.insert(QString::fromUtf8(pair.left(eq)), QString::fromUtf8(pair.mid(eq + 1)));
            }
            r.rawInput = m_dir.read(name);
            r.input = QJsonDocument::fromJson(r.rawInput).object();
            out << r;
        }
        return out;
    }
    int count(const QString &pattern) const { return int(QDir(m_dir.path()).entryList({pattern}, QDir::Files).size()); }
    QByteArray read(const QString &name) const { return m_dir.read(name); }

private:
    static QList<QByteArray> split(const QByteArray &bytes)
    {
        QList<QByteArray> parts = bytes.split('\0');
        if (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        return parts;
    }

    TempDir m_dir;
    QString m_path;
};
