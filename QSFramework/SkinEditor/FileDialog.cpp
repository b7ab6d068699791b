#include "QSFramework/SkinEditor/FileDialog.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "Platform/FileDialog.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/SkinEditor/FileChooserDlg.h"
#include "QSFramework/Utilities/Storage/File.h"
#include "QSFramework/Utilities/Storage/StringUnits.h"

namespace QS {

namespace {

constexpr const WChar* kProposedName = QSW("Untitled");
constexpr const WChar* kNameTooLongCaption = QSW("File Save Error");
// The blank at the end belongs to the text.
constexpr const WChar* kNameTooLongText = QSW("The file length is larger than the maximum limit of %d characters ");
constexpr uint32_t kIconError = 0x10;

WString FromU16(const std::u16string& text)
{
    WString out;
    out.AssignN(text.c_str(), static_cast<uint32_t>(text.size()));
    return out;
}

// Text and patterns in turn, split at each '|'. The list ends at the first empty part,
// as a system that reads the parts as NUL-ended strings ends it at two NULs in a row: a
// text with nothing after it is the last entry, with no patterns.
std::vector<Platform::FileDialogFilter> ParseFilter(const WString& filter)
{
    std::vector<std::u16string> parts;
    const std::u16string text = ToU16String(filter);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t bar = std::min(text.find(u'|', start), text.size());
        if (bar == start)
            break;
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<Platform::FileDialogFilter> filters;
    for (size_t index = 0; index < parts.size(); index += 2)
        filters.push_back({parts[index], index + 1 < parts.size() ? parts[index + 1] : std::u16string()});
    return filters;
}

// The active root window's OS window, looked up for each dialog: the window that was
// active when the object was made may be gone.
Platform::WindowHandle OwnerWindow()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return nullptr;
    const RCPtr<LRootWindow>& rootRCPtr = app->GetActiveRootWindow();
    if (!rootRCPtr || rootRCPtr->GetWindowServices() == nullptr)
        return nullptr;
    return rootRCPtr->GetWindowServices()->GetWindowHandle();
}

// The platform's dialog, else the framework's chooser where the platform has none. A
// dialog that fails is treated as cancelled: the caller does the same for both.
Platform::FileDialogAnswer RunDialog(const Platform::FileDialogRequest& request)
{
    try {
        Platform::FileDialogAnswer answer = Platform::ShowFileDialog(request);
        if (answer.outcome == Platform::FileDialogOutcome::Unavailable)
            answer = ShowFrameworkFileChooser(request);
        return answer;
    } catch (const std::exception&) {
        return {};
    }
}

bool HasEmptyPath(const std::vector<std::u16string>& paths)
{
    for (const std::u16string& path : paths)
        if (path.empty())
            return true;
    return false;
}

// What both dialogs ask; the owner is looked up at each dialog, as the active window may
// have changed since the object was made.
Platform::FileDialogRequest MakeRequest(Platform::FileDialogKind kind, const WString& filter,
                                        const WString& defaultExtension, const WString& title,
                                        const WString& startFolder)
{
    Platform::FileDialogRequest request;
    request.kind = kind;
    request.filters = ParseFilter(filter);
    request.defaultExtension = ToU16String(defaultExtension);
    request.title = ToU16String(title);
    request.startFolder = ToU16String(startFolder);
    request.owner = OwnerWindow();
    return request;
}

} // namespace

struct LFileDialog::Record {
    // The chosen path (the folder after several files), as GetPath hands it out.
    WString file;
    WString startFolder;
    StringArrayT<WChar, char> selectedPaths;
};

LFileDialog::LFileDialog(const WString& startFolder) : mRecord(std::make_unique<Record>())
{
    mRecord->startFolder = startFolder;
}

LFileDialog::~LFileDialog() = default;

Result LFileDialog::ShowOpen(const WString& filter, const WString& defaultExtension, const WString& title,
                             bool multipleSelection)
{
    mRecord->file = WString();
    mRecord->selectedPaths.RemoveAll();

    Platform::FileDialogRequest request =
        MakeRequest(Platform::FileDialogKind::Open, filter, defaultExtension, title, mRecord->startFolder);
    request.multipleSelection = multipleSelection;

    const Platform::FileDialogAnswer answer = RunDialog(request);
    const std::vector<std::u16string>& paths = answer.paths;
    // One file, or several with multiple selection; anything else is a dialog that
    // failed, and nothing of it is remembered.
    if (answer.outcome != Platform::FileDialogOutcome::Chosen || paths.empty() ||
        (!multipleSelection && paths.size() != 1) || HasEmptyPath(paths))
        return QS_E_FAIL;

    const WString first = FromU16(paths.front());
    mRecord->startFolder = File::GetFolder(first);
    if (!multipleSelection) {
        mRecord->file = first;
        return QS_S_OK;
    }
    // Several files lie in one folder, which the path then names; a single one keeps its
    // own path.
    mRecord->file = paths.size() == 1 ? first : mRecord->startFolder;
    for (const std::u16string& path : paths)
        mRecord->selectedPaths.Add(FromU16(path));
    return QS_S_OK;
}

Result LFileDialog::ShowSave(const WString& filter, const WString& defaultExtension, const WString& title,
                             int32_t maximumNameLength)
{
    if (maximumNameLength == 0)
        return QS_E_INVALIDARG;
    mRecord->file = WString(kProposedName);
    mRecord->selectedPaths.RemoveAll();

    Platform::FileDialogRequest request =
        MakeRequest(Platform::FileDialogKind::Save, filter, defaultExtension, title, mRecord->startFolder);
    request.proposedName = ToU16String(mRecord->file);

    const Platform::FileDialogAnswer answer = RunDialog(request);
    if (answer.outcome != Platform::FileDialogOutcome::Chosen || answer.paths.size() != 1 ||
        answer.paths.front().empty())
        return QS_E_FAIL;
    mRecord->file = FromU16(answer.paths.front());

    // The length counts UTF-16 units of the name alone: the limit is the receiving
    // system's, on a name, wherever the folder lies.
    if (maximumNameLength > 0 && File::GetFileName(mRecord->file).GetLength() > maximumNameLength) {
        // Without an application there is no one to tell; the refusal stands.
        if (LFrameworkApp* app = LFrameworkApp::GetInstance())
            app->ShowMessageBox(WString::Format(kNameTooLongText, static_cast<int>(maximumNameLength)),
                                WString(kNameTooLongCaption), kIconError);
        return QS_E_FAIL;
    }
    mRecord->startFolder = File::GetFolder(mRecord->file);
    return QS_S_OK;
}

WString LFileDialog::GetPath() const
{
    return mRecord->file;
}

const StringArrayT<WChar, char>& LFileDialog::GetSelectedPaths() const
{
    return mRecord->selectedPaths;
}

} // namespace QS
