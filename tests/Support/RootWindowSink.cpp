/*
 * Hands every scripted call straight on to the one root window the sink was built on, with no
 * queue, filter or state of its own. The pointer is used without a check, so the sink needs a root
 * that is not null.
 */
#include "tests/Support/RootWindowSink.h"

namespace TestSupport {

using namespace QS;

void RootWindowSink::OnMouseMove(const IntPoint& point, uint32_t modifiers, int32_t extra)
{
    mRootRCPtr->OnMouseMove(point, modifiers, extra);
}

void RootWindowSink::OnMouseButton(int32_t action, uint32_t button, uint32_t modifiers, const IntPoint& point,
                                   int32_t clickIndex)
{
    // The script's unsigned button number becomes signed here; the other arguments go on as they
    // came.
    mRootRCPtr->OnMouseButton(action, static_cast<int32_t>(button), modifiers, point, clickIndex);
}

void RootWindowSink::OnMouseWheel(const IntPoint& point, uint32_t modifiers, int32_t direction)
{
    mRootRCPtr->OnMouseWheel(point, modifiers, direction);
}

void RootWindowSink::OnKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    mRootRCPtr->OnKey(keyRCPtr);
}

void RootWindowSink::OnCaptureLost()
{
    mRootRCPtr->OnCaptureLost();
}

void RootWindowSink::OnWindowDeactivated()
{
    mRootRCPtr->OnWindowDeactivated();
}

void RootWindowSink::RestoreFocus()
{
    mRootRCPtr->RestoreFocus();
}

void RootWindowSink::OnWindowSized(int32_t width, int32_t height)
{
    mRootRCPtr->OnWindowSized({width, height});
}

void RootWindowSink::SetWholeWindowFlag()
{
    mRootRCPtr->SetWholeWindowDirty();
}

void RootWindowSink::SetDpi(uint32_t dpiX, uint32_t dpiY)
{
    mRootRCPtr->SetDpi(dpiX, dpiY);
}

bool RootWindowSink::ProcessQueuedEvents(bool firstPass)
{
    // The root's own answer goes back to the caller, neither dropped nor turned round.
    return mRootRCPtr->ProcessQueuedEvents(firstPass);
}

void RootWindowSink::OnCloseRequested()
{
    mRootRCPtr->OnCloseRequested();
}

} // namespace TestSupport
