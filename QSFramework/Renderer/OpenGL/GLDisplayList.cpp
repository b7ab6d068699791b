/*
 * Reserves a block of consecutive OpenGL list names at the first NewList, records what is drawn up
 * to EndList and replays a subrange in CallLists, with mBase staying -1 until the names exist.
 */
#include "QSFramework/Renderer/OpenGL/GLDisplayList.h"

#include "Platform/OpenGL.h"
#include "QSFramework/Renderer/OpenGL/GLErrors.h"

namespace QS {

namespace {

bool IsKnownList(int32_t name) { return name >= 0 && glIsList(static_cast<GLuint>(name)) == GL_TRUE; }

} // namespace

RCPtr<LGLDisplayList> LGLDisplayList::Create(int32_t count)
{
    if (count <= 0)
        return nullptr;
    return RCPtr<LGLDisplayList>(new LGLDisplayList(count));
}

LGLDisplayList::~LGLDisplayList()
{
    if (IsKnownList(mBase)) {
        glDeleteLists(static_cast<GLuint>(mBase), mCount);
        DiscardGLErrors();
    }
    mBase = -1;
}

Result LGLDisplayList::NewList(int32_t index)
{
    if (mBase == -1) {
        // A failed reservation leaves mBase at -1, so the next NewList tries again.
        const GLuint base = glGenLists(mCount);
        DiscardGLErrors();
        if (base == 0)
            return QS_E_FAIL;
        mBase = static_cast<int32_t>(base);
    }
    // Freshly generated names already count as lists, so this fails only when the current context
    // does not know the name.
    if (!IsKnownList(mBase))
        return QS_E_FAIL;
    glNewList(static_cast<GLuint>(mBase + index), GL_COMPILE);
    DiscardGLErrors();
    return QS_S_OK;
}

Result LGLDisplayList::EndList()
{
    if (!IsKnownList(mBase))
        return QS_E_FAIL;
    glEndList();
    DiscardGLErrors();
    return QS_S_OK;
}

Result LGLDisplayList::CallLists(int32_t start, int32_t count)
{
    if (mBase == -1)
        return QS_E_FAIL;
    // The sum is taken in 64 bits so that a large start cannot wrap past the test. A count of 0
    // succeeds and calls nothing.
    if (start < 0 || count < 0 || static_cast<int64_t>(start) + count > mCount)
        return QS_E_INVALIDARG;
    for (int32_t i = start; i < start + count; ++i) {
        if (!IsKnownList(mBase + i))
            return QS_E_FAIL;
        glCallList(static_cast<GLuint>(mBase + i));
        DiscardGLErrors();
    }
    return QS_S_OK;
}

} // namespace QS
