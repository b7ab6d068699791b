#pragma once
// The input sink that stands where the OS window stands: every scripted event reaches a
// root window through the same entry point, with the same arguments, as the window
// layer calls it, so a script played into it drives the real dispatch.
//
//   InputInjector injector(window.services, appRCPtr->KeyState(), appRCPtr->Clocks());
//   RootWindowSink sink(window.rootRCPtr);
//   injector.Play({Input::Move(10, 10), Input::Press(1, 10, 10), Input::Idle(16)}, sink);
//
// A size change is OnWindowSized followed by the whole-window flag, as the OS window
// does it; a DPI change SetDpi; the idle step ProcessQueuedEvents.
//
// Threading: the root window's thread only.
#include "QSFramework/ControlBase/RootWindow.h"
#include "tests/Support/InputInjector.h"

namespace TestSupport {

class RootWindowSink : public InputSink {
public:
    explicit RootWindowSink(const QS::RCPtr<QS::LRootWindow>& rootRCPtr) : mRootRCPtr(rootRCPtr) {}

    const QS::RCPtr<QS::LRootWindow>& Root() const { return mRootRCPtr; }

    void OnMouseMove(const QS::IntPoint& point, uint32_t modifiers, int32_t extra) override;
    void OnMouseButton(int32_t action, uint32_t button, uint32_t modifiers, const QS::IntPoint& point,
                       int32_t clickIndex) override;
    void OnMouseWheel(const QS::IntPoint& point, uint32_t modifiers, int32_t direction) override;
    void OnKey(const QS::RCPtr<QS::LKeyParam>& keyRCPtr) override;
    void OnCaptureLost() override;
    void OnWindowDeactivated() override;
    void RestoreFocus() override;
    void OnWindowSized(int32_t width, int32_t height) override;
    void SetWholeWindowFlag() override;
    void SetDpi(uint32_t dpiX, uint32_t dpiY) override;
    bool ProcessQueuedEvents(bool firstPass) override;
    void OnCloseRequested() override;

private:
    QS::RCPtr<QS::LRootWindow> mRootRCPtr;
};

} // namespace TestSupport
