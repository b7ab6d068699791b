#pragma once
// The skin storage that reads the older XML form: the application's string tables, the
// framework's string tables and the skins, three documents the control factory falls
// back to when no JSON application document loads. The factory owns one, made with the
// application's name.
//
//   XmlSkinStorageBackend backend(QSW("Koldivant"));
//   backend.SetFolder(folder);
//   if (backend.LoadStringTables(appStrings, frameworkStrings) >= 0 && backend.LoadSkins(skins) >= 0)
//       for (uint32_t i = 0; i < backend.GetSkins().GetCount(); ++i) ...
//
// Each document is parsed in one pass; its first element is a wrapper whatever its
// name, and elements and attributes the form does not know are ignored. A string-table
// document fills the table map; a skin document defines colorizers, parts, looks and
// look lists by name (the first definition of a name wins) and builds one root control
// descriptor per top-level "Skin", whose control skin holds the skin's top-level
// controls. The name tables, string tables and skins are kept from load to load, so a
// second load adds to them; only the image names start afresh with each skin load.
// A malformed document answers QS_E_FAIL and keeps the parser's error text and line;
// what was built before the fault stays.
//
// Threading: the user-interface thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LColorizer;
class LControlDescriptor;
class LNonClientList;
class LSkinDescriptor;
class LStringTable;
class LVisualPartDescriptor;

// Where a string table of the XML documents belongs: the two fields of its "ID", split
// at the vertical bar. The factory reads the first as the class that places the
// control (the application's name for a skin's top-level controls) and the second as
// the control's name.
struct StringTableKey {
    WString ownerName;
    WString controlName;

    // By owner, then by control name, both ordinally.
    bool operator<(const StringTableKey& other) const
    {
        if (ownerName.Less(other.ownerName))
            return true;
        if (other.ownerName.Less(ownerName))
            return false;
        return controlName.Less(other.controlName);
    }
};

using StringTableKeyMap = std::map<StringTableKey, RCPtr<LStringTable>>;

class XmlSkinStorageBackend {
public:
    // Sub-controls nested deeper than this fail the load, so that no document can build
    // a tree that the walks over it cannot descend.
    static constexpr int32_t kMaxSubControlDepth = 64;
    // The most entries a look list may have: what the hexadecimal form can state.
    static constexpr int32_t kMaxLookCount = 0xFFFF;

    explicit XmlSkinStorageBackend(const WString& applicationName);
    ~XmlSkinStorageBackend();
    XmlSkinStorageBackend(const XmlSkinStorageBackend&) = delete;
    XmlSkinStorageBackend& operator=(const XmlSkinStorageBackend&) = delete;

    // The name given at construction, replaced by the Name of an "Application" element.
    const WString& GetApplicationName() const { return mApplicationName; }

    // A folder beginning with "::" selects the program's resources; any other gets a
    // trailing separator.
    void SetFolder(const WString& folder);
    const WString& GetFolder() const { return mFolder; }

    // Loads the application's and then, only when that succeeded, the framework's string
    // tables; answers the last result.
    Result LoadStringTables(const WString& applicationStringsSource, const WString& frameworkStringsSource);
    // One string-table document from a location: "::" and a resource name of type
    // "QSXML", else a file. A location that cannot be read answers its failure.
    Result LoadStringTableSource(const WString& source);
    // The tables loaded, keyed by the two fields of their ids.
    const StringTableKeyMap& GetStringTables() const { return mStringTables; }

    // Reads the skins document: one root control descriptor per application skin is
    // added to the skins. The image names are cleared first.
    Result LoadSkins(const WString& skinsSource);
    const RCPtrArray<LControlDescriptor>& GetSkins() const { return mSkins; }
    // The index in the skins of the skin read last; 0 after every skin load.
    int32_t GetSkinIndex() const { return mSkinIndex; }

    // Parses one document in the current mode (string tables or skins). QS_E_FAIL for
    // malformed or empty text, and when an element cannot be read (the failure's text
    // is kept as the error text); QS_S_OK otherwise.
    Result Parse(std::span<const uint8_t> bytes);
    // The parser's error text and line of the last failed parse; empty and 0 before one.
    const WString& GetParseErrorText() const { return mParseErrorText; }
    int64_t GetParseErrorLine() const { return mParseErrorLine; }

    // The lower-cased image file names the parts of the last skin load named, in ordinal
    // order; the array is cleared first.
    void GetImageNames(Array<WString>& names) const;
    // Where the image of that name is: with a skin source folder set, where the JSON
    // storage finds it; for the resource folder the folder and the name; else the name
    // in the folder (a name that would leave the folder gives the empty path).
    void GetImagePath(WString& path, const WString& imageName) const;

private:
    struct NameLess {
        bool operator()(const WString& a, const WString& b) const { return a.Less(b); }
    };
    // One attribute of the element being read; the first of two equal names counts.
    using Attributes = std::vector<std::pair<WString, WString>>;

