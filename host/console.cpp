/*
 * Rewrites and erases a progress line with terminal control codes, keeping one flag so that an
 * erase with none shown writes nothing.
 */
#include "host/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace retrace::host {

namespace {

bool progressShown = false;

}  // namespace

bool progressCanShow() {
    const char* term = std::getenv("TERM");
    return isatty(STDERR_FILENO) && !(term && std::strcmp(term, "dumb") == 0);
}

void eraseProgress() {
    if (!progressShown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progressShown = false;
}

void showProgress(const std::string& line) {
    // No newline follows, so the cursor stays on this line for the next rewrite or erase.
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    progressShown = true;
}

void message(const std::string& text) {
    eraseProgress();
    std::fprintf(stderr, "retrace: %s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace retrace::host
