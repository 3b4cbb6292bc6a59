#pragma once

#include <QString>

// Alarm and port sounds. A machine without audio stays silent, never an error.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays a wave file; waits for its end only when asked to.
    virtual void playFile(const QString &path, bool waitForEnd = false) = 0;
    // A tone of the given frequency and length, synthesised.
    virtual void beep(int frequencyHz, int durationMs) = 0;
};

// For programs that run with no sound at all (the headless monitor).
class SilentSoundPlayer final : public SoundPlayer {
public:
    void playFile(const QString &, bool) override {}
    void beep(int, int) override {}
};
