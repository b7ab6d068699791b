// Lists made from the standard-control test skin's list descriptors broken further in
// memory after loading: rows "item<n>" added with numbers that are negative, zero, huge
// or not numbers at all, a template removed, renamed, stripped of its children, given
// one, or replaced by a control of another class, and "ITEM.<n>" string-table texts
// with numbers of every kind. The list is made under a fake window, driven a little
// (scrolls, counts, selections, presses and the wheel) and given its descriptor again,
// as a skin change does.
// The list never holds more items than the loader's limit allows, and the invariants of
// every list (ListChecks.h) hold after each step. The skin is read once and each input
// edits its own copies (the list's descriptor cloned, an edited child replaced by a
// clone), so once a run has released everything the skin model's registries hold
// exactly what they held after the load.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/ListBox.h"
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

const WChar* const kLists[] = {QSW("listBox"), QSW("listBoxItems"), QSW("listBoxAdopted"), QSW("listBoxExpand"),
                               QSW("listBoxDropDown")};
// What follows "item" in a row's name and "ITEM." in a string-table key: small numbers,
// zero, negative ones, the loader's limit and just past it, the 32-bit edges and past
// them, and texts that are no plain number.
const WChar* const kNumbers[] = {QSW("1"),          QSW("2"),           QSW("3"),          QSW("4"),
                                 QSW("0"),          QSW("-1"),          QSW("-3"),         QSW("12"),
                                 QSW("65535"),      QSW("65536"),       QSW("2147483647"), QSW("-2147483648"),
                                 QSW("4294967297"), QSW("99999999999"), QSW(""),           QSW("x"),
                                 QSW("+5"),         QSW(" 6"),          QSW("01"),         QSW("7x")};
// Keys that are not "ITEM." keys but come close.
const WChar* const kOtherKeys[] = {QSW("item.2"), QSW(" ITEM.3"), QSW("ITEM"), QSW("ITEMS.1"), QSW("LABEL")};
const WChar* const kTexts[] = {QSW("Alpha"), QSW(""), QSW("a text wider than any list of the skin is")};
// Classes a template or row is mistyped as; a control of each is copied from the skin.
const WChar* const kDonors[] = {QSW("slider"), QSW("buttons/push"), QSW("vBar"), QSW("labels/label")};
const WChar* const kTemplateNames[] = {QSW("templateItem"), QSW("templateitem"), QSW("template"), QSW("item1")};
const double kRowOffsets[] = {0.0, 14.0, 28.0, -14.0, 500.0, 7.0};
const double kRowHeights[] = {14.0, 0.0, 1.0, 30.0, -5.0, 200.0};

// The descriptor at a slash-separated path of names below the top level.
RCPtr<LControlDescriptor> FindPath(const RCPtrArray<LControlDescriptor>& topLevel, const WChar* path)
{
    const std::basic_string_view<WChar> text(path);
    RCPtr<LControlDescriptor> foundRCPtr;
    size_t start = 0;
    for (bool first = true; start <= text.size(); first = false) {
        const size_t end = std::min(text.find(QSW('/'), start), text.size());
        const WString name(std::basic_string<WChar>(text.substr(start, end - start)).c_str());
        start = end + 1;
        if (first) {
            for (uint32_t i = 0; i < topLevel.GetCount(); ++i)
                if (topLevel[i]->GetName() == name)
                    foundRCPtr = topLevel[i];
        } else {
            const RCPtr<LSkinDescriptor>& skinRCPtr = foundRCPtr->GetControlSkin();
            const int32_t at = skinRCPtr ? skinRCPtr->FindChild(name) : -1;
            foundRCPtr = at < 0 ? nullptr : skinRCPtr->GetChildren().GetAt(static_cast<uint32_t>(at));
        }
        if (!foundRCPtr)
            break;
    }
    return foundRCPtr;
}

RCPtr<LLayoutDescriptor> LayoutCopy(const LControlDescriptor& descriptor)
{
    if (!descriptor.GetLayout())
        return nullptr;
    return LLayoutDescriptor::CreateCopy(*descriptor.GetLayout());
}

