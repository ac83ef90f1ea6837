# The seams, checked on every build: each folder of the demo and of the emulated PC
# includes only the folders it may (see docs/ARCHITECTURE.md), never a host header,
# SDL or libpng. A quoted include is resolved as the compiler resolves it, first
# beside the including file and then from the root, so a relative path that climbs
# out of the folder ("../host/session.h") counts as the folder it lands in.
#
#   cmake -DROOT=<source tree> -P check-layers.cmake
#
# Exits with an error that lists every include out of place.

# What each folder may include besides itself and the standard library.
set(allowed_display "")
set(allowed_state display)
set(allowed_text display state)
set(allowed_screens display state)
set(allowed_effects display state)
set(allowed_object3d display state)
set(allowed_raycaster display state)
set(allowed_rasterbars display state)
set(allowed_driver display state text screens effects object3d raycaster rasterbars)
set(layer_dirs display state text screens effects object3d raycaster rasterbars driver)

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
