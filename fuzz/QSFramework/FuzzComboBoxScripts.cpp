// Scripts over a combo box made from the standard-control test skin's "comboBox" under
// a fake window whose size, and the combo's height in it, the input chooses: presses on
// the combo, on the open list's rows and elsewhere, drags, releases and keys, mixed with
// what owners do (new item counts and item sets, selections, texts, added and inserted
// items, openings and closings), and an owner that refills the list from inside the
// opening notification.
// After every step: the selected index is -1 or an item, and a shown list lies against
// the combo's bottom or top edge and, whenever either side has room for a row and the
// list's frame, inside the window's client area with the 5-pixel margins. Once everything
// is released the skin model's registries hold exactly what they held after the load.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"

namespace {

using namespace QS;
using namespace TestSupport::Input; // the modifier masks
using FuzzSupport::Bytes;
using FuzzSupport::Check;
using FuzzSupport::StandardControlsSkin;

// Texts with duplicates, case variants and an empty one, so that the opening's exact
// match, the case-blind searches and the added typed text all meet ties.
const WChar* const kTexts[] = {QSW("44100"), QSW("48000"), QSW("alpha"), QSW("Alpha"), QSW(""),
                               QSW("96000"), QSW("\u00c4rger"),  QSW("48000")};
const uint32_t kCounts[] = {0, 1, 2, 3, 5, 9, 10, 11, 25, 100, 1000};
// Client sizes from a window shorter than the combo to one far taller than any list.
const IntPoint kWindowSizes[] = {{320, 240}, {320, 60}, {200, 30}, {320, 100}, {160, 480},
                                 {320, 1000}, {240, 150}, {320, 12}, {300, 47}};
const uint32_t kVirtualKeys[] = {0x28, 0x0D, 0x1B, 0x26, 0x28, 0x21, 0x22, 0x24, 0x23, 0x09, 0x41, 0x20};

struct Choices {
    static constexpr uint32_t kButtons[] = {1, 1, 1, 1, 2, 4};
    static constexpr uint32_t kModifiers[] = {0, 0, 0, 0, kCtrl, kShift, kAlt};
    static constexpr uint32_t kVirtualKeys[] = {0x28, 0x0D, 0x1B, 0x26, 0x28, 0x22, 0x23, 0x09};
    static constexpr uint32_t kCharacters[] = {'4', 'a', 13, 27};
    static constexpr uint32_t kSteps[] = {0, 0, 5, 16, 100, 301, 1000};
    // Window changes are left out: the list is placed for the window it opened in.
    static constexpr IntPoint kSizes[] = {{320, 240}};
    static constexpr uint32_t kDpis[] = {96};
    static constexpr uint32_t kWheelNotches = 4;
};

StringArrayT<WChar, char> Texts(uint32_t count, uint8_t seed)
{
    StringArrayT<WChar, char> texts;
    for (uint32_t n = 0; n < count; ++n)
        texts.Add(WString(kTexts[(n * 7 + seed) % std::size(kTexts)]));
    return texts;
}

RCPtr<LTaggableObject> TextObject(const WChar* text)
{
    StringArrayT<WChar, char> texts;
    texts.Add(WString(text));
    return (*CreateStringTagArray(texts))[0];
}

// An owner that fills the list while it is opening, as the panel's owners may.
class Filler : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override
    {
        if (combo == nullptr || count < 0)
            return;
        combo->SetItemTexts(Texts(static_cast<uint32_t>(count), 3));
        count = -1;
    }
    void StopListening() { UnregisterAll(); }

    LComboBox* combo = nullptr;
    int32_t count = -1;
};

