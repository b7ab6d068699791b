/*
 * Writes a small application to disk as two skin documents and loads it back as the model the
 * editor's tests work on. Small helpers build the repeated JSON pieces, and two functions assemble
 * them into the application document and the separately stored control skin of its toolbar.
 * Entries refer to each other by name, so a renamed one must be changed wherever it is mentioned.
 * WriteEditorTestSkinDocuments has to run before LoadEditorTestSkin, with the same folder; the
 * loader then changes one look in memory only.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "tests/Support/EditorKit.h"

// The application under edit in the editor's tests, written as the documents the skin
// storage reads, so that its model is exactly what a loaded application gives the editor.
namespace TestSupport {

using namespace QS;
using SkinJson = nlohmann::ordered_json;

namespace {

// One axis with a fixed position and size: the relative offsets are all 0.0, so only the absolute
// ones count.
SkinJson SkinPlacement(int32_t position, int32_t size)
{
    const auto limit = [] { return SkinJson{{"reference", "self"}, {"relOffset", 0.0}, {"absOffset", 0}}; };
    return SkinJson{{"position",
                 {{"anchor", 0.0}, {"docked", false}, {"reference", "client"}, {"relOffset", 0.0}, {"absOffset", position}}},
                {"size", {{"reference", "self"}, {"relOffset", 0.0}, {"absOffset", size}}},
                {"minSize", limit()},
                {"maxSize", limit()}};
}

// Splits a rectangle into its two axes: (0, 24, 640, 32) gives x position 0 with size 640 and y
// position 24 with size 32.
SkinJson Layout(int32_t x, int32_t y, int32_t width, int32_t height, int32_t tabStop = 0)
{
    return SkinJson{{"clip", true},          {"zOrder", 0},   {"tabStop", tabStop},
                {"visible", true},       {"lOrder", 0},   {"xPlacement", SkinPlacement(x, width)},
                {"yPlacement", SkinPlacement(y, height)}};
}

// English and German texts of one id; German left out when null.
SkinJson Text(const char* id, const char* english, const char* german = nullptr)
{
    // array() is spelled out because nlohmann json guesses between array and object from a brace
    // list. Text("TOOLTIP", "The header") ends with one string, Text("LABEL", "Main", "Haupt")
    // with two, lcid 9 before 7.
    SkinJson strings = SkinJson::array({{{"lcid", 9}, {"text", english}}});
    if (german != nullptr)
        strings.push_back({{"lcid", 7}, {"text", german}});
    return SkinJson{{"id", id}, {"help", ""}, {"strings", strings}};
}

// The value is a JSON string whatever the type: an integer 3 is written as "3", a bool as "false".
SkinJson Param(const char* id, const char* type, const char* value)
{
    return SkinJson{{"id", id}, {"type", type}, {"value", value}};
}

// The class and skin together name the control skin that supplies the control's children and
// looks. Texts, create parameters and storage are not set here; callers add those keys to the
// result.
SkinJson Control(const char* name, const char* className, const char* skin, SkinJson layout)
{
    return SkinJson{{"name", name}, {"class", className}, {"skin", skin}, {"layout", std::move(layout)}};
}

// Serves the entries of the non-client lists as well as the client parts of looks, since both take
// the same form, here with no offset on any side.
SkinJson ClientPart(const char* part)
{
    return SkinJson{{"name", part}, {"offsetLeft", 0}, {"offsetTop", 0}, {"offsetRight", 0}, {"offsetBottom", 0}};
}

SkinJson LabelText(const char* part)
{
    return SkinJson{{"xAlignment", 0.5}, {"xRelOffset", {0.0, 1.0}}, {"xAbsOffset", {0, 0}}, {"yAlignment", 0.5},
                {"yRelOffset", {0.0, 1.0}},  {"yAbsOffset", {0, 0}},     {"part", part}};
}

// Built from the bottom up: colorizers, parts, non-client lists, looks, control skins, then skins.
// "panelFill" colours "panelPart", which "panelLook" uses, which the panel skins list.
SkinJson ApplicationDocument()
{
    SkinJson document;
    document["version"] = 2;
    document["name"] = "EditorTest";
    document["locales"] = {9, 7};
    document["colorizers"] = {
        {{"name", "panelFill"}, {"type", "solid"}, {"color", "#30404CFF"}},
        {{"name", "textInk"}, {"type", "solid"}, {"color", "#F0F0F0FF"}},
        {{"name", "*edgeInk"}, {"type", "solid"}, {"color", "#80A0C0FF"}},
    };
    // A leading asterisk belongs to the name, and references repeat it: "*edgePart" asks for
    // "*edgeInk".
    document["parts"] = {
        {{"name", "panelPart"}, {"width", 1}, {"height", 1}, {"resize", "stretch"}, {"colorizer", "panelFill"}},
        {{"name", "textPart"}, {"width", 1}, {"height", 1}, {"resize", "stretch"}, {"colorizer", "textInk"}},
        {{"name", "*edgePart"}, {"width", 1}, {"height", 1}, {"resize", "stretch"}, {"colorizer", "*edgeInk"}},
    };
    document["nonClientLists"] = {
        {{"name", "panelFrame"}, {"parts", {ClientPart("*edgePart")}}},
        {{"name", "*buttonFrame"}, {"parts", {ClientPart("*edgePart")}}},
    };
    // The three looks cover a frame without text, text without a frame, and both together.
    document["looks"] = {
        {{"name", "panelLook"}, {"clientPart", ClientPart("panelPart")}, {"nonClientList", "panelFrame"}},
        {{"name", "labelLook"}, {"clientPart", ClientPart("panelPart")}, {"text", LabelText("textPart")}},
        {{"name", "*buttonLook"},
         {"clientPart", ClientPart("panelPart")},
         {"nonClientList", "*buttonFrame"},
         {"text", LabelText("textPart")}},
    };
    // Skin "Main": the main panel with children and grandchildren of several classes, one
    // child without a name, a child whose control skin is stored on its own, texts in
    // English and German and create parameters of the four types; and a second top-level
    // control. A descriptor's children are its control skin's, so each panel that places
    // children has a skin name of its own.
    SkinJson toolbar = Control("toolbar", "Framework.Panel", "Framed", Layout(0, 24, 640, 32));
    // The "controls" below have no entry for Framework.Panel with skin "Framed"; its document is
    // written to Framework.Panel/Framed.skn, so class, skin and file path must change together.
    toolbar["storage"] = "external";
    SkinJson header = Control("header", "Framework.Label", "Main", Layout(0, 0, 640, 24));
    // "TOOLTIP" has no German text, which gives the tests an id with a missing translation. The
    // finished header is copied into both the "Main" and the "Wide" panel skin.
    header["stringTable"] = {Text("LABEL", "Editor test", "Editortest"), Text("TOOLTIP", "The header")};
    SkinJson anonymous = Control("", "Framework.Label", "Main", Layout(0, 60, 100, 20));
    SkinJson name = Control("textName", "Framework.TextBox", "Main", Layout(0, 84, 200, 20, 3));
    // An empty list that is present, unlike the other children, which have no such key. An empty
    // pair of braces would store null instead.
    name["createParams"] = SkinJson::array();
    // The step that makes a grandchild: sidePanel places group through skin "Side", and group
    // places caption through skin "Group".
    SkinJson group = Control("group", "Framework.Panel", "Group", Layout(0, 0, 200, 100));
    // Entries are told apart by class and skin together, so panel, label, button and text box can
    // each have a "Main". The button's look list ends in a null, a slot without a look.
    document["controls"] = {
        {{"class", "Framework.Panel"}, {"skin", "Main"}, {"lookList", {"panelLook"}},
         {"subControls", {header, toolbar, anonymous, name}}},
        {{"class", "Framework.Panel"},
         {"skin", "Side"},
         {"lookList", {"panelLook"}},
         {"subControls", {group, Control("buttonApply", "Framework.Button", "Main", Layout(0, 110, 80, 24, 1))}}},
        {{"class", "Framework.Panel"}, {"skin", "Group"}, {"lookList", {"panelLook"}},
         {"subControls", {Control("caption", "Framework.Label", "Main", Layout(0, 0, 200, 20))}}},
        {{"class", "Framework.Panel"}, {"skin", "Wide"}, {"lookList", {"panelLook"}}, {"subControls", {header}}},
        {{"class", "Framework.Label"}, {"skin", "Main"}, {"lookList", {"labelLook"}}},
        {{"class", "Framework.Button"}, {"skin", "Main"}, {"lookList", {"*buttonLook", "labelLook", nullptr}}},
        {{"class", "Framework.TextBox"}, {"skin", "Main"}, {"lookList", {"labelLook"}}},
    };

    SkinJson main = Control("main", "Framework.Panel", "Main", Layout(0, 0, 640, 480));
    main["stringTable"] = {Text("LABEL", "Main", "Haupt"), Text("ITEM.1", "First", "Erstes")};
    main["createParams"] = {Param("NOT_FOCUSABLE", "bool", "false"), Param("ITEM_COUNT", "integer", "3"),
                            Param("GAIN", "real", "0.5"), Param("CAPTION", "string", "Mixer")};
    SkinJson side = Control("sidePanel", "Framework.Panel", "Side", Layout(0, 0, 200, 300));

    SkinJson mainSkin;
    mainSkin["name"] = "Main";
    mainSkin["font"] = {{"family", "DejaVu Sans"}, {"size", 9.0}, {"style", 0}};
    mainSkin["stringTable"] = {Text("APP_TITLE", "Editor test", "Editortest")};
    // main must stay first: LoadEditorTestSkin takes the first descriptor for its override.
    mainSkin["subControls"] = {main, side};

    // Skin "Main" with the suffix "Wide": a wider main panel with the header alone.
    SkinJson wideSkin;
    wideSkin["name"] = "Main";
    wideSkin["suffixes"] = {"Wide"};
    // Only the panel grows, from 640 to 960; the header it shares with skin "Main" keeps its width
    // of 640.
    wideSkin["subControls"] = {Control("main", "Framework.Panel", "Wide", Layout(0, 0, 960, 480))};

    // mainSkin comes first because LoadEditorTestSkin picks it by index 0.
    document["skins"] = {mainSkin, wideSkin};
    return document;
}

// The panel skin "Framed", a control skin document of its own.
SkinJson FramedSkinDocument()
{
    // The document names neither its class nor its skin; the folder and the file name carry them.
    // Its top-level "lookList" and "subControls" are those of the control skin itself, while
    // "controls" holds the button skin that both children use.
    SkinJson document;
    document["colorizers"] = {{{"name", "*framedFill"}, {"type", "solid"}, {"color", "#202830FF"}}};
    document["parts"] = {
        {{"name", "*framedPart"}, {"width", 1}, {"height", 1}, {"resize", "stretch"}, {"colorizer", "*framedFill"}}};
    document["looks"] = {{{"name", "*framedLook"}, {"clientPart", ClientPart("*framedPart")}},
                         {{"name", "framedButtonLook"}, {"clientPart", ClientPart("*framedPart")}}};
    document["controls"] = {{{"class", "Framework.Button"}, {"skin", "Framed"}, {"lookList", {"framedButtonLook"}}}};
    document["lookList"] = {"*framedLook"};
    SkinJson play = Control("buttonPlay", "Framework.Button", "Framed", Layout(4, 4, 60, 24, 1));
    play["stringTable"] = {Text("LABEL", "Play", "Abspielen")};
    // buttonPlay covers 4 to 64, so 68 leaves a gap of 4. With a top of 4 and a height of 24 the
    // buttons end at 28, inside the toolbar's height of 32.
    document["subControls"] = {play, Control("buttonStop", "Framework.Button", "Framed", Layout(68, 4, 60, 24, 2))};
    return document;
}

void WriteJson(const std::filesystem::path& path, const SkinJson& document)
{
    // An ofstream does not create folders, so the parent is made first; one that already exists is
    // left as it is. Truncating replaces the document of an earlier run.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << document.dump(1, '\t');
}

std::filesystem::path NativePath(const WString& folder)
{
    // Going through char16_t makes the path constructor read the text as UTF-16 and convert it to
    // the platform's own encoding.
    return std::filesystem::path(std::u16string(folder.GetString()));
}

} // namespace

void WriteEditorTestSkinDocuments(const WString& sourceFolder)
{
    const std::filesystem::path root = NativePath(sourceFolder);
    WriteJson(root / "AppSkins" / "Application.dsc", ApplicationDocument());
    WriteJson(root / "AppSkins" / "Framework.Panel" / "Framed.skn", FramedSkinDocument());
}

// Gives null when the documents do not load, so callers have to check before using the model.
RCPtr<LApplicationDescriptor> LoadEditorTestSkin(const WString& sourceFolder)
{
    RCPtr<LApplicationDescriptor> applicationRCPtr;
    ControlSkinMap controlSkins;
    const WString folder(std::u16string((NativePath(sourceFolder) / "AppSkins").u16string()).c_str());
    if (LoadApplicationDocument(applicationRCPtr, controlSkins, folder,
                                WString(SkinDocumentNames::kApplicationDocument)) < 0)
        return RCPtr<LApplicationDescriptor>();
    // A look list with overrides, which the documents cannot write: the main panel's
    // only look with its non-client list taken away.
    const RCPtr<LAppSkin>& skinRCPtr = applicationRCPtr->GetSkins()[0];
    // Index 0 twice reaches the "main" control of skin "Main"; another order in
    // ApplicationDocument would put the override on a different control.
    const RCPtr<LControlDescriptor>& mainRCPtr = skinRCPtr->GetDescriptors()[0];
    if (const RCPtr<LSkinDescriptor>& controlSkinRCPtr = mainRCPtr->GetControlSkin()) {
        if (const RCPtr<LookDescriptorList>& looksRCPtr = controlSkinRCPtr->GetLooks()) {
            // Replaces the "panelFrame" list that "panelLook" brings along. Where the control
            // skin, its looks or the first look are missing, the application is returned as
            // loaded.
            if (looksRCPtr->GetCount() > 0 && (*looksRCPtr)[0])
                (*looksRCPtr)[0]->SetOverrides(nullptr, LNonClientList::EmptyList(), nullptr);
        }
    }
    return applicationRCPtr;
}

} // namespace TestSupport
