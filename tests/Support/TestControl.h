#pragma once
// A control for tests of the control layer: its layout, rectangle and scroll offset are
// set directly, and it counts its destructions in a counter the test owns.
//
//   int destroyed = 0;
//   auto rootRCPtr = TestSupport::LTestControl::Make(nullptr, QSW("root"), nullptr, &destroyed);
//   auto childRCPtr = TestSupport::LTestControl::Make(rootRCPtr, QSW("child"), NonClipping());
//   rootRCPtr = nullptr;   // destroyed == 2
//
// Threading: the user-interface thread, as every control.
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace TestSupport {

class LTestControl : public QS::LControl {
public:
    explicit LTestControl(const QS::WString& name, int* destructions = nullptr)
        : QS::LControl(nullptr, name), mDestructions(destructions)
    {
    }
    explicit LTestControl(const QS::WChar* name) : LTestControl(QS::WString(name)) {}
    ~LTestControl() override
    {
        if (mDestructions != nullptr)
            ++*mDestructions;
    }

    // The layout is in place before the control joins its parent, so the parent counts
    // it as clipping or not from the start.
    static QS::RCPtr<LTestControl> Make(const QS::RCPtr<QS::LControl>& parentRCPtr, const QS::WChar* name,
                                        const QS::RCPtr<QS::LLayoutDescriptor>& layoutRCPtr = nullptr,
                                        int* destructions = nullptr)
    {
        QS::RCPtr<LTestControl> controlRCPtr(new LTestControl(QS::WString(name), destructions));
        controlRCPtr->mLayoutRCPtr = layoutRCPtr ? layoutRCPtr : QS::RCPtr<QS::LLayoutDescriptor>(new QS::LLayoutDescriptor);
        if (parentRCPtr)
            controlRCPtr->SetParent(parentRCPtr);
        return controlRCPtr;
    }

    QS::LLayoutDescriptor& Layout() { return *mLayoutRCPtr; }
    // Set before the control joins a parent, for the same reason as in Make.
    void Place(const QS::RCPtr<QS::LLayoutDescriptor>& layoutRCPtr, const QS::DoubleRect& rect)
    {
        mLayoutRCPtr = layoutRCPtr;
        mRect = rect;
    }
    void SetTestRect(const QS::DoubleRect& rect) { mRect = rect; }
    void SetTestScrollOffset(const QS::DoublePoint& offset) { mScrollOffset = offset; }
    void SetTestRootWindow(const QS::RCPtr<QS::LRootWindow>& rootWindowRCPtr) { mRootWindowRCPtr = rootWindowRCPtr; }
    int32_t InternalReferences() const { return GetInternalRefCount(); }

private:
    int* mDestructions;
};

} // namespace TestSupport
