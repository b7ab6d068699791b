/*
 * Answers the renderer's context calls from public fields a test fills in beforehand, and records
 * what was asked in counters and a text log that the test reads afterwards. A device is known only
 * by its token value: Name turns it into the word used in the log, and that word also picks the
 * probe or the window failure switches. A small scope guard hands the object to SetContextFacility
 * and clears it again, so it is declared after the facility it installs.
 */
#pragma once
// A scripted OpenGL-context facility: pixel formats, failures and the extension string
// are set by the test, and every call that matters is logged, so the renderer's choice
// of pixel format and its failure handling can be watched without a real GL. Devices
// and contexts are tokens that are never dereferenced; the GL calls the renderer makes
// meanwhile meet no current context and do nothing.
//
//   FakeContextFacility fake;
//   fake.formats[1] = {kDoubleBuffer | kSwapCopy};
//   InstalledFacility installed(fake);
//   LGLRenderer renderer(nullptr, nullptr, window);
//   EXPECT_EQ(fake.attributeChoices, 0);
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Platform/OpenGLContext.h"

namespace QS::GLTest {

namespace GLC = Platform::OpenGL;

class FakeContextFacility : public GLC::IContextFacility {
public:
    // Script.
    int32_t chosenFormat = 1;
    std::map<int32_t, GLC::PixelFormat> formats;
    bool probeAvailable = true;
    bool failSetOnProbe = false;
    // Compared with the index for the window device only: with 3 here, setting format 3 on the
    // window fails while 4 succeeds, and the probe still follows failSetOnProbe.
    int32_t failSetOnWindowFormat = 0; // 0: none fails
    bool failCreateOnProbe = false;
    bool failCreateOnWindow = false;
    bool failMakeCurrent = false;
    bool hasExtensionsString = true;
    std::string extensions = "WGL_ARB_extensions_string WGL_ARB_pixel_format";
    // Independent of the extensions text, so a test can advertise the extension without the entry
    // point, or the reverse.
    bool hasChooseByAttributes = true;
    std::vector<int32_t> attributeFormats;
    uint32_t lastError = 0;
    std::u16string errorDescription;

    // Observations.
    int32_t attributeChoices = 0;
    int32_t extensionQueries = 0;
    // Name and value pairs of the latest attribute call only; each call clears them first.
    std::vector<int32_t> attributes;
    std::vector<std::string> log;
    int32_t contextsCreated = 0;
    int32_t contextsDeleted = 0;
    // Counts successful takes of both device kinds; equal to devicesReleased when every device was
    // given back.
    int32_t devicesTaken = 0;
    int32_t devicesReleased = 0;

    static constexpr uintptr_t kProbe = 0x100;

