/*
 * Holds the factories and the text forms of the event payloads. Each factory wraps a new object in
 * a counted pointer at once, and the texts of the mouse parameters grow along the inheritance
 * chain, each level appending to what its base wrote.
 */
#include "QSFramework/ControlBase/EventParams.h"

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

WString LPointParam::ToString() const
{
    return WString::Format(QSW("point(%d, %d)"), mPoint.x, mPoint.y);
}

RCPtr<LPointWithModifiersParam> LPointWithModifiersParam::Create(const IntPoint& point, uint32_t modifiers,
                                                                 int32_t clickIndex)
{
    return RCPtr<LPointWithModifiersParam>(new LPointWithModifiersParam(point, modifiers, clickIndex));
}

WString LPointWithModifiersParam::ToString() const
{
    // The qualified call bypasses virtual dispatch; an unqualified one would call this method
    // again without end.
    WString text = LPointParam::ToString();
    text.Append(WString::Format(QSW("  modifiers: 0x%08x"), mModifiers));
    return text;
}

RCPtr<LMouseButtonParam> LMouseButtonParam::Create(int32_t button, const IntPoint& point, uint32_t modifiers,
                                                   bool doubleClick, int32_t buttonState, int32_t clickIndex)
{
    // The class's using declarations make this new draw from its own pool; without them the name
    // would be ambiguous between two pool bases.
    return RCPtr<LMouseButtonParam>(
        new LMouseButtonParam(button, point, modifiers, doubleClick, buttonState, clickIndex));
}

RCPtr<LMouseWheelParam> LMouseWheelParam::Create(const IntPoint& point, uint32_t modifiers, int32_t direction)
{
    return RCPtr<LMouseWheelParam>(new LMouseWheelParam(point, modifiers, direction));
}

WString LMouseWheelParam::ToString() const
{
    WString text = LPointWithModifiersParam::ToString();
    text.Append(WString::Format(QSW("  direction: %s"), mDirection == 0 ? QSW("down") : QSW("up")));
    return text;
}

// Out of line: the sender's class is only declared in the header.
LSiblingKeyParam::LSiblingKeyParam(const KeyCode& keyCode, const RCPtr<LControl>& senderRCPtr)
    : mKeyCode(keyCode), mSenderRCPtr(senderRCPtr)
{
}

// Defined where LControl is complete, since destroying the sender pointer may have to release the
// control.
LSiblingKeyParam::~LSiblingKeyParam() = default;

RCPtr<LSiblingKeyParam> LSiblingKeyParam::Create(const KeyCode& keyCode, const RCPtr<LControl>& senderRCPtr)
{
    // This class has no pool base, so the block comes from the general heap.
    return RCPtr<LSiblingKeyParam>(new LSiblingKeyParam(keyCode, senderRCPtr));
}

WString LValueParam::ToString() const
{
    // Shows the normalised value alone; the range value is left out.
    return WString::Format(QSW("ValueParam = %lf"), mValue);
}

WString LConditionsParam::ToString() const
{
    return WString::Format(QSW("(%g, %g)"), mPoint.x, mPoint.y);
}

RCPtr<LMenuActivationParam> LMenuActivationParam::Create(const ConstRCPtr<LMenuDescriptor>& menuRCPtr, int32_t value)
{
    return RCPtr<LMenuActivationParam>(new LMenuActivationParam(menuRCPtr, value));
}

} // namespace QS
