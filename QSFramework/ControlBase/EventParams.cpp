#include "QSFramework/ControlBase/EventParams.h"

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
    WString text = LPointParam::ToString();
    text.Append(WString::Format(QSW("  modifiers: 0x%08x"), mModifiers));
    return text;
}

RCPtr<LMouseButtonParam> LMouseButtonParam::Create(int32_t button, const IntPoint& point, uint32_t modifiers,
                                                   bool doubleClick, int32_t buttonState, int32_t clickIndex)
{
    return RCPtr<LMouseButtonParam>(
        new LMouseButtonParam(button, point, modifiers, doubleClick, buttonState, clickIndex));
}

WString LValueParam::ToString() const
{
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
