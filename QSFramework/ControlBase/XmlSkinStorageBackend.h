#pragma once
// The skin storage that reads the three XML documents: the application's string
// tables, the framework's string tables and the skins. The control factory owns one,
// made with the application's name, and falls back to it when no JSON application
// document loads.
//
//   XmlSkinStorageBackend backend(QSW("Koldivant"));
//   backend.SetFolder(QSW("::"));
//   if (backend.LoadStringTables(appStrings, frameworkStrings) >= 0 && backend.LoadSkins(skins) >= 0)
//       for (const auto& skinRCPtr : backend.GetSkins()) ...
//
// The documents are not read yet: every load answers that there is no document
// (QS_E_FAIL), the table map and skin list stay empty and the image queries answer
// empty.
//
// Threading: the user-interface thread only.
#include <map>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LControlDescriptor;
class LStringTable;

// Where a string table of the XML documents belongs: the class that places the control
// (empty for the application skin's own table) and the control's name.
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
    explicit XmlSkinStorageBackend(const WString& applicationName);
    ~XmlSkinStorageBackend();
    XmlSkinStorageBackend(const XmlSkinStorageBackend&) = delete;
    XmlSkinStorageBackend& operator=(const XmlSkinStorageBackend&) = delete;

    const WString& GetApplicationName() const { return mApplicationName; }

    // A folder beginning with "::" selects the program's resources; any other gets a
    // trailing separator.
    void SetFolder(const WString& folder);
    const WString& GetFolder() const { return mFolder; }

    // Loads the application's and then the framework's string tables, stopping at the
    // first failure.
    Result LoadStringTables(const WString& applicationStringsSource, const WString& frameworkStringsSource);
    // The tables loaded, keyed by (owner, control name).
    const StringTableKeyMap& GetStringTables() const { return mStringTables; }
    // Reads the skins document: one control descriptor per application skin.
    Result LoadSkins(const WString& skinsSource);
    const RCPtrArray<LControlDescriptor>& GetSkins() const { return mSkins; }

    // The image names met while loading; the array is cleared first.
    void GetImageNames(Array<WString>& names) const;
    // The path of the image of that name; empty when there is none.
    void GetImagePath(WString& path, const WString& imageName) const;

private:
    WString mApplicationName;
    WString mFolder;
    StringTableKeyMap mStringTables;
    RCPtrArray<LControlDescriptor> mSkins;
};

} // namespace QS
