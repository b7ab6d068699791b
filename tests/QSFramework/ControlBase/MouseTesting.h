#pragma once
// A window of the test application with a tree of controls that log their mouse hooks,
// for the tests of presses, clicks, the wheel and dragging. Each control is placed by an
// absolute layout, has one opaque look so the window's hit test finds it, and can be
// told what drag mode to take when its left button goes down and whether it takes
// dropped controls.
//
//   MouseWindow w;
//   auto knobRCPtr = MouseControl::Make(w.topRCPtr, "knob", {10, 10, 40, 20});
//   w.Press(*knobRCPtr, {5, 5});
//   w.Release(*knobRCPtr, {5, 5});
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestControl.h"

namespace QS::MouseTesting {

inline RCPtr<LLayoutDescriptor> AbsoluteLayout(const DoubleRect& rect, bool clip = true)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    layoutRCPtr->position[0].absOffset = rect.x;
    layoutRCPtr->position[1].absOffset = rect.y;
    layoutRCPtr->size[0].reference = SizeReference::Self;
    layoutRCPtr->size[0].absOffset = rect.width;
    layoutRCPtr->size[1].reference = SizeReference::Self;
    layoutRCPtr->size[1].absOffset = rect.height;
    layoutRCPtr->clip = clip;
    return layoutRCPtr;
}

class MouseControl : public TestSupport::LTestControl {
public:
    using TestSupport::LTestControl::LTestControl;

    static RCPtr<MouseControl> Make(const RCPtr<LControl>& parentRCPtr, const char* name, const DoubleRect& rect,
                                    bool clip = true)
    {
        RCPtr<MouseControl> controlRCPtr(new MouseControl(WString(name)));
        controlRCPtr->Place(AbsoluteLayout(rect, clip), rect);
        if (parentRCPtr)
            controlRCPtr->SetParent(parentRCPtr);
        RCPtr<LLook> lookRCPtr(new LLook);
        lookRCPtr->SetSize(static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height));
        controlRCPtr->AddLook(lookRCPtr);
        controlRCPtr->SetLookWeight(0, 1.0f, false);
        if (parentRCPtr)
            controlRCPtr->UpdateLayout();
        return controlRCPtr;
    }

    std::string Name() const { return GetName().ToUtf8().GetString(); }

    // Opaque everywhere: the window's hit test finds it wherever it lies.
    bool IsTransparentAtPoint(const IntPoint&) override { return false; }

    void OnLeftButtonDown(const RCPtr<LMouseButtonParam>&) override { Record("left down"); }
    void OnLeftButtonUp(const RCPtr<LMouseButtonParam>&) override { Record("left up"); }
    void OnMiddleButtonDown(const RCPtr<LMouseButtonParam>&) override { Record("middle down"); }
    void OnMiddleButtonUp(const RCPtr<LMouseButtonParam>&) override { Record("middle up"); }
    void OnRightButtonDown(const RCPtr<LMouseButtonParam>&) override { Record("right down"); }
    void OnRightButtonUp(const RCPtr<LMouseButtonParam>&) override { Record("right up"); }
    void HandleLeftClick(const RCPtr<LMouseButtonParam>&) override { Record("left click"); }
    void HandleMiddleClick(const RCPtr<LMouseButtonParam>&) override { Record("middle click"); }
    void HandleRightClick(const RCPtr<LMouseButtonParam>&) override { Record("right click"); }
    Result OnMouseWheelVertical(const RCPtr<LMouseWheelParam>&) override
    {
        Record("wheel vertical");
        return wheelAnswer;
    }
    Result OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>&) override
    {
        Record("wheel horizontal");
        return wheelAnswer;
    }

    // As a control that drags does it: the mode is chosen anew when the left button goes
    // down, since the press resets it.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override
    {
        const uint32_t gained = conditionsRCPtr->GetCurrentMask() & ~conditionsRCPtr->GetPreviousMask();
        if (modeOnPress != 0 && (gained & kConditionLeftPressed) != 0) {
            SetDragMode(modeOnPress, paramOnPress);
            if (thresholdOnPress >= 0)
                SetDragThreshold(thresholdOnPress);
        }
    }

    bool AcceptsDraggedControl(const RCPtr<LControl>&) override { return acceptsDrops; }
    int32_t GetDragAutoScrollEdges(const RCPtr<LControl>&) override { return scrollEdges; }
    void OnDraggedControlEnter(const RCPtr<LControl>& draggedRCPtr) override
    {
        Record("enter " + NameOf(draggedRCPtr));
    }
    void OnDraggedControlOver(const RCPtr<LControl>& draggedRCPtr, const DoublePoint& point) override
    {
        Record("over " + NameOf(draggedRCPtr) + " at " + std::to_string(static_cast<int>(point.x)) + "," +
                      std::to_string(static_cast<int>(point.y)));
    }
    void OnDraggedControlLeave(const RCPtr<LControl>& draggedRCPtr) override
    {
        Record("leave " + NameOf(draggedRCPtr));
    }
    Result DropDraggedControl(const RCPtr<LControl>& draggedRCPtr) override
    {
        Record("drop " + NameOf(draggedRCPtr));
        return QS_S_OK;
    }
    void ConstrainDragRect(DoubleRect& rect) override
    {
        if (constrainTo.width > 0.0)
            rect = constrainTo;
    }

    // What the mouse code keeps of a press and a drag.
    const DoublePoint& DragVelocity() const { return mDragVelocity; }
    const DoublePoint& PressPoint() const { return mPressPoint; }
    CursorHandle SavedCursor() const { return mSavedCursor; }
    const RCPtr<LControl>& DropTarget() const { return mDropTargetRCPtr; }

    // What happened to this control; the journal, when set, gets the same entries with
    // the control's name in front, for the order among several controls.
    void Record(const std::string& entry)
    {
        log.push_back(entry);
        if (journal != nullptr)
            journal->push_back(Name() + ": " + entry);
    }

    std::vector<std::string> log;
    std::vector<std::string>* journal = nullptr;
    Result wheelAnswer = 1;
    int32_t modeOnPress = 0;
    int32_t paramOnPress = 0;
    int32_t thresholdOnPress = -1;
    bool acceptsDrops = false;
    int32_t scrollEdges = 0;
    DoubleRect constrainTo{0.0, 0.0, 0.0, 0.0};

