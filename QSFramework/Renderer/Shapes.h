#pragma once
// The shapes the renderer draws from lists: a polyline and a list of coloured
// rectangles. A renderer may keep what it builds from a shape (a path, a vertex list)
// under the shape's id and rebuild only when the owner marks the shape changed.
//
// The id is handed out once per shape object and never again in the process, so a
// shape freed and made anew at the same address can never meet the old one's cache
// entry. A copy is a new shape with an id of its own.
#include <cstdint>
#include <vector>

#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

namespace Detail {
// The next shape id; any thread, never the same value twice.
uint64_t NextShapeID();
} // namespace Detail

class ShapeBase {
public:
    ShapeBase() : mID(Detail::NextShapeID()) {}
    ShapeBase(const ShapeBase&) : mID(Detail::NextShapeID()) {}
    // The id stays this object's; the contents are new.
    ShapeBase& operator=(const ShapeBase&)
    {
        changed = true;
        return *this;
    }
    ~ShapeBase() = default;

    uint64_t GetUniqueID() const { return mID; }

    // Set by the owner whenever the contents change; a renderer clears it (through a
    // read-only reference) once it has rebuilt what it keeps for the shape.
    mutable bool changed = true;

private:
    uint64_t mID;
};

template <class T>
class PolylineT : public ShapeBase {
public:
    std::vector<PointT<T>> points;
    T lineWidth = 1;
};

template <class T>
class ColorRectListT : public ShapeBase {
public:
    std::vector<RectT<T>> rects;
    // One packed 0xAARRGGBB colour per rectangle.
    std::vector<uint32_t> colors;
    T scaleX = 1;
    T scaleY = 1;
};

} // namespace QS
