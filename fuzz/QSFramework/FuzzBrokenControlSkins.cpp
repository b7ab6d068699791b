// The skin loader and the standard controls on skins broken further than the test skin's
// broken descriptors: the input's first byte picks one of the control skins those
// descriptors use (a bar without channel, a channel without thumb, the two views with a
// bad corner), and the rest either is JSON that replaces that control skin (its class
// and skin name kept, so the descriptors still reach it) or, when it is no JSON, is
// spliced into the document's text in place of that control skin's body. Whatever
// reads is registered as the program registers it; every top-level descriptor is made
// under a window's root control, its bars and views are driven through what their
// owners call (values, ranges, thumbs, extents, offsets, keys), and it is torn down.
// Throughout, values stay within 0..1 and rectangles finite; a read of a missing part
// is caught by the address sanitizer; once everything is released every registry of the
// skin model must be empty.
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinReader.h"
#include "QSFramework/ControlBase/ResourceLoading.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/Scrollbar.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Renderer/Renderer.h"
#include "fuzz/FuzzBytes.h"
#include "tests/Support/FakeWindowServices.h"

namespace {

using namespace QS;
using FuzzSupport::Check;

// The control skins the broken descriptors are made of.
const char* const kBrokenSkins[] = {"Std.BarNoChannel", "Std.BarNoThumb", "Std.ChannelNoThumb", "Std.ViewBadCorner",
                                    "Std.ViewCornerNoSibling"};

const nlohmann::json& Document()
{
    static const nlohmann::json document = [] {
        std::vector<uint8_t> bytes;
        Check(LoadBytes(WString(QSW("::standard_controls.dsc")), WString(QSW("QSJSON")), bytes) == QS_S_OK);
        return ParseSkinDocument(bytes);
    }();
    return document;
}

// The document with the chosen control skin replaced by the input, as JSON; or, when the
// input is no JSON, the document's text with the input in place of that skin's body.
std::string MutatedText(const uint8_t* data, size_t size)
{
    const std::string skin = kBrokenSkins[data[0] % std::size(kBrokenSkins)];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    nlohmann::json document = Document();
    nlohmann::json* element = nullptr;
    for (nlohmann::json& control : document.at("controls"))
        if (control.at("skin") == skin)
            element = &control;
    Check(element != nullptr);

    nlohmann::json replacement = nlohmann::json::parse(rest, nullptr, false);
    if (!replacement.is_discarded()) {
        const nlohmann::json className = element->at("class");
        *element = std::move(replacement);
        if (element->is_object()) {
            (*element)["class"] = className;
            (*element)["skin"] = skin;
        }
        return document.dump();
    }
    const std::string marker = "\"skin\":\"" + skin + "\"";
    std::string text = document.dump();
    const size_t at = text.find(marker);
    Check(at != std::string::npos);
    const size_t end = text.find("\"skin\":", at + marker.size());
    text.replace(at + marker.size(), end == std::string::npos ? 0 : end - (at + marker.size()), rest);
    return text;
}

// Every control of the tree: a value within 0..1 and a rectangle of finite numbers.
void CheckTree(const LControl& control)
{
    const double value = control.GetValue();
    Check(value >= 0.0 && value <= 1.0);
    const DoubleRect& rect = control.GetRect();
    Check(std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height));
    for (uint32_t i = 0; i < control.GetChildCount(); ++i)
        CheckTree(*control.GetChildAt(i));
}

