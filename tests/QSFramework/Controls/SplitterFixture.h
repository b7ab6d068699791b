#pragma once
// Splitters made in code over the standard-control skin (sizes at 96 DPI). "split" is a
// Framework.Panel (look 12) whose extent on the splitter's axis is `parentExtent` and
// across it `crossExtent`, at the scene root's origin. Along the axis (y for a
// horizontal bar, x for a vertical one), every child spans the panel across it:
// - "first", the anchor (look 8, layout order 0): at 0, plainly sized `anchorSize`,
//   with an absolute minimum and maximum (0: none); with `anchorText`, that label in a
//   font that expands on the axis and clips across it;
// - "bar", the splitter (looks 0 to 6, layout order 1, `thickness` thick): against the
//   far edge of "first" (relative 1), or without an anchor at `barRelative` of the
//   client area plus `barPosition`;
// - the dependents "d0", "d1", ... in the order given (layout order `order`, looks 9,
//   10, ...): side 1 placed against the bar's far edge (position relative 1) and sized
//   to the client's far edge less `gap`; side 0 placed at `gap` and sized up to the
//   bar's near edge (size against the bar, relative 0).
// A focusable bar has a create-parameter table and tab stop 1, so a press gives it the
// focus; otherwise nothing in the panel takes the focus.
//
// Threading: the test's thread only.
#include <cstdint>
#include <vector>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "tests/Support/SkinBuilder.h"

namespace QS::SplitterFixture {

struct DependentSpec {
    int32_t side = 1;
    double gap = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    int32_t order = 2;
};

struct SplitSpec {
    bool vertical = false;
    double parentExtent = 300.0;
    double crossExtent = 100.0;
    double thickness = 4.0;
    bool anchor = true;
    double anchorSize = 100.0;
    double anchorMinimum = 0.0;
    double anchorMaximum = 0.0;
    const WChar* anchorText = nullptr;
    // Without an anchor.
    float barRelative = 0.0f;
    double barPosition = 100.0;
    bool focusable = false;
    std::vector<DependentSpec> dependents;
};

inline constexpr const WChar* kBarName = QSW("bar");
inline constexpr const WChar* kAnchorName = QSW("first");

inline RCPtr<LLookDescriptorBase> Look(int32_t index)
{
    return LLookDescriptorBase::Find(WString::Format(QSW("look%d"), index), false);
}

// The axis the splitter of the SplitSpec moves along.
inline uint32_t AxisOf(const SplitSpec& spec)
{
    return spec.vertical ? 0u : 1u;
}

// A layout spanning the parent's client area across the axis; the caller fills in the
// records along it.
inline RCPtr<LLayoutDescriptor> SpanningLayout(uint32_t axis, int32_t order)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    const uint32_t cross = 1 - axis;
    layoutRCPtr->position[cross] = {};
    layoutRCPtr->size[cross].reference = SizeReference::Client;
    layoutRCPtr->size[cross].relOffset = 1.0f;
    layoutRCPtr->size[cross].absOffset = 0.0;
    layoutRCPtr->lOrder = order;
    return layoutRCPtr;
}

inline void SetLimits(LLayoutDescriptor& layout, uint32_t axis, double minimum, double maximum)
{
    layout.minSize[axis].absOffset = minimum;
    layout.maxSize[axis].absOffset = maximum;
}

