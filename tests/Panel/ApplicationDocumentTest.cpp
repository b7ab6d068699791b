// The panel's own application document as the program holds it: it loads from the
// program's resources, every control skin and look it names resolves, the screens find
// the children, look slots, texts and sizes they look up, and every image its parts
// name loads. The counts below are written out by hand from the document.
#include "QSFramework/ControlBase/JsonSkinDocuments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/ResourceLoading.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace ApplicationDocumentTests {

// Used both as the expected entries of the application's locale list and as keys into the texts of
// a string table entry. 9 and 7 are the Windows primary language identifiers for English and
// German.
constexpr uint32_t kEnglish = 9;
constexpr uint32_t kGerman = 7;

using TestSupport::Utf8;

// The components the control skins reach through their looks, each counted once.
struct Reached {
    // The sets hold borrowed pointers, valid as long as the fixture's descriptors live. Identity
    // is the address: one part used by three looks counts once, while two equal parts loaded as
    // separate objects count twice.
    std::set<const LLookDescriptorBase*> looks;
    std::set<const LNonClientList*> nonClientLists;
    std::set<const LVisualPartDescriptor*> parts;
    std::set<const LColorizer*> colorizers;

    // A part is required, its colorizer is optional. When the part is null the ASSERT returns from
    // this call alone, so the caller still goes on to its remaining parts.
    void AddPart(const RCPtr<LVisualPartDescriptor>& partRCPtr)
    {
        ASSERT_TRUE(partRCPtr);
        parts.insert(partRCPtr.Get());
        if (partRCPtr->GetColorizer())
            colorizers.insert(partRCPtr->GetColorizer().Get());
    }
    // The client part is required; the non-client list and the text are optional. Adding the same
    // look again changes nothing, because the sets drop repeats, so callers need not check whether
    // a look was seen before.
    void AddLook(const LLookDescriptorBase& look)
    {
        looks.insert(&look);
        ASSERT_TRUE(look.GetClientPart());
        AddPart(look.GetClientPart()->GetPart());
        if (const RCPtr<LNonClientList>& listRCPtr = look.GetNonClientList()) {
            nonClientLists.insert(listRCPtr.Get());
            for (uint32_t i = 0; i < listRCPtr->GetPartCount(); ++i)
                AddPart(listRCPtr->GetPart(i)->GetPart());
        }
        if (const RCPtr<LLookTextDescriptor>& textRCPtr = look.GetText())
            AddPart(textRCPtr->GetPart());
    }
};

// The document once through the loader (descriptors and the control skins of its
// "controls") and once as JSON text, for what is written in it.
class PanelApplicationDocument : public ::testing::Test {
protected:
    // Reads the same resource twice so that the tests can compare what the loader built with what
    // the text says. A failed ASSERT in SetUp makes GoogleTest skip the test body, which is why
    // the tests use mAppRCPtr and mDocument without checking them again.
    void SetUp() override
    {
        ASSERT_EQ(QS_S_OK, LoadApplicationDocument(mAppRCPtr, mControlSkins, QSW("::"), QSW("Application.dsc")));
        ASSERT_TRUE(mAppRCPtr);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(QS_S_OK, LoadBytes(QSW("::Application.dsc"), QSW("QSJSON"), bytes));
        mDocument = ParseSkinDocument(bytes);
    }

    // The element of "controls" for the control skin, or null.
    const nlohmann::json* FindControlSkinText(const std::string& className, const std::string& skinName) const
    {
        // Both class and skin name must match, since several skins share a class. The pointer
        // returned leads into mDocument and is valid as long as the fixture. A missing "class" or
        // "skin" key makes at() throw, which ends the test as a failure.
        for (const nlohmann::json& element : mDocument.at("controls"))
            if (element.at("class") == className && element.at("skin") == skinName)
                return &element;
        return nullptr;
    }

    // Every placed control of every skin, top-level and children at any depth, with the
    // path of names that leads to it.
    void ForEachDescriptor(const std::function<void(const LControlDescriptor&, const std::string&)>& visit) const
    {
        // Declared as std::function and captured by reference because the lambda has to call
        // itself. The walk goes from a descriptor to its control skin and on to that skin's
        // children, parents first. A control skin placed twice is walked at both places, so visits
        // count placements and not distinct skins. It ends because no control skin contains
        // itself.
        std::function<void(const LControlDescriptor&, const std::string&)> walk =
            [&](const LControlDescriptor& descriptor, const std::string& path) {
                visit(descriptor, path);
                // The descriptor has already been visited here, so a control without a control
                // skin is still reported to the caller; it merely has no children to follow.
                if (!descriptor.GetControlSkin())
                    return;
                const ControlDescriptorList& children = descriptor.GetControlSkin()->GetChildren();
                for (uint32_t i = 0; i < children.GetCount(); ++i)
                    walk(*children[i], path + "/" + Utf8(children[i]->GetName()));
            };
        const RCPtrArray<LAppSkin>& skins = mAppRCPtr->GetSkins();
        for (uint32_t s = 0; s < skins.GetCount(); ++s) {
            const RCPtrArray<LControlDescriptor>& tops = skins[s]->GetDescriptors();
            // The path starts with the skin and the window and grows by one name per level, for
            // example Pellan:mainControl/viewDevice/labelVersion.
            for (uint32_t i = 0; i < tops.GetCount(); ++i)
                walk(*tops[i], Utf8(skins[s]->GetSkinName().name) + ":" + Utf8(tops[i]->GetName()));
        }
    }

