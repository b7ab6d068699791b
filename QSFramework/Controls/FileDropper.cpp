/*
 * Passes start-up, condition changes and the end of a drag to the shared Dropping functions, so it
 * acts as LDropper does without deriving from it.
 */
#include "QSFramework/Controls/FileDropper.h"

#include "QSFramework/Controls/Dropper.h"

namespace QS {

LFileDropper::LFileDropper(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LFileDropper::~LFileDropper() = default;

int32_t LFileDropper::OnInitialized() { return Dropping::MakePickable(*this); }

void LFileDropper::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    if (conditionsRCPtr)
        Dropping::PickUpOnLeftPress(*this, *conditionsRCPtr);
}

Result LFileDropper::EndDragMove()
{
    // Held so that the object outlives the base's drop handling and DestroyAfterDrop can still use
    // it.
    RCPtr<LControl> holdRCPtr(this);
    const Result result = LControl::EndDragMove();
    Dropping::DestroyAfterDrop(*this);
    return result;
}

} // namespace QS
