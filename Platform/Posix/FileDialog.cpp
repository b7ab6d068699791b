#include "Platform/FileDialog.h"

#include <atomic>

namespace Platform {

namespace {

std::atomic<IFileDialogProvider*> gProvider{nullptr};

} // namespace

void SetFileDialogProvider(IFileDialogProvider* provider)
{
    gProvider.store(provider);
}

IFileDialogProvider* GetFileDialogProvider()
{
    return gProvider.load();
}

FileDialogAnswer ShowFileDialog(const FileDialogRequest& request)
{
    if (IFileDialogProvider* provider = gProvider.load())
        return provider->ShowFileDialog(request);
    // No desktop-wide dialog to call on Linux: the caller draws its own.
    FileDialogAnswer answer;
    answer.outcome = FileDialogOutcome::Unavailable;
    return answer;
}

} // namespace Platform