    // Starts from the loaded control skins and not from the placed windows, so a control skin that
    // no window uses still contributes its looks. The checks in this body are EXPECTs because
    // GoogleTest's ASSERT macros need a function that returns void.
    Reached ReachFromControlSkins() const
    {
        Reached reached;
        for (const auto& [key, controlSkinRCPtr] : mControlSkins) {
            EXPECT_TRUE(controlSkinRCPtr) << Utf8(key.className) << ":" << Utf8(key.skinName);
            if (!controlSkinRCPtr)
                continue;
            const RCPtr<LookDescriptorList>& looks = controlSkinRCPtr->GetLooks();
            // The list itself, a slot in it and a look's base may each be null, and each is passed
            // over. Whether an empty slot is meant to be empty is checked in
            // EveryControlSkinAndLookItNamesResolves.
            for (uint32_t i = 0; looks && i < looks->GetCount(); ++i)
                if ((*looks)[i] && (*looks)[i]->GetBase())
                    reached.AddLook(*(*looks)[i]->GetBase());
        }
        return reached;
    }

    // Does not check the index: callers first assert the number of skins or loop up to GetCount().
    const LAppSkin& Skin(uint32_t index) const { return *mAppRCPtr->GetSkins()[index]; }

    // Searches the windows of one skin, not their children. Returns null when the name is absent,
    // so callers assert the result before they follow it.
    static const LControlDescriptor* FindTop(const LAppSkin& skin, const WChar* name)
    {
        const RCPtrArray<LControlDescriptor>& tops = skin.GetDescriptors();
        for (uint32_t i = 0; i < tops.GetCount(); ++i)
            if (tops[i]->GetName().Equals(name))
                return tops[i].Get();
        return nullptr;
    }

    // Finds direct children only; to reach a deeper control, callers go through each control skin
    // in turn. The negative index for an unknown name is turned into null before the cast, which
    // would otherwise make -1 into 4294967295.
    static const LControlDescriptor* FindChild(const LSkinDescriptor& controlSkin, const WChar* name)
    {
        const int32_t index = controlSkin.FindChild(WString(name));
        return index < 0 ? nullptr : controlSkin.GetChildren()[static_cast<uint32_t>(index)].Get();
    }

    RCPtr<LApplicationDescriptor> mAppRCPtr;
    // Keyed by class name and skin name together, so looking for a class means going through the
    // whole map and comparing key.className, as the tests below do.
    ControlSkinMap mControlSkins;
    nlohmann::json mDocument;
};

TEST_F(PanelApplicationDocument, HoldsTheCountsWrittenInIt)
{
    EXPECT_EQ("Koldivant", Utf8(mAppRCPtr->GetName()));
    // ASSERT and not EXPECT, because the next two lines index the list and need both entries.
    ASSERT_EQ(2u, mAppRCPtr->GetLocales().GetCount());
    EXPECT_EQ(kEnglish, mAppRCPtr->GetLocales()[0]);
    EXPECT_EQ(kGerman, mAppRCPtr->GetLocales()[1]);

    // Two skins, each with the same four windows; no other skin is added at load.
    struct Top { const WChar* name; const char* className; };
    const Top kTops[] = {
        {QSW("mainControl"), "ControlPanel.MainControl"},
        {QSW("dialogCalibrateFader"), "ControlPanel.CalibrateFaderDialog"},
        {QSW("contextMenu"), "Framework.PopupMenu"},
        {QSW("toolTip"), "Framework.ToolTip"},
    };
    const char* const kSkins[] = {"Pellan", "Lumen"};
    ASSERT_EQ(2u, mAppRCPtr->GetSkins().GetCount());
    for (uint32_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(kSkins[s]);
        EXPECT_EQ(kSkins[s], Utf8(Skin(s).GetSkinName().name));
        // The count and the four lookups work together: the lookups prove that each named window
        // is there, the count that there is no fifth.
        EXPECT_EQ(4u, Skin(s).GetDescriptors().GetCount());
        for (const Top& top : kTops) {
            const LControlDescriptor* descriptor = FindTop(Skin(s), top.name);
            ASSERT_NE(nullptr, descriptor) << Utf8(WString(top.name));
            EXPECT_EQ(top.className, Utf8(descriptor->GetClassName()));
        }
    }

    const Reached reached = ReachFromControlSkins();
    // Written in the document and reached from its control skins: nothing is left over.
    struct Count { const char* key; size_t expected; size_t reached; };
    // Each expected number is compared twice, with the array in the text and with what was
    // reached. A 59th part that no look uses would give 59 in the text and leave 58 reached; a
    // part built twice by the loader would give 58 in the text and 59 reached. For "controls" the
    // second number is the size of the loaded map, which also drops if two elements share class
    // and skin name.
    const Count kCounts[] = {
        {"colorizers", 28, reached.colorizers.size()},
        {"parts", 58, reached.parts.size()},
        {"nonClientLists", 14, reached.nonClientLists.size()},
        {"looks", 67, reached.looks.size()},
        {"controls", 52, mControlSkins.size()},
    };
    for (const Count& count : kCounts) {
        SCOPED_TRACE(count.key);
        EXPECT_EQ(count.expected, mDocument.at(count.key).size());
        EXPECT_EQ(count.expected, count.reached);
    }
    // Colours are written in the nine-character form, as the writer would write them.
    for (const nlohmann::json& colorizer : mDocument.at("colorizers")) {
        // Either key may be absent from a colorizer. The length matters to
        // RowsAndLinksTakeThePointerEverywhere, which reads the alpha from characters 7 and 8: a
        // seven-character colour would leave it an empty string, and std::stoi throws on that.
        for (const char* key : {"color", "gradientEndColor"}) {
            if (colorizer.contains(key)) {
                EXPECT_EQ(9u, colorizer.at(key).get<std::string>().size()) << colorizer.at("name");
            }
        }
    }
}

