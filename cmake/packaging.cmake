# Installing: the player, its data under share/retrace, a man page made from the
# option table, a desktop file, an icon in the usual sizes cut from one of the demo's
# own frames (the glass ball of the sphere mapping, alone), the licence, the copyright and
# the changelog. `make install PREFIX=...`, `make package` (a Debian package).
#
# The player goes in bin/, with its man page in section 1 and the desktop file's
# AudioVideo;Video;Player: a program that plays a demo, shows it and records it as a
# video, which Debian files under the section video.
include(GNUInstallDirs)

# Who the package is from: -DRETRACE_PACKAGE_MAINTAINER="Name <address>", else
# $DEBFULLNAME <$DEBEMAIL> as Debian's tools take it, else the project with an address
# that says it is none (the .invalid domain).
if(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
  set(retrace_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(retrace_default_maintainer "The Retrace developers <retrace@retrace.invalid>")
endif()
set(RETRACE_PACKAGE_MAINTAINER "${retrace_default_maintainer}" CACHE STRING
    "The Debian package's Maintainer and changelog signature: Name <address>")

# make_icon: tools/build/.
set(RETRACE_DIST ${CMAKE_BINARY_DIR}/dist)
set(RETRACE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(RETRACE_ICONS)
foreach(size ${RETRACE_ICON_SIZES})
  list(APPEND RETRACE_ICONS ${RETRACE_DIST}/icons/${size}x${size}/apps/retrace.png)
endforeach()
add_custom_command(
  OUTPUT ${RETRACE_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RETRACE_DIST}/icon-frame
  COMMAND retrace --headless --quiet --data ${CMAKE_SOURCE_DIR}/data --clock 12:00:00.00
          --screen runSphereMapping --frames 900 --dump-frames 900
          --dump-raw ${RETRACE_DIST}/icon-frame
  COMMAND make_icon ${RETRACE_DIST}/icon-frame/frame-000900.raw 49 10 127 127 128
          ${RETRACE_DIST}/icons ${RETRACE_ICON_SIZES}
  DEPENDS retrace make_icon
  COMMENT "Cutting the icons from a frame of the sphere mapping")
# The changelog and copyright signed with the setting above, compressed as Debian
# keeps them; the release's date (the changelog's first entry) for the man page.
configure_file(${CMAKE_SOURCE_DIR}/dist/changelog.in ${RETRACE_DIST}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/copyright ${RETRACE_DIST}/copyright @ONLY)
add_custom_command(
  OUTPUT ${RETRACE_DIST}/changelog.gz
  COMMAND gzip -9nc ${RETRACE_DIST}/changelog > ${RETRACE_DIST}/changelog.gz
  DEPENDS ${RETRACE_DIST}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(retrace_dist ALL DEPENDS ${RETRACE_ICONS} ${RETRACE_DIST}/changelog.gz)

install(TARGETS retrace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Stripped (make install, the package) of the compiler's notes too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/retrace\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
file(GLOB RETRACE_DATA_FILES LIST_DIRECTORIES false ${CMAKE_SOURCE_DIR}/data/*)
install(FILES ${RETRACE_DATA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/retrace)
# The man page names the data folder of the prefix it is installed into: made then.
install(CODE "
  set(data \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/retrace\")
  execute_process(COMMAND \"$<TARGET_FILE:retrace>\" --man --data \"\${data}\"
                  OUTPUT_FILE \"${RETRACE_DIST}/retrace.1\" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND gzip -9nf \"${RETRACE_DIST}/retrace.1\" COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL \"${RETRACE_DIST}/retrace.1.gz\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")")
install(FILES ${CMAKE_SOURCE_DIR}/dist/retrace.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${RETRACE_DIST}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${RETRACE_DIST}/copyright ${RETRACE_DIST}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# make install and make package build what they install themselves (the player, its
# icons), not every test and benchmark first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME retrace)
set(CPACK_PACKAGE_VENDOR "The Retrace developers")
set(CPACK_PACKAGE_CONTACT "${RETRACE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RETRACE_PACKAGE_MAINTAINER}")
# The summary, then the extended description: CPack puts the leading blank of each
# line and the dot of an empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "self-running VGA demo of the early 2000s, on an emulated PC
Retrace plays a demo of the early 2000s (line art, a glass sphere, a zoom
through a picture, coloured lights, a cow and a teapot of points, blobs,
plasma, a walk through a maze and raster bars in text mode) on a small
emulated PC of its own: the VGA adapter, the keyboard port and the clock.

It plays in a window in real time, or headless as fast as the machine
allows, to record a video (through ffmpeg), dump frames as PNG files or
write a contact sheet of every screen.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
