#pragma once
// Asking the user for a file to open or a name to save under.
//
//   Platform::FileDialogRequest request;
//   request.kind = Platform::FileDialogKind::Save;
//   request.filters = {{u"Spreadsheet (*.xml)", u"*.xml"}};
//   request.defaultExtension = u"xml";
//   const Platform::FileDialogAnswer answer = Platform::ShowFileDialog(request);
//   if (answer.outcome == Platform::FileDialogOutcome::Chosen)
//       ...   // answer.paths.front() is the full path
//
// Windows has a common dialog for this. Linux has none that every desktop shares, so
// there the system answers Unavailable and the framework shows a chooser of its own.
// A provider set here answers every request in place of the system: the framework's
// chooser is not one, tests set a scripted one.
//
// Threading: the thread that owns the owner window; the dialog is modal on it.
#include <string>
#include <vector>

#include "Platform/Windowing.h"

namespace Platform {

enum class FileDialogKind { Open, Save };

// One entry of the type list: what the user reads, and the ';'-separated patterns of
// '*' and '?' that select its files ("*.xml;*.csv").
struct FileDialogFilter {
    std::u16string text;
    std::u16string patterns;
    bool operator==(const FileDialogFilter&) const = default;
};

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::vector<FileDialogFilter> filters;
    // Without the dot; added to a typed name that has no extension of its own.
    std::u16string defaultExtension;
    std::u16string title;
    std::u16string startFolder;
    // The name the save dialog proposes.
    std::u16string proposedName;
    // Open only: several files may be chosen, all in one folder.
    bool multipleSelection = false;
    WindowHandle owner = nullptr;
};

enum class FileDialogOutcome {
    Chosen,
    Cancelled,
    // The system has no such dialog; the caller shows its own.
    Unavailable,
};

struct FileDialogAnswer {
    FileDialogOutcome outcome = FileDialogOutcome::Cancelled;
    // Full paths, one per chosen file, when Chosen.
    std::vector<std::u16string> paths;
};

class IFileDialogProvider {
public:
    virtual ~IFileDialogProvider() = default;
    virtual FileDialogAnswer ShowFileDialog(const FileDialogRequest& request) = 0;
};

// Null restores the system's dialog. The provider is not owned and must outlive its use.
void SetFileDialogProvider(IFileDialogProvider* provider);
IFileDialogProvider* GetFileDialogProvider();

// The provider's answer when one is set, else the system's.
FileDialogAnswer ShowFileDialog(const FileDialogRequest& request);

} // namespace Platform
