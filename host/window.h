#pragma once
// The real-time window: shows the frames (picture) and reads the host's keys and the
// window's events (events), and ends the run when it is closed. The pacing and the
// key layer it drives are shared host code (real_time.h, keys.h).
#include <memory>
#include <string>

#include "host/options.h"
#include "host/session.h"

namespace retrace::host {

// Null, with a message in `error`, when no window can be opened (no display).
std::unique_ptr<FrameSink> makeWindowSink(const Options& options, std::string& error);

}  // namespace retrace::host
