/*
 * Builds in code the application descriptor of the test skin, with two skins, Main and Compact,
 * and registers the control classes they name. Small helpers turn plain values into layout, text
 * and parameter records; BuildLooks makes one set of looks that both skins share. Each skin
 * function builds its control tree first and then looks children up by name to attach texts and
 * parameters, so the names in the tree and in the Decorate functions must agree. BuildTestSkin
 * finally gives default fonts to the controls without one and sets the locales.
 */
#include "tests/Support/TestSkin.h"

#include <initializer_list>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/MenuListBoxItem.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/ToolTip.h"
#include "tests/Support/SkinBuilder.h"

namespace TestSupport {

using namespace QS;

namespace {

using Layout = LLayoutDescriptor;

// One axis of a layout, written the way the document writes it: the position, the size
// and both limits, each with its reference.
struct Axis {
    Layout::PositionRecord position;
    Layout::SizeRecord size;
    Layout::LimitRecord minSize;
    Layout::LimitRecord maxSize;
};

// Two fractions work together: relOffset picks a point of the reference and anchor the point of
// the control laid on it, then absOffset shifts the result. The footer's 1, -4, 1 puts its lower
// edge 4 above the parent's.
Layout::PositionRecord Pos(PositionReference reference, float relOffset, double absOffset, float anchor = 0.0f,
                           const WChar* name = QSW(""))
{
    Layout::PositionRecord record;
    record.anchor = anchor;
    record.reference = reference;
    record.name = WString(name);
    record.relOffset = relOffset;
    record.absOffset = absOffset;
    return record;
}
Layout::PositionRecord PosAt(const WChar* sibling, float relOffset, double absOffset)
{
    // An anchor of 0 places the control's near edge: a relOffset of 0 lines it up with the
    // sibling's near edge, 1 starts it at the far edge, as the meter does 8 beyond the label.
    return Pos(PositionReference::Sibling, relOffset, absOffset, 0.0f, sibling);
}
Layout::SizeRecord Size(SizeReference reference, float relOffset, double absOffset, const WChar* name = QSW(""))
{
    Layout::SizeRecord record;
    record.reference = reference;
    record.name = WString(name);
    record.relOffset = relOffset;
    record.absOffset = absOffset;
    return record;
}
Layout::SizeRecord Fixed(double absOffset)
{
    // With a relative part of 0 the reference adds nothing, so the size is absOffset alone.
    return Size(SizeReference::Self, 0.0f, absOffset);
}
Layout::LimitRecord Limit(double absOffset)
{
    // The record keeps its default reference here. In these layouts 0 means no limit, not a size
    // of nothing, as the maximum in At shows.
    Layout::LimitRecord record;
    record.absOffset = absOffset;
    return record;
}
Layout::LimitRecord ChildrenLimit(float relOffset, double absOffset)
{
    // Panel uses this as its minimum: its fixed size is 10 x 10, smaller than its 30 x 20 LED, and
    // the limit is what makes it grow.
    Layout::LimitRecord record;
    record.reference = LimitReference::Child;
    record.name = WString(Layout::kAllChildren);
    record.relOffset = relOffset;
    record.absOffset = absOffset;
    return record;
}

RCPtr<Layout> MakeLayout(const Axis& x, const Axis& y, int32_t lOrder = 0, int32_t tabStop = 0, bool clip = true)
{
    RCPtr<Layout> layoutRCPtr(new Layout);
    layoutRCPtr->lOrder = lOrder;
    layoutRCPtr->tabStop = tabStop;
    layoutRCPtr->clip = clip;
    const Axis* axes[2] = {&x, &y};
    for (int axis = 0; axis < 2; ++axis) {
        layoutRCPtr->position[axis] = axes[axis]->position;
        layoutRCPtr->size[axis] = axes[axis]->size;
        layoutRCPtr->minSize[axis] = axes[axis]->minSize;
        layoutRCPtr->maxSize[axis] = axes[axis]->maxSize;
    }
    return layoutRCPtr;
}

// Placed at (x, y) of the parent's client area with a fixed size and no limits.
RCPtr<Layout> At(double x, double y, double width, double height, int32_t lOrder = 0)
{
    return MakeLayout({Pos(PositionReference::Client, 0, x), Fixed(width), Limit(0), Limit(0)},
                      {Pos(PositionReference::Client, 0, y), Fixed(height), Limit(0), Limit(0)}, lOrder);
}

struct Text {
    const WChar* id;
    const WChar* english;
    const WChar* german; // null: English only, so German readers fall back to it
};

RCPtr<LStringTable> Table(std::initializer_list<Text> texts)
{
    LStringTable::EntryMap entries;
    for (const Text& text : texts) {
        // A repeated id finds the entry already made, so its later texts would overwrite the
        // earlier ones.
        LStringTable::Entry& entry = entries[WString(text.id)];
        entry.texts[LStringTable::kEnglishLocale] = WString(text.english);
        // With a null the entry gets no German key at all, not an empty text.
        if (text.german != nullptr)
            entry.texts[kGermanLocale] = WString(text.german);
    }
    return RCPtr<LStringTable>(new LStringTable(entries));
}

struct Param {
    const WChar* id;
    const WChar* value;
    CreateParamType type;
};

RCPtr<LCreateParamTable> Params(std::initializer_list<Param> params)
{
    RCPtr<LCreateParamTable> tableRCPtr(new LCreateParamTable(LCreateParamTable::ParamMap()));
    // Values go in as text with their type beside them, so the blanks in " TRUE " are handed over
    // as written.
    for (const Param& param : params)
        tableRCPtr->SetParam(WString(param.id), WString(param.value), param.type);
    return tableRCPtr;
}

// The child of that name, as the skin builder made it.
const RCPtr<LControlDescriptor>& Child(const RCPtr<LControlDescriptor>& parentRCPtr, const WChar* name)
{
    // FindChild's result is used as the index at once, so the name must be that of a child the
    // builder added. The caller gets a reference, not a pointer of its own, so the parent must
    // outlive its use.
    const LSkinDescriptor& skin = *parentRCPtr->GetControlSkin();
    return skin.GetChildren()[static_cast<uint32_t>(skin.FindChild(WString(name)))];
}

// The document's looks, each on a named client part pinned to all four edges; the
// look-list entries of the control skins hold them and, through them, the parts and
// colorizers.
struct SkinLooks {
    RCPtr<LLookDescriptorBase> panel;
    RCPtr<LLookDescriptorBase> knob;
    RCPtr<LLookDescriptorBase> led;
    RCPtr<LLookDescriptorBase> label;
};

// A solid colorizer of the document's "#RRGGBBAA" colour.
RCPtr<LColorizer> Solid(const WChar* name, uint32_t rgba)
{
    Color color;
    // The document puts alpha last and SetFromARGB wants it first: 0x203040FF becomes 0x00203040 |
    // 0xFF000000 = 0xFF203040.
    color.SetFromARGB((rgba >> 8) | (rgba << 24));
    return LColorizer::CreateNamed(WString(name), color, LColorizer::kSolid, Color(), 0, 0, 0, 0);
}

// A 2 x 2 area at the origin of an image in the program's resources, where the document
// (read from the resources) names its files.
ImageRef ResourceImage(const WChar* file)
{
    ImageRef image;
    image.file = WString(QSW("::")) + WString(file);
    image.width = 2;
    image.height = 2;
    return image;
}

RCPtr<LLookDescriptorBase> ClientLook(const WChar* name, const RCPtr<LVisualPartDescriptor>& partRCPtr,
                                      const RCPtr<LLookTextDescriptor>& textRCPtr = nullptr)
{
    DockPlacement placement;
    placement.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
    return LLookDescriptorBase::CreateNamed(WString(name), LDockedPart::Create(partRCPtr, placement), nullptr,
                                            textRCPtr);
}

SkinLooks BuildLooks()
{
    RCPtr<LColorizer> panelFillRCPtr = Solid(QSW("panelFill"), 0x203040FF);
    RCPtr<LColorizer> ledOnRCPtr = Solid(QSW("ledOn"), 0x30D040FF);
    RCPtr<LColorizer> textInkRCPtr = Solid(QSW("textInk"), 0xF0F0F0FF);

    // The panel part has an image and a colorizer, the knob part an image alone, the LED and text
    // parts a colorizer alone.
    RCPtr<LVisualPartDescriptor> panelPartRCPtr =
        LVisualPartDescriptor::CreateNamed(WString(QSW("panelPart")), ResourceImage(QSW("test_skin_panel.png")),
                                           LVisualPartDescriptor::kStretch, panelFillRCPtr, 1.0f, ImageRef());
    RCPtr<LVisualPartDescriptor> knobPartRCPtr =
        LVisualPartDescriptor::CreateNamed(WString(QSW("knobPart")), ResourceImage(QSW("test_skin_knob.png")),
                                           LVisualPartDescriptor::kTile, nullptr, 1.0f, ImageRef());
    RCPtr<LVisualPartDescriptor> ledPartRCPtr = LVisualPartDescriptor::CreateNamedColorizer(
        WString(QSW("ledPart")), ledOnRCPtr, 2, 2, LVisualPartDescriptor::kCenter, 1.0f, ImageRef());
    RCPtr<LVisualPartDescriptor> textPartRCPtr = LVisualPartDescriptor::CreateNamedColorizer(
        WString(QSW("textPart")), textInkRCPtr, 1, 1, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());

    // The label fills the look and is centred both ways.
    LookTextRect labelRect;
    labelRect.xEndRel = 1.0f;
    labelRect.xAlignment = 0.5f;
    labelRect.yEndRel = 1.0f;
    labelRect.yAlignment = 0.5f;
    RCPtr<LLookTextDescriptor> labelTextRCPtr(new LLookTextDescriptor(labelRect, textPartRCPtr, nullptr));

    // The braces fill SkinLooks in member order. All four members have the same type, so swapped
    // entries would still compile.
    return {ClientLook(QSW("panelLook"), panelPartRCPtr), ClientLook(QSW("knobLook"), knobPartRCPtr),
            ClientLook(QSW("ledLook"), ledPartRCPtr), ClientLook(QSW("labelLook"), textPartRCPtr, labelTextRCPtr)};
}

// What both skins place alike: the knob's parameters and texts, the panel that does not
// clip and grows with its LED, and the deferred details view in the middle.
const Param kKnobParams[] = {
    {QSW("INITIAL_VALUE"), QSW("0.25"), CreateParamType::Real},
    {QSW("STEPS"), QSW("8"), CreateParamType::Integer},
    {QSW("NOT_FOCUSABLE"), QSW(" TRUE "), CreateParamType::Boolean},
    {QSW("UNIT"), QSW("dB"), CreateParamType::String},
};

ControlSpec Panel(const SkinLooks& looks, double y, int32_t lOrder)
{
    // Both skins use this panel and differ in y and lOrder: 100 and 5 in Main, 70 and 2 in
    // Compact. The last two layout arguments are the tab stop, 3, and no clipping.
    return ControlSpec(QSW("TestSkin.Panel"), QSW("panel"))
        .Layout(MakeLayout({Pos(PositionReference::Client, 0, 8), Fixed(10), ChildrenLimit(1, 4), Limit(300)},
                           {Pos(PositionReference::Client, 0, y), Fixed(10), ChildrenLimit(1, 4), Limit(0)}, lOrder,
                           3, false))
        .Looks({looks.panel})
        .Child(ControlSpec(QSW("TestSkin.Led"), QSW("led")).Layout(At(2, 2, 30, 20)).Looks({looks.led}));
}

// Labels and meters have an empty look list.
ControlSpec Label(const WChar* name)
{
    // The spec is built in a local and returned by value, so callers can go on chaining Layout
    // onto their own copy.
    ControlSpec label(QSW("TestSkin.Label"), name);
    label.Looks({});
    return label;
}

ControlSpec Details(int32_t lOrder)
{
    // Half of the parent with an anchor of half centres the view: in a 600 x 400 parent its left
    // edge is 300 - 50 = 250 and its top 200 - 25 = 175.
    return Label(QSW("details"))
        .Layout(MakeLayout({Pos(PositionReference::Parent, 0.5f, 0, 0.5f), Fixed(100), Limit(0), Limit(0)},
                           {Pos(PositionReference::Parent, 0.5f, 0, 0.5f), Fixed(50), Limit(0), Limit(0)}, lOrder));
}

// Works on finished descriptors, after Build, and needs children named knob and details, which
// both skins have. It touches other controls than DecorateInput does, so the two can run in either
// order.
void DecorateShared(const RCPtr<LControlDescriptor>& mainRCPtr)
{
    const RCPtr<LControlDescriptor>& knobRCPtr = Child(mainRCPtr, QSW("knob"));
    // The elements are listed by hand because an initializer_list cannot be made from an array; a
    // parameter added to kKnobParams must be added here too.
    knobRCPtr->SetCreateParams(Params({kKnobParams[0], kKnobParams[1], kKnobParams[2], kKnobParams[3]}));
    knobRCPtr->SetStringTable(Table({{QSW("TOOLTIP"), QSW("Level in dB"), QSW("Pegel in dB")},
                                     {QSW("LHK.NID_TEST_RESET"), QSW("Ctrl+VKEY_R"), QSW("Ctrl+VKEY_R")}}));
    // Blanks and mixed case are part of the value, as in the knob's " TRUE ", and are not tidied
    // up on this side.
    Child(mainRCPtr, QSW("details"))
        ->SetCreateParams(Params({{QSW("DEFER_CREATE"), QSW(" True "), CreateParamType::Boolean}}));
}

// What the input tests drive: the main control and the children that take the focus
// (meter, the panel's LED, footer; the knob keeps saying no), the footer keeping its
// Tab keys, the LED showing the panel's tooltip, a local hot key on the meter, the
// window's hot key and the panel's context menu, whose "Save" item is the window's hot
// key too.
void DecorateInput(const RCPtr<LControlDescriptor>& mainRCPtr)
{
    // The flag is a negative one: "false" is what lets a control take the focus, while the knob's
    // true keeps it out.
    const Param focusable = {QSW("NOT_FOCUSABLE"), QSW("false"), CreateParamType::Boolean};
    mainRCPtr->SetCreateParams(Params({focusable}));
    Child(mainRCPtr, QSW("meter"))->SetCreateParams(Params({focusable}));
    Child(mainRCPtr, QSW("meter"))
        ->SetStringTable(Table({{QSW("LHK.NID_TEST_PEAK"), QSW("Ctrl+VKEY_P"), QSW("Ctrl+VKEY_P")}}));
    Child(mainRCPtr, QSW("footer"))
        ->SetCreateParams(Params({focusable, {QSW("WANTS_TAB"), QSW("true"), CreateParamType::Boolean}}));
    const RCPtr<LControlDescriptor>& panelRCPtr = Child(mainRCPtr, QSW("panel"));
    panelRCPtr->SetCreateParams(Params({focusable}));
    // Ids tie these entries to others: NID_TEST_RESET is also the knob's local hot key and
    // NID_TEST_SAVE the GHK entry of the main control, so renaming one side alone would part them.
    panelRCPtr->SetStringTable(Table({{QSW("TOOLTIP"), QSW("Output level"), QSW("Ausgangspegel")},
                                      {QSW("CONTEXT_MENU.0.NID_TEST_RESET"), QSW("Reset"), QSW("Zurücksetzen")},
                                      {QSW("CONTEXT_MENU.1.NID_TEST_SAVE"), QSW("Save"), QSW("Sichern")}}));
    Child(panelRCPtr, QSW("led"))
        ->SetCreateParams(
            Params({focusable, {QSW("USE_PARENT_TOOLTIP"), QSW("true"), CreateParamType::Boolean}}));
}

RCPtr<LFontDescriptor> MainFont()
{
    RCPtr<LFontDescriptor> fontRCPtr(new LFontDescriptor);
    fontRCPtr->SetFamily(WString(QSW("Test Sans")));
    fontRCPtr->SetSize(10.0f);
    fontRCPtr->SetStyle(1);
    fontRCPtr->SetXOverflow(LFontDescriptor::kOverflowClip);
    fontRCPtr->SetYOverflow(LFontDescriptor::kOverflowWrap);
    return fontRCPtr;
}

RCPtr<LFontDescriptor> SkinFont(float size)
{
    RCPtr<LFontDescriptor> fontRCPtr(new LFontDescriptor);
    fontRCPtr->SetFamily(WString(QSW("Test Sans")));
    fontRCPtr->SetSize(size);
    fontRCPtr->SetStyle(0);
    return fontRCPtr;
}

// The main control's own layout: fixed size and limits; a root window replaces its
// placement by the client area, and the limits then bound that.
RCPtr<Layout> MainLayout(double width, double height)
{
    // Width and height serve as size and as maximum. With 600 x 400 the main control can shrink to
    // 200 x 120 but not grow past 600 x 400.
    return MakeLayout({Pos(PositionReference::Client, 0, 0), Fixed(width), Limit(200), Limit(width)},
                      {Pos(PositionReference::Client, 0, 0), Fixed(height), Limit(120), Limit(height)});
}

// At the pointer: a top-level control has no siblings, so a sibling reference measures
// from the pointer.
RCPtr<Layout> AtPointer(double offset, double width, double height)
{
    // Both axes get the same offset: with 0 the menu's corner lies on the pointer, with 16 the
    // tooltip stands clear of it to the right and below.
    return MakeLayout({PosAt(QSW("pointer"), 0, offset), Fixed(width), Limit(0), Limit(0)},
                      {PosAt(QSW("pointer"), 0, offset), Fixed(height), Limit(0), Limit(0)});
}

RCPtr<LControlDescriptor> ContextMenu(const SkinLooks& looks, const WChar* skinName)
{
    // Each skin gets a menu descriptor of its own, built under that skin's name; the two menus
    // share just their looks.
    RCPtr<LControlDescriptor> menuRCPtr =
        ControlSpec(QSW("TestSkin.Menu"), QSW("contextMenu"))
            .Layout(AtPointer(0, 120, 60))
            .Looks({looks.panel})
            // A menu row without check box or hot-key label, as wide as the menu.
            .Child(ControlSpec(QSW("TestSkin.MenuItem"), QSW("templateItem"))
                       .Layout(MakeLayout({Pos(PositionReference::Client, 0, 0),
                                           Size(SizeReference::Client, 1, 0), Limit(0), Limit(0)},
                                          {Pos(PositionReference::Client, 0, 0), Fixed(14), Limit(0), Limit(0)}))
                       .Looks({looks.label}))
            .Build(skinName);
    return menuRCPtr;
}

// A control the document gives no font reads with the default font, which sets no text
// overflow, and inherits its parent's; the main control keeps its own.
void GiveDefaultFonts(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    // The inherit flag is taken as the sign that no font was given. MainSkin clears it after
    // setting MainFont, so this walk leaves that control's font alone but still visits its
    // children.
    if (descriptorRCPtr->GetFontInheritsFromParent())
        descriptorRCPtr->SetFont(LFontDescriptor::CreateDefault());
    // A descriptor without a skin has no children to visit, which ends the recursion.
    if (const RCPtr<LSkinDescriptor>& skinRCPtr = descriptorRCPtr->GetControlSkin()) {
        const ControlDescriptorList& children = skinRCPtr->GetChildren();
        for (uint32_t i = 0; i < children.GetCount(); ++i)
            GiveDefaultFonts(children[i]);
    }
}

// The order of steps matters: Build must come first, because Child finds header, label and the
// rest in the finished skin. The main control then goes into topLevel with the menu and the
// tooltip.
RCPtr<LAppSkin> MainSkin(const SkinLooks& looks)
{
    // At 600 x 400 the header is 592 x 24 at (4, 4). The knob starts at its left edge and 8 below
    // it, at (4, 36), and is twice its height, 48 x 48. The label is half the header's width, 296,
    // and starts at x = 4 + 48 + 8 = 60; the meter follows at 60 + 296 + 8 = 364, level with the
    // knob and as high.
    RCPtr<LControlDescriptor> mainRCPtr =
        ControlSpec(QSW("TestSkin.Main"), QSW("main"))
            .Layout(MainLayout(600, 400))
            .Looks({looks.panel, nullptr})
            .Child(Label(QSW("header"))
                       .Layout(MakeLayout({Pos(PositionReference::Parent, 0, 4), Size(SizeReference::Parent, 1, -8),
                                           Limit(0), Limit(0)},
                                          {Pos(PositionReference::Parent, 0, 4), Fixed(24), Limit(0), Limit(0)}, 0)))
            .Child(ControlSpec(QSW("TestSkin.Knob"), QSW("knob"))
                       .Layout(MakeLayout(
                           {PosAt(QSW("header"), 0, 0), Fixed(48), Limit(0), Limit(0)},
                           {PosAt(QSW("header"), 1, 8), Size(SizeReference::SiblingHeight, 2, 0, QSW("header")),
                            Limit(0), Limit(0)},
                           1, 1))
                       .Looks({looks.knob}))
            .Child(Label(QSW("label"))
                       .Layout(MakeLayout(
                           {PosAt(QSW("knob"), 1, 8), Size(SizeReference::SiblingWidth, 0.5f, 0, QSW("header")),
                            Limit(0), Limit(0)},
                           {Pos(PositionReference::Client, 0.5f, 0, 0.5f), Fixed(20), Limit(0), Limit(0)}, 2, -1)))
            .Child(ControlSpec(QSW("TestSkin.Meter"), QSW("meter"))
                       .Looks({})
                       .Layout(MakeLayout({PosAt(QSW("label"), 1, 8), Fixed(12), Limit(0), Limit(0)},
                                          {PosAt(QSW("knob"), 0, 0), Size(SizeReference::Sibling, 1, 0, QSW("knob")),
                                           Limit(0), Limit(0)},
                                          3, 2)))
            .Child(Label(QSW("footer"))
                       .Layout(MakeLayout({Pos(PositionReference::Client, 0, 0), Size(SizeReference::Client, 1, 0),
                                           Limit(0), Limit(0)},
                                          {Pos(PositionReference::Parent, 1, -4, 1), Fixed(16), Limit(0), Limit(0)},
                                          4, 4)))
            .Child(Panel(looks, 100, 5))
            .Child(Details(6))
            .Build(QSW("Main"));
    // Hot keys repeat the same text for German, while the exit key in the skin's own table below
    // passes null and so rests on the fallback to English. LHK entries are local to a control, GHK
    // entries belong to the window.
    mainRCPtr->SetStringTable(Table({{QSW("LABEL"), QSW("Test panel"), QSW("Testfeld")},
                                     {QSW("TOOLTIP"), QSW("Drag to change"), QSW("Ziehen zum Ändern")},
                                     {QSW("LHK.NID_TEST_MUTE"), QSW("Ctrl+VKEY_M"), QSW("Ctrl+VKEY_M")},
                                     {QSW("GHK.NID_TEST_SAVE"), QSW("Ctrl+VKEY_S"), QSW("Ctrl+VKEY_S")}}));
    mainRCPtr->SetFont(MainFont());
    // Without this, GiveDefaultFonts would put the default font in place of MainFont.
    mainRCPtr->SetFontInheritsFromParent(false);
    Child(mainRCPtr, QSW("header"))->SetStringTable(Table({{QSW("LABEL"), QSW("Level"), QSW("Pegel")}}));
    // This label has no German text, so a German reader sees "-6 dB" too.
    Child(mainRCPtr, QSW("label"))->SetStringTable(Table({{QSW("LABEL"), QSW("-6 dB"), nullptr}}));
    DecorateShared(mainRCPtr);
    // Main alone gets these: DecorateInput looks up meter and footer, which Compact does not have.
    DecorateInput(mainRCPtr);

    RCPtr<LControlDescriptor> toolTipRCPtr = ControlSpec(QSW("TestSkin.ToolTip"), QSW("toolTip"))
                                                 .Layout(AtPointer(16, 160, 24))
                                                 .Looks({looks.label})
                                                 .Build(QSW("Main"));
    toolTipRCPtr->SetCreateParams(Params({{QSW("DELAY"), QSW("500"), CreateParamType::Integer}}));

    RCPtrArray<LControlDescriptor> topLevel;
    topLevel.Add(mainRCPtr);
    topLevel.Add(ContextMenu(looks, QSW("Main")));
    topLevel.Add(toolTipRCPtr);
    return LAppSkin::Create(AppSkinName(WString(QSW("Main"))), SkinFont(9.0f),
                            Table({{QSW("APP_TITLE"), QSW("Test application"), QSW("Testanwendung")},
                                   {QSW("GHK.NID_APP_EXIT_REQ"), QSW("Alt+VKEY_F4"), nullptr}}),
                            topLevel);
}

// Keeps header, knob, panel and details, drops label, meter and footer, and adds status. The main
// control is given no font here, so GiveDefaultFonts supplies the default one, unlike in Main.
RCPtr<LAppSkin> CompactSkin(const SkinLooks& looks)
{
    // The knob lies 4 below the header, which starts at 2 and is 20 high, so at y = 26. Status
    // starts at x = 2 + 32 + 4 = 38, level with the knob and half as high, 16.
    RCPtr<LControlDescriptor> mainRCPtr =
        ControlSpec(QSW("TestSkin.Main"), QSW("main"))
            .Layout(MainLayout(400, 300))
            .Looks({looks.panel, nullptr})
            .Child(Label(QSW("header"))
                       .Layout(MakeLayout({Pos(PositionReference::Parent, 0, 2), Size(SizeReference::Parent, 1, -4),
                                           Limit(0), Limit(0)},
                                          {Pos(PositionReference::Parent, 0, 2), Fixed(20), Limit(0), Limit(0)}, 0)))
            .Child(ControlSpec(QSW("TestSkin.Knob"), QSW("knob"))
                       .Layout(MakeLayout({Pos(PositionReference::Client, 0, 2), Fixed(32), Limit(0), Limit(0)},
                                          {PosAt(QSW("header"), 1, 4), Fixed(32), Limit(0), Limit(0)}, 1, 1))
                       .Looks({looks.knob}))
            .Child(Panel(looks, 70, 2))
            .Child(Label(QSW("status"))
                       .Layout(MakeLayout({PosAt(QSW("knob"), 1, 4), Size(SizeReference::Client, 1, -4), Limit(0),
                                           Limit(0)},
                                          {PosAt(QSW("knob"), 0, 0),
                                           Size(SizeReference::SiblingHeight, 0.5f, 0, QSW("knob")), Limit(0),
                                           Limit(0)},
                                          3)))
            .Child(Details(4))
            .Build(QSW("Compact"));
    mainRCPtr->SetStringTable(Table({{QSW("LABEL"), QSW("Compact panel"), QSW("Kompaktfeld")}}));
    Child(mainRCPtr, QSW("header"))->SetStringTable(Table({{QSW("LABEL"), QSW("Lvl"), QSW("Pgl")}}));
    Child(mainRCPtr, QSW("status"))->SetStringTable(Table({{QSW("LABEL"), QSW("Ready"), QSW("Bereit")}}));
    DecorateShared(mainRCPtr);

    RCPtrArray<LControlDescriptor> topLevel;
    topLevel.Add(mainRCPtr);
    topLevel.Add(ContextMenu(looks, QSW("Compact")));
    return LAppSkin::Create(AppSkinName(WString(QSW("Compact"))), SkinFont(8.0f),
                            Table({{QSW("APP_TITLE"), QSW("Test application (compact)"),
                                    QSW("Testanwendung (kompakt)")}}),
                            topLevel);
}

} // namespace

RCPtr<LApplicationDescriptor> BuildTestSkin()
{
    const SkinLooks looks = BuildLooks();
    RCPtrArray<LAppSkin> skins;
    skins.Add(MainSkin(looks));
    skins.Add(CompactSkin(looks));
    // Runs after both skins are complete, since it relies on the inherit flags set while they were
    // built. The menus and the tooltip are walked too, not just the main controls.
    for (uint32_t i = 0; i < skins.GetCount(); ++i) {
        const RCPtrArray<LControlDescriptor>& topLevel = skins[i]->GetDescriptors();
        for (uint32_t j = 0; j < topLevel.GetCount(); ++j)
            GiveDefaultFonts(topLevel[j]);
    }
    RCPtr<LApplicationDescriptor> applicationRCPtr =
        LApplicationDescriptor::Create(WString(kTestSkinApplicationName), skins);
    // The locales match those Table writes, English and German; a third language would have to be
    // added in both places.
    Array<uint32_t> locales;
    locales.Add(LStringTable::kEnglishLocale);
    locales.Add(kGermanLocale);
    applicationRCPtr->SetLocales(locales);
    return applicationRCPtr;
}

void RegisterTestSkinClasses(LControlFactory& factory)
{
    // These six names share one class, so controls made from them differ by their descriptors, not
    // by their code. A class name used in a skin above needs an entry in this function.
    static const WChar* const kClasses[] = {
        QSW("TestSkin.Main"),  QSW("TestSkin.Label"), QSW("TestSkin.Knob"),
        QSW("TestSkin.Meter"), QSW("TestSkin.Panel"), QSW("TestSkin.Led"),
    };
    for (const WChar* className : kClasses)
        factory.RegisterControlClass(WString(className), &LControl::Create<LTestSkinControl>);
    // The context menu and the tooltip are the framework's own: the control base shows
    // only those.
    factory.RegisterControlClass(WString(QSW("TestSkin.Menu")), &LControl::Create<LPopupMenu>);
    // The menu's templateItem child uses this class name, so registering the menu class alone
    // would not be enough.
    factory.RegisterControlClass(WString(QSW("TestSkin.MenuItem")), &LControl::Create<LMenuListBoxItem>);
    factory.RegisterControlClass(WString(QSW("TestSkin.ToolTip")), &LControl::Create<LToolTip>);
}

} // namespace TestSupport
