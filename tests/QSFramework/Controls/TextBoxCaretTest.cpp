// The text box's geometry under the fixed-advance rule (TextBoxViewFixture.h): the text
// origin, character cells, the caret rectangle, hit testing, the blink schedule, the
// caret kept in view while typing, the scroll limits and the caret's colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Controls/TextBox.h"
#include "tests/QSFramework/Controls/TextBoxViewFixture.h"
#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/RecordingRenderer.h"

namespace QS {
namespace TextBoxCaretTests {

using namespace TestSupport::Input;
using namespace TextBoxViewTesting;

// "a", U+1F600 as its two units, "b".
const WChar kPairText[] = {u'a', 0xD83D, 0xDE00, u'b', 0};

class TextBoxCaretTest : public TextBoxViewTest {};

TEST_F(TextBoxCaretTest, TheTextOriginIsLookZerosClientOriginWithTheFirstLine)
{
    ASSERT_TRUE(Make());
    const DoublePoint origin = mBoxRCPtr->GetTextOrigin();
    EXPECT_EQ(origin.x, kOriginX);
    EXPECT_EQ(origin.y, kOriginY);
}

TEST_F(TextBoxCaretTest, CharacterCellsStartAtTheWidthBeforeThemAndAreOneLessWide)
{
    struct Row {
        const WChar* text;
        int32_t index;
        DoubleRect cell;
    };
    const Row rows[] = {
        {QSW("abcd"), 0, {3, 2, 9, 13}},
        {QSW("abcd"), 3, {33, 2, 9, 13}},
        // At the end: the empty character after the text.
        {QSW("abcd"), 4, {43, 2, -1, 0}},
        {QSW("abcd"), -1, {0, 0, 0, 0}},
        {QSW("abcd"), 5, {0, 0, 0, 0}},
        {QSW(""), 0, {3, 2, -1, 0}},
        // Either unit of a pair gives the pair's one cell, 20 wide less one.
        {kPairText, 1, {13, 2, 19, 13}},
        {kPairText, 2, {13, 2, 19, 13}},
        {kPairText, 3, {33, 2, 9, 13}},
    };
    ASSERT_TRUE(Make());
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(WString(row.text).ToUtf8().GetString()) + " at " + std::to_string(row.index));
        mBoxRCPtr->SetText(WString(row.text));
        const DoubleRect cell = mBoxRCPtr->GetCharacterRect(row.index);
        EXPECT_EQ(cell, row.cell);
    }
}

TEST_F(TextBoxCaretTest, TheCaretIsOnePixelLeftOfItsCharacterAndAsHighAsTheAscent)
{
    ASSERT_TRUE(Make());
    mBoxRCPtr->SetText(WString(QSW("abcd")));
    for (int32_t index : {0, 1, 4}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(mBoxRCPtr->SetCaretPosition(index, true) >= 0, true);
        const FloatRect expected{static_cast<float>(CaretX(index)), static_cast<float>(kOriginY), 1.0f,
                                 static_cast<float>(kAscent)};
        EXPECT_EQ(mBoxRCPtr->GetCaretRect(), expected);
    }
    // After a pair the caret stands past both units.
    mBoxRCPtr->SetText(WString(kPairText));
    mBoxRCPtr->SetCaretPosition(3, false);
    EXPECT_EQ(mBoxRCPtr->GetCaretRect().x, 32.0f);
}

TEST_F(TextBoxCaretTest, HitTestingTakesTheRightHalfOfACellAsTheIndexAfterIt)
{
    struct Row {
        const WChar* text;
        DoublePoint point;
        int32_t index;
    };
    const Row rows[] = {
        // Left of the text, and left of the box: clamped into the client area.
        {QSW("abcd"), {1, 5}, 0},
        {QSW("abcd"), {-40, 5}, 0},
        // Cell 0 is x 3 to 12, its middle 7.5.
        {QSW("abcd"), {7, 5}, 0},
        {QSW("abcd"), {7.5, 5}, 1},
        {QSW("abcd"), {12, 5}, 1},
        // Between two cells (the cells are one less wide than the advance).
        {QSW("abcd"), {12.5, 5}, 1},
        {QSW("abcd"), {17, 5}, 1},
        {QSW("abcd"), {18, 5}, 2},
        {QSW("abcd"), {42, 5}, 4},
        // Past the end of the text, and past the box.
        {QSW("abcd"), {60, 5}, 4},
        {QSW("abcd"), {500, 40}, 4},
        {QSW(""), {50, 5}, 0},
        // Lines: the first is 13 high from the client top (2), so line 1 starts below 15.
        {QSW("abc\nd"), {60, 5}, 3},
        {QSW("abc\nd"), {60, 16}, 1},
        {QSW("abc\nd"), {4, 16}, 0},
        // The pair's cell is x 13 to 32, its middle 22.5: never an index inside it.
        {kPairText, {15, 5}, 1},
        {kPairText, {22, 5}, 1},
        {kPairText, {23, 5}, 3},
        {kPairText, {31, 5}, 3},
        {kPairText, {40, 5}, 4},
    };
    ASSERT_TRUE(Make());
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(WString(row.text).ToUtf8().GetString()) + " at " + std::to_string(row.point.x) + "," +
                     std::to_string(row.point.y));
        mBoxRCPtr->SetText(WString(row.text));
        EXPECT_EQ(mBoxRCPtr->HitTestCharacter(row.point), row.index);
    }
}

