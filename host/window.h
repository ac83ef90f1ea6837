#pragma once
// The real-time window: shows the frames as they happen, reads the host's keys and the
// window's events, and ends the run when it is closed. Each platform has its own, a
// thin adapter on the shared controls (controls.h), the pacing (real_time.h) and the
// key layer (keys.h); the build takes one of them by its options: the SDL window
// (host/sdl/), none (host/headless/: the cross builds), or the page's canvas (web/).
#include <memory>
#include <string>

#include "host/options.h"
#include "host/session.h"

namespace retrace::host {

// Null, with a message in `error`, when no window can be opened (no display).
std::unique_ptr<FrameSink> makeWindowSink(const Options& options, std::string& error);

}  // namespace retrace::host
