#pragma once

// A slow disk for one folder, as a share that takes long to answer: loaded
// with LD_PRELOAD (the library sonivara_slowdisk), it makes every open() of
// a file under that folder sleep, and every read of such a file. It runs as
// any user, in CI as well, and no FUSE mount is needed. A test reaches it
// through these functions, found with dlsym in the process it is loaded in.

extern "C" {
// Sleeps openMs in each open and readMs in each read under folder (an
// absolute path); an empty folder or 0 ms makes the disk fast again.
using SlowDiskSet = void (*)(const char* folder, int openMs, int readMs);
// How many sleeps the process's main thread (the window's) has had since
// the start, how many other threads have had, and how many sleep now.
using SlowDiskCounts = void (*)(long* onMainThread, long* onOthers, int* sleepingNow);
}

inline constexpr const char* kSlowDiskSet = "sonivara_slowdisk_set";
inline constexpr const char* kSlowDiskCounts = "sonivara_slowdisk_counts";
