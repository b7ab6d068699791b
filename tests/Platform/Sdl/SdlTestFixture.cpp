/*
 * Creates the shared window system on first request and keeps it, or the reason it failed, in
 * file-wide state until a global test environment uninstalls and then destroys it.
 */
#include "tests/Platform/Sdl/SdlTestFixture.h"

namespace SdlTest {

namespace {

std::unique_ptr<Platform::IWindowSystem> gSystem;
std::string gError;

// Stops SDL after the last test, before main stops the X server.
class SharedSystemEnvironment final : public testing::Environment {
public:
    void TearDown() override
    {
        Platform::InstallWindowSystem(nullptr);
        gSystem.reset();
    }
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new SharedSystemEnvironment());

} // namespace

Platform::IWindowSystem* SharedSystem(std::string* error)
{
    if (!gSystem && gError.empty()) {
        gSystem = Platform::CreateSdlWindowSystem("SdlTestClass", gError);
        // An empty reason would make the next call try again; with text recorded, later calls
        // return null at once.
        if (!gSystem && gError.empty())
            gError = "no reason given";
    }
    if (error != nullptr)
        *error = gError;
    return gSystem.get();
}

} // namespace SdlTest
