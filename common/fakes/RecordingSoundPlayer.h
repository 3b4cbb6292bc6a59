/*
 * Plays nothing: each call appends one text to `played`, in call order, so a test compares the
 * list with the sounds it expects.
 */
#pragma once

#include "common/SoundPlayer.h"

#include <QStringList>

// Records what would have sounded: "file:<path>", "file-wait:<path>" or "beep:<hz>:<ms>".
class RecordingSoundPlayer final : public SoundPlayer {
public:
    QStringList played;
    void playFile(const QString &path, bool waitForEnd = false) override
    {
        played << (waitForEnd ? "file-wait:" : "file:") + path;
    }
    void beep(int frequencyHz, int durationMs) override
    {
        played << QStringLiteral("beep:%1:%2").arg(frequencyHz).arg(durationMs);
    }
};
