// The file-dialog facility: the system's answer on Linux, and a provider in its place.
#include "Platform/FileDialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace FileDialogTests {

using namespace Platform;

// Keeps a copy of every request and gives back the one answer it was built with, so a test can
// check what arrived and how many times it was asked.
class RecordingProvider : public IFileDialogProvider {
public:
    explicit RecordingProvider(FileDialogAnswer answer) : mAnswer(std::move(answer)) {}
    FileDialogAnswer ShowFileDialog(const FileDialogRequest& request) override
    {
        // A copy, since the test reads it after ShowFileDialog has returned.
        requests.push_back(request);
        return mAnswer;
    }
    std::vector<FileDialogRequest> requests;

private:
    FileDialogAnswer mAnswer;
};

// Puts the system's dialog back whatever the test does.
class FileDialogFacility : public ::testing::Test {
protected:
    // The provider is a local of the test body and the facility is handed its address. A failed
    // ASSERT leaves the body early, so the reset has to stand here, where it runs either way.
    void TearDown() override { SetFileDialogProvider(nullptr); }
};

TEST_F(FileDialogFacility, WithoutProviderTheSystemHasNoDialog)
{
    // Precondition for the rest: with a provider still set by another test, the call below would
    // not reach the system's answer.
    ASSERT_EQ(GetFileDialogProvider(), nullptr);
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.proposedName = u"Untitled";
    const FileDialogAnswer answer = ShowFileDialog(request);
    EXPECT_EQ(answer.outcome, FileDialogOutcome::Unavailable);
    EXPECT_TRUE(answer.paths.empty());
}

TEST_F(FileDialogFacility, ProviderGetsTheRequestAndGivesTheAnswer)
{
    RecordingProvider provider({FileDialogOutcome::Chosen, {u"/data/a b.xml", u"/data/c.xml"}});
    SetFileDialogProvider(&provider);
    EXPECT_EQ(GetFileDialogProvider(), &provider);

    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.filters = {{u"XML (*.xml)", u"*.xml;*.XML"}, {u"All", u"*.*"}};
    request.defaultExtension = u"xml";
    request.title = u"Import Strings";
    request.startFolder = u"/data";
    request.multipleSelection = true;
    // Only passed on, never followed.
    const WindowHandle owner = reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(0x1230));
    request.owner = owner;

    const FileDialogAnswer answer = ShowFileDialog(request);
    EXPECT_EQ(answer.outcome, FileDialogOutcome::Chosen);
    EXPECT_EQ(answer.paths, (std::vector<std::u16string>{u"/data/a b.xml", u"/data/c.xml"}));
    // ASSERT, not EXPECT: front() on an empty vector is undefined.
    ASSERT_EQ(provider.requests.size(), 1u);
    const FileDialogRequest& seen = provider.requests.front();
    EXPECT_EQ(seen.kind, FileDialogKind::Open);
    EXPECT_EQ(seen.filters, request.filters);
    EXPECT_EQ(seen.defaultExtension, u"xml");
    EXPECT_EQ(seen.title, u"Import Strings");
    EXPECT_EQ(seen.startFolder, u"/data");
    EXPECT_TRUE(seen.multipleSelection);
    EXPECT_EQ(seen.owner, owner);

    // Null restores the system's answer.
    SetFileDialogProvider(nullptr);
    EXPECT_EQ(ShowFileDialog(request).outcome, FileDialogOutcome::Unavailable);
    // Still the one request from before, so the second call did not go to the provider that was
    // taken out.
    EXPECT_EQ(provider.requests.size(), 1u);
}

} // namespace FileDialogTests
