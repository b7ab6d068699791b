#pragma once
// The framework's own file chooser, for systems that have no common file dialog: a modal
// window of the editor's skin ("dialogFileChooser") made of standard controls, run for
// one request of the platform's file-dialog facility.
//
//   Platform::FileDialogAnswer answer = ShowFrameworkFileChooser(request);
//   if (answer.outcome == Platform::FileDialogOutcome::Chosen) ...   // answer.paths
//
// The folder box shows the current folder; a path typed there and validated (Enter, or
// the focus leaving) goes there, and one that is no folder puts the current folder
// back. The list holds ".." (except at the root), the subfolders as "name/", then the
// files that the chosen type's patterns match. A double click, Enter, or OK on a folder
// entry goes into it. OK with names: a name that is a folder goes there; open answers
// only existing files, save adds the default extension to a name without one and asks
// before replacing a file. Cancel and the close box answer Cancelled.
//
// Folders are read through std::filesystem with error codes: nothing here throws for a
// folder that is missing or cannot be read.
//
// Threading: the user-interface thread only.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/FileDialog.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LComboBox;
class LDialog;
class LListBox;
class LRootWindow;
class LTextBox;

namespace FileChooser {

// One row of the list.
struct Entry {
    std::u16string name;
    bool isFolder = false;
    bool operator==(const Entry&) const = default;
};

inline constexpr std::u16string_view kParentEntryName = u"..";

// '*' any run of code units, '?' exactly one; everything else itself, case and all.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern);
// Any of the ';'-separated patterns (blanks around each ignored); patterns that hold
// none match every name.
bool MatchesPatterns(std::u16string_view name, std::u16string_view patterns);

// The folder absolute and without "." or ".." steps or a trailing separator.
std::filesystem::path NormalFolder(const std::filesystem::path& folder);
// ".." unless the folder is the root, the subfolders, then the files the patterns
// match, each group in code-unit order of the names. A folder that is missing or no
// folder gives nothing; one that cannot be read gives ".." alone.
std::vector<Entry> ListFolder(const std::filesystem::path& folder, std::u16string_view patterns);

// The names of the name box: each quoted one when the text holds a quotation mark,
// else the whole text as one name; blanks around a name do not count.
std::vector<std::u16string> SplitNames(std::u16string_view text);
// A single name as it is; several each in quotation marks, separated by a blank.
std::u16string JoinNames(const std::vector<std::u16string>& names);

// The name against the folder (an absolute name stands alone), without "." or ".."
// steps. Empty for an empty name.
std::filesystem::path ResolveName(const std::filesystem::path& folder, std::u16string_view name);
// The path with "." and the extension added when its file name has no extension; as it
// is for an empty extension.
std::filesystem::path WithDefaultExtension(const std::filesystem::path& path, std::u16string_view extension);

} // namespace FileChooser

// Binds the chooser's window for one request and runs it. The window comes from the
// editor's skin, owned by the active root window.
class LFileChooser : public LNotificationClient {
public:
    explicit LFileChooser(const Platform::FileDialogRequest& request);
    ~LFileChooser() override;

    // Makes the window and binds its children (each checked for its class). QS_E_FAIL,
    // no window left, when the layout lacks one or holds one of another class.
    Result Create();
    // Runs the window modally and closes it. Cancelled when Create did not succeed.
    Platform::FileDialogAnswer Run();
    // Ends the window and drops the registrations (Run does it itself).
    void Close();

    // Its own handlers, then the client's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;

    const std::filesystem::path& GetFolder() const { return mFolder; }

private:
    NHRESULT OnFolderValidating(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnFolderValidated(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnEntryChosen(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnEntrySelectionChanged(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnFilterChanged(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnNameChanged(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnDialogClosing(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);

    // Shows the folder and its entries; the open dialog's name box empties.
    void GoTo(const std::filesystem::path& folder);
    void FillList();
    // The selected entry when it is the only one and a folder; -1 otherwise.
    int32_t SelectedFolderEntry();
    // OK: true when the answer is ready, false to keep the dialog open.
    bool Accept();
    bool AcceptOpen(const std::vector<std::filesystem::path>& paths);
    bool AcceptSave(const std::filesystem::path& path);
    int32_t ShowBox(const std::u16string& text, uint32_t style) const;
    // The name box's text set without it counting as typed.
    void SetNameText(const std::u16string& text);
    std::u16string CurrentPatterns() const;
    std::u16string Title() const;

    Platform::FileDialogRequest mRequest;
    RCPtr<LNotificationHandler<LFileChooser>> mHandlerRCPtr;
    RCPtr<LRootWindow> mWindowRCPtr;
    RCPtr<LDialog> mDialogRCPtr;
    RCPtr<LTextBox> mFolderBoxRCPtr;
    RCPtr<LListBox> mListRCPtr;
    RCPtr<LTextBox> mNameBoxRCPtr;
    RCPtr<LComboBox> mFilterComboRCPtr;
    std::filesystem::path mFolder;
    std::vector<FileChooser::Entry> mEntries;
    std::vector<std::u16string> mChosenPaths;
    bool mSettingName = false;
    // The last validation of the folder box moved to another folder.
    bool mFolderChangedByBox = false;
};

// Runs the chooser for the request; Chosen with the full paths, or Cancelled (also when
// the chooser cannot be made).
Platform::FileDialogAnswer ShowFrameworkFileChooser(const Platform::FileDialogRequest& request);

} // namespace QS
