/*
 * Runs short drawing sequences through a recording renderer and checks what it reports about them.
 * One test compares the verdict and message of its push and pop check, the other the text it lists
 * for each drawing with the clip, origin and alpha then in force. Both take a context from the
 * renderer and draw between RenderStart and RenderFinish with it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/Support/RecordingRenderer.h"

namespace TestSupport {
namespace RecordingRendererChecksTests {

using namespace QS;

TEST(RecordingRendererChecks, BalanceNamesTheFirstUnbalancedCall)
{
    using Drawing = std::function<void(LRecordingRenderer&)>;
    struct Case {
        const char* name;
        Drawing draw;
        bool balanced;
        std::string message;
    };
    const DoubleRect area{0, 0, 10, 10};
    // Numbers in the messages are positions in the call log. In the third case PushState is 1 and
    // PushOrigin 2. In the second, the push, the good pop and three restore entries take 1 to 5,
    // so the failing pop is 6.
    const Case kCases[] = {
        {"nested pushes all popped",
         [&](LRecordingRenderer& r) {
             r.PushState();
             r.PushClipRect(area, area, nullptr, true);
             r.PopState();
             r.PushOrigin({1, 1});
             r.PopState();
             r.PopState();
         },
         true, ""},
        {"a pop with nothing pushed",
         [&](LRecordingRenderer& r) {
             r.PushState();
             r.PopState();
             r.PopState();
         },
         false, "call 6 PopState() pops nothing"}, // the pop before it records its restores
        {"a push still open when the frame finishes",
         [&](LRecordingRenderer& r) {
             r.PushState();
             r.PushOrigin({3, 4});
             r.PushState();
             r.PopState();
         },
         false, "call 2 PushOrigin(3,4) is never popped"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LRecordingRenderer> rendererRCPtr(new LRecordingRenderer);
        const auto contextRCPtr = rendererRCPtr->MakeContext({0, 0, 64, 48});
        // Emptying the log after MakeContext makes RenderStart entry 0, which the expected call
        // numbers depend on.
        rendererRCPtr->ClearCalls();
        rendererRCPtr->RenderStart(contextRCPtr); // call 0
        c.draw(*rendererRCPtr);
        rendererRCPtr->RenderFinish(contextRCPtr);
        const testing::AssertionResult result = rendererRCPtr->PushesAndPopsBalance();
        EXPECT_EQ(static_cast<bool>(result), c.balanced);
        EXPECT_EQ(result.message(), c.message);
    }
}

TEST(RecordingRendererChecks, ListingShowsEachDrawingWithItsState)
{
    RCPtr<LRecordingRenderer> rendererRCPtr(new LRecordingRenderer);
    const auto contextRCPtr = rendererRCPtr->MakeContext({0, 0, 64, 48});
    rendererRCPtr->RenderStart(contextRCPtr);
    rendererRCPtr->SetClipRect({0, 0, 64, 48});
    rendererRCPtr->FillRect({0, 0, 4, 4}, Color(0, 0, 1, 1), false);
    // The push also moves the origin to 2,3, so the same clip is listed relative to it as
    // 0,0,20,10.
    rendererRCPtr->PushClipRect({2, 3, 20, 10}, {2, 3, 20, 10}, nullptr, true);
    // Set after the push, so it belongs to the pushed state; the FillRect before it still lists
    // alpha 1.
    rendererRCPtr->GetCurrentState().alpha = 0.5f;
    rendererRCPtr->DrawLine({0, 0}, {5, 0}, Color(0, 1, 0, 1), 1.0f);
    rendererRCPtr->PopState();
    rendererRCPtr->RenderFinish(contextRCPtr);

    // Colours print as hex with alpha first, then red, green and blue: Color(0, 0, 1, 1) becomes
    // ff0000ff. Clip and state calls get no line of their own.
    EXPECT_EQ(rendererRCPtr->DrawingListing(),
              (std::vector<std::string>{"FillRect(0,0,4,4,ff0000ff,false) clip 0,0,64,48 at 0,0 alpha 1",
                                        "DrawLine(0,0,5,0,ff00ff00,1) clip 0,0,20,10 at 2,3 alpha 0.5"}));
}

} // namespace RecordingRendererChecksTests
} // namespace TestSupport
