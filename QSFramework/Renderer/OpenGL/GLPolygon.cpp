#include "QSFramework/Renderer/OpenGL/GLPolygon.h"

#include "Platform/OpenGL.h"
#include "QSFramework/Utilities/Storage/ArrayBuffer.h"

namespace QS {

namespace {

// GLU keeps the vertex addresses until the polygon ends, so the array is sized before
// the first vertex is handed over and never moves during a polygon.
ArrayBuffer<double>& Vertices()
{
    static ArrayBuffer<double> sVertices;
    return sVertices;
}

// Never deleted: it serves every renderer for the life of the process.
GLUtesselator* sTessellator = nullptr;

template <class F>
_GLUfuncptr TessCallback(F* function)
{
    // GLU takes every callback through one pointer type; it calls each with the
    // arguments of its kind.
    return reinterpret_cast<_GLUfuncptr>(function);
}

} // namespace

CGLPolygon::CGLPolygon()
{
    if (sTessellator != nullptr)
        return;
    sTessellator = gluNewTess();
    if (sTessellator == nullptr)
        return;
    gluTessNormal(sTessellator, 0.0, 0.0, 1.0);
    gluTessProperty(sTessellator, GLU_TESS_TOLERANCE, 1.0);
    gluTessCallback(sTessellator, GLU_TESS_BEGIN, TessCallback(&glBegin));
    gluTessCallback(sTessellator, GLU_TESS_VERTEX, TessCallback(&glVertex3dv));
    gluTessCallback(sTessellator, GLU_TESS_END, TessCallback(&glEnd));
}

void CGLPolygon::Tessellate(const PolylineT<float>& polyline)
{
    if (sTessellator == nullptr)
        return;
    ArrayBuffer<double>& vertices = Vertices();
    const uint32_t needed = static_cast<uint32_t>(polyline.points.size() * 3);
    if (vertices.GetCount() < needed && vertices.SetCount(needed) != static_cast<int32_t>(needed))
        return;
    double* data = vertices.GetBuffer();
    gluTessProperty(sTessellator, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
    gluTessBeginPolygon(sTessellator, data);
    gluTessBeginContour(sTessellator);
    for (size_t i = 0; i < polyline.points.size(); ++i) {
        double* vertex = data + 3 * i;
        vertex[0] = polyline.points[i].x;
        vertex[1] = polyline.points[i].y;
        vertex[2] = 0.0;
        gluTessVertex(sTessellator, vertex, vertex);
    }
    gluTessEndContour(sTessellator);
    gluTessEndPolygon(sTessellator);
}

} // namespace QS
