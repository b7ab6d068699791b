// Sequences of what owners and users do to a list made from the standard-control test
// skin's "listBox" under a fake window: insertions (also past the end), removals, new
// counts and item sets, hidden and shown items, selections exclusive and additive with
// multiple selection on or off in either style, sorts, scrolls (offsets, EnsureItemVisible
// and the wheel), the list's keys, presses on rows with and without modifiers (double and
// right presses too), drop-down mode, and receivers that change the list from inside its
// own notifications.
// After every step the list's books agree with themselves: the selected count equals a
// recount, caret and anchor are -1 or an item, every row's centre maps back to the item
// the row shows (GetItemIndexAtPoint against GetIndexOfItemControl), a shown row is
// bound to its item's object and selection, and there are never more rows than the
// tallest view so far holds plus two. Once everything is released the skin model's
// registries hold exactly what they held after the load.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>

#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Renderer/Renderer.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"
#include "fuzz/QSFramework/ListChecks.h"
#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/RootWindowSink.h"

namespace {

using namespace QS;
using namespace TestSupport::Input; // the modifier masks
using FuzzSupport::Bytes;
using FuzzSupport::Check;
using FuzzSupport::StandardControlsSkin;
using FuzzSupport::FuzzApplication;

// Texts with duplicates, case variants, an empty one, non-ASCII ones and a wide one, so
// sorts have ties and widths have a widest item to lose.
const WChar* const kTexts[] = {QSW("alpha"),   QSW("Beta"),    QSW("beta"),  QSW(""),
                               QSW("\u00c4rger"), QSW("\u00e4rger"), QSW("gamma"), QSW("delta"),
                               QSW("\u03a9mega"),   QSW("a much wider item than the others, wider than the view"),
                               QSW("7"),       QSW("10")};
const uint32_t kCounts[] = {0, 1, 2, 3, 9, 10, 11, 25, 100, 1000};
const double kSelectionValues[] = {0.0, 1.0, 0.49, 0.5, 0.75, -1.0, 2.0};
const double kOffsets[] = {0.0, 14.0, 28.0, 7.0, 140.0, 1e4, -20.0, 1e9};
// The list's key table, Shift and Ctrl variants of it, and keys it leaves alone.
const uint32_t kVirtualKeys[] = {0x26, 0x28, 0x26, 0x28, 0x25, 0x27, 0x21, 0x22, 0x24, 0x23, 0x0D, 0x09, 0x41};
const uint32_t kKeyModifiers[] = {0, 0, 0, kShift, kShift, kCtrl, kCtrl | kShift, kAlt};

struct Choices {
    static constexpr uint32_t kButtons[] = {1, 1, 1, 1, 2, 4};
    static constexpr uint32_t kModifiers[] = {0, 0, 0, kCtrl, kShift, kCtrl | kShift};
    static constexpr uint32_t kVirtualKeys[] = {0x26, 0x28, 0x0D, 0x21, 0x22, 0x24, 0x23, 0x09};
    static constexpr uint32_t kCharacters[] = {'a', 13, 0};
    static constexpr uint32_t kSteps[] = {0, 0, 5, 16, 100, 301, 1000};
    static constexpr IntPoint kSizes[] = {{320, 240}, {240, 160}, {200, 60}, {1, 1}, {640, 480}};
    static constexpr uint32_t kDpis[] = {96, 144, 96};
    static constexpr uint32_t kWheelNotches = 4;
};

RCPtr<LTaggableObject> TextObject(const WChar* text)
{
    StringArrayT<WChar, char> texts;
    texts.Add(WString(text));
    return (*CreateStringTagArray(texts))[0];
}

// What an owner does inside the list's notifications, as the input chose it before the
// step: nothing, remove an item, clear the list or select another item.
class Meddler : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override
    {
        if (list == nullptr || depth > 0 || action == 0)
            return;
        ++depth;
        const uint32_t count = list->GetItemCount();
        switch (action) {
        case 1:
            if (count > 0)
                list->RemoveItem(count / 2);
            break;
        case 2:
            list->RemoveAllItems();
            break;
        default:
            if (count > 0)
                list->SetSelection(0, -1, true);
            break;
        }
        --depth;
        action = 0;
    }
    void StopListening() { UnregisterAll(); }

    LListBox* list = nullptr;
    int32_t action = 0;
    int32_t depth = 0;
};

