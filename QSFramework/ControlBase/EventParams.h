#pragma once
// The small payloads that input events and control notifications carry: the point of a
// mouse move, the button of a press, a control's new value, a control's condition
// masks, a chosen menu item. The frequent ones are made for every event, so they come
// from per-class pools (most recently freed block first) instead of the general heap.
//
//   RCPtr<LMouseButtonParam> pressRCPtr = LMouseButtonParam::Create(1, {3, 4}, 8, false, 1, 0);
//   pressRCPtr->ToString();   // "point(3, 4)  modifiers: 0x00000008"
//
// Points of mouse parameters are in the coordinates of the control that receives them.
// Modifier flags: 1 Ctrl, 8 Shift, 0x40 Alt. Buttons and button state: 1 left, 2 middle,
// 4 right.
//
// Threading: the user-interface thread; the pools have no lock.
#include <cstdint>

#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/ReuseAllocator.h"

namespace QS {

class LPointParam : public virtual LRefCountedObject {
public:
    explicit LPointParam(const IntPoint& point) : mPoint(point) {}

    const IntPoint& GetPoint() const { return mPoint; }
    void SetPoint(const IntPoint& point) { mPoint = point; }

    // "point(%d, %d)".
    WString ToString() const override;

private:
    IntPoint mPoint;
};

class LPointWithModifiersParam : public LPointParam, public PoolAllocated<LPointWithModifiersParam, 32, false> {
public:
    LPointWithModifiersParam(const IntPoint& point, uint32_t modifiers, int32_t clickIndex)
        : LPointParam(point), mModifiers(modifiers), mClickIndex(clickIndex)
    {
    }
    // A move's parameter (click index 0 for moves).
    static RCPtr<LPointWithModifiersParam> Create(const IntPoint& point, uint32_t modifiers, int32_t clickIndex);

    uint32_t GetModifiers() const { return mModifiers; }
    int32_t GetClickIndex() const { return mClickIndex; }

    // The point's text followed by "  modifiers: 0x%08x".
    WString ToString() const override;

private:
    uint32_t mModifiers;
    int32_t mClickIndex;
};

class LMouseButtonParam : public LPointWithModifiersParam, public PoolAllocated<LMouseButtonParam, 32, false> {
public:
    // Storage from this class's own pool, not its base's.
    using PoolAllocated<LMouseButtonParam, 32, false>::operator new;
    using PoolAllocated<LMouseButtonParam, 32, false>::operator delete;

    LMouseButtonParam(int32_t button, const IntPoint& point, uint32_t modifiers, bool doubleClick,
                      int32_t buttonState, int32_t clickIndex)
        : LPointWithModifiersParam(point, modifiers, clickIndex), mButton(button), mDoubleClick(doubleClick),
          mButtonState(buttonState)
    {
    }
    static RCPtr<LMouseButtonParam> Create(int32_t button, const IntPoint& point, uint32_t modifiers, bool doubleClick,
                                           int32_t buttonState, int32_t clickIndex);

    int32_t GetButton() const { return mButton; }
    bool IsDoubleClick() const { return mDoubleClick; }
    // The buttons held when the event happened.
    int32_t GetButtonState() const { return mButtonState; }

private:
    int32_t mButton;
    bool mDoubleClick;
    int32_t mButtonState;
};

// A control's new value: normalised, and in the control's range units.
class LValueParam : public virtual LRefCountedObject, public PoolAllocated<LValueParam, 4, false> {
public:
    LValueParam(double value, double rangeValue) : mValue(value), mRangeValue(rangeValue) {}

    double GetValue() const { return mValue; }
    double GetRangeValue() const { return mRangeValue; }

    // "ValueParam = %lf".
    WString ToString() const override;

private:
    double mValue;
    double mRangeValue;
};

// A control's condition flags before and after a change, and its press point in its
// parent's coordinates. Each control keeps one for its whole life.
class LConditionsParam : public virtual LRefCountedObject, public PoolAllocated<LConditionsParam, 4, false> {
public:
    LConditionsParam() = default;

    uint32_t GetPreviousMask() const { return mPreviousMask; }
    uint32_t GetCurrentMask() const { return mCurrentMask; }
    const DoublePoint& GetPoint() const { return mPoint; }
    void Set(uint32_t previousMask, uint32_t currentMask, const DoublePoint& point)
    {
        mPreviousMask = previousMask;
        mCurrentMask = currentMask;
        mPoint = point;
    }

    // "(%g, %g)" with the point.
    WString ToString() const override;

private:
    uint32_t mPreviousMask = 0;
    uint32_t mCurrentMask = 0;
    DoublePoint mPoint;
};

// What a popup menu sends when one of its items is chosen: the menu that holds the item
// and the activation value (the item's index in that menu).
class LMenuActivationParam : public virtual LRefCountedObject, public PoolAllocated<LMenuActivationParam, 4, false> {
public:
    LMenuActivationParam(const ConstRCPtr<LMenuDescriptor>& menuRCPtr, int32_t value)
        : mMenuRCPtr(menuRCPtr), mValue(value)
    {
    }
    static RCPtr<LMenuActivationParam> Create(const ConstRCPtr<LMenuDescriptor>& menuRCPtr, int32_t value);

    const ConstRCPtr<LMenuDescriptor>& GetMenu() const { return mMenuRCPtr; }
    int32_t GetValue() const { return mValue; }

private:
    ConstRCPtr<LMenuDescriptor> mMenuRCPtr;
    int32_t mValue;
};

} // namespace QS
