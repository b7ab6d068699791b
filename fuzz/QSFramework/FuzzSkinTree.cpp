// Control trees made from skins that no editor would write: classes the factory does
// not know (in any case) or registered without a function, missing and repeated child
// names, layouts against absent siblings with non-finite anchors and offsets, create
// parameters with odd values and types (INITIAL_VALUE "nan", "1e999", "-0", DEFER_CREATE
// and NOT_FOCUSABLE in many spellings) and texts with broken key bindings. Every
// top-level control of the first skin is made under a fake window, its deferred
// children are asked for by name, the second skin is applied to it, and it is released.
// Throughout, every control's value must stay within 0..1 and every rectangle finite; a
// top-level control of a registered class must be made without an exception; and once
// everything is released every registry of the skin model must be empty.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "fuzz/FuzzBytes.h"
#include "tests/Support/FakeWindowServices.h"

namespace {

using namespace QS;

using FuzzSupport::Bytes;
using FuzzSupport::Check;

// Two registered classes, one registered without a function, and two the factory does
// not know: one only in its case.
const WChar* const kClasses[] = {QSW("Fuzz.Box"), QSW("Fuzz.Other"), QSW("Fuzz.Null"), QSW("fuzz.box"),
                                 QSW("Fuzz.Unknown")};
// The class registered without a function counts as registered too, so an exception while making
// one fails the check in Run just as it does for the two real classes.
bool IsRegistered(const WString& className)
{
    return className.Equals(kClasses[0]) || className.Equals(kClasses[1]) || className.Equals(kClasses[2]);
}

// Few names, so siblings repeat them and references find them or miss.
const WChar* const kNames[] = {QSW(""), QSW("a"), QSW("b"), QSW("A"), QSW("Children"), QSW("\u00e9")};
const float kFractions[] = {0.0f, 0.5f, 1.0f, -1.0f, 2.0f, NAN, INFINITY, -0.0f};
// Two of the finite entries strain narrower types: 2147483648.0 is one past the largest int32_t,
// and -1e300 fits a double but not a float.
const double kOffsets[] = {0.0, 8.0, -8.0, 0.5, -0.5, 1e9, -1e300, INFINITY, -INFINITY, NAN, 2147483648.0, 3.0};
const WChar* const kParamIds[] = {QSW("INITIAL_VALUE"), QSW("DEFER_CREATE"),  QSW("NOT_FOCUSABLE"),
                                  QSW("WANTS_TAB"),     QSW("USE_PARENT_TOOLTIP"), QSW("OTHER")};
// As doubles, "1e999" overflows, "1e308" still fits and "-1e-320" is a negative subnormal. The
// boolean spellings vary in case, surrounding space and inner space.
const WChar* const kParamValues[] = {QSW("nan"),   QSW("1e999"), QSW("-0"),       QSW("0.5"),  QSW("-1"),
                                     QSW("2"),     QSW("inf"),   QSW(""),         QSW("0x10"), QSW(" 0.25 "),
                                     QSW("true"),  QSW(" True "), QSW("TRUE\r\n"), QSW("yes"), QSW("tr ue"),
                                     QSW("-1e-320"), QSW("1e308"), QSW("\uffff")};
const WChar* const kTextIds[] = {QSW("LABEL"), QSW("TOOLTIP"), QSW("LHK.NID_A"), QSW("LHK."), QSW("LHK.NID_B"),
                                 QSW("GHK.NID_C")};
const WChar* const kTexts[] = {QSW(""),     QSW("Ctrl+VKEY_M"), QSW("[65]"), QSW("x"),
                               QSW("Alt+"), QSW("\uffff"),      QSW("Ctrl+x"), QSW("VKEY_A+CTRL")};
const uint32_t kLocales[] = {9, 7, 0x409, 0};

// Fields are drawn from the input in a fixed sequence, so reordering or adding a draw changes what
// saved inputs mean.
RCPtr<LLayoutDescriptor> MakeLayout(Bytes& bytes)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    LLayoutDescriptor& layout = *layoutRCPtr;
    // The low six bits are independent switches. For example 0x09 sets clip, gives tabStop -1 and
    // leaves the control invisible, disabled and undocked.
    const uint8_t flags = bytes.Byte();
    layout.clip = (flags & 1) != 0;
    layout.visible = (flags & 2) != 0;
    layout.enabled = (flags & 4) != 0;
    layout.tabStop = (flags & 8) != 0 ? -1 : 1;
    layout.docked[0] = (flags & 16) != 0;
    layout.docked[1] = (flags & 32) != 0;
    // The signed cast gives orders from -128 to 127, so byte 0xFF becomes -1 and siblings can
    // share an order.
    layout.lOrder = static_cast<int8_t>(bytes.Byte());
    for (int axis = 0; axis < 2; ++axis) {
        LLayoutDescriptor::PositionRecord& position = layout.position[axis];
        // The remainder keeps the cast within 0 to 2. The name below is filled in whatever the
        // reference is, so it may go with a reference that isn't to a sibling, or name no sibling
        // at all.
        position.reference = static_cast<PositionReference>(bytes.Byte() % 3);
        position.name = WString(bytes.Pick(kNames));
        position.anchor = bytes.Pick(kFractions);
        position.relOffset = bytes.Pick(kFractions);
        position.absOffset = bytes.Pick(kOffsets);
        LLayoutDescriptor::SizeRecord& size = layout.size[axis];
        size.reference = static_cast<SizeReference>(bytes.Byte() % 6);
        size.name = WString(bytes.Pick(kNames));
        size.relOffset = bytes.Pick(kFractions);
        size.absOffset = bytes.Pick(kOffsets);
        for (LLayoutDescriptor::LimitRecord* limit : {&layout.minSize[axis], &layout.maxSize[axis]}) {
            // The three low bits combine freely: 3 gives a Child limit on kAllChildren with a zero
            // absolute offset, while 4 gives a Self limit with a picked name and a picked offset.
            // The name and offset are picked only when their bit asks for it, so later fields
            // shift with this byte.
            const uint8_t kind = bytes.Byte();
            limit->reference = (kind & 1) != 0 ? LimitReference::Child : LimitReference::Self;
            limit->name = WString((kind & 2) != 0 ? LLayoutDescriptor::kAllChildren : bytes.Pick(kNames));
            limit->relOffset = bytes.Pick(kFractions);
            limit->absOffset = (kind & 4) != 0 ? bytes.Pick(kOffsets) : 0.0;
        }
    }
    return layoutRCPtr;
}

