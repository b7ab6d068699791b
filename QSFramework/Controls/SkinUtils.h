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
    // One entry of the class list "Application.classes": the class name the skins use,
    // the C++ class that implements it and that class's base, all UTF-8.
    struct ControlClassInfo {
        NString name;
        NString implementingClass;
        NString baseClass;
        bool operator==(const ControlClassInfo& other) const
        {
            return name == other.name && implementingClass == other.implementingClass &&
                   baseClass == other.baseClass;
        }
    };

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

    // The code generator the application editor's export runs last: the class list, the
    // registration header and the source skeletons, for the application's developers.
    // Every function answers QS_E_FAIL and touches nothing while there is no source
    // folder, catches what the file layer and the JSON reader throw, and keeps the reason
    // of its last failure for the export's report (GetLastGeneratorError). Files are
    // replaced whole, never left half-written. Names are escaped where they go into a
    // literal or a JSON text; a name that could change what the code means or where a
    // file lands is refused.

    // Reads the class list into `list` (emptied first). The open failure, the list empty,
    // when there is no file; QS_E_FAIL for a list that is not valid.
    static Result LoadControlClassList(Array<ControlClassInfo>& list);
    // Rewrites the class list from the class names the live control descriptors use: old
    // entries keep their place and classes, new names follow in name order with derived
    // classes, unused entries go, names beginning "Framework." are left out.
    static Result WriteControlClassList();
    // Regenerates "ControlClassRegistrations.h" from the class list: QS_S_OK when
    // written, QS_S_FALSE when its text was already current (the file untouched).
    static Result WriteControlClassRegistrations();
    // The entry for a class name: the existing entry when it names an implementing
    // class, else one derived from the name.
    static void GetControlClassInfo(const WString& className, const Array<ControlClassInfo>& existing,
                                    ControlClassInfo& info);
    // Every byte but ASCII letters, digits and '_' made '_', and '_' put in front of a
    // leading digit or an empty text.
    static NString MakeIdentifier(const NString& text);
    // Moves the names the existing list holds to the front, in the list's order.
    static void OrderClassNames(const Array<ControlClassInfo>& existing, Array<WString>& names);

    // Writes a header and a source skeleton per application class that the skins use,
    // then "AppControls_pch.h" (QS_S_FALSE when that was current).
    static Result GenerateSkeletonSources();

    // Why the last generator function failed or skipped something; empty after a run
    // with nothing to report.
    static WString GetLastGeneratorError();
    // For the generator's functions: the reason their caller reports.
    static void SetLastGeneratorError(const WString& reason);

    // --- Source skeletons ---------------------------------------------------------------
    // One child control of a skeleton's class: its name in the skin (UTF-8, empty for an
    // unnamed child) and the implementing class of its class.
    struct SkeletonChild {
        NString name;
        NString implementingClass;
        bool operator==(const SkeletonChild& other) const
        {
            return name == other.name && implementingClass == other.implementingClass;
        }
    };

    // Whether the entry gets skeleton files: implementing and base class each a single
    // identifier of "L" and at least one character more, so the file names stay in the
    // skeleton folder and the names stand as code unchanged.
    static bool IsSkeletonEligible(const ControlClassInfo& entry);
    // Appends the descriptor when its class is that name; otherwise searches the children
    // of its control skin, in order. The children of a match are not searched.
    static void CollectControlDescriptors(const RCPtr<LControlDescriptor>& descriptorRCPtr, const WString& className,
                                          RCPtrArray<LControlDescriptor>& descriptors);
    // The children of the control skin of the class's first descriptor, with their
    // implementing classes from the class list.
    static void GetSkeletonChildren(const RCPtrArray<LControlDescriptor>& descriptors,
                                    const Array<ControlClassInfo>& list, Array<SkeletonChild>& children);

    // The templates "HeaderTemplate.h" and "SourceTemplate.cpp" of the skeleton templates
    // folder, up to a first NUL byte; empty when they cannot be read.
    static NString LoadHeaderTemplate();
    static NString LoadSourceTemplate();

    // The skeleton texts of one class from a template. Placeholders are replaced in a
    // fixed order, and text that a replacement brought in is never searched again. The
    // header loses the template's include line of the base class when the base class is
    // a framework class. QS_E_FAIL, with the reason, for an empty template, an entry
    // that is not eligible, or a child whose implementing class could not stand as code.
    static Result MakeHeaderSkeletonText(const NString& templateText, const ControlClassInfo& entry,
                                         const Array<SkeletonChild>& children,
                                         const StringArrayT<WChar, char>& frameworkClasses, NString& text,
                                         WString& reason);
    static Result MakeSourceSkeletonText(const NString& templateText, const ControlClassInfo& entry,
                                         const Array<SkeletonChild>& children, NString& text, WString& reason);
    // "AppControls_pch.h": an include of every eligible class of the list, once each,
    // framework classes left out.
    static NString MakeAppControlsHeaderText(const Array<ControlClassInfo>& list,
                                             const StringArrayT<WChar, char>& frameworkClasses);

    // Write the class's skeleton into the folder, replacing the file whole: the bytes
    // written, or QS_E_FAIL (reason kept) with the file untouched.
    static Result WriteHeaderSkeleton(const WString& folder, const ControlClassInfo& entry,
                                      const RCPtrArray<LControlDescriptor>& descriptors,
                                      const Array<ControlClassInfo>& list);
    static Result WriteSourceSkeleton(const WString& folder, const ControlClassInfo& entry,
                                      const RCPtrArray<LControlDescriptor>& descriptors,
                                      const Array<ControlClassInfo>& list);
    // "AppControls_pch.h" in the folder: QS_S_FALSE when it already held the text (left
    // untouched), else the bytes written, or QS_E_FAIL (reason kept).
    static Result WriteAppControlsHeader(const WString& folder, const Array<ControlClassInfo>& list);

    // Replaces every occurrence of `search` (never empty), left to right, going on after
    // each inserted replacement so that its text is never searched again.
    static void ReplaceAll(NString& text, const NString& search, const NString& replacement);
};

// A copy, under its own skin name, of the live control skin of that class and skin name,
// so the caller may change it without touching the skins that use the original; null
// when there is none.
RCPtr<LSkinDescriptor> FindSkinControlDescriptor(const WString& className, const WString& skinName);

} // namespace QS
