#pragma once
// The skin source tree: the folder the skin tools read and write skin sources in, the
// fixed layout below it and the choice of a control skin document among its variants.
//
//   WString path = SkinUtils::FindSkinFilePath(QSW("Framework.Button"), QSW("Main"), wanted);
//   if (!path.IsEmpty())
//       ...   // ".../AppSkins/Framework.Button/Main--Dark.skn", say
//
// The source folder is empty in the program: nothing sets it, so every lookup below it
// finds nothing and touches no disk. Tests point it at a fixture tree
// (SetSourceFolderForTests). Paths are joined with the system's separator; names that
// come from skin documents may separate folders with '\' as well, and a name that is
// absolute or climbs out with ".." names nothing.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class SkinUtils {
public:
    // A copy of the skin source folder: a process-wide string made empty on first use.
    static WString GetSourceFolder();
    static bool HasSourceFolder();
    // Only tests set the folder; the program never does.
    static void SetSourceFolderForTests(const WString& folder);

    // The source folder joined with the fixed parts of the tree; a path that begins
    // with the separator while the source folder is empty.
    static WString GetAppSkinsFolder();
    static WString GetImagesFolder();
    static WString GetGeneratedCodeFolder();
    static WString GetSharedImagesFolder();
    static WString GetSharedSkinsFolder();
    static WString GetLooksFolder();
    static WString GetNonClientListsFolder();
    static WString GetPartsFolder();

    // The shared document of that name (name + ".lkd", ".ncl" or ".vpt" in its folder)
    // when a file, not a folder, is there; empty otherwise.
    static WString GetLookFilePath(const WString& lookName);
    static WString GetNonClientListFilePath(const WString& listName);
    static WString GetPartFilePath(const WString& partName);

    // The control skin document of the class that best fits the skin name and wanted
    // suffixes: the class's folder of the application skins first, then of the shared
    // skins. A document carrying the first wanted suffix beats every one without it; one
    // with a suffix that is not wanted is never taken; one without suffixes is the last
    // resort; on a tie the one found first stays. Empty strings are removed from the
    // wanted suffixes, in the caller's array. Empty when nothing fits, for an empty skin
    // name and for one that holds "--".
    static WString FindSkinFilePath(const WString& className, const WString& skinName, Array<WString>& wantedSuffixes);
    // "Main--Dark_Large.skn" (after any folders) gives "Main" with "Dark" and "Large".
    // QS_E_INVALIDARG, both outputs empty, for a name that does not end in ".skn" (case
    // counts), has nothing before it, or starts with "--".
    static Result ParseSkinFileName(const WString& fileName, WString& skinName, Array<WString>& suffixes);

    // The skin names of the live control skins of that class (ascending, once each) in
    // the list, which is cleared first; answers their count.
    static int32_t GetSkinNamesForClass(const WString& className, Array<WString>& skinNames);

    // The folder joined with a relative part of the tree: the separator goes between
    // them unless the folder is empty or ends in one.
    static WString JoinPath(const WString& folder, const WString& relative);
    // The folder joined with a name taken from a document, its '\' and '/' made the
    // system's separator. False, the path untouched, for a name that would leave the
    // folder: an absolute one, one with a drive letter, or one with a ".." component.
    static bool JoinDocumentName(const WString& folder, const WString& name, WString& path);
};

// A copy, under its own skin name, of the live control skin of that class and skin name,
// so the caller may change it without touching the skins that use the original; null
// when there is none.
RCPtr<LSkinDescriptor> FindSkinControlDescriptor(const WString& className, const WString& skinName);

} // namespace QS
