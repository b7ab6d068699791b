// Random input into a text box made from the standard-control test skin's "textBox"
// under a fake window: keys with and without Shift and Ctrl (moves, deletions, the
// clipboard shortcuts), typed UTF-16 units (surrogate halves alone and in pairs, control
// characters), presses, drags and double-clicks over the box, the edit commands called
// directly and new clipboard texts, with a typing filter (allowing or denying), a
// maximum length and a read-only mode chosen by the input.
// After every step the box's books hold: caret and anchor within 0..N, the selection
// inside the text, no more lone surrogates than the text held before the step (a pair
// is never split, a typed half never stands alone), and a text that started within a
// positive maximum length stays within it. Once everything is released the skin model's
// registries hold exactly what they held after the load.
#include <cstdint>
#include <limits>

#include "Platform/WindowSystem.h"
#include "QSFramework/Application/Clipboard.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"
#include "tests/Support/MemoryWindowSystem.h"

namespace {

using namespace QS;
using namespace TestSupport::Input; // the modifier masks
using FuzzSupport::Bytes;
using FuzzSupport::Check;
using FuzzSupport::StandardControlsSkin;

// Starting texts: empty, plain, with blanks for the word moves, with pairs, one holding
// a lone high and one a lone low half (which the box may keep but never adds to), and
// one wider than the box so that it scrolls.
const WChar* const kTexts[] = {QSW(""),
                               QSW("abc"),
                               QSW("two  words here"),
                               QSW("a\U0001F600b\U0001F600"),
                               QSW("\U0001F600\U00010437"),
                               QSW("x\xD83Dy"),
                               QSW("\xDE00z"),
                               QSW("a text wider than the box, with several words in it to move over")};
// Clipboard texts, all well formed: pairs, blanks, digits, a tab (pasting is unfiltered).
const WChar* const kClipboardTexts[] = {QSW("paste"),    QSW("two words"),      QSW("\U0001F600"),
                                        QSW("a\U0001F600b\U00010437c"), QSW(""), QSW("0123"),
                                        QSW("tab\there"), QSW("a long clipboard text that does not fit in a small limit")};
const WChar* const kFilters[] = {QSW(""), QSW("0123456789"), QSW("abc \u00e9"), QSW("\xD83D\xDE00x"),
                                 QSW("\xD83D")};
const int32_t kMaxLengths[] = {0, 0, -1, 1, 2, 3, 5, 10, 40};

// The box's key table with its modifiers, the clipboard shortcuts and keys it passes on.
const uint32_t kVirtualKeys[] = {0x25, 0x27, 0x25, 0x27, 0x24, 0x23, 0x08, 0x2E, 0x08, 0x2E, 0x41,
                                 0x43, 0x56, 0x58, 0x2D, 0x0D, 0x1B, 0x26, 0x28, 0x09};

struct Choices {
    static constexpr uint32_t kButtons[] = {1, 1, 1, 1, 2, 4};
    static constexpr uint32_t kModifiers[] = {0, 0, 0, kShift, kShift, kCtrl, kCtrl | kShift};
    static constexpr uint32_t kVirtualKeys[] = {0x25, 0x27, 0x24, 0x23, 0x08, 0x2E, 0x41, 0x56, 0x58, 0x0D};
    // One UTF-16 unit per event: pairs arrive high first, but the input may also send a
    // half alone or the halves in the wrong order.
    static constexpr uint32_t kCharacters[] = {'a', 'b', ' ', '1', 0xE9, 0x4E2D, 0xD83D, 0xDE00, 0xD801,
                                               0xDC37, 0x09, 0x0D, 0x08, 0x01, 0x7F, 0x1B};
    static constexpr uint32_t kSteps[] = {0, 0, 5, 16, 100, 301, 501, 1000};
    // Window changes are left out: only the box's own input is under test.
    static constexpr IntPoint kSizes[] = {{320, 200}};
    static constexpr uint32_t kDpis[] = {96};
    static constexpr uint32_t kWheelNotches = 4;
};

bool IsHigh(WChar unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(WChar unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

int32_t LoneSurrogates(const WString& text)
{
    const WChar* units = text.GetString();
    const int32_t length = text.GetLength();
    int32_t lone = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (IsHigh(units[i]) && i + 1 < length && IsLow(units[i + 1]))
            ++i;
        else if (IsHigh(units[i]) || IsLow(units[i]))
            ++lone;
    }
    return lone;
}

// What must hold after every step, against the lone halves the text held before it.
void CheckBox(LTextBox& box, int32_t loneBefore)
{
    const WString text = box.GetLabelText();
    const int32_t length = box.GetTextLength();
    Check(length == text.GetLength());
    const int32_t caret = box.GetCaretPosition();
    const int32_t anchor = box.GetSelectionAnchor();
    const int32_t start = box.GetSelectionStart();
    const int32_t count = box.GetSelectionLength();
    Check(caret >= 0 && caret <= length);
    Check(anchor >= 0 && anchor <= length);
    Check(start >= 0 && count >= 0 && start + count <= length);
    Check(LoneSurrogates(text) <= loneBefore);
    // Setting the limit cut the starting text to it, so the text started within it.
    if (box.GetMaxLength() > 0)
        Check(length <= box.GetMaxLength());
}

// Points over the box and a little around it, so presses land in the text, left of it,
// past its end, and drags leave the box on either side.
struct PointMap {
    const LTextBox* box;
    IntPoint operator()(uint8_t x, uint8_t y) const
    {
        const DoublePoint origin = box->GetRootPosition();
        const DoubleRect& rect = box->GetRect();
        const double spanX = rect.width + 40;
        const double spanY = rect.height + 20;
        return {static_cast<int32_t>(origin.x - 20 + spanX * x / 255.0),
                static_cast<int32_t>(origin.y - 10 + spanY * y / 255.0)};
    }
};

void PutOnClipboard(const WChar* text)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app != nullptr && app->GetClipboard())
        app->GetClipboard()->SetText(RCPtr<LTaggableString>(new LTaggableString(WString(text))));
}