inline RCPtr<LControlDescriptor> BuildSplit(const SplitSpec& spec)
{
    using TestSupport::ControlSpec;
    const uint32_t axis = AxisOf(spec);

    RCPtr<LLayoutDescriptor> panelRCPtr(new LLayoutDescriptor);
    panelRCPtr->size[axis].absOffset = spec.parentExtent;
    panelRCPtr->size[1 - axis].absOffset = spec.crossExtent;
    ControlSpec split(QSW("Framework.Panel"), QSW("split"));
    split.Layout(panelRCPtr).Looks({Look(12)});
    if (spec.focusable)
        split.Param(QSW("WANTS_TAB"), QSW("false"));

    if (spec.anchor) {
        RCPtr<LLayoutDescriptor> layoutRCPtr = SpanningLayout(axis, 0);
        layoutRCPtr->size[axis].absOffset = spec.anchorSize;
        SetLimits(*layoutRCPtr, axis, spec.anchorMinimum, spec.anchorMaximum);
        ControlSpec anchor(QSW("Framework.Panel"), kAnchorName);
        anchor.Layout(layoutRCPtr).Looks({Look(8)});
        if (spec.anchorText != nullptr)
            anchor.Text(QSW("LABEL"), spec.anchorText);
        split.Child(anchor);
    }

    RCPtr<LLayoutDescriptor> barLayoutRCPtr = SpanningLayout(axis, 1);
    barLayoutRCPtr->size[axis].absOffset = spec.thickness;
    if (spec.anchor) {
        barLayoutRCPtr->position[axis].reference = PositionReference::Sibling;
        barLayoutRCPtr->position[axis].name = kAnchorName;
        barLayoutRCPtr->position[axis].relOffset = 1.0f;
    } else {
        barLayoutRCPtr->position[axis].relOffset = spec.barRelative;
        barLayoutRCPtr->position[axis].absOffset = spec.barPosition;
    }
    barLayoutRCPtr->tabStop = 1;
    ControlSpec bar(spec.vertical ? QSW("Framework.SplitterV") : QSW("Framework.SplitterH"), kBarName);
    bar.Layout(barLayoutRCPtr).Looks({Look(0), Look(1), Look(2), Look(3), Look(4), Look(5), Look(6)});
    if (spec.focusable)
        bar.Param(QSW("WANTS_TAB"), QSW("false"));
    split.Child(bar);

    for (size_t i = 0; i < spec.dependents.size(); ++i) {
        const DependentSpec& dependent = spec.dependents[i];
        RCPtr<LLayoutDescriptor> layoutRCPtr = SpanningLayout(axis, dependent.order);
        if (dependent.side == 1) {
            layoutRCPtr->position[axis].reference = PositionReference::Sibling;
            layoutRCPtr->position[axis].name = kBarName;
            layoutRCPtr->position[axis].relOffset = 1.0f;
            layoutRCPtr->size[axis].reference = SizeReference::Client;
            layoutRCPtr->size[axis].relOffset = 1.0f;
            layoutRCPtr->size[axis].absOffset = -dependent.gap;
        } else {
            layoutRCPtr->position[axis].absOffset = dependent.gap;
            layoutRCPtr->size[axis].reference = SizeReference::Sibling;
            layoutRCPtr->size[axis].name = kBarName;
            layoutRCPtr->size[axis].absOffset = 0.0;
        }
        SetLimits(*layoutRCPtr, axis, dependent.minimum, dependent.maximum);
        split.Child(ControlSpec(QSW("Framework.Panel"), WString::Format(QSW("d%u"), static_cast<unsigned>(i)).GetString())
                        .Layout(layoutRCPtr)
                        .Looks({Look(9 + static_cast<int32_t>(i % 4))}));
    }
    RCPtr<LControlDescriptor> splitRCPtr = split.Build();
    if (spec.anchor && spec.anchorText != nullptr) {
        RCPtr<LFontDescriptor> fontRCPtr(new LFontDescriptor());
        fontRCPtr->SetXOverflow(axis == 0 ? LFontDescriptor::kOverflowExpand : LFontDescriptor::kOverflowClip);
        fontRCPtr->SetYOverflow(axis == 1 ? LFontDescriptor::kOverflowExpand : LFontDescriptor::kOverflowClip);
        const ControlDescriptorList& children = splitRCPtr->GetControlSkin()->GetChildren();
        for (uint32_t i = 0; i < children.GetCount(); ++i) {
            if (children[i]->GetName().Equals(kAnchorName))
                children[i]->SetFont(fontRCPtr);
        }
    }
    return splitRCPtr;
}

} // namespace QS::SplitterFixture