// What an owner does with bars and views, on every one in the tree.
void Drive(LControl& control, LRootWindow& window)
{
    if (auto* bar = dynamic_cast<LScrollbar*>(&control)) {
        bar->SetValueRange(0.0, 200.0, 0);
        bar->SetValue(0.75);
        bar->mThumbFraction = 0.3;
        bar->UpdateThumbSize();
        bar->PositionThumb();
        bar->EndUpdateScrollCache();
        CheckTree(*bar);
    }
    if (auto* view = dynamic_cast<LScrollView*>(&control)) {
        view->SetClientExtent({400.0, 300.0});
        view->SetScrollOffset({50.0, 60.0});
        view->UpdateScrollBars();
        view->SetClientExtent({0.0, 0.0});
        CheckTree(*view);
    }
    for (uint32_t i = 0; i < control.GetChildCount(); ++i)
        if (RCPtr<LControl> childRCPtr = control.GetChildAt(i))
            Drive(*childRCPtr, window);
}

void Run(const RCPtr<LApplicationDescriptor>& documentRCPtr)
{
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(WString(QSW("StandardControls")));
    RegisterFrameworkControlClasses(*factoryRCPtr, nullptr);
    factoryRCPtr->RegisterControlClass(WString(QSW("StandardControls.Root")), &LControl::Create<LControl>);
    factoryRCPtr->SetApplicationDescriptor(documentRCPtr);
    factoryRCPtr->SetCurrentSkinIndex(0);
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp(factoryRCPtr));
    TestSupport::FakeWindowServices services;
    RCPtr<LRootWindow> windowRCPtr(new LRootWindow(LRenderer::Create(kRendererTypeGdi, {}, nullptr), &services));
    appRCPtr->AddRootWindow(windowRCPtr);
    try {
        windowRCPtr->CreateRootControl(WString(QSW("root")));
    } catch (const ExceptionBase&) {
        // A root of a class the skin now names wrongly: nothing to make things under.
    }
    if (RCPtr<LControl> rootRCPtr = windowRCPtr->GetRootControl()) {
        const RCPtrArray<LControlDescriptor>& topLevel = documentRCPtr->GetSkins()[0]->GetDescriptors();
        for (uint32_t i = 0; i < topLevel.GetCount(); ++i) {
            if (topLevel[i]->GetName().Equals(QSW("root")))
                continue;
            RCPtr<LControl> controlRCPtr;
            try {
                factoryRCPtr->CreateChildControl(controlRCPtr, topLevel[i], rootRCPtr);
            } catch (const ExceptionBase&) {
                // A class name the factory does not know, written into the broken skin.
                continue;
            }
            if (!controlRCPtr)
                continue;
            windowRCPtr->ProcessPendingLayouts(100000);
            CheckTree(*controlRCPtr);
            Drive(*controlRCPtr, *windowRCPtr);
            // The bar's keys come to it from its parent as a sibling key.
            // Down, Page Down, End, Home.
            for (uint32_t virtualKey : {0x28u, 0x22u, 0x23u, 0x24u}) {
                RCPtr<LKeyParam> keyRCPtr(new LKeyParam(KeyCode(virtualKey, 0), true));
                rootRCPtr->OnSiblingKey(keyRCPtr);
            }
            windowRCPtr->ProcessPendingLayouts(100000);
            CheckTree(*controlRCPtr);
            controlRCPtr->Destroy();
        }
    }
    windowRCPtr->SetRootControl(nullptr);
    appRCPtr->RemoveRootWindow(windowRCPtr);
    windowRCPtr = nullptr;
    appRCPtr = nullptr;
    factoryRCPtr = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    {
        RCPtr<LApplicationDescriptor> documentRCPtr;
        try {
            const std::string text = MutatedText(data, size);
            // The reader keeps a reference to the parsed document.
            const nlohmann::json parsed =
                ParseSkinDocument({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
            SeparateSkinCache cache;
            JsonSkinReader reader(WString(SkinDocumentNames::kResourceFolder), parsed, cache);
            documentRCPtr = reader.ReadApplication();
        } catch (const std::exception&) {
            // The loader turns every fault of the document into a failed load.
        }
        if (documentRCPtr && documentRCPtr->GetSkins().GetCount() > 0)
            Run(documentRCPtr);
    }
    Check(SkinModelRegistriesAreEmpty());
    return 0;
}