// Points on the rows' centres for half the bytes (so presses land on items), the rest
// over the list and a little around it.
struct PointMap {
    const LListBox* list;
    IntPoint operator()(uint8_t x, uint8_t y) const
    {
        auto& mutableList = const_cast<LListBox&>(*list);
        const uint32_t rows = mutableList.GetItemControlCount();
        const DoublePoint origin = list->GetRootPosition();
        if (x < 128 && rows > 0) {
            const RCPtr<LListBoxItem> rowRCPtr = mutableList.GetItemControl(y % rows);
            if (rowRCPtr) {
                const DoublePoint at = rowRCPtr->GetRootPosition();
                const DoubleRect& rect = rowRCPtr->GetRect();
                return {static_cast<int32_t>(std::lround(at.x + rect.width / 2)) + x % 5 - 2,
                        static_cast<int32_t>(std::lround(at.y + rect.height / 2))};
            }
        }
        return {static_cast<int32_t>(origin.x) + x - 140, static_cast<int32_t>(origin.y) + y - 10};
    }
};

void Act(LListBox& list, LRootWindow& root, Meddler& meddler, Bytes& in)
{
    const uint32_t count = list.GetItemCount();
    // An index mostly among the items, sometimes at or past the end.
    auto index = [&]() -> uint32_t {
        const uint8_t b = in.Byte();
        if (b >= 250)
            return count + (b - 250);
        return count == 0 ? 0 : b % count;
    };
    switch (in.Byte() % 20) {
    case 0:
        list.InsertItem(index(), TextObject(in.Pick(kTexts)));
        break;
    case 1:
        list.RemoveItem(index());
        break;
    case 2:
        list.SetItemCount(in.Pick(kCounts));
        break;
    case 3: {
        StringArrayT<WChar, char> texts;
        for (uint32_t n = in.Pick(kCounts); n > 0; --n)
            texts.Add(WString(kTexts[(n * 7 + in.Byte()) % std::size(kTexts)]));
        list.SetItemTexts(texts);
        break;
    }
    case 4: {
        const uint8_t b = in.Byte();
        if (b < 128)
            list.RemoveAllItems();
        else
            list.RemoveItems(index(), b % 16);
        break;
    }
    case 5: {
        const uint32_t at = index();
        const bool hide = in.Byte() % 3 != 0;
        list.SetItemHidden(at, hide);
        // Showing only stores the flag and hiding only moves the top off the item: the
        // owner binds the rows again after either, as the tree view does after a run of
        // them (binding after each one would walk the run again every time).
        list.RefreshItemControlsFrom(list.GetFirstShownItem());
        break;
    }
    case 6: {
        const int32_t first = static_cast<int32_t>(index());
        const uint8_t b = in.Byte();
        const int32_t last = b % 4 == 0 ? -1 : static_cast<int32_t>(b >= 250 ? count + 1 : (count == 0 ? 0 : b % count));
        list.SetSelection(first, last, in.Byte() % 2 == 0);
        break;
    }
    case 7:
        list.DeselectItem(index());
        break;
    case 8:
        list.DeselectAll();
        break;
    case 9:
        list.SetItemSelectionValue(index(), in.Pick(kSelectionValues));
        break;
    case 10: {
        const uint32_t first = index();
        const uint32_t span = in.Byte() % 8;
        if (in.Byte() % 2 == 0)
            list.SortItems();
        else
            list.SortItemRange(first, span);
        break;
    }
    case 11:
        list.SetScrollOffset({list.GetScrollOffset().x, in.Pick(kOffsets)});
        break;
    case 12:
        list.EnsureItemVisible(index());
        break;
    case 13: {
        const KeyCode key(in.Pick(kVirtualKeys), in.Pick(kKeyModifiers));
        list.HandleKey(RCPtr<LKeyParam>(new LKeyParam(key, true)));
        break;
    }
    case 14: {
        // The owner's settings; a selection made under the other mode stays as it was.
        const uint8_t b = in.Byte();
        list.mMultipleSelection = (b & 1) != 0;
        list.mSelectionStyle = (b & 2) != 0 ? 1 : 0;
        list.mSorted = (b & 4) != 0 && (b & 8) != 0;
        break;
    }
    case 15:
        list.SetItemAlternate(index(), in.Byte() % 2 == 0);
        list.SetItemSeparator(index(), in.Byte() % 4 == 0);
        break;
    case 16:
        list.ActivateItem(static_cast<int32_t>(index()));
        break;
    case 17:
        list.SelectItemByText(WString(in.Pick(kTexts)), static_cast<int32_t>(index()) - 1, in.Byte() % 2 == 0);
        break;
    case 18:
        // A combo box opens its list in drop-down mode and shows it again after an
        // activation hid it.
        list.SetDropDownMode(in.Byte() % 3 == 0);
        list.SetVisible(true);
        break;
    default:
        meddler.action = in.Byte() % 4;
        break;
    }
    root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
}


