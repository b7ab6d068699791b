#include "QSFramework/ControlBase/JsonSkinDocuments.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinReader.h"
#include "QSFramework/ControlBase/ResourceLoading.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Utilities/Storage/File.h"

namespace QS {

namespace {

using namespace SkinDocumentNames;

bool IsResourceFolder(const WString& folder)
{
    return folder.Equals(kResourceFolder);
}

// The first candidate folder (relative to the storage folder) that holds something of
// the name; "::" + name for the resource folder, untested.
WString ResolveAmong(const WString& folder, const WString& name, std::initializer_list<const WChar*> candidates)
{
    if (IsResourceFolder(folder))
        return WString(kResourceFolder) + name;
    for (const WChar* candidate : candidates) {
        WString path;
        if (!SkinUtils::JoinDocumentName(SkinUtils::JoinPath(folder, WString(candidate)), name, path))
            return WString();
        if (File::PathExists(path))
            return path;
    }
    return WString();
}

// The document at the location, parsed: the resource for the resource folder, else the
// file. A folder that only begins with "::" still names files, so its paths are kept
// from reading as resource names. False when there are no bytes; a parse error throws.
bool ReadDocumentAt(const WString& folder, const WString& location, nlohmann::json& document)
{
    if (location.IsEmpty())
        return false;
    const bool looksLikeResource = !IsResourceFolder(folder) && location.StartsWith(WString(kResourceFolder));
    const WString source = looksLikeResource ? WString(QSW("./")) + location : location;
    std::vector<uint8_t> bytes;
    if (LoadBytes(source, WString(kDocumentResourceType), bytes) < 0)
        return false;
    document = ParseSkinDocument(bytes);
    return true;
}

std::filesystem::path NativePath(const WString& path)
{
    return std::filesystem::path(
        std::basic_string_view<WChar>(path.GetString(), static_cast<size_t>(path.GetLength())));
}

// The extension of a file name as the listing and the stem see it: from the last '.'
// on, unless that is the first character. The index of that '.', or -1.
int32_t ExtensionStart(const WString& fileName)
{
    for (int32_t i = fileName.GetLength() - 1; i > 0; --i)
        if (fileName.GetString()[i] == static_cast<WChar>('.'))
            return i;
    return -1;
}

[[noreturn]] void ThrowReadFailure()
{
    throw std::runtime_error("failed to read file");
}

} // namespace

ControlSkinKey ControlSkinKey::Of(const WString& className, const WString& skinName, const Array<WString>& suffixes)
{
    ControlSkinKey key{className, skinName, {}};
    key.suffixes.reserve(suffixes.GetCount());
    for (uint32_t i = 0; i < suffixes.GetCount(); ++i)
        key.suffixes.push_back(suffixes[i]);
    return key;
}

bool ControlSkinKey::operator<(const ControlSkinKey& other) const
{
    if (!className.Equals(other.className))
        return className.Less(other.className);
    if (!skinName.Equals(other.skinName))
        return skinName.Less(other.skinName);
    return std::lexicographical_compare(suffixes.begin(), suffixes.end(), other.suffixes.begin(), other.suffixes.end(),
                                        [](const WString& a, const WString& b) { return a.Less(b); });
}

nlohmann::json ParseSkinDocument(std::span<const uint8_t> bytes)
{
    return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, true, false);
}

Result LoadApplicationDocument(RCPtr<LApplicationDescriptor>& applicationRCPtr, ControlSkinMap& controlSkins,
                               const WString& folder, const WString& documentName)
{
    try {
        nlohmann::json document;
        if (!ReadDocumentAt(folder, ResolveApplicationDocumentPath(folder, documentName), document))
            return QS_E_FAIL;
        SeparateSkinCache cache;
        JsonSkinReader reader(folder, document, cache);
        RCPtr<LApplicationDescriptor> loadedRCPtr = reader.ReadApplication();
        ControlSkinMap loadedSkins = reader.TakeControlSkinMap();
        applicationRCPtr = std::move(loadedRCPtr);
        controlSkins = std::move(loadedSkins);
        return QS_S_OK;
    } catch (...) {
        // Whatever went wrong in the document or one it names, the caller falls back.
        return QS_E_FAIL;
    }
}

Result LoadAppSkinDocument(RCPtr<LAppSkin>& skinRCPtr, const WString& folder, const WString& fileName)
{
    try {
        nlohmann::json document;
        if (!ReadDocumentAt(folder, ResolveAppSkinDocumentPath(folder, fileName), document))
            return QS_E_FAIL;
        SeparateSkinCache cache;
        JsonSkinReader reader(folder, document, cache);
        RCPtr<LAppSkin> loadedRCPtr = reader.ReadAppSkinDocument(SkinDocumentStem(fileName));
        skinRCPtr = std::move(loadedRCPtr);
        return QS_S_OK;
    } catch (...) {
        return QS_E_FAIL;
    }
}

