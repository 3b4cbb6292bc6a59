#!/bin/sh
# Runs the history's cases that mount a tiny tmpfs and a read-only bind mount, inside a
# mount namespace of their own, so nothing is mounted on the machine. Skips (77) where
# no mount namespace can be made (not root, or a container without the right).
test_binary="$1"
unshare --mount --propagation private true 2>/dev/null || { echo "cannot make a mount namespace here"; exit 77; }
CORVANEL_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private -- "$test_binary" --gtest_filter='HistoryOnRealFileSystems.*'
