#pragma once
// The OpenGL code reports no GL errors: it discards them after each change, allocation,
// upload and list operation, and at the end of every frame, so that one failed call is
// not taken for the next one's.
#include "Platform/OpenGL.h"

namespace QS {

inline void DiscardGLErrors()
{
    // Bounded: without a current context, or with a lost one, some implementations
    // answer an error for ever.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace QS
