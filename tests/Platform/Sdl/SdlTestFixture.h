#pragma once
// A started SDL window system for a test, installed for the test's length, with a
// handler that records what its windows are told, and a loop pump that waits for a
// condition with a deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/SdlWindowSystem.h"
#include "Platform/WindowSystem.h"

namespace SdlTest {

class RecordingHandler final : public Platform::IWindowMessageHandler {
public:
    int64_t OnWindowMessage(const Platform::WindowMessage& message) override
    {
        messages.push_back(message);
        if (onMessage)
            return onMessage(message);
        return 0;
    }

    // The messages of one number, in order.
    std::vector<Platform::WindowMessage> Of(uint32_t number) const
    {
        std::vector<Platform::WindowMessage> found;
        for (const Platform::WindowMessage& message : messages) {
            if (message.message == number)
                found.push_back(message);
        }
        return found;
    }

    std::vector<Platform::WindowMessage> messages;
    std::function<int64_t(const Platform::WindowMessage&)> onMessage;
};

class SdlFixture : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        mSystem = Platform::CreateSdlWindowSystem("SdlTestClass", why);
        ASSERT_NE(mSystem, nullptr) << why;
        Platform::InstallWindowSystem(mSystem.get());
    }

    void TearDown() override
    {
        Platform::InstallWindowSystem(nullptr);
        mSystem.reset();
    }

    Platform::IWindowSystem& System() { return *mSystem; }

    Platform::WindowHandle MakeWindow(const Platform::WindowRect& rect, uint32_t style = Platform::kStyleOverlappedWindow,
                                      Platform::WindowHandle owner = nullptr)
    {
        Platform::WindowCreation creation;
        creation.style = style;
        creation.rect = rect;
        creation.title = u"Test window";
        creation.owner = owner;
        return mSystem->CreateTopLevelWindow(creation, &handler);
    }

    // Dispatches what arrives until `done` holds; false when the deadline passes first.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        Platform::WindowMessage message;
        while (std::chrono::steady_clock::now() < deadline) {
            while (mSystem->PeekMessage(message, true)) {
                if (message.window != nullptr)
                    Platform::DispatchWindowMessage(message);
                else
                    threadMessages.push_back(message);
                if (done())
                    return true;
            }
            if (done())
                return true;
            mSystem->WaitMessage(20);
        }
        return done();
    }

    RecordingHandler handler;
    std::vector<Platform::WindowMessage> threadMessages;

private:
    std::unique_ptr<Platform::IWindowSystem> mSystem;
};

} // namespace SdlTest
