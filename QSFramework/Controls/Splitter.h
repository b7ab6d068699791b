#pragma once
// Splitters: thin bars that the user drags to move the boundary between sibling
// controls of one parent. LSplitterH is a horizontal bar that moves up and down
// (orientation 0), LSplitterV a vertical bar that moves left and right (orientation 1).
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LSplitterBase : public LControl {
public:
    static constexpr int32_t kHorizontal = 0;
    static constexpr int32_t kVertical = 1;

    LSplitterBase(const RCPtr<LControl>& parentRCPtr, const WString& name, int32_t orientation);
    ~LSplitterBase() override;

    int32_t GetOrientation() const { return mOrientation; }

protected:
    // The sibling whose size a drag changes; held only while a drag runs.
    RCPtr<LControl> mAnchorRCPtr;

private:
    int32_t mOrientation;
};

class LSplitterH : public LSplitterBase {
public:
    LSplitterH(const RCPtr<LControl>& parentRCPtr, const WString& name);
};

class LSplitterV : public LSplitterBase {
public:
    LSplitterV(const RCPtr<LControl>& parentRCPtr, const WString& name);
};

} // namespace QS
