#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "Platform/Process.h"
#include "tests/Support/FakeLissek/FakeLibrary.h"

namespace LissekBindingTests {

using namespace EngineTest;
using QS::LissekInterface;

// Keeps the trailing slash, since the count passed to substr is one past the last slash; a program
// at /a/b/test gives "/a/b/", and a file name can be appended directly.
std::string ProgramFolder()
{
    const std::string program = Platform::CurrentProgramPath();
    return program.substr(0, program.find_last_of('/') + 1);
}

TEST(LissekBinding, LibraryPathComesFromTheInstallationOrSitsBesideTheProgram)
{
    struct Case {
        const char* name;
        const char* folder; // null: value absent
        const char* file;
        std::string expected;
    };
    const std::string fallback = ProgramFolder() + "libLissek.so";
    // Both values must be present for the installation to count; either one alone gives the
    // fallback beside the program. Folder and file are expected to be joined by a backslash, while
    // the fallback uses the slash that ProgramFolder leaves.
    const Case cases[] = {
        {"no installation", nullptr, nullptr, fallback},
        {"folder and file", "/opt/koldivant", "libLissek.so", "/opt/koldivant\\libLissek.so"},
        {"folder without file", "/opt/koldivant", nullptr, fallback},
        {"file without folder", nullptr, "libOther.so", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh roots for each case keep the registry values of one from reaching the next:
        // "folder without file" would otherwise still find the file name set just before it.
        TestSupport::TempRoots roots;
        if (c.folder != nullptr)
            SetInstallValue(LissekInterface::kSoftwarePathValue, c.folder);
        if (c.file != nullptr)
            SetInstallValue(LissekInterface::kLibraryNameValue, c.file);
        EXPECT_EQ(LissekInterface::LibraryPath(), c.expected);
    }

    // A value that is not text counts as absent.
    TestSupport::TempRoots roots;
    SetInstallValue(LissekInterface::kLibraryNameValue, "libLissek.so");
    // The key is opened by hand because SetInstallValue can write only text, and this value has to
    // be a number.
    QS::WString path(LissekInterface::kDriversKeyPath);
    path.Append(QS::WString(QSW("\\")));
    path.Append(QS::WString(LissekInterface::kDriversGuidKey));
    QS::RegistryKeyRCPtr keyRCPtr(new QS::LRegistryKey(QS::LRegistryKey::kLocalMachine, path, false));
    ASSERT_EQ(keyRCPtr->SetValue(QS::WString(LissekInterface::kSoftwarePathValue), Int32(7)), QS::QS_S_OK);
    EXPECT_EQ(LissekInterface::LibraryPath(), fallback);
}

// Every wrapper of a table, called once; the answers in table order.
std::vector<int32_t> CallEveryWrapper(LissekInterface& table)
{
    QS::Variant id = Identifier(1);
    QS::Variant out;
    QS::ParamValues values;
    AADI_DeviceInfo info{};
    const QS::ParamDescriptor descriptor(2);
    // Initialisers in braces are evaluated left to right, so the calls run in the order listed,
    // with DisconnectDevice after the calls that use the device. IsDeviceConnected returns a bool
    // and is mapped to 0 or -1 to fit the other answers.
    return {
        table.FindDevices(nullptr, 0, &out),
        table.FindRemoteDevices(nullptr, 0, &out, false, 0, 1, 1, 0, 0),
        table.ConnectDevice(id, nullptr, nullptr),
        table.RequestParamRanges(id, QS::ParamRanges()),
        table.RequestParamValues(id, QS::ParamDescriptors()),
        table.RequestParamValue(id, &descriptor),
        table.GetParamRanges(id, QS::ParamRanges(), out),
        table.GetParamValues(id, QS::ParamDescriptors(), values),
        table.GetParamValue(id, descriptor, out),
        table.SetParamValue(id, descriptor, Int32(1)),
        table.SetParamValues(id, values),
        table.IsDeviceConnected(id, true, 500) ? 0 : -1,
        table.DisconnectDevice(id),
        table.GetDeviceInfo(id, &info, false),
    };
}

TEST(LissekBinding, LoadsOnlyATrustedLibraryAndAnswersMinusOneWithoutIt)
{
    FakeLibrary fake;
    const std::filesystem::path folder = fake.Roots().Folder();
    // Refused candidates, each with a reason of its own.
    std::filesystem::create_directories(folder / "open");
    ::chmod((folder / "open").c_str(), 0777);
    // The very library that loads from the fake's own folder is copied here, so a refusal comes
    // from the folder's 0777 mode and not from the file's content.
    std::filesystem::copy_file(fake.Path(), folder / "open" / "libLissek.so");
    std::ofstream(folder / "text.so") << "not a library\n";
    ::chmod((folder / "text.so").c_str(), 0755);

    struct Case {
        const char* name;
        std::string path;
        bool loads;
    };
    const Case cases[] = {
        {"trusted library", fake.Path(), true},
        {"missing file", (folder / "missing.so").string(), false},
        {"relative path", "lib/libFakeLissek.so", false},
        {"folder others may write", (folder / "open" / "libLissek.so").string(), false},
        {"not a library", (folder / "text.so").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LissekInterface table;
        EXPECT_EQ(table.Load(c.path), c.loads);
        EXPECT_EQ(table.HasModule(), c.loads);
        fake.Edit([](FakeLissekState& state) {
            state.connected = true;
            state.remoteResult = 0;
        });
        const std::vector<int32_t> answers = CallEveryWrapper(table);
        if (c.loads)
            EXPECT_EQ(answers, std::vector<int32_t>(answers.size(), 0));
        else
            EXPECT_EQ(answers, std::vector<int32_t>(answers.size(), -1));
    }
}

TEST(LissekBinding, AMissingEntryPointAnswersMinusOneAlone)
{
    // Finding a library function is separate from loading: Load succeeds although GetParamValue
    // has no entry point, and the neighbouring wrappers still reach the library.
    FakeLibrary fake(FAKE_LISSEK_PARTIAL_PATH);
    LissekInterface table;
    ASSERT_TRUE(table.Load(fake.Path()));
    QS::Variant out;
    EXPECT_EQ(table.GetParamValue(Identifier(1), QS::ParamDescriptor(2), out), -1);
    EXPECT_EQ(table.FindDevices(nullptr, 0, &out), 0);
    EXPECT_EQ(table.SetParamValue(Identifier(1), QS::ParamDescriptor(2), Int32(1)), 0);
}

TEST(LissekBinding, WrappersPassArgumentsAndAnswersThrough)
{
    FakeLibrary fake;
    LissekInterface table;
    ASSERT_TRUE(table.Load(fake.Path()));

    // One descriptor goes as a one-record list, none as an empty list.
    const QS::ParamDescriptor descriptor(-8);
    EXPECT_EQ(table.RequestParamValue(Identifier(1), &descriptor), 0);
    EXPECT_EQ(table.RequestParamValue(Identifier(1), nullptr), 0);
    // Calls returns copies in call order, so index 0 is the request with a descriptor and index 1
    // the one with null.
    const std::vector<FakeLissekCall> requests = fake.Calls("RequestParamValues");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].value.GetArrayCount(), 1u);
    EXPECT_TRUE(requests[0].identifier.Equals(Identifier(1)));
    EXPECT_EQ(requests[1].value.GetType(), QS::VariantType::Array);
    EXPECT_EQ(requests[1].value.GetArrayCount(), 0u);

    // The library's answers come back unchanged; connected is exactly 0.
    fake.Edit([](FakeLissekState& state) { state.setResult = static_cast<int32_t>(0x80004005u); });
    // The failure code must arrive as it is, not folded into the -1 that marks a missing library
    // or entry point.
    EXPECT_EQ(table.SetParamValue(Identifier(1), QS::ParamDescriptor(4), Double(48000.0)), QS::QS_E_FAIL);
    const std::vector<FakeLissekCall> sets = fake.Calls("SetParamValue");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].descriptor.mID, 4);
    EXPECT_TRUE(sets[0].value.Equals(Double(48000.0)));
    EXPECT_FALSE(table.IsDeviceConnected(Identifier(1), true, 500)); // the library says -3
    fake.Edit([](FakeLissekState& state) { state.connected = true; });
    EXPECT_TRUE(table.IsDeviceConnected(Identifier(1), true, 500));
}

