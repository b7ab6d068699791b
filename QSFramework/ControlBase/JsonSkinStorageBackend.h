#pragma once
// The skin storage that reads and writes the application document and the shared look,
// non-client-list and part documents as JSON. The control factory owns one, points it
// at a folder ("::" for the program's own resources) and has it load the application
// descriptor.
//
//   JsonSkinStorageBackend backend;
//   backend.SetFolder(QSW("::"));
//   RCPtr<LApplicationDescriptor> appRCPtr;
//   if (backend.LoadApplication(appRCPtr, QSW("Application.dsc")) < 0)
//       ...   // no document: the factory tries the XML documents
//
// The application document and the application skin documents are found below the
// storage folder; images, the shared documents and the separately stored control skins
// below the skin source folder (SkinUtils), which is empty in the program, so those
// lookups find nothing there. Shared documents are read once per name for the life of
// the backend: a name whose document was read keeps its answer, also an empty one,
// while one that could not be read is tried again. Saving writes the documents below
// the storage folder (JsonSkinWriter.h), then the string-id header.
//
// Threading: the user-interface thread only.
#include <map>

#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LApplicationDescriptor;
class LLookDescriptorBase;
class LNonClientList;
class LVisualPartDescriptor;
struct LookDocument;
struct NonClientListDocument;
struct PartDocument;

class JsonSkinStorageBackend {
public:
    JsonSkinStorageBackend();
    ~JsonSkinStorageBackend();
    JsonSkinStorageBackend(const JsonSkinStorageBackend&) = delete;
    JsonSkinStorageBackend& operator=(const JsonSkinStorageBackend&) = delete;

    // "::" means the program's own resources.
    void SetFolder(const WString& folder) { mFolder = folder; }
    const WString& GetFolder() const { return mFolder; }

    // A new application descriptor from the named document of the folder; a negative
    // result, the output untouched, when there is none or it is invalid.
    Result LoadApplication(RCPtr<LApplicationDescriptor>& applicationRCPtr, const WString& documentName);
    // The control skins of the last loaded application document's "controls"; empty
    // after a failed load.
    const ControlSkinMap& GetControlSkins() const { return mControlSkins; }
    // Writes the descriptor as the named document of the folder.
    Result SaveApplication(const RCPtr<LApplicationDescriptor>& applicationRCPtr,
                           const WString& documentName);
    // Writes "StringTables.h" in the skin source's generated-code folder: one constant per
    // string id of the application's string tables. 0 when written, 1 when it already
    // held this text, negative when it could not be written.
    static Result GenerateStringTablesHeader(const RCPtr<LApplicationDescriptor>& applicationRCPtr);

    // The ".png" files of the images folders of the skin source, unique and in ordinal
    // order; the array is cleared first.
    void GetImageNames(Array<WString>& names) const;
    // The path of an existing image of that name in the skin source's images folder,
    // else its shared images folder; empty when there is none.
    void GetImagePath(WString& path, const WString& imageName) const;
    // The names of the shared look, non-client-list and part documents; each array is
    // cleared first.
    void GetSharedLookNames(Array<WString>& names) const;
    void GetSharedNonClientListNames(Array<WString>& names) const;
    void GetSharedPartNames(Array<WString>& names) const;
    // The shared document of that name turned into a look base, non-client list or part,
    // kept by name so that a second load gives the same object; null when there is none.
    RCPtr<LLookDescriptorBase> LoadSharedLook(const WString& name);
    RCPtr<LNonClientList> LoadSharedNonClientList(const WString& name);
    RCPtr<LVisualPartDescriptor> LoadSharedPart(const WString& name);

    // The descriptor of a shared document's record, loading the components it names
    // through the shared loads above; null when one of them cannot be had (a look) or
    // the registry gives none.
    RCPtr<LLookDescriptorBase> BuildSharedLook(const LookDocument& document);
    RCPtr<LNonClientList> BuildSharedNonClientList(const NonClientListDocument& document);
    RCPtr<LVisualPartDescriptor> BuildSharedPart(const PartDocument& document);

private:
    template <class Descriptor, class Document, class Cache>
    RCPtr<Descriptor> LoadShared(const WString& name, const WString& path, Cache& cache,
                                 Document (*read)(const nlohmann::json&),
                                 RCPtr<Descriptor> (JsonSkinStorageBackend::*build)(const Document&));

    struct NameLess {
        bool operator()(const WString& a, const WString& b) const { return a.Less(b); }
    };

    WString mFolder;
    ControlSkinMap mControlSkins;
    std::map<WString, RCPtr<LVisualPartDescriptor>, NameLess> mSharedParts;
    std::map<WString, RCPtr<LNonClientList>, NameLess> mSharedNonClientLists;
    std::map<WString, RCPtr<LLookDescriptorBase>, NameLess> mSharedLooks;
};

} // namespace QS