// Points on the combo for a third of the bytes, on the list's rows (when it has any) for
// another third, anywhere in the window for the rest.
struct PointMap {
    LComboBox* combo;
    IntPoint size;
    IntPoint operator()(uint8_t x, uint8_t y) const
    {
        const DoublePoint at = combo->GetRootPosition();
        const DoubleRect& rect = combo->GetRect();
        if (x < 85)
            return {static_cast<int32_t>(at.x + rect.width * x / 85.0), static_cast<int32_t>(at.y + rect.height * y / 255.0)};
        const RCPtr<LListBox> listRCPtr = combo->GetListBox();
        if (x < 170 && listRCPtr && listRCPtr->GetItemControlCount() > 0) {
            const RCPtr<LListBoxItem> rowRCPtr = listRCPtr->GetItemControl(y % listRCPtr->GetItemControlCount());
            if (rowRCPtr) {
                const DoublePoint rowAt = rowRCPtr->GetRootPosition();
                const DoubleRect& rowRect = rowRCPtr->GetRect();
                return {static_cast<int32_t>(std::lround(rowAt.x + rowRect.width / 2)) + x % 5 - 2,
                        static_cast<int32_t>(std::lround(rowAt.y + rowRect.height / 2))};
            }
        }
        return {static_cast<int32_t>(size.x * (x - 170) / 85.0), static_cast<int32_t>(size.y * y / 255.0)};
    }
};

void CheckCombo(LComboBox& combo, double windowHeight)
{
    const RCPtr<LListBox> listRCPtr = combo.GetListBox();
    Check(!listRCPtr.IsNull());
    const int32_t selected = combo.GetSelectedIndex();
    Check(selected >= -1 && selected < static_cast<int32_t>(listRCPtr->GetItemCount()));
    if (!combo.IsDropDownVisible())
        return;
    const double top = combo.GetRootPosition().y;
    const double bottom = top + combo.GetRect().height;
    const double listTop = listRCPtr->GetRootPosition().y;
    const double listBottom = listTop + listRCPtr->GetRect().height;
    const double kEpsilon = 0.5;
    const bool below = std::fabs(listTop - bottom) < kEpsilon;
    const bool above = std::fabs(listBottom - top) < kEpsilon;
    const double roomBelow = windowHeight - bottom - 5;
    const double roomAbove = top - 5;
    const double row = listRCPtr->GetItemHeight();
    // A list is never less than one row and its frame.
    const double least = row + listRCPtr->GetNonClientHeight();
    const bool room = roomBelow >= least || roomAbove >= least;
    const bool inside = listTop >= 5 - kEpsilon && listBottom <= windowHeight - 5 + kEpsilon;
    if (!(below || above) || (room && !inside))
        std::fprintf(stderr, "broken: combo %.1f..%.1f in a window %.0f high, list %.1f..%.1f, %u items of %.0f\n",
                     top, bottom, windowHeight, listTop, listBottom, listRCPtr->GetItemCount(), row);
    Check(below || above);
    Check(!room || inside);
}

void Act(LComboBox& combo, Filler& filler, Bytes& in)
{
    const RCPtr<LListBox> listRCPtr = combo.GetListBox();
    const uint32_t count = listRCPtr ? listRCPtr->GetItemCount() : 0;
    // An index mostly among the items, sometimes -1, at or past the end.
    auto index = [&]() -> int32_t {
        const uint8_t b = in.Byte();
        if (b >= 250)
            return static_cast<int32_t>(count) + (b - 252);
        return count == 0 ? 0 : static_cast<int32_t>(b % count);
    };
    switch (in.Byte() % 11) {
    case 0:
        combo.SetItemCount(in.Pick(kCounts));
        break;
    case 1:
        combo.SetItemTexts(Texts(in.Pick(kCounts), in.Byte()));
        break;
    case 2:
        combo.SetSelectedIndex(index());
        break;
    case 3:
        combo.SetText(WString(in.Pick(kTexts)));
        break;
    case 4:
        combo.AddItem(WString(in.Pick(kTexts)));
        break;
    case 5: {
        const int32_t at = index();
        combo.InsertItem(static_cast<uint32_t>(at < 0 ? 0 : at), TextObject(in.Pick(kTexts)));
        break;
    }
    case 6:
        combo.ShowDropDown(in.Byte() % 3 != 0);
        break;
    case 7: {
        const int32_t at = index();
        combo.SetItemText(static_cast<uint32_t>(at), WString(in.Pick(kTexts)));
        break;
    }
    case 8: {
        const KeyCode key(in.Pick(kVirtualKeys), in.Pick(Choices::kModifiers));
        combo.HandleKey(RCPtr<LKeyParam>(new LKeyParam(key, true)));
        break;
    }
    case 9:
        filler.count = static_cast<int32_t>(in.Pick(kCounts));
        break;
    default:
        combo.SetFocus(in.Byte() % 2 == 0);
        break;
    }
}

