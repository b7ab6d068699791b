#pragma once
// A range of consecutive OpenGL display lists, for shapes that are compiled once and
// replayed while they stay unchanged. The names are made at the first NewList and
// deleted with the object; an object that got no names stays unusable and says so
// through its results.
//
//   RCPtr<LGLDisplayList> list = LGLDisplayList::Create(1);
//   if (list->NewList(0) == QS_S_OK) { ... draw ...; list->EndList(); }
//   list->CallLists(0, 1);
//
// Threading: the thread whose OpenGL context is current.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"

namespace QS {

class LGLDisplayList : public virtual LRefCountedObject {
public:
    // `count` lists, named at the first NewList; an empty reference for a count of 0.
    static RCPtr<LGLDisplayList> Create(int32_t count);
    ~LGLDisplayList() override;
    LGLDisplayList(const LGLDisplayList&) = delete;
    LGLDisplayList& operator=(const LGLDisplayList&) = delete;

    // Starts compiling list `index`. E_FAIL when no names could be made or they are gone.
    Result NewList(int32_t index);
    // E_FAIL when no list is known to OpenGL.
    Result EndList();
    // Replays lists start .. start + count - 1: E_FAIL without names or at the first list
    // OpenGL does not know (the rest are not called), E_INVALIDARG past the range.
    Result CallLists(int32_t start, int32_t count);

    // -1 while no names have been made.
    int32_t GetBase() const { return mBase; }
    int32_t GetCount() const { return mCount; }

private:
    explicit LGLDisplayList(int32_t count) : mCount(count) {}

    int32_t mBase = -1;
    int32_t mCount = 0;
};

} // namespace QS