// A clone of the source under the name, with its layout moved down and resized as the
// input says, in the list's (cloned) control skin; it replaces a child of that name.
void PutChild(LControlFactory& factory, const RCPtr<LControlDescriptor>& listRCPtr,
              const RCPtr<LControlDescriptor>& sourceRCPtr, const WString& name, Bytes& in)
{
    if (!sourceRCPtr || !listRCPtr->GetControlSkin())
        return;
    RCPtr<LLayoutDescriptor> layoutRCPtr = LayoutCopy(*sourceRCPtr);
    if (layoutRCPtr) {
        layoutRCPtr->position[1].absOffset = in.Pick(kRowOffsets);
        layoutRCPtr->size[1].reference = SizeReference::Self;
        layoutRCPtr->size[1].absOffset = in.Pick(kRowHeights);
    }
    RCPtr<LControlDescriptor> cloneRCPtr;
    factory.CloneControlDescriptor(cloneRCPtr, sourceRCPtr, layoutRCPtr, name);
    if (!cloneRCPtr)
        return;
    const int32_t existing = listRCPtr->GetControlSkin()->FindChild(name);
    if (existing >= 0) {
        RCPtr<LControlDescriptor> removedRCPtr;
        listRCPtr->RemoveChildAt(static_cast<uint32_t>(existing), removedRCPtr);
    }
    listRCPtr->InsertChild(cloneRCPtr);
}

// The template (or any list item of the list) with its control skin's children removed,
// or with a child copied in from elsewhere: a template with or without children.
void ReshapeRow(LControlFactory& factory, const RCPtrArray<LControlDescriptor>& topLevel,
                const RCPtr<LControlDescriptor>& listRCPtr, const RCPtr<LControlDescriptor>& rowRCPtr, Bytes& in)
{
    if (!rowRCPtr || !rowRCPtr->GetControlSkin())
        return;
    RCPtr<LControlDescriptor> reshapedRCPtr = rowRCPtr->Clone(WString());
    if (!reshapedRCPtr || !reshapedRCPtr->GetControlSkin())
        return;
    if (in.Byte() % 2 == 0) {
        while (reshapedRCPtr->GetControlSkin()->GetChildren().GetCount() > 0) {
            RCPtr<LControlDescriptor> removedRCPtr;
            reshapedRCPtr->RemoveChildAt(0, removedRCPtr);
        }
    } else {
        const RCPtr<LControlDescriptor> donorRCPtr = FindPath(topLevel, in.Pick(kDonors));
        if (donorRCPtr) {
            RCPtr<LControlDescriptor> childRCPtr;
            const WChar* const childNames[] = {QSW("editable"), QSW("extra")};
            factory.CloneControlDescriptor(childRCPtr, donorRCPtr, LayoutCopy(*donorRCPtr), WString(in.Pick(childNames)));
            if (childRCPtr)
                reshapedRCPtr->InsertChild(childRCPtr);
        }
    }
    const int32_t at = listRCPtr->GetControlSkin()->FindChild(rowRCPtr->GetName());
    if (at < 0)
        return;
    RCPtr<LControlDescriptor> removedRCPtr;
    listRCPtr->RemoveChildAt(static_cast<uint32_t>(at), removedRCPtr);
    listRCPtr->InsertChild(reshapedRCPtr);
}

// A row of the list to copy: its template, else its first adopted row, else the skin's.
RCPtr<LControlDescriptor> RowSource(const RCPtrArray<LControlDescriptor>& topLevel,
                                    const RCPtr<LControlDescriptor>& listRCPtr)
{
    if (const RCPtr<LSkinDescriptor>& skinRCPtr = listRCPtr->GetControlSkin()) {
        const ControlDescriptorList& children = skinRCPtr->GetChildren();
        for (const WChar* name : {QSW("templateItem"), QSW("item1")}) {
            const int32_t at = skinRCPtr->FindChild(WString(name));
            if (at >= 0)
                return children.GetAt(static_cast<uint32_t>(at));
        }
    }
    return FindPath(topLevel, QSW("listBox/templateItem"));
}

