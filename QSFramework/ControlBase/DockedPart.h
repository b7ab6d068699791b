#pragma once
// One piece of a look's frame or its client area: a visual-part descriptor pinned to
// edges of the look's rectangle. On an axis with both edges pinned the part stretches
// between them, with one it keeps its size from that edge, with neither it is centred.
// Docked parts are immutable and interned without names: equal requests (the same part
// descriptor object and an equal placement) return one object from a registry in the
// order of IsLess.
//
//   DockPlacement corner{DockPlacement::kLeft | DockPlacement::kTop, 0, 0, 0, 0, false, 0, false, 0};
//   RCPtr<LDockedPart> dockedRCPtr = LDockedPart::Create(cornerPartRCPtr, corner);
//
// Threading: the user-interface thread only; the registry has no lock.
#include <cstdint>

#include "QSFramework/ControlBase/InterningRegistry.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// Where a docked part sits, at display scale 1. An offset whose edge is not pinned
// plays no part in the layout but does in equality, order and text, so creators store
// 0 there; a width or height whose flag is clear plays no part at all.
struct DockPlacement {
    static constexpr int32_t kLeft = 1;
    static constexpr int32_t kTop = 2;
    static constexpr int32_t kRight = 4;
    static constexpr int32_t kBottom = 8;

    int32_t edges = 0;
    int32_t offsetLeft = 0;
    int32_t offsetTop = 0;
    // Added to the look's width and height, so usually 0 or negative.
    int32_t offsetRight = 0;
    int32_t offsetBottom = 0;
    bool hasWidth = false;
    int32_t width = 0;
    bool hasHeight = false;
    int32_t height = 0;

    bool IsEqual(const DockPlacement& other) const;
    // Edges, the four offsets, then the width flag (clear first) and width, then the
    // height flag and height.
    bool IsLess(const DockPlacement& other) const;
    // "edges:left:top:right:bottom", then ":W" and the width and ":H" and the height
    // when set.
    WString ToString() const;
};

class LDockedPart : public virtual LRefCountedObject {
public:
    // The registered docked part with the same part object and an equal placement,
    // else a new one, registered. Never null.
    static RCPtr<LDockedPart> Create(const RCPtr<LVisualPartDescriptor>& partRCPtr, const DockPlacement& placement);

    static uint32_t GetRegisteredCount();
    // The upper bound in the registry by IsLessOrEqual.
    static uint32_t FindInsertPosition(const LDockedPart& dockedPart);

    // May be null.
    const RCPtr<LVisualPartDescriptor>& GetPart() const { return mPartRCPtr; }
    const DockPlacement& GetPlacement() const { return mPlacement; }

    // The comparisons answer false for a null other. Parts compare by identity for
    // equality (they are interned) and by the part descriptors' order for IsLess.
    bool IsEqual(const LDockedPart* other) const;
    bool IsLess(const LDockedPart* other) const;
    bool IsLessOrEqual(const LDockedPart* other) const;

    // The placement's text, ":" and the part's name.
    WString ToString() const override;
    Result ReleaseInternalReferences() override;

private:
    friend class InterningRegistry<LDockedPart>;

    LDockedPart(const RCPtr<LVisualPartDescriptor>& partRCPtr, const DockPlacement& placement);

    RCPtr<LVisualPartDescriptor> mPartRCPtr;
    DockPlacement mPlacement;
};

using DockedPartRCPtr = RCPtr<LDockedPart>;

} // namespace QS
