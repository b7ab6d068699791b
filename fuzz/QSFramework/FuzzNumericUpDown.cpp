// Texts checked by a numeric up-down made from the standard-control test skin's
// "numericUpDown" under a fake window: ranges and decimal places the input picks (some
// refused), then typed or pasted texts validated by the text box, texts given to the
// control, the Up and Down keys as the buttons' simulated clicks, and the clock.
// After every step: the normalised value is a number in 0 .. 1 and the value in range
// units lies in the range, and the text box's text, read as a number and written with
// the decimal places, is the control's own formatted value. Once everything is released
// the skin model's registries hold exactly what they held after the load.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"
#include "QSFramework/Utilities/Storage/StringUnits.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"

namespace {

using namespace QS;
using FuzzSupport::Bytes;
using FuzzSupport::Check;
using FuzzSupport::StandardControlsSkin;

const double kBounds[] = {-1e12, -1e6, -1000, -10, -1, -0.5, 0, 0.001, 0.5, 1, 3, 10, 100, 1e6, 1e12};
const int32_t kPlaces[] = {0, 0, 1, 2, 2, 3, 5, 8, 15, 20, -1};
const double kIncrements[] = {1, 0.5, 0.25, 0.001, 7, 1e9, -1, 0};
// Pieces of texts: what the filter lets through, what only a paste brings, and the
// spellings the number reader takes for an infinity, "not a number" or a hexadecimal.
const char* const kPieces[] = {"0", "1", "5", "9", ".", "-", "+", " ", "e", "e-", "E9", "x", "0x", "p3",
                               "nan", "NaN(1)", "inf", "infinity", "1e999", "99999999999999999999",
                               "0.000000001", "a", "\xc3\xa4", "12.5", "-3", ".5", "5."};

WString RandomText(Bytes& in)
{
    std::string text;
    const uint8_t length = in.Byte() % 12;
    for (uint8_t i = 0; i < length; ++i)
        text += in.Pick(kPieces);
    if (in.Byte() % 16 == 0)
        text = std::string(400, '9');
    return WString(text.c_str());
}

void CheckState(LNumericUpDown& upDown)
{
    const double normalized = upDown.GetValue();
    Check(std::isfinite(normalized) && normalized >= 0.0 && normalized <= 1.0);
    const double value = upDown.NormalizedToValue(normalized);
    Check(std::isfinite(value));
    const double low = std::min(upDown.GetMinValue(), upDown.GetMaxValue());
    const double high = std::max(upDown.GetMinValue(), upDown.GetMaxValue());
    // The taper's arithmetic may land an ulp or so past a bound.
    const double slack = 1e-9 * std::max({1.0, std::fabs(low), std::fabs(high)});
    Check(value >= low - slack && value <= high + slack);

    const RCPtr<LTextBox>& boxRCPtr = upDown.GetTextBox();
    Check(!boxRCPtr.IsNull());
    const WString shown = boxRCPtr->GetLabelText();
    const double readBack = Text::ParseDouble(UnitsOf(shown));
    Check(!std::isnan(readBack));
    const WString rewritten =
        WString::Format(QSW("%0.*f"), static_cast<int>(upDown.GetDecimalPlaces()), readBack);
    Check(rewritten.Equals(upDown.FormatValue()));
}

void Act(LNumericUpDown& upDown, FuzzSupport::FuzzWindow& window, Bytes& in)
{
    using namespace TestSupport::Input;
    switch (in.Byte() % 8) {
    case 0:
    case 1:
    case 2: {
        // Typed or pasted, then Enter or the focus leaving: the text box validates.
        RCPtr<LTextBox> boxRCPtr = upDown.GetTextBox();
        boxRCPtr->SetEditedText(RandomText(in), false);
        boxRCPtr->Validate();
        break;
    }
    case 3:
        upDown.SetText(RandomText(in));
        break;
    case 4: {
        const double minValue = in.Pick(kBounds);
        const double maxValue = in.Pick(kBounds);
        upDown.SetValueRange(minValue, maxValue, in.Byte() % 3);
        break;
    }
    case 5:
        upDown.SetDecimalPlaces(in.Pick(kPlaces));
        break;
    case 6: {
        static const uint32_t kKeys[] = {0x26, 0x28};
        // With Shift or Ctrl the keys must not step.
        static const uint32_t kModifiers[] = {0, 0, KeyCode::kShift, KeyCode::kCtrl};
        KeyCode key;
        key.code = KeyCode::Pressed(in.Pick(kKeys), in.Pick(kModifiers));
        upDown.ProcessHotKey(RCPtr<LKeyParam>(new LKeyParam(key, true)));
        break;
    }
    default:
        upDown.SetIncrement(in.Pick(kIncrements));
        window.Play(Idle(static_cast<uint32_t>(in.Byte()) * 4));
        break;
    }
}

void RunOne(Bytes& in)
{
    RCPtr<LControlFactory> factoryRCPtr = FuzzSupport::StandardControlsFactory(StandardControlsSkin().documentRCPtr);
    const RCPtr<LControlDescriptor> descriptorRCPtr =
        factoryRCPtr->FindControlDescriptor(WString(QSW("numericUpDown")), nullptr);
    Check(!descriptorRCPtr.IsNull());

    FuzzSupport::FuzzWindow window(factoryRCPtr, {320, 240});
    LRootWindow& root = *window.rootRCPtr;
    Check(root.CreateRootControl(WString(QSW("root"))) == QS_S_OK);
    RCPtr<LControl> controlRCPtr;
    factoryRCPtr->CreateChildControl(controlRCPtr, descriptorRCPtr, root.GetRootControl());
    RCPtr<LNumericUpDown> upDownRCPtr = RCPtr<LNumericUpDown>::Downcast(controlRCPtr);
    Check(!upDownRCPtr.IsNull());
    controlRCPtr = nullptr;
    root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());

    // A range and places to start from; the first change after creation writes the text.
    upDownRCPtr->SetValueRange(in.Pick(kBounds), in.Pick(kBounds), 0);
    upDownRCPtr->SetDecimalPlaces(in.Pick(kPlaces) & 0x7);
    upDownRCPtr->ShowValue();
    CheckState(*upDownRCPtr);
    for (int steps = 0; steps < 100 && !in.AtEnd(); ++steps) {
        Act(*upDownRCPtr, window, in);
        root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        CheckState(*upDownRCPtr);
    }
    upDownRCPtr = nullptr;
    root.SetRootControl(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StandardControlsSkin();
    Bytes in(data, size);
    RunOne(in);
    FuzzSupport::CheckRegistriesAsLoaded();
    return 0;
}
