#pragma once
// A scene holding one of the test skin's text boxes, measured with the kit's
// fixed-advance rule: every UTF-16 unit 10 pixels wide, the skin's 9-point font with
// top -10, bottom 3 and line height 13, so its ascent is 10. The boxes' client area is
// (3, 2, 94, 16) (194 wide for "textBoxWide") and the text origin (3, 2): character i's
// cell starts at x 3 + 10 i and is 9 wide, the caret before it is the line at x 2 + 10 i.
#include <gtest/gtest.h>

#include <cstdint>

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/TextBox.h"
#include "tests/Support/FixedAdvanceMeasurer.h"
#include "tests/Support/RecordingRenderer.h"
#include "tests/Support/StandardControlSkin.h"

namespace TextBoxViewTesting {

inline constexpr double kAdvance = 10.0;
inline constexpr double kOriginX = 3.0;
inline constexpr double kOriginY = 2.0;
inline constexpr double kAscent = 10.0;
inline constexpr double kLineHeight = 13.0;
inline constexpr double kClientWidth = 94.0;

class TextBoxViewTest : public testing::Test {
protected:
    explicit TextBoxViewTest(const TestSupport::StandardControlScene::Options& options = {}) : mScene(options)
    {
        // The window's renderer measures for the application; under the recording
        // renderer it takes the fixed-advance rule.
        const QS::RCPtr<QS::LRootWindow>& windowRCPtr = mScene.App().GetFirstRootWindow();
        if (windowRCPtr) {
            if (auto* recording = dynamic_cast<TestSupport::LRecordingRenderer*>(windowRCPtr->GetRenderer().Get())) {
                QS::RCPtr<TestSupport::LFixedAdvanceMeasurer> measurerRCPtr = mMeasurerRCPtr;
                recording->SetTextRule([measurerRCPtr](const QS::WString& text, const QS::LFont& font) {
                    return measurerRCPtr->MeasureText(text, QS::ConstRCPtr<QS::LFont>(&font));
                });
            }
        }
    }

    // A box made again from the same descriptor replaces the last one; the focus that
    // one held is let go first, so that every new box starts unfocused.
    QS::RCPtr<QS::LTextBox> Make(const QS::WChar* name = QSW("textBox"))
    {
        if (mBoxRCPtr && mBoxRCPtr->GetConditionFlags().hasFocus)
            mBoxRCPtr->KillFocus();
        mBoxRCPtr = QS::RCPtr<QS::LTextBox>::Downcast(mScene.Create(name));
        return mBoxRCPtr;
    }

    // The box focused through the program, the kit's clocks untouched.
    void Focus()
    {
        ASSERT_TRUE(mBoxRCPtr);
        mBoxRCPtr->SetFocus(true);
        mScene.Settle();
        ASSERT_TRUE(mBoxRCPtr->GetConditionFlags().hasFocus);
    }

    // The box loses the focus to its root, which takes none: the focus goes away.
    void Unfocus()
    {
        ASSERT_TRUE(mBoxRCPtr);
        mBoxRCPtr->KillFocus();
        mScene.Settle();
        ASSERT_FALSE(mBoxRCPtr->GetConditionFlags().hasFocus);
    }

    QS::RCPtr<TestSupport::LFixedAdvanceMeasurer> mMeasurerRCPtr{
        new TestSupport::LFixedAdvanceMeasurer(static_cast<float>(kAdvance))};
    TestSupport::StandardControlScene mScene;
    QS::RCPtr<QS::LTextBox> mBoxRCPtr;
};

// The caret's x for an index of a text of basic-plane characters.
inline double CaretX(int32_t index) { return kOriginX + kAdvance * index - 1.0; }

} // namespace TextBoxViewTesting