TEST_F(PanelApplicationDocument, EveryControlSkinAndLookItNamesResolves)
{
    int visited = 0;
    // A failed ASSERT leaves this lambda and not the test, so the walk carries on with the next
    // control. The counter is raised before the checks so that such a failure does not also spoil
    // the total at the end.
    ForEachDescriptor([&](const LControlDescriptor& descriptor, const std::string& path) {
        SCOPED_TRACE(path);
        ++visited;
        const RCPtr<LSkinDescriptor>& controlSkinRCPtr = descriptor.GetControlSkin();
        ASSERT_TRUE(controlSkinRCPtr);
        ASSERT_TRUE(descriptor.GetLayout());
        const std::string className = Utf8(descriptor.GetClassName());
        EXPECT_EQ(className, Utf8(controlSkinRCPtr->GetOwnerName()));
        // Leads from the loaded control skin back to the element it was written as, so that the
        // looks and children below are compared with the text and not with the loader's own idea
        // of them.
        const nlohmann::json* text = FindControlSkinText(className, Utf8(controlSkinRCPtr->GetSkinName()));
        ASSERT_NE(nullptr, text);

        // One slot per entry of the look list: the named look where a name is written.
        const nlohmann::json& lookList = text->at("lookList");
        // The sizes must agree before the loop, because the same index is used in the JSON list
        // and in the loaded one.
        ASSERT_EQ(lookList.size(), controlSkinRCPtr->GetLookCount());
        for (uint32_t i = 0; i < lookList.size(); ++i) {
            SCOPED_TRACE("look slot " + std::to_string(i));
            const RCPtr<LLookDescriptor>& lookRCPtr = (*controlSkinRCPtr->GetLooks())[i];
            // A null in the text has to stay an empty slot. If the loader dropped it, the looks
            // behind it would move up by one and controls that choose a look by slot number would
            // draw the wrong one.
            if (lookList[i].is_null()) {
                EXPECT_FALSE(lookRCPtr);
                continue;
            }
            ASSERT_TRUE(lookRCPtr);
            ASSERT_TRUE(lookRCPtr->GetBase());
            EXPECT_EQ(lookList[i].get<std::string>(), Utf8(lookRCPtr->GetBase()->GetName()));
        }
        // A control without children may leave out "subControls" altogether, which counts as none.
        const size_t children = text->contains("subControls") ? text->at("subControls").size() : 0;
        EXPECT_EQ(children, controlSkinRCPtr->GetChildren().GetCount());
    });
    // Counted in the document, per skin: the main window with its 38 controls, the dialog
    // with 13, the context menu with 15 and the tooltip.
    EXPECT_EQ(2 * (38 + 13 + 15 + 1), visited);
}