TEST_F(TextBoxCaretTest, HitTestingAddsTheScrollOffset)
{
    ASSERT_TRUE(Make());
    mBoxRCPtr->SetText(WString(QSW("abcdefghijklmnopqrst")));
    mBoxRCPtr->SetScrollOffset({50.0, 0.0});
    // x 4 shows content x 54: cell 5 (53 to 62), left half.
    EXPECT_EQ(mBoxRCPtr->HitTestCharacter({4.0, 5.0}), 5);
    EXPECT_EQ(mBoxRCPtr->HitTestCharacter({9.0, 5.0}), 6);
}

// A renderer that gives every prefix's width from one pass finds the same index at
// every point as one measuring each prefix alone: overhanging first glyphs, pairs,
// lines, past either end, scrolled.
TEST_F(TextBoxCaretTest, HitTestingFindsTheSameIndexWithEveryPrefixMeasuredInOnePass)
{
    auto* recording = dynamic_cast<TestSupport::LRecordingRenderer*>(
        mScene.App().GetFirstRootWindow()->GetRenderer().Get());
    ASSERT_NE(recording, nullptr);
    struct Row {
        const WChar* text;
        float left;
        double scroll;
    };
    const WChar kPairs[] = {u'a', 0xD83D, 0xDE00, u'b', 0xD83D, 0xDE01, 0xD83D, u'c', 0xDE02, u'd', 0};
    const Row rows[] = {
        {QSW("abcdefghijklmnopqrstuvwxyz0123456789"), 0.0f, 0.0},
        {QSW("abcdefghijklmnopqrstuvwxyz0123456789"), 0.0f, 183.0},
        {QSW("abcdefghijklmnopqrstuvwxyz0123456789"), -2.0f, 40.0},
        {kPairs, 0.0f, 0.0},
        {QSW("abc\ndefgh"), 0.0f, 0.0},
        {QSW("x"), 0.0f, 0.0},
    };
    ASSERT_TRUE(Make());
    for (const Row& row : rows) {
        mMeasurerRCPtr->SetLeft(row.left);
        mBoxRCPtr->SetText(WString(row.text));
        mBoxRCPtr->SetScrollOffset({row.scroll, 0.0});
        for (double y : {5.0, 16.0}) {
            // Steps of one and a half reach whole and half pixels, where cells end and split.
            for (double x = -5.0; x <= kClientWidth + 10.0; x += 1.5) {
                SCOPED_TRACE(std::string(WString(row.text).ToUtf8().GetString()) + " at " + std::to_string(x) + "," +
                             std::to_string(y));
                recording->SetMeasuresPrefixes(false);
                const int32_t eachPrefix = mBoxRCPtr->HitTestCharacter({x, y});
                recording->SetMeasuresPrefixes(true);
                ASSERT_EQ(mBoxRCPtr->HitTestCharacter({x, y}), eachPrefix);
            }
        }
    }
    recording->SetMeasuresPrefixes(false);
    mMeasurerRCPtr->SetLeft(0.0f);
}

TEST_F(TextBoxCaretTest, TheCaretShowsHalfASecondAndHidesForThreeTenths)
{
    ASSERT_TRUE(Make());
    mBoxRCPtr->SetText(WString(QSW("abc")));
    Focus();
    const double start = mScene.App().GetElapsedSeconds();
    EXPECT_TRUE(mBoxRCPtr->IsCaretVisible());
    EXPECT_DOUBLE_EQ(mBoxRCPtr->GetNextBlinkTime(), start + 0.5);

    // The window runs one idle pass after each burst of input: a pointer move away from
    // the box starts every step.
    const auto pass = [this](uint32_t milliseconds) { mScene.Play({Move(300, 300), Idle(milliseconds)}); };
    struct Step {
        uint32_t idleMs;
        bool visible;
    };
    const Step steps[] = {{499, true}, {1, false}, {299, false}, {1, true}, {499, true}, {1, false}};
    uint32_t elapsed = 0;
    for (const Step& step : steps) {
        elapsed += step.idleMs;
        SCOPED_TRACE(elapsed);
        pass(step.idleMs);
        EXPECT_EQ(mBoxRCPtr->IsCaretVisible(), step.visible);
    }

    // Typing while the caret is hidden shows it at once, for a fresh half second.
    ASSERT_FALSE(mBoxRCPtr->IsCaretVisible());
    pass(100);
    mScene.Play({Character('x')});
    EXPECT_TRUE(mBoxRCPtr->IsCaretVisible());
    pass(499);
    EXPECT_TRUE(mBoxRCPtr->IsCaretVisible());
    mScene.Play({Character('y'), Idle(499), Character('z'), Idle(499)});
    EXPECT_TRUE(mBoxRCPtr->IsCaretVisible());
    pass(1);
    EXPECT_FALSE(mBoxRCPtr->IsCaretVisible());
}

