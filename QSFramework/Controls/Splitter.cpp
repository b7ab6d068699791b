#include "QSFramework/Controls/Splitter.h"

namespace QS {

LSplitterBase::LSplitterBase(const RCPtr<LControl>& parentRCPtr, const WString& name, int32_t orientation)
    : LControl(parentRCPtr, name), mOrientation(orientation)
{
}

LSplitterBase::~LSplitterBase() = default;

LSplitterH::LSplitterH(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LSplitterBase(parentRCPtr, name, kHorizontal)
{
}

LSplitterV::LSplitterV(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LSplitterBase(parentRCPtr, name, kVertical)
{
}

} // namespace QS
