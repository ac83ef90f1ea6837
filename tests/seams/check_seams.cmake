# A test of the seam checks themselves: the layer check passes on the tree and fails
# on a scratch copy of a screen that includes a host header by a relative path; the
# forced forbidden-calls header lets a demo file build and fails it once it calls
# the host's files, environment, wall clock or threads.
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
                          -include ${ROOT}/display/platform_calls_forbidden.h ${file}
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

# A real effect builds sealed, and stops building when it opens a file itself.
file(READ ${ROOT}/effects/plasma_in_blobs.cpp effect)
file(WRITE ${SCRATCH}/effect.cpp "${effect}")
expect_sealed_compile(${SCRATCH}/effect.cpp TRUE "effects/plasma_in_blobs.cpp")
file(WRITE ${SCRATCH}/effect_fopen.cpp
     "${effect}\nvoid peek() { std::FILE* f = std::fopen(\"plasma.dat\", \"rb\"); (void)f; }\n")
expect_sealed_compile(${SCRATCH}/effect_fopen.cpp FALSE "fopen in effects/")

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