TEST_F(TextBoxCaretTest, FocusShowsTheSystemCaretAndMakesTheBoxAnIdleUser)
{
    using CaretCall = TestSupport::FakeWindowServices::CaretCall;
    ASSERT_TRUE(Make());
    mBoxRCPtr->SetText(WString(QSW("abcdefghijklmnopqrstuvwxyz")));
    std::vector<CaretCall>& calls = mScene.Window().services.caretCalls;
    calls.clear();
    const void* caret = &mBoxRCPtr->GetCaretRect();

    Focus();
    EXPECT_EQ(calls, (std::vector<CaretCall>{{true, caret}}));
    EXPECT_EQ(mBoxRCPtr->GetIdleClientCount(), 1);
    EXPECT_TRUE(mBoxRCPtr->IsCaretVisible());
    mScene.Play({KeyDown(0x23)});
    ASSERT_GT(mBoxRCPtr->GetScrollOffset().x, 0.0);

    calls.clear();
    Unfocus();
    EXPECT_EQ(calls, (std::vector<CaretCall>{{false, caret}}));
    EXPECT_EQ(mBoxRCPtr->GetIdleClientCount(), 0);
    EXPECT_FALSE(mBoxRCPtr->IsCaretVisible());
    EXPECT_EQ(mBoxRCPtr->GetScrollOffset().x, 0.0);
}

TEST_F(TextBoxCaretTest, AnUnfocusedBoxDoesNotBlink)
{
    ASSERT_TRUE(Make());
    Focus();
    Unfocus();
    EXPECT_FALSE(mBoxRCPtr->IsCaretVisible());
    EXPECT_EQ(mBoxRCPtr->GetIdleClientCount(), 0);
    mScene.Play({Move(300, 300), Idle(600), Move(301, 300), Idle(600)});
    EXPECT_FALSE(mBoxRCPtr->IsCaretVisible());
}

TEST_F(TextBoxCaretTest, TypingPastTheRightEdgeKeepsTheCaretInView)
{
    ASSERT_TRUE(Make());
    Focus();
    const DoubleRect client = mBoxRCPtr->GetLookClientRect(0);
    ASSERT_EQ(client, (DoubleRect{kOriginX, kOriginY, kClientWidth, 16.0}));
    for (int32_t typed = 1; typed <= 30; ++typed) {
        SCOPED_TRACE(typed);
        mScene.Play({Character('a' + (typed - 1) % 26)});
        ASSERT_EQ(mBoxRCPtr->GetCaretPosition(), typed);
        // The least move that shows the whole caret line: its right edge (x 2 + 10 n,
        // one wide) at the client's right edge (97).
        const double offset = mBoxRCPtr->GetScrollOffset().x;
        EXPECT_EQ(offset, std::max(0.0, kAdvance * typed - kClientWidth));
        const double shownX = mBoxRCPtr->GetCaretRect().x - offset;
        EXPECT_GE(shownX, client.x);
        EXPECT_LE(shownX + 1.0, client.x + client.width);
    }
    // Left moves the caret back inside the shown part: no scrolling.
    mScene.Play({KeyDown(0x25)});
    EXPECT_EQ(mBoxRCPtr->GetScrollOffset().x, 206.0);
    // Home: back to the start.
    mScene.Play({KeyDown(0x24)});
    EXPECT_EQ(mBoxRCPtr->GetScrollOffset().x, 0.0);
    // End, then leaving the box shows its start again.
    mScene.Play({KeyDown(0x23)});
    EXPECT_EQ(mBoxRCPtr->GetScrollOffset().x, 206.0);
    Unfocus();
    EXPECT_EQ(mBoxRCPtr->GetScrollOffset().x, 0.0);
}

