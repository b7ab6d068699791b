#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"

#include <exception>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/JsonSharedComponents.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Controls/SkinUtils.h"

namespace QS {

JsonSkinStorageBackend::JsonSkinStorageBackend() = default;

JsonSkinStorageBackend::~JsonSkinStorageBackend() = default;

namespace {

// The image extension is the listing's alone.
const WString& ImageExtension()
{
    static const WString extension(QSW(".png"));
    return extension;
}

// Whether something is at the path; a failure other than "not there" is thrown as the
// file system's exception.
bool Exists(const WString& path)
{
    return std::filesystem::exists(std::filesystem::path(
        std::basic_string_view<WChar>(path.GetString(), static_cast<size_t>(path.GetLength()))));
}

// Listings of the skin source tree; nothing while no source folder is set, since the
// folders would then lie below the machine's root.
void ListSourceFolder(const WString& folder, const WChar* extension, bool wholeNames, Array<WString>& names)
{
    names.RemoveAll();
    if (SkinUtils::HasSourceFolder())
        ListFilesWithExtension(folder, WString(extension), wholeNames, names);
}

} // namespace

Result JsonSkinStorageBackend::LoadApplication(RCPtr<LApplicationDescriptor>& applicationRCPtr,
                                               const WString& documentName)
{
    ControlSkinMap controlSkins;
    const Result result = LoadApplicationDocument(applicationRCPtr, controlSkins, mFolder, documentName);
    // Replaced whatever the result: a failed load leaves no control skins behind.
    mControlSkins = std::move(controlSkins);
    return result;
}

void JsonSkinStorageBackend::GetImageNames(Array<WString>& names) const
{
    names.RemoveAll();
    std::set<WString, NameLess> unique;
    Array<WString> listed;
    for (const WString& folder : {SkinUtils::GetImagesFolder(), SkinUtils::GetSharedImagesFolder()}) {
        ListSourceFolder(folder, ImageExtension().GetString(), true, listed);
        for (uint32_t i = 0; i < listed.GetCount(); ++i)
            unique.insert(listed[i]);
    }
    for (const WString& name : unique)
        names.Add(name);
}

void JsonSkinStorageBackend::GetImagePath(WString& path, const WString& imageName) const
{
    path = WString();
    if (!SkinUtils::HasSourceFolder())
        return;
    for (const WString& folder : {SkinUtils::GetImagesFolder(), SkinUtils::GetSharedImagesFolder()}) {
        WString candidate;
        if (!SkinUtils::JoinDocumentName(folder, imageName, candidate))
            return;
        if (Exists(candidate)) {
            path = candidate;
            return;
        }
    }
}

void JsonSkinStorageBackend::GetSharedLookNames(Array<WString>& names) const
{
    ListSourceFolder(SkinUtils::GetLooksFolder(), SkinDocumentNames::kLookExtension, false, names);
}

void JsonSkinStorageBackend::GetSharedNonClientListNames(Array<WString>& names) const
{
    ListSourceFolder(SkinUtils::GetNonClientListsFolder(), SkinDocumentNames::kNonClientListExtension, false, names);
}

void JsonSkinStorageBackend::GetSharedPartNames(Array<WString>& names) const
{
    ListSourceFolder(SkinUtils::GetPartsFolder(), SkinDocumentNames::kPartExtension, false, names);
}

template <class Descriptor, class Document, class Cache>
RCPtr<Descriptor> JsonSkinStorageBackend::LoadShared(const WString& name, const WString& path, Cache& cache,
                                                     Document (*read)(const nlohmann::json&),
                                                     RCPtr<Descriptor> (JsonSkinStorageBackend::*build)(const Document&))
{
    if (path.IsEmpty())
        return nullptr;
    const auto found = cache.find(name);
    if (found != cache.end())
        return found->second;
    RCPtr<Descriptor> builtRCPtr;
    try {
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        Document document = read(ParseSkinDocument(bytes));
        // The file names the component, whatever the document calls it.
        document.name = name;
        builtRCPtr = (this->*build)(document);
    } catch (const std::exception&) {
        // Unreadable or malformed: nothing is kept, so a later request reads again.
        return nullptr;
    }
    // An empty answer is kept too: the document was read, a component it names was not.
    cache.emplace(name, builtRCPtr);
    return builtRCPtr;
}

RCPtr<LLookDescriptorBase> JsonSkinStorageBackend::LoadSharedLook(const WString& name)
{
    return LoadShared(name, SkinUtils::GetLookFilePath(name), mSharedLooks, &ReadLookDocument,
                      &JsonSkinStorageBackend::BuildSharedLook);
}

RCPtr<LNonClientList> JsonSkinStorageBackend::LoadSharedNonClientList(const WString& name)
{
    return LoadShared(name, SkinUtils::GetNonClientListFilePath(name), mSharedNonClientLists,
                      &ReadNonClientListDocument, &JsonSkinStorageBackend::BuildSharedNonClientList);
}

RCPtr<LVisualPartDescriptor> JsonSkinStorageBackend::LoadSharedPart(const WString& name)
{
    return LoadShared(name, SkinUtils::GetPartFilePath(name), mSharedParts, &ReadPartDocument,
                      &JsonSkinStorageBackend::BuildSharedPart);
}

} // namespace QS