    // What a start element did, so its end element undoes or finishes the same thing.
    enum class Element : uint8_t {
        Skipped,       // the document's wrapper, an unknown element, or one that did nothing
        Ignored,       // an element ignored with everything inside it
        Looks,
        LookDefinition,
        NonClientParts,
        Skin,
        SubControl,
        CreateParamList,
        CreateParam,
    };

    friend struct XmlSkinParserCallbacks;

    void XMLStartElement(const WString& name, const Attributes& attributes);
    void XMLEndElement(const WString& name);
    void XMLCharacterData(const WString& text);

    // The two kinds of document.
    Element StartStringTableElement(const WString& name, const Attributes& attributes);
    Element StartSkinElement(const WString& name, const Attributes& attributes);
    void EndSkinElement(Element element);

    // Skin elements, one each.
    void ReadColorizer(const Attributes& attributes);
    void ReadPart(const Attributes& attributes);
    Element StartLookDefinition(const Attributes& attributes);
    void EndLookDefinition();
    void ReadClientPart(const Attributes& attributes);
    void ReadTextProperties(const Attributes& attributes);
    Element StartNonClientParts(const Attributes& attributes);
    void EndNonClientParts();
    void ReadNonClientPart(const Attributes& attributes);
    void ReadLookList(const Attributes& attributes);
    void ReadLookListEntry(const Attributes& attributes);
    Element StartSkin(const Attributes& attributes);
    void ReadFontTranslation(const Attributes& attributes);
    Element StartSubControl(const WString& className, const WString& name, const Attributes& attributes);
    void EndSubControl();
    void ApplySubControlAttributes(LControlDescriptor& descriptor, const Attributes& attributes);

    // Ends the collection of a string's text, putting what was collected into the table.
    void StopCollectingString();
    // The parse state that lives only while one document is read.
    void ResetDocumentState();

    WString mApplicationName;
    WString mFolder;
    StringTableKeyMap mStringTables;
    RCPtrArray<LControlDescriptor> mSkins;
    int32_t mSkinIndex = 0;
    std::set<WString, NameLess> mImageNames;
    std::map<WString, RCPtr<LColorizer>, NameLess> mColorizers;
    std::map<WString, RCPtr<LVisualPartDescriptor>, NameLess> mParts;
    std::map<WString, RCPtr<LLookDescriptor>, NameLess> mLooks;
    std::map<WString, RCPtr<LookDescriptorList>, NameLess> mLookLists;
    // Family names and their replacements for the current locale; emptied by every
    // top-level skin.
    std::map<WString, WString, NameLess> mFontTranslations;
    WString mParseErrorText;
    int64_t mParseErrorLine = 0;

    // Parse state. The locale of the last "Locale" read outlives its document: the font
    // translations of the skins compare against it.
    bool mSkipFirstElement = false;
    bool mStringTableMode = false;
    int32_t mCurrentLocale = -1;
    RCPtr<LStringTable> mCurrentStringTable;
    WString mCurrentStringId;
    bool mCollectingString = false;
    RCPtr<LStringTable> mCollectingTable;
    WString mCollectingId;
    WString mCollectedText;

    std::vector<Element> mOpenElements;
    int32_t mIgnoredDepth = 0;
    std::vector<RCPtr<LControlDescriptor>> mParentControls;
    RCPtr<LControlDescriptor> mCurrentControl;
    RCPtr<LookDescriptorList> mCurrentLookList;
    bool mInsideLooks = false;
    // The look being defined: its pieces are gathered until its end element makes it.
    bool mDefiningLook = false;
    WString mLookName;
    RCPtr<LDockedPart> mLookClientPart;
    RCPtr<LNonClientList> mLookNonClientList;
    RCPtr<LLookTextDescriptor> mLookText;
    WString mNonClientListName;
    std::vector<RCPtr<LDockedPart>> mNonClientParts;
    RCPtr<LCreateParamTable> mCurrentCreateParams;
    bool mCollectingParam = false;
    WString mParamId;
    WString mParamTypeName;
    // The font a sub-control asks for, applied by the control skin that follows it.
    WString mPendingFontFamily;
    float mPendingFontSize = 0.0f;
    int32_t mPendingFontStyle = -1;
    bool mPendingFontInherits = false;
    bool mPendingFontSizeIsRelative = false;
    std::optional<int32_t> mFontLocale;
};

} // namespace QS
