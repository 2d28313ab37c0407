#pragma once

#include <atomic>
#include <pulse/simple.h>
#include <thread>

namespace soundtest {

// Ends a pa_simple stream that a thread of its own reads or writes: the
// thread first (it sees the flag within one block), then the stream.
inline void stopStreamThread(std::atomic<bool>& running, std::thread& thread, pa_simple*& stream) {
    running = false;
    if (thread.joinable())
        thread.join();
    if (stream) {
        pa_simple_free(stream);
        stream = nullptr;
    }
}

} // namespace soundtest
