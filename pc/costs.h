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
constexpr uint64_t callNs = 20'000;       // one line, circle or printLine call
constexpr uint64_t pointNs = 2'500;       // one point of a line or circle
constexpr uint64_t characterNs = 40'000;  // one character cell of printed text
constexpr uint64_t idleStepNs = 10;       // one step of an empty counting loop
}  // namespace retrace::cost::anyKey

// The 3D show, on the same machine. Its passes are compiled floating-point code over
// bounds-checked arrays: turning, placing and projecting a point takes some 1300
// cycles, erasing, shading and plotting it some 350, and a screen fill writes 64000
// bytes over the graphics card's bus at about 43 MB/s. A frame of 4096 points thus
// takes about 9.4 ms of the 14.3 ms between two retraces: the unpaced stretches play
// about 1.5 times as fast as the display with every point shown and 6 times with 1024.
// In fill mode the border stays red for the fill and the transform, from the end of a
// retrace: down to about row 6 of the picture with no points, row 122 with 4096.
namespace retrace::cost::show {
constexpr uint64_t pointTransformNs = 1'800;  // rotation, translation, projection of a point
constexpr uint64_t pointDrawNs = 500;         // erase, colour and plot of a point (dot mode)
constexpr uint64_t screenFillNs = 1'500'000;  // one fill of the whole 320x200 framebuffer
}  // namespace retrace::cost::show
