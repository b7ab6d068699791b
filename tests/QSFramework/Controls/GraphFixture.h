#pragma once
// Graphs made in code over the standard-control skin (sizes at 96 DPI). The graph
// "graph" is a Framework.Graph of the size given in one look ("look6" unless given; the
// list box's "listBoxLook0" is inset one pixel on every side, which moves its client
// area, and with it the points, by (1, 1)). Its skin children:
// - "pointTemplate" (optional): a Framework.Label ("look0" unless given) of the template's size,
//   whose position anchor is the template's anchor on each axis;
// - "caption" (optional): a Framework.Label (40 x 12 at (4, 4), "look13") that is no
//   point, for the children that move without being one.
// Points are made by the test through the factory: a copy of the point template (a plain
// 10 x 10 "look0" label without one) whose layout puts its anchor at (x, y) of the
// graph's client area, appended to the graph's list.
//
// Threading: the test's thread only.
#include <cstdint>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Controls/Graph.h"
#include "tests/Support/SkinBuilder.h"

namespace QS::GraphFixture {

struct TemplateSpec {
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    double width = 10.0;
    double height = 10.0;
};

struct GraphSpec {
    const WChar* name = QSW("graph");
    DoubleRect rect{20.0, 30.0, 200.0, 120.0};
    const WChar* look = QSW("look6");
    bool withTemplate = true;
    TemplateSpec pointTemplate;
    const WChar* pointLook = QSW("look0");
    bool withCaption = false;
};

inline RCPtr<LLookDescriptorBase> NamedLook(const WChar* name)
{
    return LLookDescriptorBase::Find(WString(name), false);
}

inline RCPtr<LLayoutDescriptor> PointLayout(const TemplateSpec& spec, double x, double y)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr = TestSupport::FixedLayout(x, y, spec.width, spec.height);
    layoutRCPtr->position[0].anchor = spec.anchorX;
    layoutRCPtr->position[1].anchor = spec.anchorY;
    return layoutRCPtr;
}

inline RCPtr<LControlDescriptor> BuildGraph(const GraphSpec& spec)
{
    using TestSupport::ControlSpec;
    ControlSpec graph(QSW("Framework.Graph"), spec.name);
    graph.Layout(TestSupport::FixedLayout(spec.rect.x, spec.rect.y, spec.rect.width, spec.rect.height))
        .Looks({NamedLook(spec.look)});
    if (spec.withTemplate) {
        graph.Child(ControlSpec(QSW("Framework.Label"), QSW("pointTemplate"))
                        .Layout(PointLayout(spec.pointTemplate, 0.0, 0.0))
                        .Looks({NamedLook(spec.pointLook)}));
    }
    if (spec.withCaption) {
        graph.Child(ControlSpec(QSW("Framework.Label"), QSW("caption"))
                        .Layout(TestSupport::FixedLayout(4, 4, 40, 12))
                        .Looks({NamedLook(QSW("look13"))}));
    }
    return graph.Build();
}

inline RCPtr<LGraph> MakeGraph(LControlFactory& factory, const RCPtr<LControl>& parentRCPtr, const GraphSpec& spec)
{
    RCPtr<LControl> controlRCPtr;
    factory.CreateChildControl(controlRCPtr, BuildGraph(spec), parentRCPtr);
    return RCPtr<LGraph>::Downcast(controlRCPtr);
}

// A point whose anchor lies at (x, y) of the graph's client area, a child of the graph
// and the last of its points; null when it could not be made.
inline RCPtr<LControl> AddPoint(LControlFactory& factory, LGraph& graph, const WString& name, double x, double y)
{
    RCPtr<LControlDescriptor> descriptorRCPtr;
    if (const RCPtr<LControlDescriptor>& templateRCPtr = graph.GetPointDescriptor()) {
        const LLayoutDescriptor& templateLayout = *templateRCPtr->GetLayout();
        const TemplateSpec shape{templateLayout.position[0].anchor, templateLayout.position[1].anchor,
                                 templateLayout.size[0].absOffset, templateLayout.size[1].absOffset};
        factory.CloneControlDescriptor(descriptorRCPtr, templateRCPtr, PointLayout(shape, x, y), name);
    } else {
        descriptorRCPtr = TestSupport::ControlSpec(QSW("Framework.Label"), name.GetString())
                              .Layout(TestSupport::FixedLayout(x, y, 10, 10))
                              .Looks({NamedLook(QSW("look0"))})
                              .Build();
    }
    RCPtr<LControl> pointRCPtr;
    factory.CreateChildControl(pointRCPtr, descriptorRCPtr, RCPtr<LControl>(&graph));
    if (!pointRCPtr || graph.AppendPoint(pointRCPtr) != QS_S_OK)
        return nullptr;
    return pointRCPtr;
}

} // namespace QS::GraphFixture
