// A build without a window (the cross builds): every run is headless.
#include "host/window.h"

namespace retrace::host {

std::unique_ptr<FrameSink> makeWindowSink(const Options&, std::string& error) {
    error = "this build has no window";
    return nullptr;
}

}  // namespace retrace::host
