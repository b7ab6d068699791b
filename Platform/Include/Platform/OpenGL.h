#pragma once
// The OpenGL 1.x and GLU calls the OpenGL renderer draws with, and the framebuffer
// extension its offscreen contexts draw through. The one place that knows where the
// system keeps these declarations.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
