// OpenGL and GLU for the viewer. The Windows headers declare the calling convention that the
// OpenGL headers there need, so they come first on that platform.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glu.h>