// The children that the controls bind by name, and the classes they cast them to.
struct BoundChild { const char* ownerClass; const WChar* child; const char* childClass; };
// Each row applies to all control skins of the owner class, whichever screen uses them: a
// Framework.Slider skin must hold both thumbStart and thumbEnd. The child must be a direct one.
// When a control binds another child by name, it needs a row here.
const BoundChild kBoundChildren[] = {
    {"ControlPanel.MainControl", QSW("viewDevice"), "ControlPanel.View.Device"},
    {"ControlPanel.View.Device", QSW("panelDriverStandardProperties"), "ControlPanel.Panel.DriverStandardProperties"},
    {"ControlPanel.View.Device", QSW("labelProductName"), "Framework.Label"},
    {"ControlPanel.View.Device", QSW("labelStreamingStatus"), "Framework.Label"},
    {"ControlPanel.View.Device", QSW("labelAttachedState"), "Framework.Label"},
    {"ControlPanel.View.Device", QSW("labelVersionNumber"), "Framework.Label"},
    {"ControlPanel.View.Device", QSW("buttonSupport"), "Framework.Button"},
    {"ControlPanel.View.Device", QSW("CalibrateFaderButton"), "Framework.Button"},
    {"ControlPanel.Panel.DriverStandardProperties", QSW("panelBufferSize"), "ControlPanel.Panel.BufferSize"},
    {"ControlPanel.Panel.DriverStandardProperties", QSW("panelSampleRate"), "ControlPanel.Panel.SampleRate"},
    {"ControlPanel.Panel.DriverStandardProperties", QSW("labelBufferInfo"), "Framework.Label"},
    {"ControlPanel.Panel.BufferSize", QSW("comboBoxBuffer"), "Framework.ComboBox"},
    {"ControlPanel.Panel.BufferSize", QSW("labelValue"), "Framework.Label"},
    {"ControlPanel.Panel.BufferSize", QSW("labelBufferSize"), "Framework.Label"},
    {"ControlPanel.Panel.BufferSize", QSW("labelBufferSizePow2"), "Framework.Label"},
    {"ControlPanel.Panel.BufferSize", QSW("buttonInc"), "Framework.Button"},
    {"ControlPanel.Panel.BufferSize", QSW("buttonDec"), "Framework.Button"},
    {"ControlPanel.Panel.BufferSize", QSW("slider"), "Framework.Slider"},
    {"ControlPanel.Panel.SampleRate", QSW("comboBoxSampleRate"), "Framework.ComboBox"},
    {"ControlPanel.CalibrateFaderDialog", QSW("crossFaderSlider"), "Framework.Slider"},
    {"ControlPanel.CalibrateFaderDialog", QSW("midiValueLabel"), "Framework.Label"},
    {"ControlPanel.CalibrateFaderDialog", QSW("minPositionLabel"), "Framework.Label"},
    {"ControlPanel.CalibrateFaderDialog", QSW("maxPositionLabel"), "Framework.Label"},
    {"ControlPanel.CalibrateFaderDialog", QSW("minValueLabel"), "Framework.Label"},
    {"ControlPanel.CalibrateFaderDialog", QSW("maxValueLabel"), "Framework.Label"},
    {"ControlPanel.CalibrateFaderDialog", QSW("instructionsTextLabel"), "Framework.Label"},
    {"ControlPanel.CalibrateFaderDialog", QSW("retryButton"), "Framework.Button"},
    {"ControlPanel.CalibrateFaderDialog", QSW("buttonClose"), "Framework.Button"},
    {"Framework.Slider", QSW("thumbStart"), "Framework.Button"},
    {"Framework.Slider", QSW("thumbEnd"), "Framework.Button"},
    {"Framework.ComboBox", QSW("listBox"), "Framework.ListBox"},
    {"Framework.ListBox", QSW("templateItem"), "Framework.ListBoxItem"},
    {"Framework.ScrollBar", QSW("channel"), "Framework.ScrollChannel"},
    {"Framework.ScrollBar", QSW("dec"), "Framework.Button"},
    {"Framework.ScrollBar", QSW("inc"), "Framework.Button"},
    {"Framework.ScrollChannel", QSW("thumb"), "Framework.Button"},
    {"Framework.PopupMenu", QSW("templateItem"), "Framework.MenuItem"},
    {"Framework.PopupMenu", QSW("hBar"), "Framework.ScrollBar"},
    {"Framework.PopupMenu", QSW("vBar"), "Framework.ScrollBar"},
    {"Framework.MenuItem", QSW("checkBox"), "Framework.Button"},
    {"Framework.MenuItem", QSW("hotKeyLabel"), "Framework.Label"},
};

// The look slots that the controls with named look states choose from, all filled.
struct LookSlots { const char* className; uint32_t slots; };
// The number is exact, not a minimum: a button skin with 13 or 15 entries fails, and with 14 the
// slots 0 to 13 must all hold a look.
const LookSlots kLookSlots[] = {
    {"Framework.Button", 14},  {"Framework.ListBoxItem", 14}, {"Framework.MenuItem", 14},
    {"Framework.ComboBox", 7}, {"Framework.Slider", 3},       {"Framework.ListBox", 3},
    {"Framework.PopupMenu", 3},
};

TEST_F(PanelApplicationDocument, EveryControlSkinHoldsWhatItsClassBinds)
{
    for (const BoundChild& bound : kBoundChildren) {
        SCOPED_TRACE(std::string(bound.ownerClass) + " " + Utf8(WString(bound.child)));
        // Counts the matches so that a row cannot pass by matching nothing, as it would if the
        // owner class were misspelt here or renamed in the document.
        int skinsOfClass = 0;
        for (const auto& [key, controlSkinRCPtr] : mControlSkins) {
            if (Utf8(key.className) != bound.ownerClass)
                continue;
            ++skinsOfClass;
            SCOPED_TRACE(Utf8(key.skinName));
            const LControlDescriptor* child = FindChild(*controlSkinRCPtr, bound.child);
            // Here the ASSERT stands in the test body itself, so the first missing child ends the
            // whole test and later rows are not reported in that run.
            ASSERT_NE(nullptr, child);
            EXPECT_EQ(bound.childClass, Utf8(child->GetClassName()));
        }
        // A lower bound, since a class may have several control skins in one application skin, as
        // labels and buttons with different appearances do.
        EXPECT_GE(skinsOfClass, 2) << "a control skin of the class in each skin";
    }
    for (const LookSlots& slots : kLookSlots) {
        SCOPED_TRACE(slots.className);
        int skinsOfClass = 0;
        for (const auto& [key, controlSkinRCPtr] : mControlSkins) {
            if (Utf8(key.className) != slots.className)
                continue;
            ++skinsOfClass;
            SCOPED_TRACE(Utf8(key.skinName));
            // Must hold before the loop, which indexes the look list up to the expected number of
            // slots.
            ASSERT_EQ(slots.slots, controlSkinRCPtr->GetLookCount());
            for (uint32_t i = 0; i < slots.slots; ++i)
                EXPECT_TRUE((*controlSkinRCPtr->GetLooks())[i]) << "slot " << i;
        }
        EXPECT_GE(skinsOfClass, 2);
    }
}

