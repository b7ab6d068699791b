// Knobs made in code (tests/QSFramework/Controls/KnobFixture.h) from create parameters
// and look lists the input picks, then driven by scripts of window input under a fake
// window. The input first gives each of the four create parameters or leaves it out, as
// a text from a table of odd ones (full ranges of 0, 1 and negative, angles of 360, -90,
// not-a-number, infinities, texts that are no number) or a few raw bytes; then the look
// list: none at all, or up to twelve entries, each a frame or an empty entry, so the
// focused and disabled looks come and go; then the knob's size. The rest is events as
// the OS window delivers them, mixed with what owners do between them: values, range
// values and ranges, the pending and release flags, disabling, the focus and the
// descriptor applied again.
// After every event the knob's value is a finite number in [0, 1], and a linear knob's
// travel is at least 2 pixels.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Knob.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"
#include "tests/QSFramework/Controls/KnobFixture.h"

namespace {

using namespace QS;
using namespace QS::KnobFixture;
using namespace TestSupport::Input; // the modifier masks
using FuzzSupport::Bytes;
using FuzzSupport::Check;
using FuzzSupport::FuzzWindow;
using FuzzSupport::StandardControlsSkin;

void Require(bool condition, const char* invariant, double a = 0.0, double b = 0.0)
{
    if (!condition)
        std::fprintf(stderr, "broken: %s (%g, %g)\n", invariant, a, b);
    Check(condition);
}

const WChar* const kKeys[] = {QSW("LINEAR_GESTURE_FULL_RANGE"), QSW("RADIAL_GESTURE_START_ANGLE"),
                              QSW("RADIAL_GESTURE_END_ANGLE"), QSW("FINE_ADJUST_MULTIPLIER")};
const WChar* const kTexts[] = {QSW("0"),     QSW("1"),    QSW("-1"),          QSW("2"),           QSW("128"),
                               QSW("300"),   QSW("-90"),  QSW("360"),         QSW("225"),         QSW("135"),
                               QSW("0.5"),   QSW("nan"),  QSW("inf"),         QSW("-inf"),        QSW("1e308"),
                               QSW("abc"),   QSW(""),     QSW(" 45"),         QSW("1,5"),         QSW("2147483648"),
                               QSW("-2147483649"), QSW("0x10"), QSW("1e-300"), QSW("-0"),         QSW("720.25")};
const IntPoint kKnobSizes[] = {{40, 40}, {41, 31}, {1, 1}, {0, 0}, {200, 20}, {7, 300}};

// A text of up to seven characters from the input's own bytes: digits, signs, points,
// letters and blanks most.
WString RawText(Bytes& in)
{
    static const char kAlphabet[] = "0123456789+-.eE ,xXnaif\t";
    WString text;
    for (uint32_t length = in.Byte() % 8; length > 0; --length) {
        const WChar ch[2] = {static_cast<WChar>(kAlphabet[in.Byte() % (sizeof kAlphabet - 1)]), 0};
        text = text + WString(ch);
    }
    return text;
}

// The knob's descriptor as the input describes it.
RCPtr<LControlDescriptor> ReadKnob(Bytes& in)
{
    KnobSpec spec;
    // The parameters point into these texts until the descriptor holds copies; four at
    // most, so the vector never moves them.
    std::vector<WString> texts;
    texts.reserve(std::size(kKeys));
    for (const WChar* key : kKeys) {
        const uint8_t choice = in.Byte();
        if (choice % 3 == 0)
            continue;
        texts.push_back(choice % 3 == 1 ? WString(in.Pick(kTexts)) : RawText(in));
        spec.params.emplace_back(key, texts.back().GetString());
    }
    const uint8_t list = in.Byte();
    const bool lookList = list % 8 != 0;
    std::vector<RCPtr<LLookDescriptorBase>> looks;
    for (uint32_t count = list % 13; lookList && count > 0; --count) {
        const uint8_t entry = in.Byte();
        looks.push_back(entry % 4 == 0 ? RCPtr<LLookDescriptorBase>() : ImageLook(FrameColor(entry, 256)));
    }
    const IntPoint size = in.Pick(kKnobSizes);
    spec.x = 20;
    spec.y = 20;
    spec.width = size.x;
    spec.height = size.y;
    return BuildKnobWithLooks(spec, lookList ? &looks : nullptr);
}

void CheckKnob(const LKnob& knob)
{
    const double value = knob.GetValue();
    Require(std::isfinite(value) && value >= 0.0 && value <= 1.0, "the value is a finite number in [0, 1]", value);
    Require(knob.IsRadial() || knob.GetLinearFullRange() >= 2, "a linear knob travels at least 2 pixels",
            knob.GetLinearFullRange());
    Require(knob.GetFrameCount() >= 0 && knob.GetFrameCount() <= static_cast<int32_t>(knob.GetLooks().GetCount()),
            "the frames are looks", knob.GetFrameCount());
}

struct Choices {
    static constexpr uint32_t kButtons[] = {1, 1, 1, 1, 2, 4, 0};
    static constexpr uint32_t kModifiers[] = {0, 0, 0, kCtrl, kCtrl, kShift, kAlt, kCtrl | kShift};
    // The arrows most, then Tab, Return, Home, Ctrl, a letter.
    static constexpr uint32_t kVirtualKeys[] = {0x25, 0x26, 0x27, 0x28, 0x25, 0x27, 0x09, 0x0D, 0x24, 0x11, 0x41};
    static constexpr uint32_t kCharacters[] = {9, 13, 'a', 0};
    static constexpr uint32_t kSteps[] = {0, 0, 5, 16, 50, 100, 1000};
    static constexpr IntPoint kSizes[] = {{320, 200}, {240, 160}, {100, 40}, {1, 1}, {0, 0}, {640, 480}};
    static constexpr uint32_t kDpis[] = {96, 144, 192, 72, 120};
    static constexpr uint32_t kWheelNotches = 4;
};

// Points over the knob for half of the bytes (so presses take hold of it, and drags run
// across it and far beyond), the rest anywhere in the window and a little outside.
IntPoint PointFor(uint8_t x, uint8_t y)
{
    if (x < 128)
        return {20 + x % 48 - 4, 20 + y % 48 - 4};
    return {static_cast<int32_t>(x) * 2 - 256, static_cast<int32_t>(y) - 16};
}

const double kValues[] = {0.0, 0.25, 0.5, 1.0, -1.0, 2.0, 0.999, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
const double kRangeValues[] = {0.0, 1.0, 63.5, 127.0, -5.0, 500.0, std::numeric_limits<double>::infinity()};
struct Range {
    double minimum, maximum;
    int32_t taper;
};
const Range kRanges[] = {{0.0, 127.0, 0}, {0.0, 7.0, 0}, {1.0, 1000.0, 1}, {5.0, 5.0, 0}, {10.0, -10.0, 0}};

// What an owner does to its knob between events.
void ActAsOwner(LKnob& knob, const RCPtr<LControlDescriptor>& descriptorRCPtr, Bytes& in)
{
    switch (in.Byte() % 8) {
    case 0:
        knob.SetValue(in.Pick(kValues));
        break;
    case 1:
        knob.SetValueInRange(in.Pick(kRangeValues));
        break;
    case 2: {
        const Range& range = in.Pick(kRanges);
        knob.SetValueRange(range.minimum, range.maximum, range.taper);
        break;
    }
    case 3:
        knob.mApplyPendingOnRelease = !knob.mApplyPendingOnRelease;
        break;
    case 4:
        knob.mNotifyOnRelease = !knob.mNotifyOnRelease;
        break;
    case 5:
        knob.SetEnabled(!knob.IsEnabled(false));
        break;
    case 6:
        knob.SetFocus(true);
        break;
    default:
        // A skin change: the looks are read again.
        knob.ApplyDescriptor(descriptorRCPtr);
        break;
    }
}

void RunOne(Bytes& in)
{
    const RCPtr<LApplicationDescriptor>& documentRCPtr = StandardControlsSkin().documentRCPtr;
    RCPtr<LControlFactory> factoryRCPtr = FuzzSupport::StandardControlsFactory(documentRCPtr);
    RCPtr<LControlDescriptor> descriptorRCPtr = ReadKnob(in);
    {
        FuzzWindow window(factoryRCPtr, {320, 200});
        LRootWindow& root = *window.rootRCPtr;
        Check(root.CreateRootControl(WString(QSW("root"))) == QS_S_OK);
        RCPtr<LControl> controlRCPtr;
        factoryRCPtr->CreateChildControl(controlRCPtr, descriptorRCPtr, root.GetRootControl());
        RCPtr<LKnob> knobRCPtr = RCPtr<LKnob>::Downcast(controlRCPtr);
        Check(!knobRCPtr.IsNull());
        controlRCPtr = nullptr;
        root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        CheckKnob(*knobRCPtr);

        for (int events = 0; events < 256 && !in.AtEnd(); ++events) {
            const uint8_t kind = in.Byte();
            if (kind % 16 == 15)
                ActAsOwner(*knobRCPtr, descriptorRCPtr, in);
            else
                window.Play(FuzzSupport::NextEvent<Choices>(in, kind, PointFor));
            root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
            CheckKnob(*knobRCPtr);
        }
        knobRCPtr = nullptr;
        root.SetRootControl(nullptr);
    }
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
