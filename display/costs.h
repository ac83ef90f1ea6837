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
