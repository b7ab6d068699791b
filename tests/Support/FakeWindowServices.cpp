/*
 * Answers window calls from plain public fields instead of an OS window, and logs the requests in
 * counters and vectors that a test reads back. State set by one call feeds later ones: the
 * rectangle given to SetWindowRect moves the origin used by both point conversions and the size
 * GetClientRect reports. Title, z-order and focus requests fail without a window and then leave no
 * trace.
 */
#include "tests/Support/FakeWindowServices.h"

namespace TestSupport {

using namespace QS;

Result FakeWindowServices::SetTitle(const WChar* text)
{
    if (!hasWindow)
        return QS_E_FAIL;
    // A null title is logged as an empty string, so each successful call adds exactly one entry.
    titles.push_back(text == nullptr ? WString() : WString(text));
    return QS_S_OK;
}

Result FakeWindowServices::InvalidateAll()
{
    ++invalidateAllCount;
    return QS_S_OK;
}

Result FakeWindowServices::InvalidateRect(const IntRect& rect)
{
    invalidations.push_back(rect);
    return QS_S_OK;
}

Result FakeWindowServices::GetClientRect(IntRect& rect)
{
    // An inverted size leaves the output alone, as the window does.
    if (clientSize.x >= 0 && clientSize.y >= 0)
        rect = IntRect{0, 0, clientSize.x, clientSize.y};
    return QS_S_OK;
}

IntPoint& FakeWindowServices::ScreenToClient(IntPoint& out, const IntPoint& point)
{
    // With the origin at {100, 50}, screen point {130, 70} becomes {30, 20}. The result is built
    // before the assignment, so `out` may be the same object as `point`.
    out = IntPoint{point.x - screenOrigin.x, point.y - screenOrigin.y};
    return out;
}

IntPoint& FakeWindowServices::ClientToScreen(IntPoint& out, const IntPoint& point)
{
    out = IntPoint{point.x + screenOrigin.x, point.y + screenOrigin.y};
    return out;
}

Result FakeWindowServices::SetWindowRect(const IntRect& rect)
{
    windowRects.push_back(rect);
    screenOrigin = IntPoint{rect.x, rect.y};
    clientSize = IntPoint{rect.width, rect.height};
    return QS_S_OK;
}

bool FakeWindowServices::ShowWindow(int32_t command)
{
    const bool wasVisible = visible;
    visible = command != 0; // 0 hides; every other command shows
    return wasVisible;
}

Result FakeWindowServices::RedrawNow()
{
    ++redrawCount;
    return QS_S_OK;
}

Result FakeWindowServices::BringToTop()
{
    if (!hasWindow)
        return QS_E_FAIL;
    ++bringToTopCount;
    return QS_S_OK;
}

Result FakeWindowServices::SetTopMost(bool newTopMost)
{
    if (!hasWindow)
        return QS_E_FAIL;
    topMost = newTopMost;
    return QS_S_OK;
}

int32_t FakeWindowServices::EndModal(int32_t result)
{
    modalEnds.push_back(result);
    modal = false;
    return 0;
}

int32_t FakeWindowServices::RunModalLoop()
{
    modal = true;
    // Results of earlier loops stay in the vector, so only growth during this run counts: with one
    // old entry and a body that ends nothing, 1 > 1 is false and the answer is -1.
    const size_t endsBefore = modalEnds.size();
    if (modalLoopBody)
        modalLoopBody();
    if (modalEnds.size() > endsBefore)
        return modalEnds.back();
    modal = false;
    return -1;
}

Result FakeWindowServices::SetFocus()
{
    if (!hasWindow)
        return QS_E_FAIL;
    ++focusRequests;
    focused = true;
    return QS_S_OK;
}

CursorHandle FakeWindowServices::SetCursor(CursorHandle newCursor)
{
    const CursorHandle previous = cursor;
    // Setting the current cursor again logs nothing, but still returns it as the previous one.
    if (newCursor != cursor) {
        cursor = newCursor;
        cursorChanges.push_back(newCursor);
    }
    return previous;
}

IntPoint& FakeWindowServices::GetCursorPos(IntPoint& out)
{
    out = cursorPosition;
    return out;
}

void FakeWindowServices::ShowCaret(bool caretVisible, const void* caret)
{
    caretCalls.push_back({caretVisible, caret});
}

Result FakeWindowServices::GetDpi(uint32_t& x, uint32_t& y)
{
    x = dpiX;
    y = dpiY;
    return QS_S_OK;
}

} // namespace TestSupport
