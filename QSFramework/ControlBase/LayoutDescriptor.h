#pragma once
// Where a placed control sits and how large it is, per axis, relative to its parent,
// the parent's client area, itself or a named sibling, with its minimum and maximum
// sizes; plus its clip, visible and enabled flags and its layer, tab and sequence
// orders. The solver turns a descriptor into whole pixels: ComputeRect places a
// control, then ComputeMinSize and ComputeMaxSize (in that order, so the maximum wins)
// bend the result to the control's size limits.
//
//   RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
//   layoutRCPtr->position[0].anchor = 0.5f;            // centred on x
//   layoutRCPtr->position[0].relOffset = 0.5f;
//   DoubleRect rect;
//   LLayoutDescriptor::ComputeRect(layoutRCPtr, parentRCPtr, {}, {}, {}, scale, rect);
//
// Absolute offsets are logical pixels, multiplied by the display scale when applied.
// Rounding is half away from zero and stays in floating point, so a skin's huge offsets
// are defined; and no coordinate that is not a finite number leaves the solver, since
// layout compares rectangles exactly and NaN would never settle: ComputeRect gives 0
// for such a coordinate, and the limits leave a coordinate alone rather than store one.
// A descriptor is shared between a control descriptor and the controls made from it;
// a writer takes a private copy with CreateCopy first.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LControl;

// What a position is measured from.
enum class PositionReference : int32_t {
    Parent = 0,  // the parent's outer rectangle
    Client = 1,  // the parent's client area
    Sibling = 2, // the sibling named by the record
};

// What a size is measured against.
enum class SizeReference : int32_t {
    Parent = 0,
    Client = 1,
    Self = 2,          // an absolute size
    Sibling = 3,       // the named sibling's position and extent on the same axis
    SiblingWidth = 4,  // the named sibling's width, whatever the axis
    SiblingHeight = 5, // the named sibling's height, whatever the axis
};

// What a minimum or maximum size is measured against.
enum class LimitReference : uint8_t {
    Self = 0,  // an absolute limit
    Child = 1, // the extent of the named child, or of all children for "Children"
};

class LLayoutDescriptor : public virtual LRefCountedObject {
public:
    struct PositionRecord {
        // The fraction of the control's extent that lies before its anchor point.
        float anchor = 0.0f;
        PositionReference reference = PositionReference::Client;
        WString name;
        // A fraction of the reference extent.
        float relOffset = 0.0f;
        double absOffset = 0.0;
    };
    struct SizeRecord {
        SizeReference reference = SizeReference::Self;
        WString name;
        float relOffset = 0.0f;
        double absOffset = 0.0;
    };
    struct LimitRecord {
        LimitReference reference = LimitReference::Self;
        WString name;
        float relOffset = 0.0f;
        double absOffset = 0.0;
    };

    // The name of a Child limit that measures every child.
    static const WChar* const kAllChildren;

    LLayoutDescriptor();
    ~LLayoutDescriptor() override;

    // A new descriptor with every field of the source, the is-scaled flag too. Static,
    // as the font descriptor's, so that the base's copy hook stays out of reach:
    // `layout->CreateCopy()` does not compile.
    static RCPtr<LLayoutDescriptor> CreateCopy(const LLayoutDescriptor& source);
    // Exact comparison of every field but the is-scaled flag; NaN equals nothing.
    bool IsEqual(const LLayoutDescriptor& other) const;

    // The rectangle of a control with this layout under the parent, in whole pixels.
    // Without a parent, outerRect and clientExtent stand for the parent and pointerPos
    // for any sibling. QS_E_INVALIDARG without a layout, the output untouched.
    static Result ComputeRect(const ConstRCPtr<LLayoutDescriptor>& layoutRCPtr, const RCPtr<LControl>& parentRCPtr,
                              const DoubleRect& outerRect, const DoublePoint& clientExtent,
                              const DoublePoint& pointerPos, double scale, DoubleRect& out);
    // Grows a solved position and size to the control's minimum sizes, keeping the
    // anchor point where it can: 1 changed, 0 not, QS_E_FAIL when a Child minimum
    // needed an anchor outside its range. The other axis is still done, and the answer
    // is that of the last axis that changed or failed.
    static int32_t ComputeMinSize(LControl& control, DoublePoint& position, DoublePoint& size);
    // Shrinks them to the control's maximum sizes: 1 changed, 0 not.
    static int32_t ComputeMaxSize(LControl& control, DoublePoint& position, DoublePoint& size);
    // Whether a top-level window with this layout gets a sizing border: not when its
    // minimum is set and equals its maximum on both axes, nor when every limit follows
    // the children. Defined with the control factory, which places such windows.
    static bool IsResizable(const LLayoutDescriptor& layout);

    // Orders: sequence (the splitter's), tab and layer.
    int32_t lOrder = 0;
    int32_t tabStop = 0;
    int32_t zOrder = 0;
    bool clip = true;
    bool visible = true;
    bool enabled = true;
    // Offsets and fonts follow the display scale only when this is set here and in
    // every ancestor's descriptor layout. No document sets it.
    bool isScaled = true;
    // Per axis (0 x, 1 y): fixed in view while the parent scrolls.
    bool docked[2] = {false, false};
    PositionRecord position[2];
    SizeRecord size[2];
    LimitRecord minSize[2];
    LimitRecord maxSize[2];

    // The number of docked axes, 0 to 2 (a key of the layer order).
    int32_t GetDockedAxisCount() const { return (docked[0] ? 1 : 0) + (docked[1] ? 1 : 0); }
};

using LayoutDescriptorRCPtr = RCPtr<LLayoutDescriptor>;
using ConstLayoutDescriptorRCPtr = ConstRCPtr<LLayoutDescriptor>;

} // namespace QS