// Builds a descriptor together with its control skin and, by recursion, the descriptors below it.
// The owner name is the class name of the parent descriptor, and is empty at the top level.
RCPtr<LControlDescriptor> MakeDescriptor(Bytes& bytes, int depth, const WString& skinName, const WString& ownerName)
{
    const WString className(bytes.Pick(kClasses));
    RCPtr<LControlDescriptor> descriptorRCPtr(
        new LControlDescriptor(className, WString(bytes.Pick(kNames)), ownerName, skinName));
    descriptorRCPtr->SetLayout(MakeLayout(bytes));

    // One byte holds four two-bit counts, from the low end: parameters, texts, looks and children.
    // For example 0x96 gives 2 parameters, 1 text, 1 look and 2 children, or 3 children at depth
    // 0.
    const uint8_t contents = bytes.Byte();
    if (const int params = contents & 3; params > 0) {
        RCPtr<LCreateParamTable> paramsRCPtr(new LCreateParamTable(LCreateParamTable::ParamMap()));
        for (int i = 0; i < params; ++i) {
            const WString id(bytes.Pick(kParamIds));
            const WString value(bytes.Pick(kParamValues));
            // The type is drawn apart from the id and value, so a parameter's text need not suit
            // its declared type, and one id can be set more than once.
            paramsRCPtr->SetParam(id, value, static_cast<CreateParamType>(bytes.Byte() % 5));
        }
        descriptorRCPtr->SetCreateParams(paramsRCPtr);
    }
    if (const int texts = (contents >> 2) & 3; texts > 0) {
        LStringTable::EntryMap entries;
        // A repeated id extends the same entry: LABEL with locale 9 and then with locale 7 leaves
        // one entry with two texts, while the same id and locale again replaces the text.
        for (int i = 0; i < texts; ++i)
            entries[WString(bytes.Pick(kTextIds))].texts[bytes.Pick(kLocales)] = WString(bytes.Pick(kTexts));
        descriptorRCPtr->SetStringTable(RCPtr<LStringTable>(new LStringTable(entries)));
    }

    RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(skinName, className, descriptorRCPtr->GetIdentifier()));
    if (const uint32_t looks = (contents >> 4) & 3; looks > 0) {
        RCPtr<LookDescriptorList> looksRCPtr(new LookDescriptorList);
        // The looks are null pointers, so the list has a length but no look behind its elements.
        for (uint32_t i = 0; i < looks; ++i)
            looksRCPtr->Add(RCPtr<LLookDescriptor>());
        skinRCPtr->SetLooks(looksRCPtr);
    }
    // Depth 0 has 1 to 4 children, depths 1 and 2 have 0 to 3, and depth 3 has none. That bounds a
    // top-level tree at 1 + 4 + 12 + 36 = 53 descriptors; raising the depth limit multiplies this.
    const int children = depth < 3 ? (contents >> 6) + (depth == 0 ? 1 : 0) : 0;
    for (int i = 0; i < children; ++i)
        skinRCPtr->MutableChildren().Add(MakeDescriptor(bytes, depth + 1, skinName, className));
    descriptorRCPtr->SetControlSkin(skinRCPtr);
    return descriptorRCPtr;
}

