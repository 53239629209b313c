# The web build (configured with emcmake, see cmake/web-sdl2.sh and cmake/packages.sh): programs
# become pages, each an .html file with its .js and .wasm, running in the browser on the SDL2
# that cmake/web-sdl2.sh builds from Debian's source package into the build tree.
#
# Programs block in loops of their own (the retrace wait, key waits, sleeps); ASYNCIFY lets each
# wait of the platform layer suspend the program and hand the browser its turn.

set(TILEVIEW_SDL2_PREFIX "${CMAKE_BINARY_DIR}/sdl2/install" CACHE PATH "The SDL2 built for the web build")
if(NOT EXISTS "${TILEVIEW_SDL2_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "No SDL2 for the web in ${TILEVIEW_SDL2_PREFIX}: run cmake/web-sdl2.sh first")
endif()
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
set_target_properties(PkgConfig::SDL2 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${TILEVIEW_SDL2_PREFIX}/include/SDL2"
  INTERFACE_LINK_LIBRARIES "${TILEVIEW_SDL2_PREFIX}/lib/libSDL2.a")

set(CMAKE_EXECUTABLE_SUFFIX ".html")
# The linker's JavaScript passes find their modules (acorn) only through NODE_PATH; set here so
# that a build works from any shell.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# tileview_web_page(TARGET [GL] [FILES file...]): links TARGET as a page: the page template
# cmake/web-shell.html, the program's exit code handed to the page, memory that grows with the
# program's needs, and the named files in the program's working folder (/). GL: the program
# draws with OpenGL 1.1, through Emscripten's emulation of it on WebGL.
function(tileview_web_page target)
  cmake_parse_arguments(ARG "GL" "" "FILES" ${ARGN})
  set(options
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
    -sMINIFY_HTML=0
    "--shell-file=${PROJECT_SOURCE_DIR}/cmake/web-shell.html")
  if(ARG_GL)
    list(APPEND options -sLEGACY_GL_EMULATION=1)
  endif()
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(name "${file}" NAME)
    list(APPEND options "--embed-file=${file}@/${name}")
  endforeach()
  target_link_options(${target} PRIVATE ${options})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/web-shell.html" ${ARG_FILES})
endfunction()
