# A test of the seam checks themselves: the layer check passes on the tree and fails
# on a scratch copy of a screen that includes a host header by a relative path, and
# on an include that climbs a layer from each of the machine, the runtime and the
# shared helpers; the forced forbidden-calls header lets a file of each sealed kind
# build and fails it once it calls the host's files, environment, wall clock or
# threads.
#
#   cmake -DROOT=<source tree> -DSCRATCH=<empty dir> -DCXX=<compiler> -P check_seams.cmake
cmake_minimum_required(VERSION 3.20)

function(expect_layer_check root should_pass what)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${ROOT}/scripts/check-layers.cmake
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(should_pass AND NOT rc EQUAL 0)
    message(FATAL_ERROR "layer check fails on ${what}:\n${out}")
  elseif(NOT should_pass AND rc EQUAL 0)
    message(FATAL_ERROR "layer check passes ${what}")
  endif()
endfunction()

# Compiles `file` as the build compiles a demo source; `should_pass` false expects
# an error that names a poisoned identifier.
function(expect_sealed_compile file should_pass what)
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${ROOT} -DRETRACE_BOUNDS_CHECKS=1
                          -include ${ROOT}/runtime/platform_calls_forbidden.h ${file}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(should_pass AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} does not build:\n${out}")
  elseif(NOT should_pass AND (rc EQUAL 0 OR NOT out MATCHES "poisoned"))
    message(FATAL_ERROR "${what} is not stopped by the forbidden-calls header:\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${SCRATCH})

expect_layer_check(${ROOT} TRUE "the source tree")

# A screen that climbs out to the host.
file(READ ${ROOT}/screens/line_art_title.cpp screen)
file(WRITE ${SCRATCH}/tree/screens/line_art_title.cpp "${screen}\n#include \"../host/session.h\"\n")
file(COPY ${ROOT}/host/session.h DESTINATION ${SCRATCH}/tree/host)
expect_layer_check(${SCRATCH}/tree FALSE "a screen that includes ../host/session.h")
# A pixel effect that reaches for the driver that calls it.
file(WRITE ${SCRATCH}/tree/screens/line_art_title.cpp "${screen}")
file(WRITE ${SCRATCH}/tree/effects/reach.cpp "#include \"driver/sequence.h\"\n")
expect_layer_check(${SCRATCH}/tree FALSE "an effect that includes driver/sequence.h")
file(REMOVE ${SCRATCH}/tree/effects/reach.cpp)

# Each lower folder reaching one layer up: the machine for the runtime, the runtime for
# the demo's state, a shared helper for the machine.
set(climbs
    "pc/reach.cpp|runtime/pacing.h"
    "pc/reach.h|support/../runtime/draw.h"
    "runtime/reach.cpp|state/demo_state.h"
    "runtime/reach.h|screens/line_art_title.h"
    "support/reach.h|pc/pc.h"
    "support/reach.cpp|runtime/real.h")
foreach(climb ${climbs})
  string(REPLACE "|" ";" climb "${climb}")
  list(GET climb 0 file)
  list(GET climb 1 target)
  file(WRITE ${SCRATCH}/tree/${file} "#include \"${target}\"\n")
  expect_layer_check(${SCRATCH}/tree FALSE "${file} that includes ${target}")
  file(REMOVE ${SCRATCH}/tree/${file})
endforeach()
expect_layer_check(${SCRATCH}/tree TRUE "the scratch tree once the climbs are gone")

# A real file of each sealed kind builds sealed, and stops building when it opens a
# file itself: an effect, a chip of the machine, a runtime service, a shared helper.
set(sealed effects/plasma_in_blobs.cpp pc/dac.cpp runtime/pacing.cpp support/offset_table.h)
foreach(source ${sealed})
  string(MAKE_C_IDENTIFIER "${source}" stem)
  if(source MATCHES "\\.h$")
    set(body "#include \"${source}\"\n")
  else()
    file(READ ${ROOT}/${source} body)
  endif()
  file(WRITE ${SCRATCH}/${stem}.cpp "${body}")
  expect_sealed_compile(${SCRATCH}/${stem}.cpp TRUE "${source}")
  file(WRITE ${SCRATCH}/${stem}_fopen.cpp
       "${body}\nvoid peek() { std::FILE* f = std::fopen(\"plasma.dat\", \"rb\"); (void)f; }\n")
  expect_sealed_compile(${SCRATCH}/${stem}_fopen.cpp FALSE "fopen in ${source}")
endforeach()

# One call of each kind.
set(calls
    "std::ifstream in(\"x\")"
    "const char* v = std::getenv(\"HOME\")"
    "auto t = std::chrono::system_clock::now()"
    "auto t = std::chrono::steady_clock::now()"
    "std::time_t t = std::time(nullptr)"
    "std::this_thread::sleep_for(std::chrono::milliseconds(1))"
    "std::thread t([] {})")
set(n 0)
foreach(call ${calls})
  math(EXPR n "${n} + 1")
  file(WRITE ${SCRATCH}/call${n}.cpp "#include <cstdint>\nvoid f() { ${call}; }\n")
  expect_sealed_compile(${SCRATCH}/call${n}.cpp FALSE "'${call}'")
endforeach()
