#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

// How late a 10 ms timer on this thread fires while its event loop runs for `ms`
// milliseconds: one delay per tick, in milliseconds (0 for a tick on time). `each`, when
// given, runs at every tick with the milliseconds since the start.
inline std::vector<double> timerDelays(int ms, const std::function<void(qint64 elapsedMs)> &each = {})
{
    std::vector<double> delays;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        delays.push_back(std::max(0.0, double(now - last) / 1e6 - 10.0));
        last = now;
        if (each)
            each(clock.elapsed());
    });
    probe.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    return delays;
}