TEST(LissekBinding, OnlyTheLastTableReleasesEveryDevice)
{
    FakeLibrary fake;
    // Held by pointer so that the test chooses the moment and order in which each table is
    // destroyed.
    auto first = std::make_unique<LissekInterface>();
    auto second = std::make_unique<LissekInterface>();
    auto unloaded = std::make_unique<LissekInterface>();
    // Taken as a baseline after all three are constructed, because tables count from construction,
    // loaded or not. If it reads 3, it is 2 after the first reset and 0 at the end.
    const int32_t live = LissekInterface::GetLiveCount();
    ASSERT_TRUE(first->Load(fake.Path()));
    ASSERT_TRUE(second->Load(fake.Path()));

    first.reset();
    EXPECT_EQ(LissekInterface::GetLiveCount(), live - 1);
    EXPECT_EQ(fake.State().releaseAllCalls, 0);
    unloaded.reset(); // counted, but holds no library to release
    EXPECT_EQ(fake.State().releaseAllCalls, 0);
    // The last loaded table goes, which brings the single release of all devices. The count can
    // still be read afterwards because the fake holds its own load of the library.
    second.reset();
    EXPECT_EQ(fake.State().releaseAllCalls, 1);
    EXPECT_EQ(LissekInterface::GetLiveCount(), live - 3);
}

} // namespace LissekBindingTests
