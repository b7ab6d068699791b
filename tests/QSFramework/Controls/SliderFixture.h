#pragma once
// The sliders of the standard-control skin, each made at the window's origin, so that
// window and slider coordinates agree (the sliders' looks fill them: no client offset):
// - "slider" 212 x 24: "thumbStart" 12 x 12 at (0, 6), "thumbEnd" at (200, 6). A value v
//   puts the thumb at (round(200 v), 6); the hot spot is (6, 6).
// - "sliderVertical" 24 x 212: markers 16 x 12 at (4, 0) and (4, 200); hot spot (8, 6).
// - "sliderOblique" 90 x 110: markers 12 x 12 at (10, 10) and (70, 90), a track 100 long
//   (60 across, 80 down); "thumbStart" is placed by an x anchor of 0.25, so its hot
//   spot is (3, 6).
// - Broken: "sliderNoStart", "sliderNoEnd", "sliderStartNotButton" (a label), and
//   "sliderSamePoint" (both markers at (100, 6)).
// The log keeps what the slider tells its listeners, in order, with the payload read
// back: "CAPTURE" true or false, "VALUE" the normalised value, "KEY_DOWN" / "KEY_UP"
// with or without the key event.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Utilities/Graphics/PointRounding.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace SliderTesting {

struct LogEntry {
    std::string id;
    // "true"/"false", the value to six places, "key" or "" without a payload.
    std::string detail;
    bool operator==(const LogEntry&) const = default;
};

inline std::ostream& operator<<(std::ostream& stream, const LogEntry& entry)
{
    return stream << "{" << entry.id << ", " << entry.detail << "}";
}

inline LogEntry Capture(bool on) { return {"CAPTURE", on ? "true" : "false"}; }
inline LogEntry Value(const char* sixPlaces) { return {"VALUE", sixPlaces}; }
inline LogEntry KeyDown() { return {"KEY_DOWN", "key"}; }
inline LogEntry KeyUp(bool withKey = true) { return {"KEY_UP", withKey ? "key" : ""}; }

class SliderLog : public LNotificationClient {
public:
    static RCPtr<SliderLog> Create(const RCPtr<LSlider>& sliderRCPtr)
    {
        RCPtr<SliderLog> logRCPtr(new SliderLog);
        for (const WChar* id : {QSW("NID_VALUE_CHANGE"), QSW("NID_VALUE_CHANGE_CAPTURE"),
                                QSW("NID_VALUE_CHANGE_KEY_DOWN"), QSW("NID_VALUE_CHANGE_KEY_UP")})
            EXPECT_NE(logRCPtr->RegisterForNotification(NotificationDistributorRCPtr(sliderRCPtr.Get()), id, 0),
                      nullptr);
        return logRCPtr;
    }
    ~SliderLog() override { UnregisterAll(); }

    void ReceiveNotification(const NotificationDistributorRCPtr&,
                             const ConstNotificationRCPtr& notificationRCPtr) override
    {
        const std::string id = WString(notificationRCPtr->GetId()).ToUtf8().GetString();
        const RCPtr<LRefCountedObject>& payloadRCPtr = notificationRCPtr->GetPayload();
        LogEntry entry{id.substr(id.rfind("CHANGE") + 6), ""};
        if (entry.id.empty())
            entry.id = "VALUE";
        else
            entry.id.erase(0, 1); // the underscore
        if (auto* holder = dynamic_cast<LHolder<bool>*>(payloadRCPtr.Get())) {
            entry.detail = holder->GetValue() ? "true" : "false";
        } else if (auto* value = dynamic_cast<LValueParam*>(payloadRCPtr.Get())) {
            char text[32];
            std::snprintf(text, sizeof text, "%.6f", value->GetValue());
            entry.detail = text;
            // The range value is the same value mapped into the range.
            ranges.push_back(value->GetRangeValue());
        } else if (dynamic_cast<LKeyParam*>(payloadRCPtr.Get()) != nullptr) {
            entry.detail = "key";
        }
        entries.push_back(entry);
    }

    std::vector<LogEntry> entries;
    std::vector<double> ranges;

private:
    SliderLog() = default;
};

class SliderFixture : public testing::Test {
protected:
    RCPtr<LSlider> Make(const WChar* name)
    {
        // A slider of another descriptor would stay beside the new one.
        if (mSliderRCPtr)
            mSliderRCPtr->Destroy();
        mSliderRCPtr = RCPtr<LSlider>::Downcast(mScene.Create(name));
        return mSliderRCPtr;
    }
    RCPtr<LButton> Thumb() const { return RCPtr<LButton>::Downcast(mSliderRCPtr->GetThumb()); }
    IntPoint ThumbAt() const
    {
        const DoubleRect& rect = mSliderRCPtr->GetThumb()->GetRect();
        return {static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y)};
    }
    // Time passes and the window runs an idle pass, as after a timer message (a script's
    // idle step right after another runs no idle work).
    void Tick(uint32_t milliseconds)
    {
        mScene.App().Clocks().Advance(milliseconds);
        mScene.Window().rootRCPtr->ProcessQueuedEvents(true);
        mScene.Settle();
    }

    TestSupport::StandardControlScene mScene;
    RCPtr<LSlider> mSliderRCPtr;
};

} // namespace SliderTesting
} // namespace QS
