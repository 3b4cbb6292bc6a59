#pragma once

#include "tests/e2e/ProcessHelpers.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>
#include <QUdpSocket>

// calderbeam-sim answering the tool protocol on 127.0.0.2, and tolvenic run as a
// process against it from 127.0.0.1 on the same free port.
class TolvenicSim : public ::testing::Test {
protected:
    QProcess sim;
    // Set in SetUp from freePortOnBoth; 0 means no port was found, and SetUp then stops on the
    // assertion.
    quint16 toolPort = 0;
    e2e::HeldUdpPort monitorSink; // where the fleet's reports go, unread

    // Read only in SetUp, so an override decides how many devices the simulator starts with.
    virtual int deviceCount() const { return 3; }
    virtual QStringList extraSimArguments() const { return {}; }

    void SetUp() override
    {
        toolPort = freePortOnBoth();
        ASSERT_NE(toolPort, 0);
        sim.setProgram(e2e::program("calderbeam-sim"));
        sim.setArguments(QStringList{"--devices", QString::number(deviceCount()), "--monitor", QStringLiteral("127.0.0.1:%1").arg(monitorSink.port()),
                          "--tool-bind", "127.0.0.2", "--tool-port", QString::number(toolPort)}
                         + extraSimArguments());
        sim.start();
        ASSERT_TRUE(sim.waitForStarted());
        // Polls in 50 ms steps; peek leaves the bytes unread, so the banner stays in the buffer.
        // On timeout the simulator's standard error is printed with the failure.
        ASSERT_TRUE(e2e::waitFor([&] {
            sim.waitForReadyRead(50);
            return sim.peek(4096).contains("devices reporting");
        })) << sim.readAllStandardError().toStdString();
    }

    void TearDown() override
    {
        sim.closeWriteChannel();
        EXPECT_TRUE(e2e::terminate(sim));
    }

    static quint16 freePortOnBoth()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            QUdpSocket a, b;
            if (a.bind(QHostAddress("127.0.0.1"), 0) && b.bind(QHostAddress("127.0.0.2"), a.localPort()))
                return a.localPort();
        }
        return 0;
    }

    struct Run {
        // Stays -1, with all outputs empty, when the tool did not finish within 20 seconds and was
        // killed.
        int exitCode = -1;
        QString out;
        QString err;
        QByteArray outBytes; // standard output as it came
    };

    // Runs tolvenic against the simulator; `input` is its standard input.
    Run tolvenic(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess process;
        process.setProgram(e2e::program("tolvenic"));
        process.setArguments(QStringList{"--bind", "127.0.0.1", "--broadcast", "127.0.0.2", "--port",
                                         QString::number(toolPort)}
                             + arguments);
        process.start();
        process.write(input);
        // Closing standard input after the write lets a tool that reads it see end of file instead
        // of waiting.
        process.closeWriteChannel();
        Run run;
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitCode();
        run.outBytes = process.readAllStandardOutput();
        run.out = QString::fromUtf8(run.outBytes);
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // SkipEmptyParts drops blank lines, so a trailing newline adds no row; empty fields inside a
    // line are kept.
    static QList<QStringList> lines(const QString &out)
    {
        QList<QStringList> rows;
        for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
            rows << line.split('\t');
        return rows;
    }
};
