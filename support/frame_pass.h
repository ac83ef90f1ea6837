#pragma once
// A pass that a screen runs once a frame (over its pixels, points or rays), from a frame
// loop that runs for the whole screen. On WebAssembly the engine starts every function
// in its quick compiler and puts the optimised code in place for the function's next
// call, never for a call that is running: a pass that the compiler folds into its frame
// loop would run unoptimised until the screen ends. So there each such pass stays a
// function of its own (the link's optimiser is also told not to fold the large ones in).
#if defined(__EMSCRIPTEN__)
#define RETRACE_FRAME_PASS __attribute__((noinline))
#else
#define RETRACE_FRAME_PASS
#endif