// A point where a look's client is fully transparent passes the pointer on to what lies
// below, so what must take clicks and hovering is filled: list and menu rows opaquely
// (the list's own colour under a row that is not hovered), the support link with a
// colour that cannot be seen. Alpha of every colour the client parts' colorizers use,
// by control skin.
struct FilledClient { const char* className; const char* skinPrefix; int minimumAlpha; };
// The alpha is compared as a minimum, so 255 demands a fully opaque colour, while 1 rules out
// nothing but a fully transparent one. The prefix narrows the check to some skins of a class: with
// "Link." other buttons are left out.
const FilledClient kFilledClients[] = {
    {"Framework.ListBoxItem", "", 255},
    {"Framework.MenuItem", "", 255},
    {"Framework.Button", "Link.", 1},
};

TEST_F(PanelApplicationDocument, RowsAndLinksTakeThePointerEverywhere)
{
    // Finds an element of one of the document's arrays by its name. The return type is written out
    // because a deduced one would copy the element. An unknown name records a failure and yields
    // an empty object, static so that the reference outlives the call; a lookup with at() on it
    // then throws and ends the test.
    const auto named = [&](const char* key, const std::string& name) -> const nlohmann::json& {
        for (const nlohmann::json& element : mDocument.at(key))
            if (element.at("name") == name)
                return element;
        ADD_FAILURE() << key << " " << name;
        static const nlohmann::json kNone = nlohmann::json::object();
        return kNone;
    };
    for (const FilledClient& filled : kFilledClients) {
        SCOPED_TRACE(std::string(filled.className) + " " + filled.skinPrefix);
        int skins = 0;
        for (const nlohmann::json& element : mDocument.at("controls")) {
            const std::string skin = element.at("skin");
            // rfind with position 0 can match nowhere but at the start, so this tests for a prefix
            // without searching the rest of the name.
            if (element.at("class") != filled.className || skin.rfind(filled.skinPrefix, 0) != 0)
                continue;
            ++skins;
            // Expects a name in each slot: get<std::string>() throws on a null entry. The three
            // classes checked here are also in kLookSlots, which demands that all their slots are
            // filled.
            for (const nlohmann::json& lookName : element.at("lookList")) {
                SCOPED_TRACE(skin + " " + lookName.get<std::string>());
                // The text refers to components by name, so the colour is reached in three steps:
                // look, its client part, that part's colorizer.
                const nlohmann::json& look = named("looks", lookName);
                const nlohmann::json& part = named("parts", look.at("clientPart").at("name"));
                ASSERT_TRUE(part.contains("colorizer"));
                const nlohmann::json& colorizer = named("colorizers", part.at("colorizer"));
                // Both ends of a gradient are checked, because a gradient that fades out would let
                // the pointer through at one end even if it starts opaque.
                for (const char* key : {"color", "gradientEndColor"}) {
                    if (!colorizer.contains(key))
                        continue;
                    const std::string color = colorizer.at(key);
                    // The last two of the nine characters are the alpha in hexadecimal. A colour
                    // ending in 01 gives 1, enough for a link but not for a row; one ending in FF
                    // gives 255 and passes both.
                    EXPECT_GE(std::stoi(color.substr(7, 2), nullptr, 16), filled.minimumAlpha) << color;
                }
            }
        }
        EXPECT_GE(skins, 2);
    }
}

TEST_F(PanelApplicationDocument, MainControlHasOneFixedSize)
{
    for (uint32_t s = 0; s < mAppRCPtr->GetSkins().GetCount(); ++s) {
        SCOPED_TRACE(Utf8(Skin(s).GetSkinName().name));
        const LControlDescriptor* main = FindTop(Skin(s), QSW("mainControl"));
        ASSERT_NE(nullptr, main);
        const LLayoutDescriptor& layout = *main->GetLayout();
        // Width and height, indexed by axis. Both numbers are exactly representable as floating
        // point, so comparing them with EXPECT_EQ needs no tolerance.
        const double kSize[2] = {324.0, 200.0};
        for (int axis = 0; axis < 2; ++axis) {
            SCOPED_TRACE(axis == 0 ? "x" : "y");
            EXPECT_EQ(SizeReference::Self, layout.size[axis].reference);
            EXPECT_EQ(kSize[axis], layout.size[axis].absOffset);
            // The lower and the upper limit are both pinned to the size itself, 324 to 324 across
            // and 200 to 200 down, with no relative share. Changing the panel's size therefore
            // means changing three values per axis in the document, or this test fails.
            for (const LLayoutDescriptor::LimitRecord* limit : {&layout.minSize[axis], &layout.maxSize[axis]}) {
                EXPECT_EQ(LimitReference::Self, limit->reference);
                EXPECT_EQ(0.0f, limit->relOffset);
                EXPECT_EQ(kSize[axis], limit->absOffset);
            }
        }
        // Asks the framework's own rule as well, so the test also notices if equal limits stop
        // meaning a fixed size.
        EXPECT_FALSE(LLayoutDescriptor::IsResizable(layout));

        // Its one child fills it.
        ASSERT_EQ(1u, main->GetControlSkin()->GetChildren().GetCount());
        EXPECT_EQ("viewDevice", Utf8(main->GetControlSkin()->GetChildren()[0]->GetName()));
    }
}

