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
// Threading: the parameters themselves belong to the thread that holds them; the pools
// are locked, so parameters may be made and dropped on any thread (the lock costs little
// next to the heap allocation it saves).
#include <cstdint>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/ReuseAllocator.h"

namespace QS {

class LControl;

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

class LPointWithModifiersParam : public LPointParam, public PoolAllocated<LPointWithModifiersParam, 32, true> {
public:
    using Pool = PoolAllocated<LPointWithModifiersParam, 32, true>;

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

class LMouseButtonParam : public LPointWithModifiersParam, public PoolAllocated<LMouseButtonParam, 32, true> {
public:
    // Storage from this class's own pool, not its base's.
    using Pool = PoolAllocated<LMouseButtonParam, 32, true>;
    using Pool::operator new;
    using Pool::operator delete;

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

// A wheel notch at a point in window coordinates (the click index is always 0).
class LMouseWheelParam : public LPointWithModifiersParam, public PoolAllocated<LMouseWheelParam, 4, true> {
public:
    using Pool = PoolAllocated<LMouseWheelParam, 4, true>;
    using Pool::operator new;
    using Pool::operator delete;

    // 0 vertical down, 1 vertical up, 2 horizontal negative (left), 3 horizontal positive.
    LMouseWheelParam(const IntPoint& point, uint32_t modifiers, int32_t direction)
        : LPointWithModifiersParam(point, modifiers, 0), mDirection(direction)
    {
    }
    static RCPtr<LMouseWheelParam> Create(const IntPoint& point, uint32_t modifiers, int32_t direction);

    int32_t GetDirection() const { return mDirection; }
    bool IsHorizontal() const { return mDirection == 2 || mDirection == 3; }

    // The base text followed by "  direction: down" for direction 0, "  direction: up"
    // for every other.
    WString ToString() const override;

private:
    int32_t mDirection;
};

// A key that a control passes to its siblings. Each sibling that takes it writes its
// index into the parameter, so the sender knows who handled it.
class LSiblingKeyParam : public virtual LRefCountedObject {
public:
    LSiblingKeyParam(const KeyCode& keyCode, const RCPtr<LControl>& senderRCPtr);
    ~LSiblingKeyParam() override;
    static RCPtr<LSiblingKeyParam> Create(const KeyCode& keyCode, const RCPtr<LControl>& senderRCPtr);

    // The code word, the side-modifier bits and the key's flag, as the key carried them.
    const KeyCode& GetKeyCode() const { return mKeyCode; }
    const RCPtr<LControl>& GetSender() const { return mSenderRCPtr; }
    // -1 until a sibling handles the key.
    int32_t GetHandledIndex() const { return mHandledIndex; }
    void SetHandledIndex(int32_t index) { mHandledIndex = index; }

private:
    KeyCode mKeyCode;
    RCPtr<LControl> mSenderRCPtr;
    int32_t mHandledIndex = -1;
};

// A control's new value: normalised, and in the control's range units.
class LValueParam : public virtual LRefCountedObject, public PoolAllocated<LValueParam, 4, true> {
public:
    using Pool = PoolAllocated<LValueParam, 4, true>;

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
class LConditionsParam : public virtual LRefCountedObject, public PoolAllocated<LConditionsParam, 4, true> {
public:
    using Pool = PoolAllocated<LConditionsParam, 4, true>;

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
class LMenuActivationParam : public virtual LRefCountedObject, public PoolAllocated<LMenuActivationParam, 4, true> {
public:
    using Pool = PoolAllocated<LMenuActivationParam, 4, true>;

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
