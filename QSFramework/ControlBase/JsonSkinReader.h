#pragma once
// Turns one parsed document of the main family (the application document, an
// application skin document or a separately stored control skin document) into
// descriptors. Names resolve within the document only; a document that names another
// one has it read by a reader of its own through the loaders of JsonSkinDocuments.h.
// Every fault of the document is thrown (the texts of JsonSkinValues.h) and nothing of
// a failed read is kept.
//
//   SeparateSkinCache cache;
//   JsonSkinReader reader(folder, ParseSkinDocument(bytes), cache);
//   RCPtr<LApplicationDescriptor> appRCPtr = reader.ReadApplication();
//   ControlSkinMap controlSkins = reader.TakeControlSkinMap();
//
// A control skin that places itself, directly or through other control skins of this or
// of separately stored documents, is refused with "failed to load control skin", and so
// are sub-controls nested deeper than kMaxSubControlDepth, so that no document can run
// the reading into itself or off the stack. Both watches span the nested readers.
//
// Threading: the user-interface thread only.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LAppSkin;
class LApplicationDescriptor;
class LColorizer;
class LControlDescriptor;
class LFontDescriptor;
class LLayoutDescriptor;
class LNonClientList;
class LSkinDescriptor;
class LStringTable;
class LVisualPartDescriptor;

class JsonSkinReader {
public:
    // Levels of sub-controls read within sub-controls, nested documents included. The
    // panel's own skins go nine deep; a document that leads the reading deeper than this
    // is refused rather than run off the stack.
    static constexpr int32_t kMaxSubControlDepth = 64;

    // The folder the document came from ("::" for the program's resources); the document
    // and the cache outlive the reader.
    JsonSkinReader(const WString& storageFolder, const nlohmann::json& document, SeparateSkinCache& separateSkinCache);
    JsonSkinReader(const JsonSkinReader&) = delete;
    JsonSkinReader& operator=(const JsonSkinReader&) = delete;

    RCPtr<LApplicationDescriptor> ReadApplication();
    RCPtr<LAppSkin> ReadAppSkinDocument(const WString& skinName);
    RCPtr<LSkinDescriptor> ReadControlSkinDocument(const WString& className, const WString& skinName);
    // The control skins of the document's "controls" that the read used, moved out.
    ControlSkinMap TakeControlSkinMap();

private:
    using Json = nlohmann::json;
    struct NameLess {
        bool operator()(const WString& a, const WString& b) const { return a.Less(b); }
    };
    template <class T>
    using NameTable = std::map<WString, RCPtr<T>, NameLess>;
    // What a skin body gives before the skin is made.
    struct SkinBody {
        Array<WString> suffixes;
        RCPtr<LFontDescriptor> fontRCPtr;
        RCPtr<LStringTable> stringTableRCPtr;
        std::vector<RCPtr<LControlDescriptor>> controls;
    };
    using DescriptorList = std::vector<RCPtr<LControlDescriptor>>;

    void ReadSharedComponents();
    void ReadColorizers(const Json& list);
    void ReadParts(const Json& list);
    void ReadNonClientLists(const Json& list);
    void ReadLooks(const Json& list);
    void ReadControlSkins(const Json& list);
    RCPtr<LSkinDescriptor> ReadControlSkin(const Json& element);
    RCPtr<LookDescriptorList> ReadLookList(const Json& list);
    void ReadAppSkins(const Json& list, RCPtrArray<LAppSkin>& skins);
    RCPtr<LAppSkin> ReadAppSkin(const Json& element);
    SkinBody ReadAppSkinBody(const WString& skinName, const Json& object);
    DescriptorList ReadSubControls(const Json& list, const WString& ownerClass, const WString& ownerSkin);
    RCPtr<LControlDescriptor> ReadSubControl(const Json& element, const WString& ownerClass, const WString& ownerSkin);
    RCPtr<LSkinDescriptor> FindInternalControlSkin(const WString& className, const WString& skinName);
    RCPtr<LStringTable> ReadStringTable(const Json& list);
    RCPtr<LCreateParamTable> ReadCreateParams(const Json& list);
    RCPtr<LLayoutDescriptor> ReadLayout(const Json& object);
    void ReadPlacement(const Json& object, LLayoutDescriptor& layout, int axis);

    WString mStorageFolder;
    const nlohmann::json& mDocument;
    SeparateSkinCache& mSeparateSkinCache;
    ControlSkinMap mControlSkins;
    NameTable<LColorizer> mColorizers;
    NameTable<LVisualPartDescriptor> mParts;
    NameTable<LNonClientList> mNonClientLists;
    NameTable<LLookDescriptor> mLooks;
    // The suffixes of the application skin being read: the choice among separately
    // stored control skins.
    Array<WString> mSkinSuffixes;
    // The control skins of "controls" being read, so that one placing itself is refused
    // rather than read without end. (Separately stored ones are marked in the cache.)
    std::set<ControlSkinKey> mControlSkinsBeingRead;
};

} // namespace QS