RCPtr<LAppSkin> MakeSkin(Bytes& bytes, const WChar* skinName)
{
    RCPtrArray<LControlDescriptor> topLevel;
    // One to three top-level descriptors, whose names may repeat, so a lookup by name need not
    // find the one the caller had in mind.
    const int count = 1 + bytes.Byte() % 3;
    for (int i = 0; i < count; ++i)
        topLevel.Add(MakeDescriptor(bytes, 0, WString(skinName), WString()));
    return LAppSkin::Create(AppSkinName(WString(skinName)), nullptr, nullptr, topLevel);
}

// Every control of the tree: a value within 0..1 and a rectangle of finite numbers.
void CheckTree(const LControl& control)
{
    const double value = control.GetValue();
    // Written as two comparisons that must hold, this also rejects NaN, for which both are false.
    Check(value >= 0.0 && value <= 1.0);
    const DoubleRect& rect = control.GetRect();
    Check(std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height));
    for (uint32_t i = 0; i < control.GetChildCount(); ++i)
        CheckTree(*control.GetChildAt(i));
}

// Asks for every child its descriptor names, deferred ones included, all the way down.
void CreateDeferred(LControl& control, int depth)
{
    // Generated skins end at depth 3, so the depth limit is a backstop that doesn't cut off any
    // generated level.
    if (depth > 4 || !control.GetDescriptor() || !control.GetDescriptor()->GetControlSkin())
        return;
    const ControlDescriptorList& children = control.GetDescriptor()->GetControlSkin()->GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        // The lookup is by name, so siblings that share one lead to the same request again. A null
        // result is skipped.
        if (RCPtr<LControl> childRCPtr = control.FindOrCreateChild(children[i]->GetName()))
            CreateDeferred(*childRCPtr, depth + 1);
    }
}

// Runs the pending layouts so that the rectangles CheckTree reads afterwards reflect the latest
// change.
void Settle(LRootWindow& window)
{
    window.ProcessPendingLayouts(100000);
}