void Act(LTextBox& box, Bytes& in)
{
    switch (in.Byte() % 6) {
    case 0: {
        const KeyCode key(in.Pick(kVirtualKeys), in.Pick(Choices::kModifiers));
        box.HandleKey(RCPtr<LKeyParam>(new LKeyParam(key, true)));
        break;
    }
    case 1:
        box.PerformEdit(in.Byte() % 4);
        break;
    case 2:
        PutOnClipboard(in.Pick(kClipboardTexts));
        break;
    case 3: {
        // Selections and caret moves an owner makes, also with ends past the text.
        const int32_t length = box.GetTextLength();
        const int32_t first = static_cast<int32_t>(in.Byte() % (length + 3)) - 1;
        const int32_t last = static_cast<int32_t>(in.Byte() % (length + 3)) - 1;
        if (in.Byte() % 2 == 0)
            box.SelectRange(first, last);
        else
            box.SetCaretPosition(first, in.Byte() % 2 == 0);
        break;
    }
    case 4:
        box.SetFocus(true);
        break;
    default:
        box.SetReadOnly(in.Byte() % 4 == 0);
        break;
    }
}

void RunOne(Bytes& in)
{
    RCPtr<LControlFactory> factoryRCPtr = FuzzSupport::StandardControlsFactory(StandardControlsSkin().documentRCPtr);
    const RCPtr<LControlDescriptor> descriptorRCPtr =
        factoryRCPtr->FindControlDescriptor(WString(QSW("textBox")), nullptr);
    Check(!descriptorRCPtr.IsNull());

    // The clipboard service reads and writes the system's clipboard: an in-memory one.
    TestSupport::MemoryWindowSystem system;
    Platform::InstallWindowSystem(&system);
    {
        FuzzSupport::FuzzWindow window(factoryRCPtr, {320, 200});
        LRootWindow& root = *window.rootRCPtr;
        Check(root.CreateRootControl(WString(QSW("root"))) == QS_S_OK);
        RCPtr<LControl> controlRCPtr;
        factoryRCPtr->CreateChildControl(controlRCPtr, descriptorRCPtr, root.GetRootControl());
        RCPtr<LTextBox> boxRCPtr = RCPtr<LTextBox>::Downcast(controlRCPtr);
        Check(!boxRCPtr.IsNull());
        controlRCPtr = nullptr;
        root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());

        const uint8_t settings = in.Byte();
        boxRCPtr->SetText(WString(in.Pick(kTexts)));
        int32_t lone = LoneSurrogates(boxRCPtr->GetLabelText());
        // A limit that cuts the starting text cuts it between whole characters.
        boxRCPtr->SetMaxLength(in.Pick(kMaxLengths));
        boxRCPtr->SetCharacterFilter(WString(in.Pick(kFilters)), (settings & 1) != 0);
        boxRCPtr->SetReadOnly((settings & 6) == 6);
        PutOnClipboard(in.Pick(kClipboardTexts));
        if ((settings & 8) == 0)
            boxRCPtr->SetFocus(true);
        root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        CheckBox(*boxRCPtr, lone);

        const PointMap pointMap{boxRCPtr.Get()};
        for (int steps = 0; steps < 200 && !in.AtEnd(); ++steps) {
            lone = LoneSurrogates(boxRCPtr->GetLabelText());
            const uint8_t kind = in.Byte();
            if (kind % 3 == 0) {
                Act(*boxRCPtr, in);
            } else {
                // Window size and scale changes are not the box's input.
                uint8_t eventKind = kind >> 2;
                if (eventKind % 16 == 12 || eventKind % 16 == 13)
                    eventKind = 9;
                window.Play(FuzzSupport::NextEvent<Choices>(in, eventKind, pointMap));
            }
            root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
            CheckBox(*boxRCPtr, lone);
        }
        boxRCPtr = nullptr;
        root.SetRootControl(nullptr);
    }
    Platform::InstallWindowSystem(nullptr);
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
