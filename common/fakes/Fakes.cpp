// Anchors the fakes library; the header-only fakes need no code of their own.
#include "common/fakes/FakeClock.h"
#include "common/fakes/RecordingLauncher.h"
#include "common/fakes/RecordingSoundPlayer.h"