TEST_F(TextBoxCaretTest, AnUnfocusedBoxDoesNotScrollToItsCaret)
{
    ASSERT_TRUE(Make());
    mBoxRCPtr->SetText(WString(QSW("abcdefghijklmnopqrstuvwxyz")));
    mBoxRCPtr->SetCaretPosition(26, false);
    mBoxRCPtr->ScrollCaretIntoView();
    EXPECT_EQ(mBoxRCPtr->GetScrollOffset().x, 0.0);
}

TEST_F(TextBoxCaretTest, TheScrollLimitIsTheExtentBeyondTheClientAreaPlusAMargin)
{
    struct Row {
        const WChar* text;
        double x;
        double y;
    };
    const Row rows[] = {
        {QSW(""), 0, 0},
        // 90 of 94: fits.
        {QSW("abcdefghi"), 0, 0},
        // 100: 6 past the client width, plus 3.
        {QSW("abcdefghij"), 9, 0},
        {QSW("abcdefghijklmnopqrstuvwxyzabcd"), 209, 0},
        // Two lines of 13 in a client 16 high: 10 past it, plus 1.
        {QSW("a\nb"), 0, 11},
    };
    ASSERT_TRUE(Make());
    for (const Row& row : rows) {
        SCOPED_TRACE(WString(row.text).ToUtf8().GetString());
        mBoxRCPtr->SetText(WString(row.text));
        EXPECT_EQ(mBoxRCPtr->GetMaxScrollOffset(0), row.x);
        EXPECT_EQ(mBoxRCPtr->GetMaxScrollOffset(1), row.y);
    }
    EXPECT_EQ(mBoxRCPtr->GetMaxScrollOffset(2), 0.0);
}

// The caret line drawn by the box, as the recording renderer takes it.
std::vector<std::string> CaretLines(LTextBox& box)
{
    TestSupport::LRecordingRenderer renderer;
    box.DrawClientContent(renderer);
    return renderer.CallTexts({"DrawLine"});
}

TEST_F(TextBoxCaretTest, TheCaretIsWhiteOverADarkLookAndBlackOverALightOne)
{
    struct Row {
        const WChar* box;
        bool hot;
        const char* line;
    };
    // Focused looks: "textBox" 3 #102030 and 4 #808080 (a mean of exactly 128);
    // "textBoxLight" 3 #FFFFFF and 4 #818080 (a mean just over 128).
    const Row rows[] = {
        {QSW("textBox"), false, "DrawLine(12,2,12,12,ffffffff,1)"},
        {QSW("textBox"), true, "DrawLine(12,2,12,12,ffffffff,1)"},
        {QSW("textBoxLight"), false, "DrawLine(12,2,12,12,ff000000,1)"},
        {QSW("textBoxLight"), true, "DrawLine(12,2,12,12,ff000000,1)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(WString(row.box).ToUtf8().GetString() + std::string(row.hot ? " hot" : ""));
        ASSERT_TRUE(Make(row.box));
        mBoxRCPtr->SetText(WString(QSW("ab")));
        Focus();
        mBoxRCPtr->SetCaretPosition(1, false);
        if (row.hot)
            mScene.Play({Move(50, 10)});
        ASSERT_EQ(mBoxRCPtr->GetCurrentLookIndex(), row.hot ? 4 : 3);
        EXPECT_EQ(CaretLines(*mBoxRCPtr), std::vector<std::string>{row.line});
    }
}

TEST_F(TextBoxCaretTest, TheCaretAtTheStartTakesTheColourOfTheLookUnderIt)
{
    ASSERT_TRUE(Make());
    Focus();
    EXPECT_EQ(CaretLines(*mBoxRCPtr), std::vector<std::string>{"DrawLine(2,2,2,12,ffffffff,1)"});
}

TEST_F(TextBoxCaretTest, NoCaretIsDrawnWhileHiddenOrUnfocused)
{
    ASSERT_TRUE(Make());
    mBoxRCPtr->SetText(WString(QSW("ab")));
    EXPECT_TRUE(CaretLines(*mBoxRCPtr).empty());
    Focus();
    mScene.Play({Idle(500)});
    ASSERT_FALSE(mBoxRCPtr->IsCaretVisible());
    EXPECT_TRUE(CaretLines(*mBoxRCPtr).empty());
}

TEST_F(TextBoxCaretTest, TheCaretIsDrawnWhereTheScrolledContentPutsIt)
{
    ASSERT_TRUE(Make());
    Focus();
    for (int32_t i = 0; i < 12; ++i)
        mScene.Play({Character('m')});
    // Caret x 122, offset 26.
    ASSERT_EQ(mBoxRCPtr->GetScrollOffset().x, 26.0);
    EXPECT_EQ(CaretLines(*mBoxRCPtr), std::vector<std::string>{"DrawLine(96,2,96,12,ffffffff,1)"});
}

} // namespace TextBoxCaretTests
} // namespace QS