// What each screen shows before the device says anything: the children's own texts
// (English, German; null: none written) and whether the skin shows them. The panel's
// children the code switches itself start hidden where the screen starts so.
struct Initial {
    // The row is checked in each control skin of this class, so both application skins have to
    // start with the same texts and visibility.
    const char* ownerClass;
    const WChar* child;
    // Also decides whether a text may exist at all: with null, the child must have no LABEL entry.
    const char* english;
    // With null, the German text is not compared.
    const char* german;
    // The child's own flag, not whether it ends up on screen: the children of panelSampleRate are
    // listed as visible although the panel itself starts hidden.
    bool visible;
};
// The buffer size panel holds two variants of its label with the same text. labelBufferSize starts
// visible, while labelBufferSizePow2 and comboBoxBuffer start hidden, so the flags must be changed
// together if the starting variant changes.
const Initial kInitials[] = {
    {"ControlPanel.View.Device", QSW("labelProductName"), "KOLDIVANT", nullptr, true},
    {"ControlPanel.View.Device", QSW("labelAttachedState"), "Hardware Not Connected", "Hardware nicht verbunden", true},
    {"ControlPanel.View.Device", QSW("labelStreamingStatus"), "Not Streaming", "Kein Streaming", true},
    {"ControlPanel.View.Device", QSW("labelVersion"), "Version", "Version", true},
    {"ControlPanel.View.Device", QSW("labelVersionNumber"), "N/A", "k. A.", true},
    {"ControlPanel.View.Device", QSW("CalibrateFaderButton"), "Calibrate Crossfader", "Crossfader kalibrieren", true},
    {"ControlPanel.View.Device", QSW("panelDriverStandardProperties"), nullptr, nullptr, true},
    {"ControlPanel.Panel.DriverStandardProperties", QSW("panelBufferSize"), nullptr, nullptr, true},
    {"ControlPanel.Panel.DriverStandardProperties", QSW("panelSampleRate"), nullptr, nullptr, false},
    {"ControlPanel.Panel.BufferSize", QSW("labelValue"), "4096", nullptr, true},
    {"ControlPanel.Panel.BufferSize", QSW("labelBufferSize"), "Preferred Buffer Size", "Bevorzugte Puffergr\u00f6\u00dfe",
     true},
    {"ControlPanel.Panel.BufferSize", QSW("labelBufferSizePow2"), "Preferred Buffer Size",
     "Bevorzugte Puffergr\u00f6\u00dfe", false},
    {"ControlPanel.Panel.BufferSize", QSW("comboBoxBuffer"), nullptr, nullptr, false},
    {"ControlPanel.Panel.SampleRate", QSW("labelSampleRate"), "Sample Rate", "Abtastrate", true},
    {"ControlPanel.Panel.SampleRate", QSW("comboBoxSampleRate"), " ", nullptr, true},
};

TEST_F(PanelApplicationDocument, EveryScreenStartsWithTheTextsAndVisibilityOfTheShippedPanel)
{
    for (const Initial& initial : kInitials) {
        SCOPED_TRACE(std::string(initial.ownerClass) + " " + Utf8(WString(initial.child)));
        int skinsOfClass = 0;
        for (const auto& [key, controlSkinRCPtr] : mControlSkins) {
            if (Utf8(key.className) != initial.ownerClass)
                continue;
            ++skinsOfClass;
            SCOPED_TRACE(Utf8(key.skinName));
            const LControlDescriptor* child = FindChild(*controlSkinRCPtr, initial.child);
            ASSERT_NE(nullptr, child);
            EXPECT_EQ(initial.visible, child->GetLayout()->visible);
            LStringTable::Entry entry;
            // A child may have no string table at all, which counts the same as a table without a
            // LABEL entry.
            const bool hasText = child->GetStringTable() && child->GetStringTable()->GetEntry(QSW("LABEL"), entry);
            // Works in both directions: it fails when an expected text is missing and also when a
            // text turns up on a child that should have none.
            ASSERT_EQ(initial.english != nullptr, hasText);
            if (!hasText)
                continue;
            EXPECT_EQ(initial.english, Utf8(entry.texts[kEnglish]));
            if (initial.german) {
                EXPECT_EQ(initial.german, Utf8(entry.texts[kGerman]));
            }
        }
        EXPECT_GE(skinsOfClass, 2);
    }
}

// The sample-rate panel ships with its combo box and its label only: no rate buttons.
TEST_F(PanelApplicationDocument, TheSampleRatePanelHasNoRateButtons)
{
    int skinsOfClass = 0;
    for (const auto& [key, controlSkinRCPtr] : mControlSkins) {
        if (Utf8(key.className) != "ControlPanel.Panel.SampleRate")
            continue;
        ++skinsOfClass;
        SCOPED_TRACE(Utf8(key.skinName));
        // Collected as a set so that the order of the children does not matter, while a missing
        // child and an additional one both make the comparison fail.
        std::set<std::string> names;
        for (uint32_t i = 0; i < controlSkinRCPtr->GetChildren().GetCount(); ++i)
            names.insert(Utf8(controlSkinRCPtr->GetChildren()[i]->GetName()));
        EXPECT_EQ((std::set<std::string>{"comboBoxSampleRate", "labelSampleRate"}), names);
    }
    // Exactly two here, where the other tests accept more: a further control skin of this class
    // would need a look at this test.
    EXPECT_EQ(2, skinsOfClass);
}

