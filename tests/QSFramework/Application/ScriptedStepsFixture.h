#pragma once
// The application base's fixture with a script of steps for running loops: each time a
// loop is about to wait for input, the next step runs, as input would arrive while it
// waits. A step acts by posting a message (PostAction, or a window message of its own),
// so the loop that waits is the one that handles it.
//
//   Steps({[&] { PostAction([&] { rootRCPtr->EndModal(7); }); }});
//   EXPECT_EQ(app.DoModal(...), 7);
//
// A loop that waits with no step left fails the test and quits, rather than hang; steps
// that no loop reached fail it at tear-down.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "tests/QSFramework/Application/ApplicationBaseTestFixture.h"

namespace QS {

class ScriptedStepsFixture : public ApplicationBaseFixture {
protected:
    void SetUp() override
    {
        ApplicationBaseFixture::SetUp();
        mSystem.SetWaitHook([this] { NextStep(); });
    }
    void TearDown() override
    {
        mSystem.SetWaitHook({});
        ApplicationBaseFixture::TearDown();
        EXPECT_TRUE(mSteps.empty()) << "steps left that no loop reached";
    }

    void Steps(std::vector<std::function<void()>> steps) { mSteps.assign(steps.begin(), steps.end()); }
    void NextStep()
    {
        if (mSteps.empty()) {
            ADD_FAILURE() << "a loop waits with no step left";
            mSystem.PostQuit(99);
            return;
        }
        const std::function<void()> step = std::move(mSteps.front());
        mSteps.pop_front();
        step();
    }
    // Posts a thread message whose answer runs the action inside the running loop.
    void PostAction(std::function<void()> action)
    {
        Platform::WindowMessage message;
        message.message = 0x8000;
        message.onHandled = [action = std::move(action)](int64_t) { action(); };
        mSystem.PostWindowMessage(std::move(message));
    }

    std::deque<std::function<void()>> mSteps;
};

} // namespace QS
