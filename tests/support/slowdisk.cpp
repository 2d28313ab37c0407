// The slow disk of slowdisk.h. It stands in front of the C library's open,
// openat and read calls; a descriptor it opened under the folder is slow in
// its reads until it is closed.
#include "slowdisk.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kMaxFd = 65536;
std::atomic<bool> slowFd[kMaxFd];
std::mutex folderMutex;
std::string folder; // guarded by folderMutex
std::atomic<int> openMs{0}, readMs{0};
std::atomic<long> sleptOnMain{0}, sleptElsewhere{0};
std::atomic<int> sleeping{0};

template <typename F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool under(const char* path) {
    if (!path || path[0] != '/')
        return false;
    std::lock_guard lock(folderMutex);
    return !folder.empty() && std::strncmp(path, folder.c_str(), folder.size()) == 0 &&
           (path[folder.size()] == '/' || path[folder.size()] == '\0');
}

void sleepFor(int ms) {
    if (ms <= 0)
        return;
    const int saved = errno;
    (getpid() == pid_t(syscall(SYS_gettid)) ? sleptOnMain : sleptElsewhere)++;
    ++sleeping;
    timespec t{ms / 1000, long(ms % 1000) * 1000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
    --sleeping;
    errno = saved;
}

int opened(const char* path, int fd) {
    if (fd >= 0 && fd < kMaxFd)
        slowFd[fd] = under(path);
    return fd;
}

template <typename Open> int openSlowly(Open real, const char* path, auto... args) {
    if (under(path))
        sleepFor(openMs);
    return opened(path, real(args...));
}

bool slow(int fd) {
    return fd >= 0 && fd < kMaxFd && slowFd[fd];
}

mode_t modeOf(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void sonivara_slowdisk_set(const char* dir, int open, int read) {
    {
        std::lock_guard lock(folderMutex);
        folder = dir ? dir : "";
    }
    openMs = open;
    readMs = read;
}

__attribute__((visibility("default"))) void sonivara_slowdisk_counts(long* onMain, long* onOthers, int* now) {
    *onMain = sleptOnMain;
    *onOthers = sleptElsewhere;
    *now = sleeping;
}

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return openSlowly(real, path, path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return openSlowly(real, path, path, flags, mode);
}

__attribute__((visibility("default"))) int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return openSlowly(real, path, dirfd, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return openSlowly(real, path, dirfd, path, flags, mode);
}

__attribute__((visibility("default"))) ssize_t read(int fd, void* buf, size_t n) {
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    if (slow(fd))
        sleepFor(readMs);
    return real(fd, buf, n);
}

__attribute__((visibility("default"))) ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (slow(fd))
        sleepFor(readMs);
    return real(fd, buf, n, at);
}

__attribute__((visibility("default"))) ssize_t pread64(int fd, void* buf, size_t n, off64_t at) {
    static const auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    if (slow(fd))
        sleepFor(readMs);
    return real(fd, buf, n, at);
}

__attribute__((visibility("default"))) int close(int fd) {
    static const auto real = next<int (*)(int)>("close");
    if (fd >= 0 && fd < kMaxFd)
        slowFd[fd] = false;
    return real(fd);
}
}