void Edit(LControlFactory& factory, const RCPtrArray<LControlDescriptor>& topLevel,
          const RCPtr<LControlDescriptor>& listRCPtr, LStringTable::EntryMap& table, Bytes& in)
{
    const RCPtr<LSkinDescriptor>& skinRCPtr = listRCPtr->GetControlSkin();
    if (!skinRCPtr)
        return;
    switch (in.Byte() % 8) {
    case 0:
    case 1:
        PutChild(factory, listRCPtr, RowSource(topLevel, listRCPtr), WString(QSW("item")) + WString(in.Pick(kNumbers)), in);
        break;
    case 2: {
        // The template removed, or moved to another name.
        const int32_t at = skinRCPtr->FindChild(WString(QSW("templateItem")));
        if (at < 0)
            break;
        const RCPtr<LControlDescriptor> templateRCPtr = skinRCPtr->GetChildren().GetAt(static_cast<uint32_t>(at));
        RCPtr<LControlDescriptor> removedRCPtr;
        listRCPtr->RemoveChildAt(static_cast<uint32_t>(at), removedRCPtr);
        const WChar* name = in.Pick(kTemplateNames);
        if (!WString(name).Equals(QSW("templateItem")))
            PutChild(factory, listRCPtr, templateRCPtr, WString(name), in);
        break;
    }
    case 3:
        ReshapeRow(factory, topLevel, listRCPtr, RowSource(topLevel, listRCPtr), in);
        break;
    case 4:
        // A control of another class in the template's or a row's place.
        PutChild(factory, listRCPtr, FindPath(topLevel, in.Pick(kDonors)),
                 in.Byte() % 2 == 0 ? WString(QSW("templateItem")) : WString(QSW("item")) + WString(in.Pick(kNumbers)), in);
        break;
    case 5:
    case 6:
        table[WString(QSW("ITEM.")) + WString(in.Pick(kNumbers))].texts[LStringTable::kEnglishLocale] = in.Pick(kTexts);
        break;
    default:
        table[WString(in.Pick(kOtherKeys))].texts[LStringTable::kEnglishLocale] = in.Pick(kTexts);
        break;
    }
}

struct Choices {
    static constexpr uint32_t kButtons[] = {1, 1, 1, 4};
    static constexpr uint32_t kModifiers[] = {0, 0, kCtrl, kShift};
    static constexpr uint32_t kVirtualKeys[] = {0x26, 0x28, 0x0D, 0x21, 0x22};
    static constexpr uint32_t kCharacters[] = {'a'};
    static constexpr uint32_t kSteps[] = {0, 16, 301};
    static constexpr IntPoint kSizes[] = {{320, 240}, {200, 60}, {640, 480}};
    static constexpr uint32_t kDpis[] = {96, 144};
    static constexpr uint32_t kWheelNotches = 4;
};

struct PointMap {
    IntPoint operator()(uint8_t x, uint8_t y) const { return {x - 20, y - 20}; }
};

const uint32_t kCounts[] = {0, 1, 5, 30, 200};
const double kOffsets[] = {0.0, 14.0, 70.0, 1e5, -3.0};

void Drive(LListBox& list, const RCPtr<LControlDescriptor>& descriptorRCPtr, Bytes& in)
{
    const uint32_t count = list.GetItemCount();
    const uint32_t index = count == 0 ? in.Byte() : in.Byte() % (count + 1);
    switch (in.Byte() % 7) {
    case 0:
        list.SetScrollOffset({0.0, in.Pick(kOffsets)});
        break;
    case 1:
        list.EnsureItemVisible(index);
        break;
    case 2:
        list.SetItemCount(in.Pick(kCounts));
        break;
    case 3:
        list.SetSelection(static_cast<int32_t>(index), -1, true);
        break;
    case 4:
        list.SetDropDownMode(!list.IsDropDownMode());
        list.SetVisible(true);
        break;
    case 5:
        list.RemoveItem(index);
        break;
    default:
        // A skin change: the descriptor applied again fills missing rows from it.
        list.ApplyDescriptor(descriptorRCPtr);
        break;
    }
}