void RunOne(Bytes& in)
{
    RCPtr<LControlFactory> factoryRCPtr = FuzzSupport::StandardControlsFactory(StandardControlsSkin().documentRCPtr);
    const RCPtr<LControlDescriptor> descriptorRCPtr =
        factoryRCPtr->FindControlDescriptor(WString(QSW("listBox")), nullptr);
    Check(!descriptorRCPtr.IsNull());

    RCPtr<FuzzApplication> appRCPtr(new FuzzApplication(factoryRCPtr, 0xFFFFF000u));
    // The services outlive the root window.
    TestSupport::FakeWindowServices services;
    services.clientSize = {320, 240};
    {
        RCPtr<LRootWindow> rootRCPtr(new LRootWindow(LRenderer::Create(kRendererTypeGdi, {}, nullptr), &services));
        appRCPtr->AddRootWindow(rootRCPtr);
        rootRCPtr->SetDpi(96, 96);
        Check(rootRCPtr->CreateRootControl(WString(QSW("root"))) == QS_S_OK);
        RCPtr<LControl> controlRCPtr;
        factoryRCPtr->CreateChildControl(controlRCPtr, descriptorRCPtr, rootRCPtr->GetRootControl());
        RCPtr<LListBox> listRCPtr = RCPtr<LListBox>::Downcast(controlRCPtr);
        Check(!listRCPtr.IsNull());
        controlRCPtr = nullptr;
        rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());

        const uint8_t settings = in.Byte();
        listRCPtr->mMultipleSelection = (settings & 1) != 0;
        listRCPtr->mSelectionStyle = (settings & 2) != 0 ? 1 : 0;
        {
            StringArrayT<WChar, char> texts;
            for (uint32_t n = kCounts[(settings >> 2) % std::size(kCounts)]; n > 0; --n)
                texts.Add(WString(kTexts[n % std::size(kTexts)]));
            listRCPtr->SetItemTexts(texts);
        }
        rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());

        RCPtr<Meddler> meddlerRCPtr(new Meddler);
        meddlerRCPtr->list = listRCPtr.Get();
        meddlerRCPtr->RegisterForNotification(listRCPtr, QSW("NID_SELECTION_CHANGE"), 0);
        meddlerRCPtr->RegisterForNotification(listRCPtr, QSW("NID_ITEM_ACTIVATED"), 0);

        FuzzSupport::ListChecks checks;
        checks.Check(*listRCPtr);

        TestSupport::InputInjector injector(services, appRCPtr->keys, appRCPtr->clocks);
        TestSupport::RootWindowSink sink(rootRCPtr);
        const PointMap pointMap{listRCPtr.Get()};
        for (int steps = 0; steps < 200 && !in.AtEnd(); ++steps) {
            const uint8_t kind = in.Byte();
            if (kind % 2 == 0) {
                Act(*listRCPtr, *rootRCPtr, *meddlerRCPtr, in);
            } else {
                injector.Play(FuzzSupport::NextEvent<Choices>(in, kind >> 1, pointMap), sink);
                rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
            }
            checks.Check(*listRCPtr);
            // The hidden items are counted as the removals take them.
            uint32_t shown = 0;
            for (uint32_t i = 0; i < listRCPtr->GetItemCount(); ++i)
                shown += listRCPtr->GetItemEntry(i).hidden ? 0 : 1;
            Check(listRCPtr->GetContentHeight() == static_cast<int32_t>(shown) * listRCPtr->GetItemHeight());
        }
        meddlerRCPtr->StopListening();
        meddlerRCPtr->list = nullptr;
        listRCPtr = nullptr;
        rootRCPtr->SetRootControl(nullptr);
        appRCPtr->RemoveRootWindow(rootRCPtr);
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
