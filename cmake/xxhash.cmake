# XXH3 from Debian's libxxhash-dev, its header alone (the code inlined, built at -O3,
# which its loops need) so that every build has the same code: the cross builds'
# sysroots have no copy of it. The header is copied by itself into the build tree so
# that the rest of the build machine's /usr/include stays out of those builds.
find_path(RETRACE_XXHASH_DIR xxhash.h NO_CMAKE_FIND_ROOT_PATH HINTS /usr/include)
if(NOT RETRACE_XXHASH_DIR)
  message(FATAL_ERROR "xxhash.h not found: scripts/install-deps installs libxxhash-dev")
endif()
file(COPY ${RETRACE_XXHASH_DIR}/xxhash.h DESTINATION ${CMAKE_BINARY_DIR}/xxhash)
add_library(retrace_xxhash INTERFACE)
target_include_directories(retrace_xxhash SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/xxhash)
target_compile_definitions(retrace_xxhash INTERFACE XXH_INLINE_ALL=1)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/host/hash.cpp APPEND PROPERTY COMPILE_OPTIONS -O3)
# On x86-64 host/hash_wide.cpp twice, for processors with AVX2 and with AVX-512, chosen
# at run time. (GCC 12 takes the AVX-512 intrinsics' undefined inputs for uninitialised
# values.)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$" AND NOT EMSCRIPTEN)
  foreach(width IN ITEMS Avx2 Avx512)
    add_library(retrace_hash_${width} OBJECT ${CMAKE_SOURCE_DIR}/host/hash_wide.cpp)
    target_link_libraries(retrace_hash_${width} PRIVATE retrace_xxhash)
    target_compile_definitions(retrace_hash_${width} PRIVATE
                               RETRACE_HASH_WIDE_NAME=hashBytes${width})
    target_compile_options(retrace_hash_${width} PRIVATE -O3 ${RETRACE_WARNINGS})
    target_sources(retrace_host PRIVATE $<TARGET_OBJECTS:retrace_hash_${width}>)
  endforeach()
  target_compile_options(retrace_hash_Avx2 PRIVATE -mavx2)
  target_compile_options(retrace_hash_Avx512 PRIVATE -mavx512f -Wno-uninitialized
                         $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/host/hash.cpp APPEND PROPERTY COMPILE_DEFINITIONS RETRACE_HASH_AVX2=1)
endif()