void CheckCount(const LListBox& list)
{
    const uint32_t count = list.GetItemCount();
    if (count > static_cast<uint32_t>(LListBox::kMaxStringTableItem) + 1)
        std::fprintf(stderr, "broken: the list holds %u items, above the loader's limit\n", count);
    Check(count <= static_cast<uint32_t>(LListBox::kMaxStringTableItem) + 1);
}

void RunOne(Bytes& in)
{
    const RCPtr<LApplicationDescriptor>& documentRCPtr = StandardControlsSkin().documentRCPtr;
    RCPtr<LControlFactory> factoryRCPtr = FuzzSupport::StandardControlsFactory(documentRCPtr);

    RCPtr<LControlDescriptor> listDescriptorRCPtr;
    {
        const RCPtrArray<LControlDescriptor>& topLevel = documentRCPtr->GetSkins()[0]->GetDescriptors();
        const RCPtr<LControlDescriptor> sourceRCPtr = FindPath(topLevel, in.Pick(kLists));
        Check(!sourceRCPtr.IsNull());
        listDescriptorRCPtr = sourceRCPtr->Clone(WString());
        LStringTable::EntryMap table;
        if (const RCPtr<LStringTable>& ownRCPtr = sourceRCPtr->GetStringTable()) {
            Array<LStringTable::IdAndText> strings;
            ownRCPtr->GetAllStrings(strings);
            for (uint32_t i = 0; i < strings.GetCount(); ++i)
                table[strings[i].first].texts[LStringTable::kEnglishLocale] = strings[i].second;
        }
        for (uint32_t edits = in.Byte() % 8; edits > 0; --edits)
            Edit(*factoryRCPtr, topLevel, listDescriptorRCPtr, table, in);
        // A table of its own: the constructor adds no id to the process's known ids.
        listDescriptorRCPtr->SetStringTable(RCPtr<LStringTable>(new LStringTable(table)));
    }

    RCPtr<FuzzApplication> appRCPtr(new FuzzApplication(factoryRCPtr, 0xFFFFF000u));
    TestSupport::FakeWindowServices services;
    services.clientSize = {320, 240};
    {
        RCPtr<LRootWindow> rootRCPtr(new LRootWindow(LRenderer::Create(kRendererTypeGdi, {}, nullptr), &services));
        appRCPtr->AddRootWindow(rootRCPtr);
        rootRCPtr->SetDpi(96, 96);
        Check(rootRCPtr->CreateRootControl(WString(QSW("root"))) == QS_S_OK);
        RCPtr<LControl> controlRCPtr;
        factoryRCPtr->CreateChildControl(controlRCPtr, listDescriptorRCPtr, rootRCPtr->GetRootControl());
        RCPtr<LListBox> listRCPtr = RCPtr<LListBox>::Downcast(controlRCPtr);
        controlRCPtr = nullptr;
        if (listRCPtr) {
            rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
            FuzzSupport::ListChecks checks;
            CheckCount(*listRCPtr);
            checks.Check(*listRCPtr);
            TestSupport::InputInjector injector(services, appRCPtr->keys, appRCPtr->clocks);
            TestSupport::RootWindowSink sink(rootRCPtr);
            for (int steps = 0; steps < 48 && !in.AtEnd(); ++steps) {
                const uint8_t kind = in.Byte();
                if (kind % 2 == 0)
                    Drive(*listRCPtr, listDescriptorRCPtr, in);
                else
                    injector.Play(FuzzSupport::NextEvent<Choices>(in, kind >> 1, PointMap{}), sink);
                rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
                CheckCount(*listRCPtr);
                checks.Check(*listRCPtr);
            }
        }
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
