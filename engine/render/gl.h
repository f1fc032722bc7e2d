#pragma once
// The OpenGL entry points: libepoxy's loader over OpenGL 3.3 core on the
// desktop, the WebGL 2 (OpenGL ES 3.0) functions in the browser. Renderer
// files include this, never a GL header of their own, and use only what
// both have.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
