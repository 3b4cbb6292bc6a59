#pragma once

#include "common/SoundPlayer.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

class QSoundEffect;

// Sounds through Qt Multimedia. Wave files play through QSoundEffect, either
// without waiting or to their end (a local event loop keeps the windows alive
// meanwhile); the beep is a sine tone synthesised as PCM and pushed to an audio
// sink. Without an audio output, or with a file that is missing or unreadable,
// nothing sounds and nothing is shown: an alarm must never stop the monitor.
class QtSoundPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit QtSoundPlayer(QObject *parent = nullptr);
    ~QtSoundPlayer() override;

    void playFile(const QString &path, bool waitForEnd = false) override;
    void beep(int frequencyHz, int durationMs) override;

    // True when the machine offers an audio output device.
    static bool hasAudioOutput();
    // A sine tone of the given frequency and length in the given PCM format
    // (every channel carries the same samples); empty for a format we cannot fill.
    static QByteArray synthesiseTone(const QAudioFormat &format, int frequencyHz, int durationMs);
    // The format the beep asks for: 44.1 kHz mono 16-bit.
    static QAudioFormat toneFormat();

private:
    void forget(QSoundEffect *effect);

    QList<QSoundEffect *> m_playing;
};
