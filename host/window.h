#pragma once
// The real-time window: presents every frame, paces virtual time to the wall clock,
// turns host keys into the PC's keyboard, and ends the run when it is closed.
#include <memory>
#include <string>

#include "host/options.h"
#include "host/session.h"

namespace retrace::host {

// Null, with a message in `error`, when no window can be opened (no display).
std::unique_ptr<FrameSink> makeWindowSink(const Options& options, std::string& error);

}  // namespace retrace::host