Result LoadSeparateControlSkin(RCPtr<LSkinDescriptor>& skinRCPtr, const WString& folder, const WString& className,
                               const WString& skinName, const Array<WString>& suffixes, SeparateSkinCache& cache)
{
    ControlSkinKey key;
    bool reading = false;
    try {
        // The search drops empty suffixes; the key is made of what it looked for.
        Array<WString> wanted = suffixes;
        const WString path = SkinUtils::FindSkinFilePath(className, skinName, wanted);
        if (path.IsEmpty() || !File::PathExists(path))
            return QS_E_FAIL;
        key = ControlSkinKey::Of(className, skinName, wanted);
        const auto found = cache.find(key);
        if (found != cache.end()) {
            // An empty entry is a document still being read further up: one that names
            // itself, directly or through others, would never finish.
            if (!found->second)
                return QS_E_FAIL;
            skinRCPtr = found->second->CopyAs(WString(), false);
            return QS_S_OK;
        }
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        const nlohmann::json document = ParseSkinDocument(bytes);
        cache.emplace(key, RCPtr<LSkinDescriptor>());
        reading = true;
        JsonSkinReader reader(folder, document, cache);
        RCPtr<LSkinDescriptor> loadedRCPtr = reader.ReadControlSkinDocument(className, skinName);
        if (!loadedRCPtr)
            throw std::runtime_error("no control skin");
        loadedRCPtr->SetStoredSeparately(true);
        cache[key] = loadedRCPtr;
        skinRCPtr = std::move(loadedRCPtr);
        return QS_S_OK;
    } catch (...) {
        if (reading)
            cache.erase(key);
        return QS_E_FAIL;
    }
}

WString ResolveApplicationDocumentPath(const WString& folder, const WString& name)
{
    return ResolveAmong(folder, name, {QSW(""), kAppSkinsFolder});
}

WString ResolveAppSkinDocumentPath(const WString& folder, const WString& name)
{
    static const WString sharedSkins = SkinUtils::JoinPath(WString(kSharedComponentsFolder), WString(QSW("Skins")));
    return ResolveAmong(folder, name, {QSW(""), kAppSkinsFolder, sharedSkins.GetString()});
}

WString ResolveImageDocumentPath(const WString& folder, const WString& name)
{
    static const WString sharedImages = SkinUtils::JoinPath(WString(kSharedComponentsFolder), WString(QSW("Images")));
    return ResolveAmong(folder, name, {QSW(""), kImagesFolder, sharedImages.GetString()});
}

WString SkinDocumentStem(const WString& fileName)
{
    int32_t start = fileName.GetLength();
    while (start > 0 && fileName.GetString()[start - 1] != static_cast<WChar>('\\') &&
           fileName.GetString()[start - 1] != static_cast<WChar>('/'))
        --start;
    WString name = fileName.MidFrom(start);
    // "name.ext:stream" names a stream of the file on the other system.
    const int32_t colon = name.Find(WString(QSW(":")));
    if (colon >= 0)
        name = name.Mid(0, colon);
    if (name.Equals(QSW(".")) || name.Equals(QSW("..")))
        return name;
    const int32_t extension = ExtensionStart(name);
    return extension < 0 ? name : name.Mid(0, extension);
}

std::vector<uint8_t> ReadFileBytes(const WString& path)
{
    std::ifstream in;
    try {
        const std::filesystem::path native = NativePath(path);
        // A folder opens as a stream here, with no bytes of its own to read.
        std::error_code error;
        if (std::filesystem::is_directory(native, error))
            ThrowReadFailure();
        in.open(native, std::ios::binary | std::ios::ate);
    } catch (const std::system_error&) {
        ThrowReadFailure();
    }
    if (!in.is_open())
        ThrowReadFailure();
    const std::streamoff end = in.tellg();
    if (end < 0 || !in.seekg(0))
        ThrowReadFailure();
    static_assert(kMaxDocumentBytes == 64ull * 1024 * 1024, "the message names the bound");
    if (static_cast<uint64_t>(end) > kMaxDocumentBytes)
        throw std::runtime_error("file larger than 64 MiB");
    std::vector<uint8_t> bytes(static_cast<size_t>(end));
    if (!bytes.empty()) {
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!in || static_cast<size_t>(in.gcount()) != bytes.size())
            ThrowReadFailure();
    }
    in.close();
    if (in.fail())
        ThrowReadFailure();
    return bytes;
}

void ListFilesWithExtension(const WString& folder, const WString& extension, bool wholeNames, Array<WString>& names)
{
    names.RemoveAll();
    const std::filesystem::path native = NativePath(folder);
    if (!std::filesystem::is_directory(native))
        return;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(native)) {
        // Links are skipped whatever they point to: a listing names what the folder holds.
        if (!std::filesystem::is_regular_file(entry.symlink_status()))
            continue;
        const std::u16string fileName16 = entry.path().filename().u16string();
        const WString fileName(reinterpret_cast<const WChar*>(fileName16.c_str()));
        const int32_t start = ExtensionStart(fileName);
        if (start < 0 || !fileName.MidFrom(start).Equals(extension))
            continue;
        names.Add(wholeNames ? fileName : fileName.Mid(0, start));
    }
}

} // namespace QS
