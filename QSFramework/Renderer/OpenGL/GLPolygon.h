#pragma once
// Fills a polygon by tessellating it into triangles, strips and fans that go straight
// to OpenGL (into the display list being compiled, when there is one). The tessellator
// and the array its vertices live in are made by the first CGLPolygon and shared by the
// whole process; the array only grows, so repeated fills allocate nothing.
//
//   CGLPolygon().Tessellate(polyline); // between a colour and the next draw
//
// The odd winding rule applies and no vertices are added where edges cross, so a
// self-crossing outline may fill only in part.
//
// Threading: one thread only (the tessellator has no lock), with a context current.
#include "QSFramework/Renderer/Shapes.h"

namespace QS {

class CGLPolygon {
public:
    // Makes sure the process-wide tessellator exists.
    CGLPolygon();

    void Tessellate(const PolylineT<float>& polyline);
};

} // namespace QS
