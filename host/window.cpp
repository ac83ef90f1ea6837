#include "host/window.h"

namespace retrace::host {

std::unique_ptr<FrameSink> makeWindowSink(const Options&, Session&, std::string& error) {
    error = "the window is not built yet";
    return nullptr;
}

}  // namespace retrace::host
