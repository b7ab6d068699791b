/*
 * Lets the user pick paths in a modal window of standard controls and hands them back as UTF-16
 * text. The helpers at the top work on text, paths and the disk and know nothing of the window.
 * The dialog class keeps the current folder and the rows read from it; notifications from the
 * controls move it to another folder, refill the rows or rewrite the name box. Closing with OK
 * runs the acceptance checks, which either store the chosen paths or veto the closing. Create has
 * to succeed before Run has a dialog to show, and Close undoes Create.
 */
#include "QSFramework/SkinEditor/FileChooserDlg.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "Platform/WindowSystem.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "QSFramework/Utilities/Storage/StringUnits.h"

namespace QS {

namespace fs = std::filesystem;

namespace {

constexpr const WChar* kFileChooserDescriptorName = QSW("dialogFileChooser");

// A view need not end in a NUL, so the text is first copied into a string whose c_str does. No
// length is passed on, so text after an embedded NUL is lost.
WString ToWString(std::u16string_view text)
{
    return WString(std::u16string(text).c_str());
}

// Text that has no path (a lone surrogate) gives an empty path, and a name on disk that
// is not UTF-8 gives no text: neither may throw out of a notification handler.
fs::path PathOf(std::u16string_view text)
{
    try {
        return fs::path(std::u16string(text));
    } catch (const std::exception&) {
        return fs::path();
    }
}

// On failure the caller's text keeps its old value, since the conversion throws before the
// assignment. ListFolder uses the result to skip such names.
bool TextOf(const fs::path& path, std::u16string& text)
{
    try {
        text = path.u16string();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// For callers that can live without the reason: a path with no text form gives an empty string.
std::u16string TextOf(const fs::path& path)
{
    std::u16string text;
    TextOf(path, text);
    return text;
}

// Follows links, so a link to a folder counts as one. An empty path, a missing one and one whose
// state cannot be read all give false.
bool IsFolder(const fs::path& path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// symlink_status looks at the link itself, not its target, so a link that points nowhere still
// counts as present and saving over it asks first.
bool Exists(const fs::path& path)
{
    std::error_code error;
    return !path.empty() && fs::exists(fs::symlink_status(path, error));
}

// The result is a view into the caller's text and must not outlive it. Passing a temporary is fine
// only within the same full expression, as the folder box handlers do.
std::u16string_view Trim(std::u16string_view text)
{
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

// --- Pure helpers ---------------------------------------------------------------------------

namespace FileChooser {

// Example: "a.b.c" against "*.c". The '*' first covers nothing, then "a"; ".b" fails at 'b', so it
// grows to "a." and "a.b", after which ".c" matches up to the end.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern)
{
    // Greedy with one backtrack point: the last '*' seen retries one unit further on, so
    // no pattern costs more than name times pattern steps.
    size_t n = 0;
    size_t p = 0;
    size_t starP = std::u16string_view::npos;
    size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // The '*' starts by covering nothing; starN is the first unit of the name it does not
            // cover yet.
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            // Gives the last '*' one more unit and restarts the pattern just behind it.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern must be able to match nothing: "a*"
    // matches "a", "a?" does not.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool MatchesPatterns(std::u16string_view name, std::u16string_view patterns)
{
    // Tells a list without patterns, such as "" or " ; ", which lets each name through, from one
    // whose patterns all failed.
    bool anyPattern = false;
    while (true) {
        const size_t end = patterns.find(u';');
        const std::u16string_view pattern = Trim(patterns.substr(0, end));
        if (!pattern.empty()) {
            anyPattern = true;
            if (MatchesPattern(name, pattern))
                return true;
        }
        if (end == std::u16string_view::npos)
            break;
        // end lies inside the text, so end + 1 is at most its length. After a trailing ';' an
        // empty rest remains, which the next round skips before it stops.
        patterns.remove_prefix(end + 1);
    }
    return !anyPattern;
}

// GoTo stores the result as mFolder, so two spellings of a folder compare equal after this call.
// The ".." steps are removed from the text alone, without resolving links: "/a/./b/../c/" becomes
// "/a/c".
fs::path NormalFolder(const fs::path& folder)
{
    std::error_code error;
    fs::path absolute = fs::absolute(folder, error);
    // Without an absolute form the path goes on as given and is still normalized.
    if (error)
        absolute = folder;
    fs::path normal = absolute.lexically_normal();
    // "/a/b/" has an empty file name; its folder is "/a/b".
    if (!normal.has_filename() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

std::vector<Entry> ListFolder(const fs::path& folder, std::u16string_view patterns)
{
    std::vector<Entry> entries;
    if (!IsFolder(folder))
        return entries;
    // The parent row is added before the folder is read, so the user can still leave a folder that
    // cannot be read.
    const fs::path normal = NormalFolder(folder);
    if (normal != normal.root_path())
        entries.push_back({std::u16string(kParentEntryName), true});

    std::vector<Entry> folders;
    std::vector<Entry> files;
    std::error_code error;
    fs::directory_iterator it(normal, error);
    // A failing step sets the error and ends the loop; the entries read so far are kept.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        Entry entry;
        if (!TextOf(it->path().filename(), entry.name))
            continue;
        // A separate error code, so that an entry whose type cannot be read counts as a file and
        // does not end the listing.
        std::error_code typeError;
        // A link to a folder is entered as the folder is.
        entry.isFolder = it->is_directory(typeError);
        // The patterns apply to files alone; a filter must not hide the folders needed to move
        // around.
        if (entry.isFolder)
            folders.push_back(std::move(entry));
        else if (MatchesPatterns(entry.name, patterns))
            files.push_back(std::move(entry));
    }
    // Compares code units, so capitals come first: "B" (0x42) sorts before "a" (0x61).
    const auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    return entries;
}

std::vector<std::u16string> SplitNames(std::u16string_view text)
{
    std::vector<std::u16string> names;
    if (text.find(u'"') == std::u16string_view::npos) {
        const std::u16string_view name = Trim(text);
        if (!name.empty())
            names.emplace_back(name);
        return names;
    }
    // Text outside the quotation marks is dropped: x "a b" y "c" gives the names a b and c.
    size_t position = 0;
    while (true) {
        const size_t open = text.find(u'"', position);
        if (open == std::u16string_view::npos)
            break;
        // Example: in "a" "b the second mark opens at 4 and has no partner, so the name is the
        // rest from 5, which is b.
        const size_t close = text.find(u'"', open + 1);
        // An unclosed quotation runs to the end of the text.
        const std::u16string_view name =
            Trim(text.substr(open + 1, close == std::u16string_view::npos ? std::u16string_view::npos : close - open - 1));
        if (!name.empty())
            names.emplace_back(name);
        if (close == std::u16string_view::npos)
            break;
        position = close + 1;
    }
    return names;
}

// Writes names in the form that SplitNames takes apart again: a.txt and b c.txt become "a.txt" "b
// c.txt". No names give an empty text.
std::u16string JoinNames(const std::vector<std::u16string>& names)
{
    if (names.size() == 1)
        return names.front();
    std::u16string text;
    for (const std::u16string& name : names) {
        if (!text.empty())
            text += u' ';
        text += u'"';
        text += name;
        text += u'"';
    }
    return text;
}

// From "/a/b", "../c" gives "/a/c" and "/x" stays "/x". A trailing separator survives, so "docs/"
// gives a path without a file name, which AcceptOpen and AcceptSave turn down.
fs::path ResolveName(const fs::path& folder, std::u16string_view name)
{
    const fs::path path = PathOf(name);
    if (path.empty())
        return path;
    return (path.is_absolute() ? path : folder / path).lexically_normal();
}

// With "txt", "report" becomes "report.txt" and "report.v2" stays. A leading dot starts no
// extension, so ".profile" becomes ".profile.txt".
fs::path WithDefaultExtension(const fs::path& path, std::u16string_view extension)
{
    if (extension.empty() || !path.has_filename() || path.has_extension())
        return path;
    fs::path extended = path;
    // += appends to the file name itself, where /= would put a separator in between.
    extended += PathOf(u"." + std::u16string(extension));
    return extended;
}

} // namespace FileChooser

// --- The dialog -----------------------------------------------------------------------------

LFileChooser::LFileChooser(const Platform::FileDialogRequest& request) : mRequest(request) {}

// Defined here, where the control classes that the header merely declares are complete types for
// the RCPtr members.
LFileChooser::~LFileChooser() = default;

void LFileChooser::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                       const ConstNotificationRCPtr& notificationRCPtr)
{
    if (mHandlerRCPtr && mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LNotificationClient::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

// The handler drops its registrations for this distributor and id first; the result is that of the
// base class alone.
Result LFileChooser::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LNotificationClient::Detach(distributorRCPtr, id);
}

Result LFileChooser::Create()
{
    if (CreateModalEditorWindow(mWindowRCPtr, WString(kFileChooserDescriptorName)) < 0)
        mWindowRCPtr = nullptr;
    mDialogRCPtr = SkinEditorDetail::TakeDialog<LDialog>(mWindowRCPtr);
    if (!mDialogRCPtr)
        return QS_E_FAIL;
    // The names must match the children in the skin's layout. A missing child or one of another
    // class ends as null and fails the check below.
    mFolderBoxRCPtr = RCPtr<LTextBox>::Downcast(mDialogRCPtr->GetChild(QSW("textBoxFolder")));
    mListRCPtr = RCPtr<LListBox>::Downcast(mDialogRCPtr->GetChild(QSW("listBoxEntries")));
    mNameBoxRCPtr = RCPtr<LTextBox>::Downcast(mDialogRCPtr->GetChild(QSW("textBoxFileName")));
    mFilterComboRCPtr = RCPtr<LComboBox>::Downcast(mDialogRCPtr->GetChild(QSW("comboBoxFileType")));
    if (!mFolderBoxRCPtr || !mListRCPtr || !mNameBoxRCPtr || !mFilterComboRCPtr) {
        // Clearing the dialog pointer is what makes a later Run answer at once without a dialog.
        CloseEditorWindow(mWindowRCPtr);
        mWindowRCPtr = nullptr;
        mDialogRCPtr = nullptr;
        return QS_E_FAIL;
    }

    mHandlerRCPtr = new LNotificationHandler<LFileChooser>(this);
    // Validating may still replace the typed text; validated then acts on what was left in the
    // box.
    mHandlerRCPtr->RegisterForNotification(&LFileChooser::OnFolderValidating, mFolderBoxRCPtr,
                                           QSW("NID_TEXTBOX_VALIDATING"), 0);
    mHandlerRCPtr->RegisterForNotification(&LFileChooser::OnFolderValidated, mFolderBoxRCPtr,
                                           QSW("NID_TEXTBOX_VALIDATED"), 0);
    mHandlerRCPtr->RegisterForNotification(&LFileChooser::OnEntryChosen, mListRCPtr, QSW("NID_ITEM_DOUBLE_CLICKED"), 0);
    mHandlerRCPtr->RegisterForNotification(&LFileChooser::OnEntryChosen, mListRCPtr, QSW("NID_ITEM_ACTIVATED"), 0);
    mHandlerRCPtr->RegisterForNotification(&LFileChooser::OnEntrySelectionChanged, mListRCPtr,
                                           QSW("NID_SELECTION_CHANGE"), 0);
    mHandlerRCPtr->RegisterForNotification(&LFileChooser::OnFilterChanged, mFilterComboRCPtr,
                                           QSW("NID_SELECTION_CHANGE"), 0);
    mHandlerRCPtr->RegisterForNotification(&LFileChooser::OnNameChanged, mNameBoxRCPtr, QSW("NID_TEXTBOX_TEXT_CHANGE"),
                                           0);
    mHandlerRCPtr->RegisterForNotification(&LFileChooser::OnDialogClosing, mDialogRCPtr, QSW("NID_DIALOG_CLOSING"), 0);

    // A save dialog has one answer, so it gets single selection even when the request asks for
    // more.
    const bool open = mRequest.kind == Platform::FileDialogKind::Open;
    mListRCPtr->mMultipleSelection = open && mRequest.multipleSelection;

    const WString title = ToWString(Title());
    mDialogRCPtr->SetText(title);
    if (IWindowOSServices* services = mWindowRCPtr->GetWindowServices())
        services->SetTitle(title.GetString());

    StringArrayT<WChar, char> filterTexts;
    for (const Platform::FileDialogFilter& filter : mRequest.filters)
        filterTexts.Add(ToWString(filter.text));
    mFilterComboRCPtr->SetItemTexts(filterTexts);
    // Index -1 stands for no filter and lists all files. Should this call notify OnFilterChanged,
    // mFolder is still empty and gives no rows; GoTo below fills the list.
    mFilterComboRCPtr->SetSelectedIndex(mRequest.filters.empty() ? -1 : 0);

    fs::path start = PathOf(mRequest.startFolder);
    if (!IsFolder(start)) {
        // Falls back in two steps, to the process's current folder and then to the root, so that
        // GoTo has a place to start from.
        std::error_code error;
        start = fs::current_path(error);
        if (error)
            start = fs::path(u"/").root_path();
    }
    GoTo(start);
    if (!open)
        SetNameText(mRequest.proposedName);
    return QS_S_OK;
}

Platform::FileDialogAnswer LFileChooser::Run()
{
    Platform::FileDialogAnswer answer;
    if (!mDialogRCPtr)
        return answer;
    const int32_t result = mDialogRCPtr->RunModal();
    // Both conditions count: the paths are filled by a successful Accept, and a result other than
    // OK leaves the answer at its default.
    if (result == LDialog::kResultOK && !mChosenPaths.empty()) {
        answer.outcome = Platform::FileDialogOutcome::Chosen;
        answer.paths = mChosenPaths;
    }
    Close();
    return answer;
}

void LFileChooser::Close()
{
    // The registrations hold this object: they go with the window.
    UnregisterAll();
    // Close may run twice, as after an exception late in Run: the second call finds no window and
    // skips this.
    if (mWindowRCPtr)
        CloseEditorWindow(mWindowRCPtr);
    mFolderBoxRCPtr = nullptr;
    mListRCPtr = nullptr;
    mNameBoxRCPtr = nullptr;
    mFilterComboRCPtr = nullptr;
    mDialogRCPtr = nullptr;
    mWindowRCPtr = nullptr;
}

NHRESULT LFileChooser::OnFolderValidating(const NotificationDistributorRCPtr&,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    auto* params = dynamic_cast<LTextValidationParams*>(notificationRCPtr->GetPayload().Get());
    if (params == nullptr)
        return 1;
    // A typed path that is no folder gives the box its folder back.
    const fs::path typed = FileChooser::ResolveName(mFolder, Trim(ToU16String(params->mText)));
    // The text in the payload is replaced, not the box's own. An empty entry resolves to an empty
    // path and is put back the same way.
    if (!IsFolder(typed))
        params->mText = ToWString(TextOf(mFolder));
    return 1;
}

NHRESULT LFileChooser::OnFolderValidated(const NotificationDistributorRCPtr&,
                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    auto* params = dynamic_cast<LTextValidationParams*>(notificationRCPtr->GetPayload().Get());
    if (params == nullptr)
        return 1;
    const fs::path typed = FileChooser::ResolveName(mFolder, Trim(ToU16String(params->mText)));
    // OK validates the box as it takes the focus: a folder reached that way is where the
    // user meant to go, not a name to answer with.
    mFolderChangedByBox = IsFolder(typed) && FileChooser::NormalFolder(typed) != mFolder;
    // With mFolder "/a/b", typing "/a/b/" is no move; the other branch then just restores the
    // normal spelling. The flag is read by Accept.
    if (mFolderChangedByBox)
        GoTo(typed);
    else if (ToU16String(params->mText) != TextOf(mFolder))
        mFolderBoxRCPtr->SetText(ToWString(TextOf(mFolder)));
    return 1;
}

// For a file the dialog ends with kResultOK, the result for which OnDialogClosing runs Accept on
// the name that the selection put in the name box.
NHRESULT LFileChooser::OnEntryChosen(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    const int32_t folderIndex = SelectedFolderEntry();
    if (folderIndex >= 0) {
        const FileChooser::Entry entry = mEntries[static_cast<uint32_t>(folderIndex)];
        // parent_path drops one level only because mFolder has no trailing separator. The new path
        // is complete before GoTo overwrites mFolder and mEntries, from which it is built.
        GoTo(entry.name == FileChooser::kParentEntryName ? mFolder.parent_path() : mFolder / PathOf(entry.name));
        return 1;
    }
    // A file: as OK.
    if (mListRCPtr->GetSelectedCount() > 0)
        mDialogRCPtr->EndDialog(LDialog::kResultOK);
    return 1;
}

NHRESULT LFileChooser::OnEntrySelectionChanged(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    std::vector<std::u16string> names;
    // Bounded by both counts, as a notification may arrive while FillList has new entries and the
    // list still shows the old rows.
    for (uint32_t index = 0; index < mEntries.size() && index < mListRCPtr->GetItemCount(); ++index) {
        if (!mEntries[index].isFolder && mListRCPtr->IsItemSelected(index))
            names.push_back(mEntries[index].name);
    }
    // With no file selected the name box keeps its text. Otherwise the DeselectAll in
    // OnNameChanged could wipe out the name being typed.
    if (!names.empty())
        SetNameText(FileChooser::JoinNames(names));
    return 1;
}

NHRESULT LFileChooser::OnFilterChanged(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    FillList();
    return 1;
}

// Without the mSettingName test, selecting a file would write its name to the box, and that change
// would in turn clear the selection.
NHRESULT LFileChooser::OnNameChanged(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    // A typed name is what OK takes, not an entry still selected in the list.
    if (!mSettingName)
        mListRCPtr->DeselectAll();
    return 1;
}

NHRESULT LFileChooser::OnDialogClosing(const NotificationDistributorRCPtr&,
                                       const ConstNotificationRCPtr& notificationRCPtr)
{
    auto* args = dynamic_cast<LCancelArgs*>(notificationRCPtr->GetPayload().Get());
    // Other results, such as a cancel, close without any check of the name box.
    if (args == nullptr || mDialogRCPtr->GetResult() != LDialog::kResultOK)
        return 1;
    if (!Accept())
        args->SetCancel(true);
    return 1;
}

void LFileChooser::GoTo(const fs::path& folder)
{
    // Set first, because FillList lists whatever mFolder names.
    mFolder = FileChooser::NormalFolder(folder);
    mFolderBoxRCPtr->SetText(ToWString(TextOf(mFolder)));
    FillList();
    // An open dialog's names belong to the folder they were chosen in.
    if (mRequest.kind == Platform::FileDialogKind::Open)
        SetNameText(std::u16string());
}

void LFileChooser::FillList()
{
    // Row i of the list is mEntries[i]. The handlers depend on this, so the two must be refilled
    // together and in the same order.
    mEntries = FileChooser::ListFolder(mFolder, CurrentPatterns());
    StringArrayT<WChar, char> texts;
    for (const FileChooser::Entry& entry : mEntries) {
        // Folders carry a separator, so a folder and a file never read alike.
        const bool marked = entry.isFolder && entry.name != FileChooser::kParentEntryName;
        texts.Add(ToWString(marked ? entry.name + u"/" : entry.name));
    }
    mListRCPtr->SetItemTexts(texts);
    // Selected indices would otherwise point at unrelated rows of the new folder.
    mListRCPtr->DeselectAll();
    if (mListRCPtr->GetItemCount() > 0)
        mListRCPtr->EnsureItemVisible(0);
}

int32_t LFileChooser::SelectedFolderEntry()
{
    if (mListRCPtr->GetSelectedCount() != 1)
        return -1;
    const ArrayBuffer<uint32_t>& selected = mListRCPtr->GetSelectedIndices();
    if (selected.GetCount() != 1 || selected[0] >= mEntries.size() || !mEntries[selected[0]].isFolder)
        return -1;
    return static_cast<int32_t>(selected[0]);
}

// The order decides what OK means: a move made by the folder box, then a selected folder row, then
// the name box. Moving to a folder returns false, so the dialog stays open there.
bool LFileChooser::Accept()
{
    if (mFolderChangedByBox) {
        // Cleared once used, so the next OK goes on to the names.
        mFolderChangedByBox = false;
        return false;
    }
    const int32_t folderIndex = SelectedFolderEntry();
    if (folderIndex >= 0) {
        const FileChooser::Entry entry = mEntries[static_cast<uint32_t>(folderIndex)];
        GoTo(entry.name == FileChooser::kParentEntryName ? mFolder.parent_path() : mFolder / PathOf(entry.name));
        return false;
    }
    const std::u16string text = ToU16String(mNameBoxRCPtr->GetLabelText());
    std::vector<std::u16string> names = FileChooser::SplitNames(text);
    // Only an open dialog with multiple selection takes several names; elsewhere the text
    // is one name, quotation marks and all.
    const bool several = mRequest.kind == Platform::FileDialogKind::Open && mRequest.multipleSelection;
    // In a save dialog "a" "b" becomes one name with its marks, while a lone "a" has already lost
    // them.
    if (!several && names.size() > 1)
        names = {std::u16string(Trim(text))};
    if (names.empty())
        return false;

    std::vector<fs::path> paths;
    for (const std::u16string& name : names)
        paths.push_back(FileChooser::ResolveName(mFolder, name));
    // A single typed folder, ".." included, is entered. Among several names a folder is refused by
    // AcceptOpen instead.
    if (paths.size() == 1 && IsFolder(paths.front())) {
        GoTo(paths.front());
        return false;
    }
    if (mRequest.kind == Platform::FileDialogKind::Open)
        return AcceptOpen(paths);
    // A save request leaves exactly one name above, so the first path is the whole answer.
    return AcceptSave(paths.front());
}

// All or nothing: the first path that fails is reported and mChosenPaths stays untouched, since it
// is filled after the loop has passed them all.
bool LFileChooser::AcceptOpen(const std::vector<fs::path>& paths)
{
    for (const fs::path& path : paths) {
        if (!path.has_filename() || !Exists(path) || IsFolder(path)) {
            ShowBox(TextOf(path) + u"\nFile not found.\nCheck the file name and try again.",
                    Platform::kBoxOk | Platform::kBoxIconWarning);
            return false;
        }
    }
    mChosenPaths.clear();
    for (const fs::path& path : paths)
        mChosenPaths.push_back(TextOf(path));
    return true;
}

bool LFileChooser::AcceptSave(const fs::path& typedPath)
{
    if (!typedPath.has_filename())
        return false;
    // The extension comes before the checks, so that they and the replace question concern the
    // final file: "report" with "txt" asks about "report.txt".
    const fs::path path = FileChooser::WithDefaultExtension(typedPath, mRequest.defaultExtension);
    if (!IsFolder(path.parent_path())) {
        ShowBox(TextOf(path) + u"\nThe folder does not exist.\nCheck the path and try again.",
                Platform::kBoxOk | Platform::kBoxIconWarning);
        return false;
    }
    // Accept tested the path as typed; the added extension may have turned it into the name of a
    // folder.
    if (IsFolder(path)) {
        GoTo(path);
        return false;
    }
    // The question appears only for a path that exists, and any answer but Yes keeps the dialog
    // open for another name.
    if (Exists(path) && ShowBox(TextOf(path) + u" already exists.\nDo you want to replace it?",
                                Platform::kBoxYesNo | Platform::kBoxIconWarning) != Platform::kBoxAnswerYes)
        return false;
    mChosenPaths = {TextOf(path)};
    return true;
}

int32_t LFileChooser::ShowBox(const std::u16string& text, uint32_t style) const
{
    // Without an application nothing is shown and the answer is 0.
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return 0;
    return app->ShowMessageBox(ToWString(text), ToWString(Title()), style);
}

void LFileChooser::SetNameText(const std::u16string& text)
{
    // The flag covers change notifications sent from within SetText, which OnNameChanged then
    // ignores.
    mSettingName = true;
    mNameBoxRCPtr->SetText(ToWString(text));
    mSettingName = false;
}

std::u16string LFileChooser::CurrentPatterns() const
{
    // No selection or an index beyond the request's filters gives empty patterns, which match all
    // files.
    const int32_t index = mFilterComboRCPtr ? mFilterComboRCPtr->GetSelectedIndex() : -1;
    if (index < 0 || static_cast<size_t>(index) >= mRequest.filters.size())
        return std::u16string();
    return mRequest.filters[static_cast<size_t>(index)].patterns;
}

// Also the caption of the message boxes, so they read as part of the same dialog.
std::u16string LFileChooser::Title() const
{
    if (!mRequest.title.empty())
        return mRequest.title;
    return mRequest.kind == Platform::FileDialogKind::Open ? u"Open" : u"Save As";
}

Platform::FileDialogAnswer ShowFrameworkFileChooser(const Platform::FileDialogRequest& request)
{
    // The caller asked a question, not for an error: anything that goes wrong in making
    // or running the chooser answers as a cancel would.
    RCPtr<LFileChooser> chooserRCPtr;
    // The pointer is declared outside the block so that the handler can still call Close.
    // Releasing it alone would not do, as the registrations also hold the chooser.
    try {
        chooserRCPtr = new LFileChooser(request);
        if (chooserRCPtr->Create() < 0)
            return {};
        return chooserRCPtr->Run();
    } catch (...) {
        if (chooserRCPtr)
            chooserRCPtr->Close();
        return {};
    }
}

} // namespace QS
