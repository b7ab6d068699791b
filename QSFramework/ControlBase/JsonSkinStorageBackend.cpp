#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"

#include "QSFramework/ControlBase/LookDescriptor.h"

namespace QS {

JsonSkinStorageBackend::JsonSkinStorageBackend() = default;

JsonSkinStorageBackend::~JsonSkinStorageBackend() = default;

// No document is read yet: nothing is found and nothing is written.
Result JsonSkinStorageBackend::LoadApplication(RCPtr<LApplicationDescriptor>&, const WString&)
{
    return QS_E_FAIL;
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
