/*
 * Builds paths in a skin source tree and picks the control skin document that best fits a name and
 * a list of suffixes. One process-wide source folder is the shared state: the folder getters
 * append fixed parts to it, and the document lookups return empty at once while it is unset. Names
 * taken from callers pass through JoinDocumentName before the disk is asked, so they stay below
 * their folder. FindSkinFilePath lists candidate files, splits their names with ParseSkinFileName
 * and scores the suffixes. The last lookup, for live descriptors, uses the registry instead of the
 * disk.
 */
#include "QSFramework/Controls/SkinUtils.h"

#include <cstdint>

#include "Platform/Directory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/Notification/NoDestructor.h"
#include "QSFramework/Utilities/Storage/File.h"

namespace QS {

namespace {

constexpr WChar kSeparator = static_cast<WChar>(Platform::kPathSeparator);
constexpr WChar kBackslash = static_cast<WChar>('\\');
constexpr WChar kSlash = static_cast<WChar>('/');

WString& SourceFolder()
{
    // Never destroyed: read from other statics' teardown too.
    static Detail::NoDestructor<WString> folder;
    return *folder;
}

// Both separators count on every system, because skin documents may be written with either one.
bool IsSeparator(WChar unit)
{
    return unit == kBackslash || unit == kSlash;
}

// The source folder, the separator and the part, concatenated as they are: an empty
// source folder gives a path that starts with the separator.
WString BelowSource(const WString& relative)
{
    // Unlike JoinPath, this adds the separator even to an empty folder, so callers that go to the
    // disk must check HasSourceFolder first.
    WString path = SourceFolder();
    path.AppendChar(kSeparator);
    path.Append(relative);
    return path;
}

WString SharedComponentsPart(const WChar* folder)
{
    WString part(SkinDocumentNames::kSharedComponentsFolder);
    part.AppendChar(kSeparator);
    part.Append(WString(folder));
    return part;
}

// The shared folders' parts below the source folder, built once.
const WString& SharedImagesPart()
{
    static Detail::NoDestructor<WString> part(SharedComponentsPart(QSW("Images")));
    return *part;
}
const WString& SharedSkinsPart()
{
    static Detail::NoDestructor<WString> part(SharedComponentsPart(QSW("Skins")));
    return *part;
}
const WString& LooksPart()
{
    static Detail::NoDestructor<WString> part(SharedComponentsPart(QSW("Looks")));
    return *part;
}
const WString& NonClientListsPart()
{
    static Detail::NoDestructor<WString> part(SharedComponentsPart(QSW("NonClientLists")));
    return *part;
}
const WString& PartsPart()
{
    static Detail::NoDestructor<WString> part(SharedComponentsPart(QSW("Parts")));
    return *part;
}

// The shared document of that name in the folder when it is a file; empty otherwise,
// and without asking the disk while no source folder is set (the folder would then be
// one below the machine's root).
WString ExistingDocument(const WString& folder, const WString& name, const WChar* extension)
{
    if (!SkinUtils::HasSourceFolder())
        return WString();
    WString path;
    // The extension is added before the join, so the name is checked and converted as a whole. A
    // refused name and a missing file look the same to the caller.
    if (!SkinUtils::JoinDocumentName(folder, name + WString(extension), path) || !File::FileExists(path))
        return WString();
    return path;
}

// The first '_' at a position above 0, or -1.
int32_t NextJoiner(const WString& text)
{
    // Starting at 1 keeps a leading '_' in the suffix, so no empty suffix comes before it:
    // "_Dark_Large" splits into "_Dark" and "Large".
    for (int32_t i = 1; i < text.GetLength(); ++i)
        if (text.GetString()[i] == static_cast<WChar>('_'))
            return i;
    return -1;
}

} // namespace

WString SkinUtils::GetSourceFolder()
{
    return SourceFolder();
}

bool SkinUtils::HasSourceFolder()
{
    return !SourceFolder().IsEmpty();
}

void SkinUtils::SetSourceFolderForTests(const WString& folder)
{
    // Paths handed out earlier are copies and keep the old folder. The cached parts are relative,
    // so they stay valid.
    SourceFolder() = folder;
}

WString SkinUtils::GetAppSkinsFolder()
{
    return BelowSource(WString(SkinDocumentNames::kAppSkinsFolder));
}

WString SkinUtils::GetImagesFolder()
{
    return BelowSource(WString(SkinDocumentNames::kImagesFolder));
}

WString SkinUtils::GetGeneratedCodeFolder()
{
    return BelowSource(WString(SkinDocumentNames::kGeneratedCodeFolder));
}

WString SkinUtils::GetSharedImagesFolder()
{
    return BelowSource(SharedImagesPart());
}

WString SkinUtils::GetSharedSkinsFolder()
{
    return BelowSource(SharedSkinsPart());
}

WString SkinUtils::GetLooksFolder()
{
    return BelowSource(LooksPart());
}

WString SkinUtils::GetNonClientListsFolder()
{
    return BelowSource(NonClientListsPart());
}

WString SkinUtils::GetPartsFolder()
{
    return BelowSource(PartsPart());
}

WString SkinUtils::GetLookFilePath(const WString& lookName)
{
    return ExistingDocument(GetLooksFolder(), lookName, SkinDocumentNames::kLookExtension);
}

WString SkinUtils::GetNonClientListFilePath(const WString& listName)
{
    return ExistingDocument(GetNonClientListsFolder(), listName, SkinDocumentNames::kNonClientListExtension);
}

WString SkinUtils::GetPartFilePath(const WString& partName)
{
    return ExistingDocument(GetPartsFolder(), partName, SkinDocumentNames::kPartExtension);
}

WString SkinUtils::FindSkinFilePath(const WString& className, const WString& skinName, Array<WString>& wantedSuffixes)
{
    if (!HasSourceFolder())
        return WString();
    Array<WString> folders;
    // The order matters: on equal scores the earlier file is kept, so an application skin wins
    // over a shared one. A class without a folder in one root just adds no candidates there.
    for (const WString& root : {GetAppSkinsFolder(), GetSharedSkinsFolder()}) {
        WString folder;
        if (JoinDocumentName(root, className, folder) && File::FolderExists(folder))
            folders.Add(folder);
    }
    const WString separator(QSW("--"));
    const WString extension(SkinDocumentNames::kControlSkinExtension);
    if (skinName.IsEmpty() || skinName.Find(separator) >= 0)
        return WString();

    // Going backwards means a removal shifts only entries already visited.
    for (uint32_t i = wantedSuffixes.GetCount(); i-- > 0;)
        if (wantedSuffixes[i].IsEmpty())
            wantedSuffixes.RemoveCount(i, 1);
    // Suffixes are scored as bits, the first wanted one highest. Three wanted suffixes make a full
    // score of 7; none make it 0, so a plain document then ends the search at once. The value -2
    // equals no score, so with 31 or more every candidate is examined.
    const uint32_t wanted = wantedSuffixes.GetCount();
    // Past 31 wanted suffixes the later ones carry no weight of their own.
    const int64_t full = wanted >= 31 ? -2 : (int64_t{1} << wanted) - 1;

    WString best;
    // Below the 0 of a document without suffixes, so that one can still be chosen, and equal to
    // the score of a rejected one, which therefore can't.
    int64_t bestScore = -1;
    const int32_t nameLength = skinName.GetLength();
    for (uint32_t f = 0; f < folders.GetCount(); ++f) {
        StringArrayT<WChar, char> paths;
        File::FindFiles(folders[f], WString(QSW("*")) + extension, paths);
        for (uint32_t p = 0; p < paths.GetCount(); ++p) {
            const WString fileName = File::GetFileName(paths[p]);
            if (fileName.GetLength() < nameLength || fileName.Mid(0, nameLength).Compare(skinName, false) != 0)
                continue;
            // What follows the name must be the extension or "--"; otherwise a search for "Main"
            // would also accept "MainMenu.skn".
            const WString rest = fileName.MidFrom(nameLength);
            if (!rest.Equals(extension) && !rest.StartsWith(separator))
                continue;
            WString parsedName;
            Array<WString> suffixes;
            // More suffixes than wanted means at least one is unwanted or repeated.
            if (ParseSkinFileName(fileName, parsedName, suffixes) != QS_S_OK || suffixes.GetCount() > wanted)
                continue;
            // With Dark, Large and Small wanted, they weigh 4, 2 and 1. "Main--Large_Small.skn"
            // scores 3 and loses to "Main--Dark.skn" with 4. The order of suffixes in the file
            // name makes no difference.
            int64_t score = 0;
            for (uint32_t s = 0; s < suffixes.GetCount() && score >= 0; ++s) {
                uint32_t w = 0;
                while (w < wanted && wantedSuffixes[w].Compare(suffixes[s], false) != 0)
                    ++w;
                // A single unwanted suffix rejects the document; the negative score also ends the
                // loop.
                if (w == wanted)
                    score = -1;
                else if (wanted - 1 - w < 62)
                    score |= int64_t{1} << (wanted - 1 - w);
            }
            // Strictly greater, so the first file found keeps a tie.
            if (score > bestScore) {
                best = paths[p];
                bestScore = score;
            }
            // Nothing later can beat a full score, so the remaining files and folders are skipped.
            if (score == full)
                return paths[p];
        }
    }
    return best;
}

Result SkinUtils::ParseSkinFileName(const WString& fileName, WString& skinName, Array<WString>& suffixes)
{
    // The outputs are cleared before the file name is read, so skinName must not be the same
    // object as fileName.
    skinName = WString();
    suffixes.RemoveAll();
    int32_t start = fileName.GetLength();
    while (start > 0 && !IsSeparator(fileName.GetString()[start - 1]))
        --start;
    const WString name = fileName.MidFrom(start);
    const WString extension(SkinDocumentNames::kControlSkinExtension);
    if (!name.EndsWith(extension))
        return QS_E_INVALIDARG;
    const WString stem = name.Mid(0, name.GetLength() - extension.GetLength());
    if (stem.IsEmpty())
        return QS_E_INVALIDARG;
    const int32_t separator = stem.Find(WString(QSW("--")));
    if (separator < 0) {
        skinName = stem;
        return QS_S_OK;
    }
    // "--Dark.skn" has suffixes but no skin name to attach them to.
    if (separator == 0)
        return QS_E_INVALIDARG;
    skinName = stem.Mid(0, separator);
    WString rest = stem.MidFrom(separator + 2);
    // Each pass cuts off the text before the next '_'. In "A__B" the second '_' then leads the
    // remainder and stays with it, giving "A" and "_B".
    for (int32_t joiner = NextJoiner(rest); joiner > 0; joiner = NextJoiner(rest)) {
        suffixes.Add(rest.Mid(0, joiner));
        rest = rest.MidFrom(joiner + 1);
    }
    // The remainder is added even when empty, so "Main--.skn" yields one empty suffix.
    // FindSkinFilePath never picks such a file, since it drops empty strings from the wanted list.
    suffixes.Add(rest);
    return QS_S_OK;
}

int32_t SkinUtils::GetSkinNamesForClass(const WString& className, Array<WString>& skinNames)
{
    LSkinDescriptor::GetNamesForClass(className, skinNames);
    return static_cast<int32_t>(skinNames.GetCount());
}

RCPtr<LSkinDescriptor> FindSkinControlDescriptor(const WString& className, const WString& skinName)
{
    const RCPtr<LSkinIdentifier> identifierRCPtr = LSkinIdentifier::Get(className, skinName);
    // The local reference keeps the identifier alive while its raw pointer serves as the lookup
    // key.
    const RCPtr<LSkinDescriptor> registeredRCPtr = LSkinDescriptor::FindByKey(identifierRCPtr.Get());
    if (!registeredRCPtr)
        return nullptr;
    return registeredRCPtr->CopyAs(WString(), false);
}

// The relative part is appended unchecked; names that come from documents belong in
// JoinDocumentName.
WString SkinUtils::JoinPath(const WString& folder, const WString& relative)
{
    WString path = folder;
    if (!path.IsEmpty() && !IsSeparator(path.GetString()[path.GetLength() - 1]))
        path.AppendChar(kSeparator);
    path.Append(relative);
    return path;
}

bool SkinUtils::JoinDocumentName(const WString& folder, const WString& name, WString& path)
{
    const WChar* text = name.GetString();
    const int32_t length = name.GetLength();
    // Covers a path from the root and, as it begins with two separators, a network path.
    if (length > 0 && IsSeparator(text[0]))
        return false;
    // "C:..." names a drive on the other system, where the same documents are read.
    if (length > 1 && text[1] == static_cast<WChar>(':') &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
        return false;
    WString native;
    int32_t componentStart = 0;
    // Runs one step past the end so that the last component is tested too: in "a/.." the second
    // component starts at 2 and is recognised at i = 4. Only exactly two dots are refused; "..."
    // and "a..b" pass.
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && !IsSeparator(text[i]))
            continue;
        if (i - componentStart == 2 && text[componentStart] == static_cast<WChar>('.') &&
            text[componentStart + 1] == static_cast<WChar>('.'))
            return false;
        componentStart = i + 1;
    }
    native = name;
    native.ReplaceAny(QSW("\\/"), kSeparator);
    // Assigned only after every check, which keeps the path untouched on refusal. An empty name is
    // accepted and gives the folder with a separator at its end.
    path = JoinPath(folder, native);
    return true;
}

} // namespace QS
