#pragma once
// The program: parse the command line, set up the sinks, run the demo, report.
namespace retrace::host {

int runProgram(int argc, const char* const* argv);

}  // namespace retrace::host
