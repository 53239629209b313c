# What `cmake --install` puts into a prefix, and the packages that CPack makes of it.
# Included at the end of the top-level CMakeLists.txt, once every target exists.
#
# Components:
#   sdk     the public headers under include/tileview, the two static libraries, the CMake
#           package configuration (find_package(tileview CONFIG): tileview::runtime and
#           tileview::gfx) and the pkg-config file tileview.pc;
#   viewer  the tile-map viewer and its two textures;
#   docs    README and licence.
# Natively the layout is the usual one of a Unix prefix (bin/, share/tileview/, include/, lib/).
# In the Windows build the programs, their data and the documents lie flat at the top of the
# prefix, as in a Windows program folder, with the SDK's include/ and lib/ beside them.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The libraries under names of their own in a shared lib/ folder; their targets are exported as
# tileview::runtime and tileview::gfx.
set_target_properties(runtime PROPERTIES OUTPUT_NAME tileview_runtime EXPORT_NAME runtime)
set_target_properties(gfx PROPERTIES OUTPUT_NAME tileview_gfx EXPORT_NAME gfx)

set(TILEVIEW_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tileview)
set(TILEVIEW_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tileview)
if(WIN32)
  set(TILEVIEW_PROGRAM_DIR .)
  set(TILEVIEW_DATA_DIR .)
  set(TILEVIEW_DOC_DIR .)
else()
  set(TILEVIEW_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
  set(TILEVIEW_DATA_DIR ${CMAKE_INSTALL_DATADIR}/tileview)
  set(TILEVIEW_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
endif()

# The public headers: what a program on the library includes, and all that they include. The
# rest (platform seams, the drivers' own headers, the blitters' members) stays inside.
set(TILEVIEW_PUBLIC_HEADERS
  runtime/runtime.h
  runtime/strings.h
  runtime/arrays.h
  runtime/data.h
  runtime/console.h
  runtime/hooks.h
  gfx/state.h
  gfx/image.h
  gfx/pages.h
  gfx/bmp.h
  gfx/palette.h
  gfx/screen_info.h
  gfx/input.h
  gfx/text.h
  gfx/draw.h
  gfx/drivers/driver.h
  gfx/blit/blit.h
)
foreach(header IN LISTS TILEVIEW_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${TILEVIEW_INCLUDE_DIR}/${folder} COMPONENT sdk)
endforeach()

# Where the SDL layer also talks to Xlib itself (its error handling), the library needs libX11.
get_target_property(TILEVIEW_GFX_LINKS gfx INTERFACE_LINK_LIBRARIES)
if("X11::X11" IN_LIST TILEVIEW_GFX_LINKS)
  set(TILEVIEW_NEEDS_X11 ON)
else()
  set(TILEVIEW_NEEDS_X11 OFF)
endif()

install(TARGETS runtime gfx EXPORT tileviewTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
  INCLUDES DESTINATION ${TILEVIEW_INCLUDE_DIR})
install(EXPORT tileviewTargets NAMESPACE tileview:: DESTINATION ${TILEVIEW_CMAKE_DIR} COMPONENT sdk)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tileviewConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tileviewConfig.cmake INSTALL_DESTINATION ${TILEVIEW_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tileviewConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tileviewConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/tileviewConfigVersion.cmake
  DESTINATION ${TILEVIEW_CMAKE_DIR} COMPONENT sdk)

# pkg-config: the libraries and what a static link of them needs (SDL2 natively, the Windows
# system libraries in the Windows build).
if(WIN32)
  set(TILEVIEW_PC_REQUIRES "")
  set(TILEVIEW_PC_SYSTEM_LIBS "-lgdi32 -luser32 -lkernel32")
else()
  set(TILEVIEW_PC_REQUIRES "sdl2")
  set(TILEVIEW_PC_SYSTEM_LIBS "")
endif()
if(TILEVIEW_NEEDS_X11)
  string(APPEND TILEVIEW_PC_REQUIRES " x11")
endif()
# The prefix is found from the file's own place, so the installed tree can move.
file(RELATIVE_PATH TILEVIEW_PC_UP /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tileview.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tileview.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tileview.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT sdk)

install(TARGETS tileview RUNTIME DESTINATION ${TILEVIEW_PROGRAM_DIR} COMPONENT viewer)
install(FILES ${PROJECT_SOURCE_DIR}/app/data/texture1.bmp ${PROJECT_SOURCE_DIR}/app/data/texture2.bmp
  DESTINATION ${TILEVIEW_DATA_DIR} COMPONENT viewer)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TILEVIEW_DOC_DIR} COMPONENT docs)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${TILEVIEW_DOC_DIR} RENAME LICENSE.txt COMPONENT docs)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${TILEVIEW_DOC_DIR} RENAME copyright COMPONENT docs)
endif()

# Everything the install takes from the build tree, in one target: what the package scripts
# build before they install or pack (a tree may have built only some of it).
add_custom_target(package_contents)
add_dependencies(package_contents runtime gfx tileview)

# Packages: the Windows ZIP holds what a user runs (the viewer, its textures, the documents);
# the Linux .tar.gz and .deb hold everything, the SDK included.
set(CPACK_PACKAGE_NAME tileview)
set(CPACK_PACKAGE_VENDOR "The tileview authors")
set(CPACK_PACKAGE_CONTACT "The tileview authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Scrolling tile-map viewer with its runtime and graphics library")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_COMPONENTS_ALL viewer docs)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_COMPONENTS_ALL sdk viewer docs)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # The viewer's libraries; the SDK's static libraries link against SDL2's development files.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libsdl2-2.0-0, libx11-6, libgl1, libglu1-mesa")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-dev, libx11-dev, pkg-config")
endif()
# One package of the chosen components, not one per component.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# The prefix and the top folder differ between the .deb and the archives.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-options.cmake)
include(CPack)
