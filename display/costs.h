#pragma once
// The machine's own time: what the emulated PC charges for the work that the demo
// describes as running "as fast as the machine draws". Everything else the demo does
// between two port accesses costs no virtual time.
//
// The figures model the PC the demo was made on: a Pentium III of about 700 MHz
// (2001), whose ISA bus takes about 1 us per port access and whose interpreter-style
// graphics primitives plot a few hundred thousand pixels a second.
#include <cstdint>

namespace retrace::cost {

// Every IN or OUT: one ISA bus cycle.
constexpr uint64_t portAccessNs = 1000;

}  // namespace retrace::cost

// The any-key screen (640x480x16), which is not paced by the retrace and runs as fast
// as the machine draws. The figures model the same PC of 2001 drawing through its
// graphics library in the planar 16-colour mode: each call pays for itself and its
// clipping set-up, each point of a line or circle for a
// read-modify-write of the four bit planes (clipped points are still stepped through),
// each character for its 8x16 cell. With them a pass of the screen takes about 55 ms,
// so a ring grows over about 1.6 s, and the closing circles take about five
// seconds, as on that PC.
namespace retrace::cost::anyKey {
constexpr uint64_t callNs = 20'000;        // one line, circle or printLine call
constexpr uint64_t pointNs = 2'500;        // one point of a line or circle
constexpr uint64_t characterNs = 40'000;   // one character cell of printed text
constexpr uint64_t idleStepNs = 10;        // one step of an empty counting loop
}  // namespace retrace::cost::anyKey
