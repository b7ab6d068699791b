#pragma once
// A stencil: a mask size that the looks hand to the renderer with a clip. The state
// carries it through pushes and pops; no renderer of this system applies it to drawing.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

class LStencil : public virtual LRefCountedObject {
public:
    // A stencil of the given size whose rectangle covers all of it.
    static RCPtr<LStencil> Create(int32_t width, int32_t height);

    LStencil(int32_t width, int32_t height) : mSize{width, height}, mRect{0, 0, width, height} {}

    const IntPoint& GetSize() const { return mSize; }
    const IntRect& GetRect() const { return mRect; }

private:
    IntPoint mSize;
    IntRect mRect;
};

} // namespace QS
