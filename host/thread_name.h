#pragma once
// A name for the calling thread, as top, gdb and /proc/PID/task/TID/comm show it (15
// characters at most), so that the host's threads can be told apart from outside.
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <pthread.h>
#endif

namespace retrace::host {

inline void nameThisThread(const char* name) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    pthread_setname_np(pthread_self(), name);
#else
    (void)name;
#endif
}

}  // namespace retrace::host
