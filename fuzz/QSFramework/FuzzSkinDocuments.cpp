// The main family of skin documents: the first byte picks the kind (application,
// application skin or control skin document), the rest is the document, read over a
// fixed folder whose skin documents and separately stored control skins it may name.
// Every input either gives a descriptor that keeps the reader's promises or fails with
// the JSON library's own exception; and once the descriptors are let go, nothing of the
// read stays in the skin model's registries.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinReader.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Controls/SkinUtils.h"

namespace {

using namespace QS;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const WString& Folder()
{
    static const WString folder(SKIN_DOCUMENT_FIXTURES_DIR);
    return folder;
}

// Every placed control has its class's skin and a layout; a control skin read from
// "controls" has its children in ascending layer order.
void CheckControl(const LControlDescriptor& descriptor)
{
    Check(static_cast<bool>(descriptor.GetControlSkin()));
    Check(static_cast<bool>(descriptor.GetLayout()));
    Check(static_cast<bool>(descriptor.GetFont()));
}

void CheckSortedChildren(const LSkinDescriptor& skin)
{
    const ControlDescriptorList& children = skin.GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        CheckControl(*children[i]);
        if (i > 0)
            Check(children[i - 1]->GetLayout()->lOrder <= children[i]->GetLayout()->lOrder);
    }
}

void CheckSkin(const LAppSkin& skin)
{
    Check(static_cast<bool>(skin.GetFont()));
    for (const RCPtr<LControlDescriptor>& descriptor : skin.GetDescriptors())
        CheckControl(*descriptor);
}

void ReadOne(uint8_t kind, const nlohmann::json& document)
{
    SeparateSkinCache cache;
    JsonSkinReader reader(Folder(), document, cache);
    switch (kind) {
    case 0: {
        const RCPtr<LApplicationDescriptor> application = reader.ReadApplication();
        Check(application->GetLocales().GetCount() > 0);
        for (const RCPtr<LAppSkin>& skin : application->GetSkins())
            CheckSkin(*skin);
        for (const auto& [key, skin] : reader.TakeControlSkinMap()) {
            Check(key.className.Equals(skin->GetOwnerName()) && key.skinName.Equals(skin->GetSkinName()));
            CheckSortedChildren(*skin);
        }
        break;
    }
    case 1:
        CheckSkin(*reader.ReadAppSkinDocument(WString(QSW("Fuzzed"))));
        break;
    default: {
        const RCPtr<LSkinDescriptor> skin = reader.ReadControlSkinDocument(WString(QSW("Test.Fuzzed")), WString(QSW("Main")));
        Check(skin->GetOwnerName().Equals(QSW("Test.Fuzzed")));
        for (const RCPtr<LControlDescriptor>& child : skin->GetChildren())
            CheckControl(*child);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The same tree serves as the skin source folder, for the separately stored skins.
    static const bool sourceSet = (SkinUtils::SetSourceFolderForTests(Folder()), true);
    (void)sourceSet;
    try {
        const nlohmann::json document = ParseSkinDocument(std::span(data + 1, size - 1));
        ReadOne(data[0] % 3, document);
    } catch (const nlohmann::json::exception& e) {
        // A fault of the document, told the library's way.
        Check(std::strncmp(e.what(), "[json.exception.", 16) == 0);
    }
    // Named components, identifiers and descriptors leave their registries with their
    // last holder, read or refused alike.
    Check(SkinModelRegistriesAreEmpty());
    return 0;
}
