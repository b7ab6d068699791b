// Menu bars whose string tables the input writes: "CONTEXT_MENU" menus of the single
// form and of groups, and "MENU_LABEL." numbers (negative, huge, no number at all) with
// labels that repeat, are empty or end in "_"; none, one or two fixed entries and a
// "templateMenu" child or none, on the standard-control test skin under a fake window.
// Then scripts of moves, presses and releases over the entries and the rows of open
// popups, keys and idle passes, with the owner inserting menus, adding entries and
// applying the skin again between them.
// After every step: the entries stay within what the table and the owner's calls could
// make, no two entries share a name, and every entry keeps its popup. Once everything
// is released the skin model's registries hold exactly what they held after the load.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/ComboMenu.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/MainMenu.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"
#include "tests/Support/SkinBuilder.h"

namespace {

using namespace QS;
using namespace TestSupport::Input; // the modifier masks
using FuzzSupport::Bytes;
using FuzzSupport::Check;
using FuzzSupport::StandardControlsSkin;

const IntPoint kWindowSize{400, 300};

const WChar* const kGroups[] = {QSW("CONTEXT_MENU."), QSW("CONTEXT_MENU1."), QSW("CONTEXT_MENU2."),
                                QSW("CONTEXT_MENU3."), QSW("context_menu2."), QSW("CONTEXT_MENU")};
const WChar* const kPaths[] = {QSW("0.NID_OPEN"), QSW("1.NID_SAVE"), QSW("2.Recent.0.NID_R"), QSW("3"),
                               QSW("0.NID_CUT"),  QSW(""),           QSW("Sub.1.NID_S")};
const WChar* const kNumbers[] = {QSW("0"),     QSW("1"),           QSW("2"),  QSW("3"),          QSW("-1"),
                                 QSW("65535"), QSW("65536"),       QSW("x"),  QSW(" 2"),         QSW("-70000"),
                                 QSW("2147483647"), QSW("99999999999"), QSW("+1"), QSW("-2147483648")};
const WChar* const kLabels[] = {QSW("File"), QSW("Edit"), QSW(""), QSW("File_"), QSW("fixed"), QSW("View"),
                                QSW("-"),    QSW("templateMenu")};

struct Choices {
    static constexpr uint32_t kButtons[] = {1, 1, 1, 1, 2};
    static constexpr uint32_t kModifiers[] = {0, 0, 0, kCtrl};
    static constexpr uint32_t kVirtualKeys[] = {0x26, 0x28, 0x25, 0x27, 0x0D, 0x1B, 0x09};
    static constexpr uint32_t kCharacters[] = {13, 27, 'a'};
    static constexpr uint32_t kSteps[] = {0, 1, 16, 250, 251, 1000};
    static constexpr IntPoint kSizes[] = {{400, 300}};
    static constexpr uint32_t kDpis[] = {96};
    static constexpr uint32_t kWheelNotches = 2;
};

RCPtr<LMenuDescriptor> SmallMenu(Bytes& in)
{
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    const uint32_t count = 1 + in.Byte() % 3;
    for (uint32_t i = 0; i < count; ++i)
        menuRCPtr->AddItem(i, WString(in.Pick(kLabels)), WString(QSW("NID_PICKED")), true, false);
    return menuRCPtr;
}

// A bar at the top of the root: fixed entries "fixed" and "tools", and a "templateMenu",
// as the input picks; every entry holds the skin's context menu as its popup.
RCPtr<LControlDescriptor> BarDescriptor(LControlFactory& factory, Bytes& in, uint32_t& tableEntries)
{
    TestSupport::ControlSpec barSpec(QSW("Framework.MainMenu"), QSW("menuBar"));
    barSpec.Layout(TestSupport::FixedLayout(0, 0, 400, 20)).Param(QSW("TAB_STOP"), QSW("1"));
    const uint8_t shape = in.Byte();
    std::vector<const WChar*> children;
    if (shape & 1)
        children.push_back(QSW("fixed"));
    if (shape & 2)
        children.push_back(LMainMenu::kTemplateName);
    if (shape & 4)
        children.push_back(QSW("tools"));
    double x = 0;
    for (const WChar* name : children) {
        barSpec.Child(TestSupport::ControlSpec(QSW("Framework.ComboMenu"), name)
                          .Layout(TestSupport::FixedLayout(x, 0, 50, 20))
                          .Text(QSW("LABEL"), name));
        x += 50;
    }
    tableEntries = in.Byte() % 16;
    std::vector<WString> ids, texts;
    for (uint32_t i = 0; i < tableEntries; ++i) {
        if (in.Byte() % 2 == 0) {
            ids.push_back(WString(in.Pick(kGroups)) + WString(in.Pick(kPaths)));
            texts.push_back(WString(in.Pick(kLabels)));
        } else {
            ids.push_back(WString(QSW("MENU_LABEL.")) + WString(in.Pick(kNumbers)));
            texts.push_back(WString(in.Pick(kLabels)));
        }
    }
    for (uint32_t i = 0; i < ids.size(); ++i)
        barSpec.Text(ids[i].GetString(), texts[i].GetString());
    RCPtr<LControlDescriptor> barRCPtr = barSpec.Build();
    const RCPtr<LControlDescriptor>& comboRCPtr = factory.FindControlDescriptor(QSW("comboBox"), nullptr);
    const RCPtr<LControlDescriptor>& popupRCPtr = factory.FindControlDescriptor(QSW("contextMenu"), nullptr);
    Check(comboRCPtr && popupRCPtr);
    ControlDescriptorList& entries = barRCPtr->GetControlSkin()->MutableChildren();
    for (uint32_t i = 0; i < entries.GetCount(); ++i) {
        entries[i]->GetControlSkin()->SetLooks(comboRCPtr->GetControlSkin()->GetLooks());
        RCPtr<LLayoutDescriptor> layoutRCPtr = LLayoutDescriptor::CreateCopy(*popupRCPtr->GetLayout());
        layoutRCPtr->position[0].absOffset = 0;
        layoutRCPtr->position[1].absOffset = 20;
        RCPtr<LControlDescriptor> childRCPtr;
        factory.CloneControlDescriptor(childRCPtr, popupRCPtr, layoutRCPtr, WString(QSW("popupMenu")));
        entries[i]->GetControlSkin()->MutableChildren().Add(childRCPtr);
    }
    return barRCPtr;
}

void CheckEntries(const LMainMenu& bar, uint32_t bound)
{
    const uint32_t count = bar.GetEntryCount();
    if (count > bound)
        std::fprintf(stderr, "broken: %u entries where at most %u could be made\n", count, bound);
    Check(count <= bound);
    Check(bar.GetFixedEntryCount() <= count);
    std::set<std::u16string> names;
    for (uint32_t i = 0; i < count; ++i) {
        const RCPtr<LComboMenu> entryRCPtr = bar.GetEntry(i);
        Check(!entryRCPtr.IsNull());
        const std::u16string name(entryRCPtr->GetName().GetString());
        if (!names.insert(name).second)
            std::fprintf(stderr, "broken: two entries share the name \"%s\"\n",
                         entryRCPtr->GetName().ToUtf8().GetString());
        Check(names.size() == i + 1);
        Check(!entryRCPtr->GetPopupMenuChild().IsNull());
    }
}

// Points on the entries and on the rows of shown popups for most bytes, anywhere in
// the window for the rest.
struct PointMap {
    LMainMenu* bar;
    IntPoint operator()(uint8_t x, uint8_t y) const
    {
        const uint32_t count = bar->GetEntryCount();
        if (x < 200 && count > 0) {
            const RCPtr<LComboMenu> entryRCPtr = bar->GetEntry(x % count);
            const RCPtr<LPopupMenu> popupRCPtr = entryRCPtr->GetPopupMenuChild();
            const uint32_t rows = popupRCPtr ? popupRCPtr->GetItemControlCount() : 0;
            if (y >= 64 && rows > 0 && popupRCPtr->IsVisible(true)) {
                if (const RCPtr<LListBoxItem> rowRCPtr = popupRCPtr->GetItemControl(y % rows)) {
                    const DoublePoint at = rowRCPtr->GetRootPosition();
                    return {static_cast<int32_t>(std::lround(at.x + rowRCPtr->GetRect().width / 2)),
                            static_cast<int32_t>(std::lround(at.y + rowRCPtr->GetRect().height / 2))};
                }
            }
            const DoublePoint at = entryRCPtr->GetRootPosition();
            return {static_cast<int32_t>(std::lround(at.x + entryRCPtr->GetRect().width * (y % 4 + 1) / 5.0)),
                    static_cast<int32_t>(std::lround(at.y + entryRCPtr->GetRect().height / 2))};
        }
        return {static_cast<int32_t>(kWindowSize.x * x / 255.0), static_cast<int32_t>(kWindowSize.y * y / 255.0)};
    }
};

// What the owner does between the window's events; true when an entry may have been
// added.
bool Act(LMainMenu& bar, const RCPtr<LControlDescriptor>& descriptorRCPtr, Bytes& in)
{
    const uint32_t count = bar.GetEntryCount();
    const uint8_t which = in.Byte();
    switch (in.Byte() % 6) {
    case 0:
        bar.InsertMenuAt(which % (count + 2), WString(in.Pick(kLabels)), WString(in.Pick(kLabels)), SmallMenu(in));
        return true;
    case 1: {
        const WString before = count > 0 && which % 3 != 0 ? bar.GetEntry(which % count)->GetName() : WString();
        bar.InsertMenuBefore(before, WString(in.Pick(kLabels)), WString(in.Pick(kLabels)), SmallMenu(in));
        return true;
    }
    case 2:
        bar.AddEntry(WString(in.Pick(kLabels)));
        return true;
    case 3:
        bar.ApplyDescriptor(descriptorRCPtr);
        return false;
    case 4:
        bar.SetMenuDescriptor(which % (count + 1), SmallMenu(in));
        return false;
    default:
        if (count > 0)
            bar.GetEntry(which % count)->ShowDropDown(in.Byte() % 2 == 0);
        return false;
    }
}

void RunOne(Bytes& in)
{
    RCPtr<LControlFactory> factoryRCPtr = FuzzSupport::StandardControlsFactory(StandardControlsSkin().documentRCPtr);
    FuzzSupport::FuzzWindow window(factoryRCPtr, kWindowSize);
    LRootWindow& root = *window.rootRCPtr;
    Check(root.CreateRootControl(WString(QSW("root"))) == QS_S_OK);
    RCPtr<LControl> ownerRCPtr = root.GetRootControl();
    Check(!ownerRCPtr.IsNull());

    uint32_t tableEntries = 0;
    RCPtr<LControlDescriptor> descriptorRCPtr = BarDescriptor(*factoryRCPtr, in, tableEntries);
    RCPtr<LControl> controlRCPtr;
    factoryRCPtr->CreateChildControl(controlRCPtr, descriptorRCPtr, ownerRCPtr);
    RCPtr<LMainMenu> barRCPtr = RCPtr<LMainMenu>::Downcast(controlRCPtr);
    Check(!barRCPtr.IsNull());
    root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
    // Two fixed entries at most, one menu per table entry at most, one per call.
    uint32_t bound = 2 + tableEntries;
    CheckEntries(*barRCPtr, bound);

    const PointMap pointMap{barRCPtr.Get()};
    for (int steps = 0; steps < 120 && !in.AtEnd(); ++steps) {
        const uint8_t kind = in.Byte();
        if (kind % 4 == 0) {
            if (Act(*barRCPtr, descriptorRCPtr, in))
                ++bound;
        } else {
            // Window size and scale changes are not part of the script.
            uint8_t eventKind = kind >> 2;
            if (eventKind % 16 == 12 || eventKind % 16 == 13)
                eventKind = 15;
            window.Play(FuzzSupport::NextEvent<Choices>(in, eventKind, pointMap));
        }
        root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        CheckEntries(*barRCPtr, bound);
    }
    root.ProcessQueuedEvents(true);
    barRCPtr = nullptr;
    controlRCPtr = nullptr;
    ownerRCPtr = nullptr;
    root.SetRootControl(nullptr);
    descriptorRCPtr = nullptr;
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
