# The seams, checked on every build: each folder of the demo, its runtime, the emulated
# PC and the shared helpers includes only the folders it may (see docs/ARCHITECTURE.md),
# never a host header, SDL or libpng. A quoted include is resolved as the compiler resolves it, first
# beside the including file and then from the root, so a relative path that climbs
# out of the folder ("../host/session.h") counts as the folder it lands in.
#
#   cmake -DROOT=<source tree> -P check-layers.cmake
#
# Exits with an error that lists every include out of place.

# What each folder may include besides itself and the standard library. support/ holds
# the generic helpers at the bottom (vector lanes, offset tables, memo bits, number
# parsing) and includes nothing of ours; pc/ is the emulated machine; runtime/ is the
# demo's runtime on that machine (pacing, palette, drawing, text, files, DOS, reals).
set(allowed_support "")
set(allowed_pc support)
set(allowed_runtime pc support)
set(allowed_state runtime pc support)
set(allowed_text runtime pc support state)
set(allowed_screens runtime pc support state)
set(allowed_effects runtime pc support state)
set(allowed_object3d runtime pc support state)
set(allowed_raycaster runtime pc support state)
set(allowed_rasterbars runtime pc support state)
set(allowed_driver runtime pc support state text screens effects object3d raycaster rasterbars)
set(layer_dirs support pc runtime state text screens effects object3d raycaster rasterbars driver)

cmake_minimum_required(VERSION 3.20)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
set(bad "")
foreach(dir ${layer_dirs})
  file(GLOB_RECURSE files ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
  foreach(f ${files})
    get_filename_component(here "${f}" DIRECTORY)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(SDL|png\\.h)")
        list(APPEND bad "${f}: ${line} (the host's libraries)")
        continue()
      endif()
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(name "${CMAKE_MATCH_1}")
      if(EXISTS "${here}/${name}")
        get_filename_component(target "${here}/${name}" ABSOLUTE)
      else()
        get_filename_component(target "${ROOT}/${name}" ABSOLUTE)
      endif()
      file(RELATIVE_PATH rel "${ROOT}" "${target}")
      string(REGEX MATCH "^[^/]+" top "${rel}")
      if(rel MATCHES "^\\.\\." OR NOT rel MATCHES "/")
        list(APPEND bad "${f}: ${line} (outside the source folders)")
      elseif(NOT top STREQUAL dir AND NOT top IN_LIST allowed_${dir})
        list(APPEND bad "${f}: ${line} (${dir}/ may not include ${top}/)")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "Includes out of their layer:\n${bad}")
endif()