// The support address names nothing real: https on a domain reserved for examples, and
// the support button shows that domain.
TEST_F(PanelApplicationDocument, TheSupportAddressIsAnExampleDomainTheButtonShows)
{
    for (uint32_t s = 0; s < mAppRCPtr->GetSkins().GetCount(); ++s) {
        const LAppSkin& skin = Skin(s);
        SCOPED_TRACE(Utf8(skin.GetSkinName().name));
        LStringTable::Entry entry;
        ASSERT_TRUE(skin.GetStringTable()->GetEntry(QSW("URL_SUPPORT"), entry));
        // Gathers the host from each language; a single entry at the end means that the languages
        // agree. Paths are not collected, so they may differ by language.
        std::set<std::string> hosts;
        for (uint32_t locale : {kEnglish, kGerman}) {
            SCOPED_TRACE(locale);
            const std::string address = Utf8(entry.texts[locale]);
            const std::string scheme = "https://";
            ASSERT_EQ(0u, address.rfind(scheme, 0)) << address;
            // The host runs from the end of the scheme to the next slash: with the scheme 8
            // characters long and a slash at position 23, it is the 15 characters from position 8.
            // Without a slash find gives npos, and npos - 8 still exceeds what is left, so substr
            // takes everything up to the end.
            const std::string host = address.substr(scheme.size(), address.find('/', scheme.size()) - scheme.size());
            const auto endsWith = [&](const std::string& suffix) {
                // The sizes are compared first because the subtraction is unsigned: for a host
                // shorter than the suffix it would wrap to a huge position and compare would
                // throw.
                return host.size() >= suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
            };
            EXPECT_TRUE(endsWith(".example") || endsWith("example.com") || endsWith("example.org") ||
                        endsWith("example.net"))
                << host;
            hosts.insert(host);
        }
        ASSERT_EQ(1u, hosts.size()) << "one address in every language";

        // FindChild does not search deeper levels, so the button is reached step by step, from the
        // window through the control skin of its view.
        const LControlDescriptor* main = FindTop(skin, QSW("mainControl"));
        ASSERT_NE(nullptr, main);
        const LControlDescriptor* view = FindChild(*main->GetControlSkin(), QSW("viewDevice"));
        ASSERT_NE(nullptr, view);
        const LControlDescriptor* button = FindChild(*view->GetControlSkin(), QSW("buttonSupport"));
        ASSERT_NE(nullptr, button);
        LStringTable::Entry label;
        ASSERT_TRUE(button->GetStringTable()->GetEntry(QSW("LABEL"), label));
        // The label must equal the host exactly, without scheme or path. When the address changes,
        // the button's English text has to change with it.
        EXPECT_EQ(*hosts.begin(), Utf8(label.texts[kEnglish]));
    }
}

// Where the screens look their texts up, and the English text where the screens fix it
// (null: any text).
enum class Table { Skin, MainControl, Instructions };
struct Text { Table table; const WChar* id; const char* english; };
// Texts given here are compared character by character, including double spaces and line breaks,
// so rewording one in the document means editing it here too. An id may occur once per table: the
// hardware error texts are in the skin's table and again in the main control's, and each copy is
// checked by itself.
const Text kTexts[] = {
    {Table::Skin, QSW("ATTACHED_STATE_ATTACHED"), "Hardware Connected"},
    {Table::Skin, QSW("ATTACHED_STATE_NOT_ATTACHED"), "Hardware Not Connected"},
    {Table::Skin, QSW("STREAMING_STATUS_STREAMING"), "Streaming"},
    {Table::Skin, QSW("STREAMING_STATUS_NOT_STREAMING"), "Not Streaming"},
    {Table::Skin, QSW("URL_SUPPORT"), nullptr},
    {Table::Skin, QSW("SAMPLE_RATE_NOT_SUPPORTED_TITLE"), "Vosk KOLDIVANT Error"},
    {Table::Skin, QSW("SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_1"), "The Sample Rate"},
    {Table::Skin, QSW("SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_2"),
     "is not supported by this control panel, but the driver reports that it is available.  Please download and "
     "install the latest driver package for your device."},
    {Table::Skin, QSW("HARDWARE_CONFIG_ERROR_TITLE"), "Error"},
    {Table::Skin, QSW("HARDWARE_CONFIG_ERROR_MESSAGE"),
     "This control panel must exit because the Driver Interface process was not found. If this error persists, "
     "you may need to reinstall the driver package."},
    // The main control reads them from its own table.
    {Table::MainControl, QSW("HARDWARE_CONFIG_ERROR_TITLE"), "Error"},
    {Table::MainControl, QSW("HARDWARE_CONFIG_ERROR_MESSAGE"),
     "This control panel must exit because the Driver Interface process was not found. If this error persists, "
     "you may need to reinstall the driver package."},
    {Table::Instructions, QSW("LABEL_TESTING_CROSSFADER"), "Move the crossfader from right to left two times."},
    {Table::Instructions, QSW("LABEL_SUCCESS"),
     "The crossfader has been successfully calibrated. You can verify the calibration using the slider below."},
    {Table::Instructions, QSW("LABEL_FAILURE"),
     "The crossfader has failed to calibrate. Try adjusting the speed you move the fader."},
    {Table::Instructions, QSW("LABEL_MIDI_FAILURE"),
     "Failed to successfully send the calibration command to the Vosk KOLDIVANT device."},
    {Table::Instructions, QSW("LABEL_DEVICE_NOT_CONNECTED"),
     "The Vosk KOLDIVANT is not connected.\n\nYou must connect the device to calibrate \nthe crossfader."},
};

