#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"

#include <utility>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LookDescriptor.h"

namespace QS {

JsonSkinStorageBackend::JsonSkinStorageBackend() = default;

JsonSkinStorageBackend::~JsonSkinStorageBackend() = default;

namespace {
JsonSkinStorageBackend::ResourceApplicationSource& ResourceSource()
{
    static JsonSkinStorageBackend::ResourceApplicationSource source;
    return source;
}
} // namespace

void JsonSkinStorageBackend::SetResourceApplicationSource(ResourceApplicationSource source)
{
    ResourceSource() = std::move(source);
}

// No document is read yet: nothing is found (but the program's stand-in for its own
// application document) and nothing is written.
Result JsonSkinStorageBackend::LoadApplication(RCPtr<LApplicationDescriptor>& applicationRCPtr,
                                               const WString& documentName)
{
    if (!ResourceSource() || !(mFolder == WString(QSW("::"))) ||
        !(documentName == WString(LControlFactory::kApplicationDocumentName)))
        return QS_E_FAIL;
    RCPtr<LApplicationDescriptor> loadedRCPtr = ResourceSource()();
    if (!loadedRCPtr)
        return QS_E_FAIL;
    applicationRCPtr = loadedRCPtr;
    return QS_S_OK;
}

Result JsonSkinStorageBackend::SaveApplication(const RCPtr<LApplicationDescriptor>&, const WString&)
{
    return QS_E_FAIL;
}

void JsonSkinStorageBackend::GetImageNames(Array<WString>& names) const
{
    names.RemoveAll();
}

void JsonSkinStorageBackend::GetImagePath(WString& path, const WString&) const
{
    path = WString();
}

void JsonSkinStorageBackend::GetSharedLookNames(Array<WString>& names) const
{
    names.RemoveAll();
}

void JsonSkinStorageBackend::GetSharedNonClientListNames(Array<WString>& names) const
{
    names.RemoveAll();
}

void JsonSkinStorageBackend::GetSharedPartNames(Array<WString>& names) const
{
    names.RemoveAll();
}

RCPtr<LLookDescriptorBase> JsonSkinStorageBackend::LoadSharedLook(const WString& /*name*/)
{
    return nullptr;
}

RCPtr<LNonClientList> JsonSkinStorageBackend::LoadSharedNonClientList(const WString& /*name*/)
{
    return nullptr;
}

RCPtr<LVisualPartDescriptor> JsonSkinStorageBackend::LoadSharedPart(const WString& /*name*/)
{
    return nullptr;
}

} // namespace QS