private:
    static std::string NameOf(const RCPtr<LControl>& controlRCPtr)
    {
        return controlRCPtr ? std::string(controlRCPtr->GetName().ToUtf8().GetString()) : "null";
    }
};

using MouseRCPtr = RCPtr<MouseControl>;

// The application, one active window of 640 x 480 and its top control, which fills it.
struct MouseWindow {
    MouseWindow()
    {
        topRCPtr = MouseControl::Make(nullptr, "top", {0.0, 0.0, 640.0, 480.0});
        root().SetRootControl(topRCPtr);
    }
    ~MouseWindow() { root().SetRootControl(nullptr); }

    LRootWindow& root() { return *window.rootRCPtr; }
    TestSupport::FakeWindowServices& services() { return window.services; }
    CursorHandle Cursor(const WChar* name) { return appRCPtr->GetCursor(name); }

    // Input as the root window hands it over: points in the control's coordinates, the
    // button state as the window reports it after the event.
    Result Press(LControl& control, IntPoint point, int32_t button = 1)
    {
        window.services.mouseButtons |= static_cast<uint32_t>(button);
        return control.OnMouseDown(LMouseButtonParam::Create(button, point, 0, false,
                                                             static_cast<int32_t>(window.services.mouseButtons), 1));
    }
    Result Move(LControl& control, IntPoint point)
    {
        return control.OnMouseMove(LPointWithModifiersParam::Create(point, 0, 0));
    }
    Result Release(LControl& control, IntPoint point, int32_t button = 1)
    {
        window.services.mouseButtons &= ~static_cast<uint32_t>(button);
        return control.OnMouseUp(LMouseButtonParam::Create(button, point, 0, false,
                                                           static_cast<int32_t>(window.services.mouseButtons), 1));
    }
    void Advance(uint32_t milliseconds) { appRCPtr->Clocks().Advance(milliseconds); }

    RCPtr<TestSupport::TestApplication> appRCPtr{new TestSupport::TestApplication};
    TestSupport::TestWindow& window = appRCPtr->OpenWindow();
    MouseRCPtr topRCPtr;
};

} // namespace QS::MouseTesting
