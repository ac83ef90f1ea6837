#pragma once
// The program: parse the command line, set up the sinks, run the demo, report.
#include <string>

namespace retrace {
class DisplayServices;
}

namespace retrace::host {

int runProgram(int argc, const char* const* argv);

// A fatal error of a DOS service: its name and "Hit any key to return to system" on
// the text screen and on standard error; with a window, waits for a typed key.
void showFatalError(DisplayServices& services, const std::string& name, bool waitForKey);

}  // namespace retrace::host