void Run(Bytes& bytes)
{
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(WString(QSW("Fuzz")));
    factoryRCPtr->RegisterControlClass(WString(kClasses[0]), &LControl::Create<LControl>);
    factoryRCPtr->RegisterControlClass(WString(kClasses[1]), &LControl::Create<LControl>);
    factoryRCPtr->RegisterControlClass(WString(kClasses[2]), nullptr);
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp(factoryRCPtr));
    TestSupport::FakeWindowServices services;
    const uint8_t dpi = bytes.Byte();
    // The low two bits choose 96, 120, 144 or 168 for both axes.
    services.dpiX = services.dpiY = 96u + (dpi & 3u) * 24u;
    // The window gets the plain address of a local, so services must be declared before it and
    // outlive it.
    RCPtr<LRootWindow> windowRCPtr(new LRootWindow(nullptr, &services));
    windowRCPtr->SetDpi(services.dpiX, services.dpiY);
    appRCPtr->AddRootWindow(windowRCPtr);

    {
        // The block drops the local skin array before the controls are made, leaving the
        // references held through the factory's application descriptor.
        RCPtrArray<LAppSkin> skins;
        skins.Add(MakeSkin(bytes, QSW("First")));
        skins.Add(MakeSkin(bytes, QSW("Second")));
        factoryRCPtr->SetApplicationDescriptor(LApplicationDescriptor::Create(WString(QSW("Fuzz")), skins));
    }
    // The descriptors of the first skin are held here by counted references, because the loop
    // switches the current skin while still walking them.
    std::vector<RCPtr<LControlDescriptor>> topLevel;
    for (const RCPtr<LControlDescriptor>& descriptorRCPtr :
         factoryRCPtr->GetApplicationDescriptor()->GetSkins()[0]->GetDescriptors())
        topLevel.push_back(descriptorRCPtr);
    for (size_t i = 0; i < topLevel.size(); ++i) {
        // The round before may have left the second skin current, so the index is set back before
        // the name is looked up.
        factoryRCPtr->SetCurrentSkinIndex(0);
        RCPtr<LControl> controlRCPtr;
        try {
            factoryRCPtr->CreateNamedControl(controlRCPtr, topLevel[i]->GetName(), nullptr, windowRCPtr);
        } catch (const ExceptionBase&) {
            // The name's first descriptor may be another than this one.
            const RCPtr<LControlDescriptor>& foundRCPtr =
                factoryRCPtr->FindControlDescriptor(topLevel[i]->GetName(), nullptr);
            // The class checked is that of the descriptor the name leads to. If "a" is first a
            // Fuzz.Unknown and then a Fuzz.Box, the second round also fails on the first
            // descriptor, and testing topLevel[i] would report a false failure.
            Check(foundRCPtr && !IsRegistered(foundRCPtr->GetClassName()));
            continue;
        }
        // Creation may also end without an exception and without a control; there is nothing to
        // check or release then.
        if (!controlRCPtr)
            continue;
        // The control is tried both as the window's root and standing alone, and the choice
        // decides how it is released at the end of the round.
        const bool asRoot = (bytes.Byte() & 1) != 0;
        if (asRoot)
            windowRCPtr->SetRootControl(controlRCPtr);
        Settle(*windowRCPtr);
        CheckTree(*controlRCPtr);

        CreateDeferred(*controlRCPtr, 0);
        Settle(*windowRCPtr);
        CheckTree(*controlRCPtr);

        // The skin index must change before the skin is applied, or the control would get the
        // first skin again.
        factoryRCPtr->SetCurrentSkinIndex(1);
        factoryRCPtr->ApplySkinToRoot(controlRCPtr);
        Settle(*windowRCPtr);
        CheckTree(*controlRCPtr);

        if (asRoot)
            windowRCPtr->SetRootControl(nullptr);
        else
            controlRCPtr->Destroy();
    }

    // The app gives up the window before the local references to window, app and factory are
    // dropped in turn.
    appRCPtr->RemoveRootWindow(windowRCPtr);
    windowRCPtr = nullptr;
    appRCPtr = nullptr;
    factoryRCPtr = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        Bytes bytes(data, size);
        Run(bytes);
    }
    // This has to wait until Run has returned, since its locals, such as the topLevel vector,
    // still hold descriptors until then. A reference left over from this input would show here.
    Check(SkinModelRegistriesAreEmpty());
    return 0;
}
