#pragma once
// Level meters and progress bars made in code over the standard-control skin's looks
// (sizes at 96 DPI), for their tests, their pictures and the meters' benchmark.
//
// A meter (Framework.LevelMeter, look 8 when vertical, else 13) holds, as asked:
// - "activeOverlay" (Framework.Panel at (0, 0) filling the meter; look 7 across, look 13
//   up and down, so a vertical meter's overlay covers the unlit top in the meter's
//   colour of the across one);
// - "peakLo" and "peakHi" (Framework.Panel, look 2, 4 pixels thick on the meter's axis
//   and as long as the meter across it): across at x 10 and 190 (by default), up and
//   down "peakLo" anchored to the bottom edge and "peakHi" at y 0, so the marker's
//   offset, negative, counts up from the bottom;
// - "clipButton" (Framework.Button 8 x 8 in the far corner: top right across, top left
//   up and down, so that it lies over the bar's unlit end; looks 0 to 6 look 5, 7 to
//   13 look 10: brown when out, yellow when lit).
// Every one of them has a create-parameter table and a positive tab stop, so that only
// the meter keeps them from the focus.
//
// A progress bar (Framework.ProgressBar 200 x 60, look 13) holds "activeOverlay"
// (Framework.Panel 200 x 20 at (0, 0), look 7), "percentCompleteLabel" (Framework.Label
// 200 x 20 at (0, 20), look 0) and "timeRemainingLabel" (Framework.Label 200 x 20 at
// (0, 40), look 1), each when asked.
//
// Threading: the test's thread only.
#include <cstdint>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "tests/Support/SkinBuilder.h"

namespace QS::LevelMeterFixture {

inline RCPtr<LLookDescriptorBase> MeterLook(int32_t index)
{
    return LLookDescriptorBase::Find(WString::Format(QSW("look%d"), index), false);
}

struct MeterSpec {
    const WChar* name = QSW("meter");
    double x = 0;
    double y = 0;
    double width = 200;
    double height = 20;
    bool overlay = true;
    bool peakLo = true;
    bool peakHi = true;
    bool clipButton = true;
    // Across: the markers' x. Up and down: unused (the ends of the meter).
    double peakLoX = 10;
    double peakHiX = 190;
};

inline constexpr double kPeakThickness = 4;
inline constexpr double kClipSize = 8;

// A ControlSpec that would take the focus: a parameter table and a tab stop.
inline TestSupport::ControlSpec FocusableSpec(const WChar* className, const WChar* name,
                                              const RCPtr<LLayoutDescriptor>& layoutRCPtr, int32_t tabStop)
{
    layoutRCPtr->tabStop = tabStop;
    TestSupport::ControlSpec spec(className, name);
    spec.Layout(layoutRCPtr).Param(QSW("WANTS_TAB"), QSW("false"));
    return spec;
}

inline RCPtr<LControlDescriptor> BuildMeter(const MeterSpec& spec)
{
    using TestSupport::FixedLayout;
    const bool vertical = spec.height > spec.width;
    TestSupport::ControlSpec meter = FocusableSpec(QSW("Framework.LevelMeter"), spec.name,
                                                   FixedLayout(spec.x, spec.y, spec.width, spec.height), 1);
    meter.Looks({MeterLook(vertical ? 8 : 13)});
    if (spec.overlay) {
        meter.Child(FocusableSpec(QSW("Framework.Panel"), QSW("activeOverlay"),
                                  FixedLayout(0, 0, spec.width, spec.height), 1)
                        .Looks({MeterLook(vertical ? 13 : 7)}));
    }
    const auto marker = [&](const WChar* name, bool atBottom, double x, int32_t tabStop) {
        RCPtr<LLayoutDescriptor> layoutRCPtr = vertical ? FixedLayout(0, 0, spec.width, kPeakThickness)
                                                        : FixedLayout(x, 0, kPeakThickness, spec.height);
        if (atBottom) {
            layoutRCPtr->position[1].anchor = 1.0f;
            layoutRCPtr->position[1].relOffset = 1.0f;
        }
        return FocusableSpec(QSW("Framework.Panel"), name, layoutRCPtr, tabStop).Looks({MeterLook(2)});
    };
    if (spec.peakLo)
        meter.Child(marker(QSW("peakLo"), vertical, spec.peakLoX, 2));
    if (spec.peakHi)
        meter.Child(marker(QSW("peakHi"), false, spec.peakHiX, 3));
    if (spec.clipButton) {
        const RCPtr<LLookDescriptorBase> out = MeterLook(5);
        const RCPtr<LLookDescriptorBase> lit = MeterLook(10);
        meter.Child(FocusableSpec(QSW("Framework.Button"), QSW("clipButton"),
                                  FixedLayout(vertical ? 0 : spec.width - kClipSize, 0, kClipSize, kClipSize), 4)
                        .Looks({out, out, out, out, out, out, out, lit, lit, lit, lit, lit, lit, lit}));
    }
    return meter.Build();
}

struct ProgressSpec {
    bool overlay = true;
    bool percentLabel = true;
    bool timeLabel = true;
};

inline RCPtr<LControlDescriptor> BuildProgressBar(const ProgressSpec& spec)
{
    using TestSupport::ControlSpec;
    using TestSupport::FixedLayout;
    ControlSpec bar(QSW("Framework.ProgressBar"), QSW("progress"));
    bar.Layout(FixedLayout(0, 0, 200, 60)).Looks({MeterLook(13)});
    if (spec.overlay) {
        bar.Child(ControlSpec(QSW("Framework.Panel"), QSW("activeOverlay"))
                      .Layout(FixedLayout(0, 0, 200, 20))
                      .Looks({MeterLook(7)}));
    }
    if (spec.percentLabel) {
        bar.Child(ControlSpec(QSW("Framework.Label"), QSW("percentCompleteLabel"))
                      .Layout(FixedLayout(0, 20, 200, 20))
                      .Looks({MeterLook(0)}));
    }
    if (spec.timeLabel) {
        bar.Child(ControlSpec(QSW("Framework.Label"), QSW("timeRemainingLabel"))
                      .Layout(FixedLayout(0, 40, 200, 20))
                      .Looks({MeterLook(1)}));
    }
    return bar.Build();
}

// The seven words of the time estimate, short and distinct so that a text shows which
// word went where.
inline RCPtr<LStringTable> TimeWords()
{
    LStringTable::EntryMap entries;
    const struct {
        const WChar* key;
        const WChar* text;
    } words[] = {
        {QSW("HOURS_SINGULAR"), QSW("hr")},    {QSW("HOURS_PLURAL"), QSW("hrs")},
        {QSW("MINUTES_SINGULAR"), QSW("min")}, {QSW("MINUTES_PLURAL"), QSW("mins")},
        {QSW("SECONDS_SINGULAR"), QSW("sec")}, {QSW("SECONDS_PLURAL"), QSW("secs")},
        {QSW("REMAINING"), QSW("left")},
    };
    for (const auto& word : words)
        entries[WString(word.key)].texts[LStringTable::kEnglishLocale] = word.text;
    return LStringTable::Create(entries);
}

} // namespace QS::LevelMeterFixture
