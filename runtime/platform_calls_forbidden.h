#pragma once
// Forced into every source of the demo, its runtime, the emulated PC and the shared
// helpers (see CMakeLists.txt): a direct call on the host's file system, environment,
// wall clock or threads is a compile error there. The demo reads its files through the
// runtime's file service (runtime/files.h, the one source built without this header),
// takes the time from the PC's clock and never sleeps; everything else belongs to the
// host.
//
// The standard headers that declare these names are read first, so that their own
// declarations pass; a use written after this point does not.
#include <stdlib.h>  // as the vector intrinsics' headers include it
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <locale>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

// Files: the PC's file service is the one door.
#pragma GCC poison fopen freopen fdopen popen tmpfile
#pragma GCC poison ifstream ofstream fstream basic_ifstream basic_ofstream basic_fstream filebuf
#pragma GCC poison directory_iterator recursive_directory_iterator exists file_size
#pragma GCC poison is_regular_file is_directory create_directory create_directories remove_all
// The environment.
#pragma GCC poison getenv secure_getenv setenv unsetenv putenv environ system
// The wall clock: the PC's clock is virtual time.
#pragma GCC poison time clock gettimeofday clock_gettime localtime localtime_r gmtime gmtime_r
#pragma GCC poison system_clock steady_clock high_resolution_clock file_clock utc_clock
// Threads and sleeps: a busy-wait on the status port is the demo's only way to wait.
#pragma GCC poison thread jthread this_thread async pthread_create sleep_for sleep_until
#pragma GCC poison usleep nanosleep