TEST_F(PanelApplicationDocument, EverySkinHoldsTheTextsTheScreensLookUp)
{
    for (uint32_t s = 0; s < mAppRCPtr->GetSkins().GetCount(); ++s) {
        const LAppSkin& skin = Skin(s);
        SCOPED_TRACE(Utf8(skin.GetSkinName().name));
        const LControlDescriptor* main = FindTop(skin, QSW("mainControl"));
        const LControlDescriptor* dialog = FindTop(skin, QSW("dialogCalibrateFader"));
        ASSERT_NE(nullptr, main);
        ASSERT_NE(nullptr, dialog);
        const LControlDescriptor* instructions = FindChild(*dialog->GetControlSkin(), QSW("instructionsTextLabel"));
        ASSERT_NE(nullptr, instructions);
        // Indexed by the numeric value of Table, so the order must follow the enumerators: Skin 0,
        // MainControl 1, Instructions 2. A new enumerator needs its table at the matching place. A
        // null table is tolerated here and caught by the ASSERT in the loop.
        const LStringTable* tables[] = {skin.GetStringTable().Get(), main->GetStringTable().Get(),
                                        instructions->GetStringTable().Get()};
        for (const Text& text : kTexts) {
            SCOPED_TRACE(Utf8(WString(text.id)));
            const LStringTable* table = tables[static_cast<int>(text.table)];
            ASSERT_NE(nullptr, table);
            LStringTable::Entry entry;
            ASSERT_TRUE(table->GetEntry(text.id, entry));
            // Presence is checked apart from content, so a language that is missing altogether is
            // reported as such and not as an empty text.
            ASSERT_EQ(1u, entry.texts.count(kEnglish));
            ASSERT_EQ(1u, entry.texts.count(kGerman));
            // The German wording is free; it merely has to be there. The English one is fixed
            // where the row gives it.
            EXPECT_FALSE(entry.texts[kGerman].IsEmpty());
            if (text.english)
                EXPECT_EQ(text.english, Utf8(entry.texts[kEnglish]));
            else
                EXPECT_FALSE(entry.texts[kEnglish].IsEmpty());
        }
    }
}

TEST_F(PanelApplicationDocument, EveryImageItsPartsNameLoadsFromTheResources)
{
    const Reached reached = ReachFromControlSkins();
    std::set<std::string> images;
    for (const LVisualPartDescriptor* part : reached.parts) {
        const ImageRef& image = part->GetImage();
        // A part may draw without an image, with nothing to load or measure.
        if (image.file.IsEmpty())
            continue;
        SCOPED_TRACE(Utf8(part->GetName()));
        images.insert(Utf8(image.file));
        // Loaded once per part and not once per file, because parts that share an image each have
        // their own rectangle to check against it.
        const RCPtr<LBitmap> bitmapRCPtr = LBitmap::Load(image.file);
        ASSERT_TRUE(bitmapRCPtr) << Utf8(image.file);
        // The part's rectangle lies inside the image.
        EXPECT_LE(image.x + part->GetWidth(), bitmapRCPtr->GetWidth());
        // Touching the edge is allowed: a part 20 high at y 40 needs an image at least 60 high.
        EXPECT_LE(image.y + part->GetHeight(), bitmapRCPtr->GetHeight());
    }
    const std::set<std::string> kImages = {"::button.png", "::checkMark.png", "::driverComboBox.png",
                                           "::scrollThumb.png", "::sliderThumb.png"};
    // Compared as whole sets, so an image that is no longer used fails the test just as a new one
    // does.
    EXPECT_EQ(kImages, images);
}

// The program's own road: the control factory loads the skins from the resources in the
// language the user asks for, and the screens' texts come in it.
TEST(PanelApplicationDocumentLoading, TheFactoryLoadsItInEitherLanguage)
{
    // The expected texts differ between the two languages, so a factory that ignored the requested
    // locale would fail at least one case.
    struct Case { uint32_t locale; const char* attached; const char* notStreaming; };
    const Case kCases[] = {
        {kEnglish, "Hardware Connected", "Not Streaming"},
        {kGerman, "Hardware verbunden", "Kein Streaming"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.locale);
        // A new factory for each language, so the second case cannot be answered from skins that
        // the first one loaded.
        RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
        ASSERT_EQ(QS_S_OK, factoryRCPtr->LoadSkins(QSW("::"), c.locale));
        EXPECT_EQ(LControlFactory::kJsonBackend, factoryRCPtr->GetBackendKind());
        EXPECT_EQ(2, factoryRCPtr->GetSkinCount());
        // No skin is selected beforehand: loading alone has to leave one current, and its table
        // has to be in the requested language.
        const RCPtr<LStringTable> tableRCPtr = factoryRCPtr->GetCurrentSkinStringTable();
        ASSERT_TRUE(tableRCPtr);
        // Shared by both lookups. Their results are checked too, so a failed second lookup is
        // noticed even if the text of the first is still in here.
        WString text;
        EXPECT_TRUE(tableRCPtr->GetString(QSW("ATTACHED_STATE_ATTACHED"), text));
        EXPECT_EQ(c.attached, Utf8(text));
        EXPECT_TRUE(tableRCPtr->GetString(QSW("STREAMING_STATUS_NOT_STREAMING"), text));
        EXPECT_EQ(c.notStreaming, Utf8(text));
    }
}

} // namespace ApplicationDocumentTests
} // namespace QS
