#pragma once
// The test binary's one SDL window system, installed for each test's length, with a
// handler that records what its windows are told, and a loop pump that waits for a
// condition with a deadline. One system serves every test, as one serves a program:
// SDL is started once, before the first test, and stopped after the last, while the
// binary's X server still runs; each test's windows go at its end.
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

// The shared system; null when SDL could not start (the reason in `error`).
Platform::IWindowSystem* SharedSystem(std::string* error = nullptr);

class SdlFixture : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        mSystem = SharedSystem(&why);
        ASSERT_NE(mSystem, nullptr) << why;
        Platform::InstallWindowSystem(mSystem);
        Drain();
    }

    void TearDown() override
    {
        if (mSystem == nullptr)
            return;
        if (mSystem->GetCapture() != nullptr)
            mSystem->ReleaseCapture();
        for (Platform::WindowHandle window : mMade) {
            if (mSystem->IsWindow(window))
                mSystem->DestroyTopLevelWindow(window);
        }
        Drain();
        Platform::InstallWindowSystem(nullptr);
    }

    Platform::IWindowSystem& System() { return *mSystem; }

    Platform::WindowHandle MakeWindow(const Platform::WindowRect& rect, uint32_t style = Platform::kStyleOverlappedWindow,
                                      Platform::WindowHandle owner = nullptr, RecordingHandler* to = nullptr)
    {
        Platform::WindowCreation creation;
        creation.style = style;
        creation.rect = rect;
        creation.title = u"Test window";
        creation.owner = owner;
        const Platform::WindowHandle window = mSystem->CreateTopLevelWindow(creation, to != nullptr ? to : &handler);
        mMade.push_back(window);
        return window;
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
    // What an earlier test left waits no more.
    void Drain()
    {
        Platform::WindowMessage message;
        while (mSystem->PeekMessage(message, true)) {
            if (message.onHandled)
                message.onHandled(0);
        }
    }

    Platform::IWindowSystem* mSystem = nullptr;
    std::vector<Platform::WindowHandle> mMade;
};

} // namespace SdlTest
