/*
 * Opens one editor panel in a window built from a trimmed private copy of the editor's skin
 * document. The constructor cuts the copy down, adds a host control skin and a top control that
 * holds the panel, reads the result into descriptors, puts the caller's create function on the
 * panel's descriptor and makes the window. A step that fails records a test failure and returns,
 * leaving the later members null. Initialize's answer travels through one shared static slot,
 * reset just before the window is made and read just after.
 */
#include "tests/Support/EditorPanelHost.h"

#include <gtest/gtest.h>

#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinReader.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/Support/TestText.h"

namespace TestSupport {

using namespace QS;
using Json = nlohmann::json;

namespace EditorPanelHostDetail {
// One slot serves every instantiation of InitializeProbe, so a later panel's answer overwrites an
// earlier one; the constructor therefore copies it into the host.
Result& LastInitializeResult()
{
    static Result result = kInitializeNotRun;
    return result;
}
} // namespace EditorPanelHostDetail

namespace {

// The host's own control skin: a test fixture, never part of the editor's document.
constexpr char kHostSkin[] = "Skinning.PanelHost";
constexpr int32_t kHostWidth = 800;
constexpr int32_t kHostHeight = 640;

using TestSupport::Utf8;

// One length: a share of the named reference plus an absolute amount. ("parent", 1.0, 0) is the
// parent's whole extent, ("self", 0.0, 800) a fixed 800.
Json Reference(const char* kind, double relOffset, int32_t absOffset)
{
    return Json{{"reference", kind}, {"relOffset", relOffset}, {"absOffset", absOffset}};
}

// An axis at `position` of the parent's client area; a fixed size, or the parent's
// whole extent when `size` is 0.
Json Placement(int32_t position, int32_t size)
{
    Json placement;
    placement["position"] = Json{{"anchor", 0.0}, {"docked", false}, {"reference", "parent"}, {"relOffset", 0.0},
                                 {"absOffset", position}};
    // The top control passes 800 and 640 and gets fixed sizes; the panel passes 0 for both and so
    // fills the top control.
    placement["size"] = size > 0 ? Reference("self", 0.0, size) : Reference("parent", 1.0, 0);
    placement["minSize"] = Reference("self", 0.0, 0);
    placement["maxSize"] = Reference("self", 0.0, 0);
    return placement;
}

Json Layout(int32_t width, int32_t height)
{
    return Json{{"clip", true},        {"zOrder", 0},
                {"tabStop", 0},        {"visible", true},
                {"lOrder", 0},         {"xPlacement", Placement(0, width)},
                {"yPlacement", Placement(0, height)}};
}

// The first entry of "controls" of that class and skin, as the reader takes it.
Json* FindControlSkin(Json& document, const std::string& className, const std::string& skinName)
{
    // contains is asked first because operator[] on a mutable object would add a null "controls"
    // when the key is missing.
    Json* controls = document.contains("controls") ? &document["controls"] : nullptr;
    if (controls == nullptr || !controls->is_array())
        return nullptr;
    for (Json& element : *controls) {
        if (element.value("class", "") == className && element.value("skin", "") == skinName)
            return &element;
    }
    return nullptr;
}

// The editor's document cut down to what the panel's window reads: every shared
// component, and of "controls" the entries of the control skins the panel places, at any
// depth, in their order; no top-level controls. Reading all of "controls" would build
// every dialog of the editor for each panel.
Json PanelDocument(const Json& editorDocument, const std::string& panelClass, const std::string& panelSkin)
{
    Json document = Json::object();
    for (auto it = editorDocument.begin(); it != editorDocument.end(); ++it) {
        if (it.key() != "controls" && it.key() != "subControls")
            document[it.key()] = it.value();
    }
    // Both arrays are set before the early return below, so without usable "controls" the caller
    // searches an empty list and reports the missing control skin.
    document["subControls"] = Json::array();
    document["controls"] = Json::array();
    const auto controls = editorDocument.find("controls");
    if (controls == editorDocument.end() || !controls->is_array())
        return document;

    using SkinKey = std::pair<std::string, std::string>;
    const auto keyOf = [](const Json& element) {
        return SkinKey(element.value("class", ""), element.value("skin", ""));
    };
    // placed holds every class and skin pair met so far, pending those whose children are still to
    // be looked at. Only a pair new to placed is queued, so the search ends even if skins place
    // each other: with A placing B and B placing A, each is expanded once.
    std::set<SkinKey> placed{{panelClass, panelSkin}};
    std::vector<SkinKey> pending{{panelClass, panelSkin}};
    while (!pending.empty()) {
        // A copy, not a reference: pop_back destroys the element, and the push_back below may move
        // the rest.
        const SkinKey key = pending.back();
        pending.pop_back();
        for (const Json& element : *controls) {
            // The scan goes on after a match, so children are gathered from every entry that has
            // this pair.
            if (!element.is_object() || keyOf(element) != key)
                continue;
            const auto children = element.find("subControls");
            if (children != element.end() && children->is_array()) {
                for (const Json& child : *children) {
                    if (child.is_object() && placed.insert(keyOf(child)).second)
                        pending.push_back(keyOf(child));
                }
            }
        }
    }
    // A second pass over the source keeps the document's order, which the search does not follow.
    // Entries that are not objects are copied untested, since value in keyOf throws on them.
    for (const Json& element : *controls) {
        if (!element.is_object() || placed.count(keyOf(element)) != 0)
            document["controls"].push_back(element);
    }
    return document;
}

// Walks the path through the control skins that place each step and erases its last
// step; false when a step is missing.
bool RemoveChild(Json& document, Json* controlSkin, std::u16string_view path)
{
    while (controlSkin != nullptr) {
        // For "inheritsFromPanel/buttonFromParent" the slash is at 17: the first round finds
        // "inheritsFromPanel", moves to that child's control skin and keeps the path from 18 on.
        // The second round finds no slash, so substr takes the whole rest and that child is
        // erased.
        const size_t slash = path.find(u'/');
        const std::string step = Utf8(path.substr(0, slash));
        if (!controlSkin->contains("subControls"))
            return false;
        Json& children = (*controlSkin)["subControls"];
        auto found = children.end();
        for (auto it = children.begin(); it != children.end(); ++it) {
            if (it->value("name", "") == step) {
                found = it;
                break;
            }
        }
        if (found == children.end())
            return false;
        if (slash == std::u16string_view::npos) {
            // The child goes from the control skin itself, so every control in this copy that uses
            // the same skin loses it.
            children.erase(found);
            return true;
        }
        // Null when the child's control skin has no entry in the copy; the loop then ends and the
        // answer is false.
        controlSkin = FindControlSkin(document, found->value("class", ""), found->value("skin", ""));
        path = path.substr(slash + 1);
    }
    return false;
}

} // namespace

// The recorder is made before anything can fail, so ValueChanges and ClearValueChanges also work
// on a host whose construction stopped early. The kit is kept by reference and must outlive the
// host.
EditorPanelHost::EditorPanelHost(EditorKit& kit, std::u16string_view className,
                                 LControlFactory::CreateFunction create, Options options)
    : mKit(kit), mRecorderRCPtr(NotificationRecorder::Create())
{
    const Json* editorDocument = EditorSkinDocument();
    if (editorDocument == nullptr) {
        // ADD_FAILURE with a return, because gtest's fatal assertions cannot be used in a
        // constructor. The test runs on after it and has to check InitializeResult or
        // PanelControl.
        ADD_FAILURE() << "the editor's skin document is not among the program's resources or does not parse";
        return;
    }
    const std::string panelClass = Utf8(className);
    // The host's panel and window go into a copy; the parsed document serves every test.
    Json document = PanelDocument(*editorDocument, panelClass, Utf8(options.skinName));
    Json* panelSkin = FindControlSkin(document, panelClass, Utf8(options.skinName));
    if (panelSkin == nullptr) {
        ADD_FAILURE() << "the editor's skin document has no control skin of \"" << panelClass << "\" ("
                      << Utf8(options.skinName) << ")";
        return;
    }
    // This has to come before the host's skin is appended: the push_back on "controls" may move
    // its elements and leave panelSkin dangling.
    if (!options.removedChild.empty() && !RemoveChild(document, panelSkin, options.removedChild)) {
        ADD_FAILURE() << "the panel's layout has no child \"" << Utf8(options.removedChild) << "\"";
        return;
    }

    const std::string hostClass = Utf8(options.hostClass);
    const std::string topName = Utf8(options.topName);
    const std::string panelName = Utf8(options.panelName);
    Json panelChild{{"name", panelName},
                    {"class", panelClass},
                    {"skin", Utf8(options.skinName)},
                    {"createParams", Json::array()},
                    {"layout", Layout(0, 0)}};
    // Each pair becomes an entry with a single text under lcid 9; without texts the panel gets no
    // "stringTable" key at all.
    if (!options.panelTexts.empty()) {
        Json table = Json::array();
        for (const auto& [id, text] : options.panelTexts)
            table.push_back(Json{{"id", Utf8(id)}, {"strings", Json::array({Json{{"lcid", 9}, {"text", Utf8(text)}}})}});
        panelChild["stringTable"] = table;
    }
    document["controls"].push_back(Json{{"class", hostClass},
                                        {"skin", kHostSkin},
                                        {"lookList", Json::array({"Skinning.PanelLook"})},
                                        {"subControls", Json::array({panelChild})}});
    document["subControls"].push_back(Json{{"name", topName},
                                           {"class", hostClass},
                                           {"skin", kHostSkin},
                                           {"createParams", Json::array()},
                                           {"layout", Layout(kHostWidth, kHostHeight)}});

    try {
        // Declared before the reader that is given it, so that it is destroyed after the reader.
        SeparateSkinCache cache;
        JsonSkinReader reader(WString(SkinDocumentNames::kResourceFolder), document, cache);
        mSkinRCPtr = reader.ReadAppSkinDocument(WString(SkinDocumentNames::kFrameworkSkinningSkin));
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the host's copy of the editor's skin did not read: " << error.what();
        return;
    }
    RCPtr<LControlDescriptor> topRCPtr;
    const WString wideTop(options.topName.c_str());
    const RCPtrArray<LControlDescriptor>& descriptors = mSkinRCPtr->GetDescriptors();
    for (uint32_t i = 0; i < descriptors.GetCount(); ++i) {
        if (descriptors[i] && descriptors[i]->GetName().Equals(wideTop))
            topRCPtr = descriptors[i];
    }
    const WString widePanel(options.panelName.c_str());
    // -1 also stands for a missing top control or control skin, so the one test below covers all
    // three cases.
    const int32_t panelIndex = topRCPtr && topRCPtr->GetControlSkin() ? topRCPtr->GetControlSkin()->FindChild(widePanel) : -1;
    if (panelIndex < 0) {
        ADD_FAILURE() << "the host's descriptor did not read";
        return;
    }
    // This must precede CreateRootWindow, which makes the panel; the function creates the probe
    // class that reports Initialize's answer.
    topRCPtr->GetControlSkin()->GetChildren()[static_cast<uint32_t>(panelIndex)]->SetCreateFunction(create);

    // Without the reset, a panel that never reaches Initialize would show the answer of an earlier
    // host.
    EditorPanelHostDetail::LastInitializeResult() = kInitializeNotRun;
    if (kit.App().CreateRootWindow(mWindowRCPtr, topRCPtr, kEditorModelessWindowFlags) < 0 || !mWindowRCPtr) {
        ADD_FAILURE() << "the host's window was not made";
        return;
    }
    mInitializeResult = EditorPanelHostDetail::LastInitializeResult();
    if (IWindowOSServices* services = mWindowRCPtr->GetWindowServices()) {
        services->ShowWindow(1);
        services->BringToTop();
    }
    if (const RCPtr<LControl> rootRCPtr = mWindowRCPtr->GetRootControl())
        mPanelRCPtr = rootRCPtr->GetChild(widePanel);
    if (!mPanelRCPtr) {
        ADD_FAILURE() << "the host's window holds no panel";
        return;
    }
    // Listening starts before the pump, so a change announced while the first messages are handled
    // is counted; a test that wants to count from zero calls ClearValueChanges first.
    mRecorderRCPtr->Listen(NotificationDistributorRCPtr(mPanelRCPtr.Get()), {QSW("NID_VALUE_CHANGE")});
    kit.Pump();
}

EditorPanelHost::~EditorPanelHost()
{
    // After an explicit Close this runs it again; window, panel and skin are null by then, so only
    // StopListening is repeated.
    Close();
}

void EditorPanelHost::Close()
{
    // The recorder stops first, so changes announced while the window goes down are not counted.
    // The panel reference is dropped before the window closes, and the descriptors go last, once
    // the pump has handled what closing left behind.
    if (mRecorderRCPtr)
        mRecorderRCPtr->StopListening();
    mPanelRCPtr = nullptr;
    if (mWindowRCPtr) {
        CloseEditorWindow(mWindowRCPtr);
        mWindowRCPtr = nullptr;
        mKit.Pump();
    }
    mSkinRCPtr = nullptr;
}

RCPtr<LControl> EditorPanelHost::Find(std::u16string_view path)
{
    return mKit.Find(mPanelRCPtr, path);
}

int32_t EditorPanelHost::ValueChanges() const
{
    // Counts all entries, which equals the value changes as long as the recorder listens to that
    // id alone; further ids added through Recorder() would count too.
    return static_cast<int32_t>(mRecorderRCPtr->Entries().size());
}

void EditorPanelHost::ClearValueChanges()
{
    mRecorderRCPtr->Clear();
}

} // namespace TestSupport