    GLC::Device GetWindowDevice(Platform::WindowHandle window) override
    {
        if (window == nullptr)
            return nullptr;
        ++devicesTaken;
        // Every window gets this same token, so the log cannot tell two windows apart.
        return Token<GLC::Device>(0x200);
    }
    GLC::Device CreateOffscreenDevice() override
    {
        if (!probeAvailable)
            return nullptr;
        ++devicesTaken;
        return Token<GLC::Device>(kProbe);
    }
    void ReleaseDevice(GLC::Device device) override
    {
        if (device != nullptr)
            ++devicesReleased;
    }
    int32_t ChoosePixelFormat(GLC::Device device, const GLC::PixelFormatRequest& request) override
    {
        log.push_back("choose " + Name(device) + " flags " + std::to_string(request.flags) + " bits " +
                      std::to_string(request.colorBits));
        return device == nullptr ? 0 : chosenFormat;
    }
    int32_t DescribePixelFormat(GLC::Device, int32_t index, GLC::PixelFormat* format) override
    {
        const auto found = formats.find(index);
        if (found == formats.end())
            return 0;
        if (format != nullptr)
            *format = found->second;
        // The count is the map's size, not its highest key: with keys 1 and 5 it answers 2, though
        // 5 can still be described.
        return static_cast<int32_t>(formats.size());
    }
    bool SetPixelFormat(GLC::Device device, int32_t index) override
    {
        // Logged before any failure is decided, so refused attempts show up too.
        log.push_back("set " + Name(device) + " " + std::to_string(index));
        if (device == nullptr)
            return Fail();
        if (Name(device) == "probe")
            return failSetOnProbe ? Fail() : true;
        return index == failSetOnWindowFormat ? Fail() : true;
    }
    GLC::Context CreateContext(GLC::Device device) override
    {
        log.push_back("create " + Name(device));
        if (device == nullptr || (Name(device) == "probe" ? failCreateOnProbe : failCreateOnWindow)) {
            Fail();
            return nullptr;
        }
        ++contextsCreated;
        // Tokens follow the running count, 0x1001 then 0x1002, so contexts stay distinct even
        // after a deletion.
        return Token<GLC::Context>(0x1000 + static_cast<uintptr_t>(contextsCreated));
    }
    void DeleteContext(GLC::Context context) override
    {
        if (context != nullptr)
            ++contextsDeleted;
    }
    bool MakeCurrent(GLC::Device device, GLC::Context context) override
    {
        // Unbinding succeeds even when failMakeCurrent is set, and leaves no log entry.
        if (device == nullptr && context == nullptr)
            return true;
        log.push_back("current " + Name(device));
        return failMakeCurrent ? Fail() : true;
    }
    bool SwapBuffers(GLC::Device) override { return true; }
    bool GetExtensionsString(GLC::Device, std::string& text) override
    {
        // Counted before the failure check, so a failed query counts as well; text is then left
        // untouched.
        ++extensionQueries;
        if (!hasExtensionsString)
            return Fail();
        text = extensions;
        return true;
    }
    bool HasChoosePixelFormatByAttributes() override { return hasChooseByAttributes; }
    bool ChoosePixelFormatByAttributes(GLC::Device, const int32_t* list, uint32_t maxFormats, int32_t* chosen,
                                       uint32_t* count) override
    {
        ++attributeChoices;
        attributes.clear();
        // The list ends at a zero in a name position; a zero value, as in {5, 0, 0}, does not end
        // it.
        for (const int32_t* p = list; p[0] != 0; p += 2) {
            attributes.push_back(p[0]);
            attributes.push_back(p[1]);
        }
        *count = static_cast<uint32_t>(attributeFormats.size());
        // Writes at most maxFormats entries while count keeps the full total: three formats with
        // room for one give one entry and a count of 3.
        for (uint32_t i = 0; i < *count && i < maxFormats; ++i)
            chosen[i] = attributeFormats[i];
        return true;
    }
    uint32_t GetLastError() override { return lastError; }
    std::u16string DescribeError(uint32_t) override { return errorDescription; }

private:
    template <class T>
    static T Token(uintptr_t value)
    {
        return reinterpret_cast<T>(value);
    }
    static std::string Name(GLC::Device device)
    {
        if (device == nullptr)
            return "null";
        return reinterpret_cast<uintptr_t>(device) == kProbe ? "probe" : "window";
    }
    // Leaves lastError alone, so a test sets the code it wants reported itself.
    static bool Fail() { return false; }
};

// Installs a facility for the scope of a test.
class InstalledFacility {
public:
    explicit InstalledFacility(GLC::IContextFacility& facility) { GLC::SetContextFacility(&facility); }
    // Installs null rather than the previous facility, so nested scopes do not restore the outer
    // one.
    ~InstalledFacility() { GLC::SetContextFacility(nullptr); }
    // A copy's destructor would uninstall the facility while the first guard is still in scope.
    InstalledFacility(const InstalledFacility&) = delete;
    InstalledFacility& operator=(const InstalledFacility&) = delete;
};

} // namespace QS::GLTest