void RunOne(Bytes& in)
{
    RCPtr<LControlFactory> factoryRCPtr = FuzzSupport::StandardControlsFactory(StandardControlsSkin().documentRCPtr);
    const RCPtr<LControlDescriptor> descriptorRCPtr =
        factoryRCPtr->FindControlDescriptor(WString(QSW("comboBox")), nullptr);
    Check(!descriptorRCPtr.IsNull());

    const uint8_t settings = in.Byte();
    const IntPoint size = kWindowSizes[settings % std::size(kWindowSizes)];
    FuzzSupport::FuzzWindow window(factoryRCPtr, size);
    LRootWindow& root = *window.rootRCPtr;
    Check(root.CreateRootControl(WString(QSW("root"))) == QS_S_OK);
    RCPtr<LControl> controlRCPtr;
    factoryRCPtr->CreateChildControl(controlRCPtr, descriptorRCPtr, root.GetRootControl());
    RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(controlRCPtr);
    Check(!comboRCPtr.IsNull());
    controlRCPtr = nullptr;
    root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());

    // The combo's top: on the boundaries of the 5-pixel margin on either side, or
    // anywhere from a little above the window to a little below it.
    {
        const double height = comboRCPtr->GetRect().height;
        const double span = size.y - height;
        const double tops[] = {0, 4, 5, 6, span - 6, span - 5, span - 4, span, span / 2};
        const uint8_t b = in.Byte();
        const double top = b < 128 ? tops[b % std::size(tops)] : -10 + (span + 20) * (b - 128) / 127.0;
        LControl::PositionRecord position;
        LControl::SizeRecord ySize;
        comboRCPtr->GetPlacement(1, position, ySize);
        position.anchor = 0;
        position.relOffset = 0;
        position.absOffset = std::floor(top);
        comboRCPtr->SetPlacement(1, position, ySize);
        root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
    }
    comboRCPtr->SetItemTexts(Texts(kCounts[(settings >> 4) % std::size(kCounts)], settings));
    root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());

    RCPtr<Filler> fillerRCPtr(new Filler);
    fillerRCPtr->combo = comboRCPtr.Get();
    fillerRCPtr->RegisterForNotification(comboRCPtr, QSW("NID_DROPDOWN_OPENING"), 0);

    const double windowHeight = size.y;
    CheckCombo(*comboRCPtr, windowHeight);
    const PointMap pointMap{comboRCPtr.Get(), size};
    for (int steps = 0; steps < 200 && !in.AtEnd(); ++steps) {
        const uint8_t kind = in.Byte();
        if (kind % 3 == 0) {
            Act(*comboRCPtr, *fillerRCPtr, in);
        } else {
            // Window size and scale changes are not part of the script.
            uint8_t eventKind = kind >> 2;
            if (eventKind % 16 == 12 || eventKind % 16 == 13)
                eventKind = 15;
            window.Play(FuzzSupport::NextEvent<Choices>(in, eventKind, pointMap));
        }
        root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        CheckCombo(*comboRCPtr, windowHeight);
    }
    fillerRCPtr->StopListening();
    fillerRCPtr->combo = nullptr;
    comboRCPtr = nullptr;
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
