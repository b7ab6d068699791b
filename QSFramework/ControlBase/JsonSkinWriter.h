#pragma once
// Writes the skin model as JSON skin documents: the application document, the
// "Framework.Skinning" skin as an application skin document of its own, and one control
// skin document per control skin that is stored separately. Each document holds every
// control skin, look, non-client list, part and colorizer that what it places uses, and
// nothing else; arrays of components are sorted by name (control skins by their key).
//
//   Result result = SaveApplicationDocument(applicationRCPtr, folder, QSW("Application.dsc"), true);
//   // folder/AppSkins/Application.dsc, folder/SharedComponents/Skins/Framework.Skinning.appskin,
//   // folder/AppSkins/<class>/<skin>.skn; QS_E_FAIL and no file changed when anything failed
//
// Every document of a save goes to a temporary file beside its place first; only when
// all were written are they put in place, so a failed save changes no file. A model
// that no document could carry so that it reads back the same (a code without a word,
// a missing part that a document must name, a real that is not finite) fails the save
// rather than write a document that does not load again.
//
// Threading: the user-interface thread; the skin model must not change while a save runs.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/File.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonWriterValues.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LAppSkin;
class LApplicationDescriptor;
class LColorizer;
class LControlDescriptor;
class LCreateParamTable;
class LDockedPart;
class LFontDescriptor;
class LLayoutDescriptor;
class LLookDescriptor;
class LLookTextDescriptor;
class LNonClientList;
class LSkinDescriptor;
class LStringTable;
class LVisualPartDescriptor;

// The files of one save, staged and committed together through the platform's
// StagedFiles. Whatever was not committed is removed with the set.
class StagedDocuments {
public:
    // Writes the bytes beside the path; a later stage of the same path replaces this
    // one. std::runtime_error "failed to write file" when it cannot.
    void Stage(const WString& path, const std::string& bytes);
    // Every staged file in place, in staging order; std::runtime_error "failed to write
    // file" when a rename or a folder's flush fails (the files before a failed rename
    // are in place then).
    void Commit();

    size_t GetCount() const { return mFiles.GetCount(); }

private:
    Platform::StagedFiles mFiles;
};

// The control skins one save has written to documents of their own.
using SavedSkinSet = std::set<ControlSkinKey>;

class JsonSkinWriter {
public:
    using OrderedJson = JsonSkinWrite::OrderedJson;

    // collectExternal: control skins stored separately are collected into "controls" as
    // well (the application document); a control skin document leaves them out.
    JsonSkinWriter(const WString& storageFolder, bool collectExternal, SavedSkinSet& savedSkins,
                   StagedDocuments& documents);
    JsonSkinWriter(const JsonSkinWriter&) = delete;
    JsonSkinWriter& operator=(const JsonSkinWriter&) = delete;

    // The application document; the "Framework.Skinning" document and the separately
    // stored control skins' documents are staged on the way.
    OrderedJson WriteApplication(const RCPtr<LApplicationDescriptor>& applicationRCPtr);
    OrderedJson WriteAppSkinDocument(const RCPtr<LAppSkin>& skinRCPtr);
    OrderedJson WriteControlSkinDocument(const RCPtr<LSkinDescriptor>& skinRCPtr);

private:
    struct NameLess {
        bool operator()(const WString& a, const WString& b) const { return a.Less(b); }
    };
    template <class T>
    using NameMap = std::map<WString, RCPtr<T>, NameLess>;

    void ClearCollections();
    void CollectControlSkins(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    void AddLooks(const LSkinDescriptor& skin);
    void CollectComponents();
    void AddPart(const RCPtr<LVisualPartDescriptor>& partRCPtr);

    OrderedJson WriteAppSkins(const RCPtrArray<LAppSkin>& skins);
    OrderedJson WriteAppSkin(const RCPtr<LAppSkin>& skinRCPtr);
    void AddAppSkinBody(OrderedJson& object, const LAppSkin& skin, OrderedJson subControls);
    template <class List>
    OrderedJson WriteSubControls(const List& descriptors, bool collect);
    OrderedJson WriteSubControl(const RCPtr<LControlDescriptor>& descriptorRCPtr, bool collect);
    void WriteSharedComponents(OrderedJson& document);
    OrderedJson WriteControlSkin(const LControlDescriptor& descriptor);
    OrderedJson WriteLookList(const LSkinDescriptor& skin);
    OrderedJson WriteLook(const LLookDescriptor& entry);
    OrderedJson WriteLookText(const LLookTextDescriptor& text);
    OrderedJson WriteNonClientList(const LNonClientList& list);
    OrderedJson WriteDockedPart(const LDockedPart& dockedPart);
    OrderedJson WritePart(const LVisualPartDescriptor& part);
    OrderedJson WriteColorizer(const LColorizer& colorizer);
    OrderedJson WriteLayout(const LLayoutDescriptor& layout);
    OrderedJson WritePlacement(const LLayoutDescriptor& layout, int axis);
    OrderedJson WriteControlFont(const LControlDescriptor& descriptor);
    OrderedJson WriteSkinFont(const LFontDescriptor& font);
    OrderedJson WriteStringTable(const LStringTable& table);
    OrderedJson WriteCreateParams(const LCreateParamTable& params);

    WString mStorageFolder;
    bool mCollectExternal;
    SavedSkinSet& mSavedSkins;
    StagedDocuments& mDocuments;
    NameMap<LColorizer> mColorizers;
    NameMap<LVisualPartDescriptor> mParts;
    NameMap<LNonClientList> mNonClientLists;
    // Keyed by the base look's name: the look-list entry through which it was reached first.
    NameMap<LLookDescriptor> mLooks;
    // The control descriptor through which each control skin was reached first.
    std::map<ControlSkinKey, RCPtr<LControlDescriptor>> mControlSkins;
};

// Saves the application document with the documents it needs beside it: over the one in
// the folder itself when there is one, as the load reads that first, else as
// folder/AppSkins/documentName. QS_S_OK, or QS_E_FAIL with no file changed.
Result SaveApplicationDocument(const RCPtr<LApplicationDescriptor>& applicationRCPtr, const WString& storageFolder,
                               const WString& documentName, bool collectExternal);
// Stages the skin's application skin document: location 0 folder/AppSkins, 1
// folder/SharedComponents/Skins. QS_S_OK or QS_E_FAIL (nothing staged).
Result SaveAppSkinDocument(const RCPtr<LAppSkin>& skinRCPtr, const WString& storageFolder, int32_t location,
                           bool collectExternal, SavedSkinSet& savedSkins, StagedDocuments& documents);
// Stages the control skin's document folder/AppSkins/<class>/<sanitised skin name>.skn.
// QS_S_OK or QS_E_FAIL (nothing staged).
Result SaveSeparateControlSkin(const RCPtr<LSkinDescriptor>& skinRCPtr, const WString& className,
                               const WString& storageFolder, SavedSkinSet& savedSkins, StagedDocuments& documents);

// The skin name with each of < > : " / \ | ? * made '#'.
WString SanitizeFileName(const WString& name);
// The file name a part's image or mask is written with: a resource name without its
// "::", any other name without its folders (and drive).
WString ImageFileName(const WString& location);

} // namespace QS
