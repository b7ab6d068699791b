#pragma once
// Where the JSON skin documents are found and how their bytes are had: the resolvers of
// the storage folder ("::" is the program's own resources, anything else a folder on
// disk), the loaders of the application, application skin and separately stored control
// skin documents, which the reader calls again for a document that names another one,
// and the listing of a folder's files.
//
//   RCPtr<LApplicationDescriptor> appRCPtr;
//   ControlSkinMap controlSkins;
//   if (LoadApplicationDocument(appRCPtr, controlSkins, folder, QSW("Application.dsc")) < 0)
//       ...   // no document, or a bad one: nothing is reported, nothing changed
//
// Names taken from a document become paths only inside their folder: an absolute name
// or one that climbs out with ".." is not found. Names may separate folders with '\'.
//
// Threading: the user-interface thread only.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LAppSkin;
class LApplicationDescriptor;
class LSkinDescriptor;

// One control skin: class, skin name and suffixes, ordered by class, then skin, then the
// suffixes element by element (a prefix first), every string in ordinal order.
struct ControlSkinKey {
    // The key of a skin name with the suffix array that goes with it.
    static ControlSkinKey Of(const WString& className, const WString& skinName, const Array<WString>& suffixes);

    WString className;
    WString skinName;
    std::vector<WString> suffixes;

    bool operator<(const ControlSkinKey& other) const;
};

using ControlSkinMap = std::map<ControlSkinKey, RCPtr<LSkinDescriptor>>;
// The separately stored control skins one load has read, so each is read once.
using SeparateSkinCache = ControlSkinMap;

// The names of the skin storage.
namespace SkinDocumentNames {
inline constexpr const WChar* kApplicationDocument = QSW("Application.dsc");
inline constexpr const WChar* kApplicationExtension = QSW(".dsc");
inline constexpr const WChar* kAppSkinExtension = QSW(".appskin");
inline constexpr const WChar* kControlSkinExtension = QSW(".skn");
inline constexpr const WChar* kLookExtension = QSW(".lkd");
inline constexpr const WChar* kNonClientListExtension = QSW(".ncl");
inline constexpr const WChar* kPartExtension = QSW(".vpt");
inline constexpr const WChar* kAppSkinsFolder = QSW("AppSkins");
inline constexpr const WChar* kImagesFolder = QSW("Images");
inline constexpr const WChar* kSharedComponentsFolder = QSW("SharedComponents");
inline constexpr const WChar* kGeneratedCodeFolder = QSW("GeneratedCode");
inline constexpr const WChar* kFrameworkSkinningSkin = QSW("Framework.Skinning");
inline constexpr const WChar* kResourceFolder = QSW("::");
inline constexpr const WChar* kDocumentResourceType = QSW("QSJSON");
} // namespace SkinDocumentNames

// One strict parse of the whole bytes: no comments; the library's parse error otherwise.
nlohmann::json ParseSkinDocument(std::span<const uint8_t> bytes);

// The application document with its control skins; QS_E_FAIL, the outputs untouched, for
// a missing or unreadable document or any fault in it or in a document it names.
Result LoadApplicationDocument(RCPtr<LApplicationDescriptor>& applicationRCPtr, ControlSkinMap& controlSkins,
                               const WString& folder, const WString& documentName);
// The application skin of that document (skin name + ".appskin"), named after the file;
// QS_E_FAIL, the output untouched, as above.
Result LoadAppSkinDocument(RCPtr<LAppSkin>& skinRCPtr, const WString& folder, const WString& fileName);
// The separately stored control skin of the skin source folder that best fits the
// suffixes, through the load's cache (a hit gives a copy); QS_E_FAIL, the output
// untouched, when there is none or it is bad.
Result LoadSeparateControlSkin(RCPtr<LSkinDescriptor>& skinRCPtr, const WString& folder, const WString& className,
                               const WString& skinName, const Array<WString>& suffixes, SeparateSkinCache& cache);

// The location of a document or image: "::" + name for the folder "::", else the first
// candidate that exists (see the storage layout); empty when none does.
WString ResolveApplicationDocumentPath(const WString& folder, const WString& name);
WString ResolveAppSkinDocumentPath(const WString& folder, const WString& name);
WString ResolveImageDocumentPath(const WString& folder, const WString& name);

// The file name without folders, an alternate-stream suffix or its extension (a leading
// '.' starts none): "AppSkins/Dark.appskin" gives "Dark".
WString SkinDocumentStem(const WString& fileName);

// The most a skin document may hold: far past any real one, and a bound on what a
// stray or hostile file in a skin folder can make the program read and hold.
constexpr uint64_t kMaxDocumentBytes = 64ull * 1024 * 1024;
// The whole file; std::runtime_error "failed to read file" when it cannot be read, and
// "file larger than 64 MiB" when it holds more than kMaxDocumentBytes (nothing is read).
std::vector<uint8_t> ReadFileBytes(const WString& path);
// The regular files of the folder whose extension (with its dot) is exactly the given
// one, in listing order: whole names or names without the extension. Empty for a
// missing folder; std::filesystem::filesystem_error when the listing fails.
void ListFilesWithExtension(const WString& folder, const WString& extension, bool wholeNames,
                            Array<WString>& names);

} // namespace QS
