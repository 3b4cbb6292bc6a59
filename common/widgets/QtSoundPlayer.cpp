#include "common/widgets/QtSoundPlayer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {
// A wave file that never reports its end must not hold the dialog for ever.
constexpr int longestWaitMs = 120 * 1000;
constexpr double toneAmplitude = 0.5;

// Audio samples are in the machine's own byte order.
template <typename T>
void put(T value, char *p)
{
    std::memcpy(p, &value, sizeof value);
}
} // namespace

QtSoundPlayer::QtSoundPlayer(QObject *parent) : QObject(parent) {}

QtSoundPlayer::~QtSoundPlayer()
{
    for (QSoundEffect *effect : std::as_const(m_playing))
        effect->stop();
}

bool QtSoundPlayer::hasAudioOutput()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

void QtSoundPlayer::forget(QSoundEffect *effect)
{
    if (!m_playing.removeOne(effect))
        return; // forgotten already: an effect reports its end more than once
    effect->disconnect(this);
    effect->deleteLater();
}

void QtSoundPlayer::playFile(const QString &path, bool waitForEnd)
{
    if (!QFileInfo(path).isFile() || !hasAudioOutput())
        return;

    auto *effect = new QSoundEffect(this);
    m_playing << effect;
    effect->setSource(QUrl::fromLocalFile(path));

    // The effect ends itself: when it stops playing or fails to load.
    auto finished = [effect] {
        return effect->status() == QSoundEffect::Error
            || (effect->status() == QSoundEffect::Ready && !effect->isPlaying());
    };
    if (!waitForEnd) {
        // Played on after this call: what the handler uses lives as long as the effect.
        auto forgetWhenFinished = [this, effect, finished] {
            if (finished())
                forget(effect);
        };
        connect(effect, &QSoundEffect::playingChanged, this, forgetWhenFinished);
        connect(effect, &QSoundEffect::statusChanged, this, forgetWhenFinished);
        effect->play();
        return;
    }

    // Played to its end inside this call. The loop is the handlers' context, so they go
    // with it when the call returns, whatever the effect still reports afterwards.
    QEventLoop loop;
    auto quitWhenFinished = [&loop, finished] {
        if (finished())
            loop.quit();
    };
    connect(effect, &QSoundEffect::playingChanged, &loop, quitWhenFinished);
    connect(effect, &QSoundEffect::statusChanged, &loop, quitWhenFinished);
    effect->play();
    QTimer::singleShot(longestWaitMs, &loop, &QEventLoop::quit);
    if (!finished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    effect->stop();
    forget(effect);
}

QAudioFormat QtSoundPlayer::toneFormat()
{
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QByteArray QtSoundPlayer::synthesiseTone(const QAudioFormat &format, int frequencyHz, int durationMs)
{
    const int rate = format.sampleRate();
    const int channels = format.channelCount();
    const int bytesPerSample = format.bytesPerSample();
    if (rate <= 0 || channels <= 0 || bytesPerSample <= 0 || frequencyHz <= 0 || durationMs <= 0)
        return {};
    if (format.sampleFormat() == QAudioFormat::Unknown)
        return {};

    const qint64 frames = qint64(rate) * durationMs / 1000;
    QByteArray out(frames * channels * bytesPerSample, Qt::Uninitialized);
    char *p = out.data();
    for (qint64 i = 0; i < frames; ++i) {
        const double value = toneAmplitude * std::sin(2.0 * std::numbers::pi * frequencyHz * double(i) / rate);
        for (int c = 0; c < channels; ++c) {
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8:
                *reinterpret_cast<quint8 *>(p) = quint8(128 + std::lround(value * 127));
                break;
            case QAudioFormat::Int16:
                put(qint16(std::lround(value * 32767)), p);
                break;
            case QAudioFormat::Int32:
                put(qint32(std::lround(value * 2147483647.0)), p);
                break;
            case QAudioFormat::Float:
                put(float(value), p);
                break;
            default:
                return {};
            }
            p += bytesPerSample;
        }
    }
    return out;
}

void QtSoundPlayer::beep(int frequencyHz, int durationMs)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format = toneFormat();
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    const QByteArray pcm = synthesiseTone(format, frequencyHz, durationMs);
    if (pcm.isEmpty())
        return;

    auto *sink = new QAudioSink(device, format, this);
    auto *buffer = new QBuffer(sink);
    buffer->setData(pcm);
    buffer->open(QIODevice::ReadOnly);
    // Idle: the whole tone has been played. Stopped: finished or failed.
    connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::IdleState)
            sink->stop();
        else if (state == QAudio::StoppedState)
            sink->deleteLater();
    });
    sink->start(buffer);
    if (sink->error() != QAudio::NoError)
        sink->deleteLater();
}
