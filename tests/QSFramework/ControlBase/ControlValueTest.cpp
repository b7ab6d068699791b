// What a control reads from its descriptor besides layout and looks, and how it talks:
// create parameters, the value and its tapers, the handler map, texts and its string
// table.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace ControlValueTests {

using TestSupport::ControlSpec;
using TestSupport::NotificationRecorder;
using TestSupport::TestApplication;

// Binds its child's pings and value changes, and pings handed to it directly.
class LListeningControl : public LControl {
public:
    using LControl::LControl;

    // Runs the base first and looks for the child afterwards. A control without a child of that
    // name binds only the direct handler. The result is the base's own; the registrations do not
    // affect it.
    Result Initialize() override
    {
        const Result result = LControl::Initialize();
        if (const RCPtr<LControl>& childRCPtr = GetChild(QSW("child"))) {
            // The handler type takes members of LControl, so the pointer to a derived member is
            // cast. That is valid only because the handler is called on an LListeningControl.
            GetNotificationHandler()->RegisterForNotification(
                static_cast<LNotificationHandler<LControl>::Handler>(&LListeningControl::OnChildPing), childRCPtr,
                QSW("NID_PING"), 0);
            GetNotificationHandler()->RegisterForNotification(
                static_cast<LNotificationHandler<LControl>::Handler>(&LListeningControl::OnChildValue), childRCPtr,
                QSW("NID_VALUE_CHANGE"), 0);
        }
        // No distributor is named here: this handler answers notifications sent straight to the
        // control, not those the child distributes.
        GetNotificationHandler()->RegisterForAnyNotification(
            static_cast<LNotificationHandler<LControl>::Handler>(&LListeningControl::OnDirectPing), QSW("NID_DIRECT"));
        return result;
    }
    // Also counts the change made by INITIAL_VALUE during creation, so a new control may already
    // stand at 1.
    void OnValueChanged() override { ++valueChanges; }

    NHRESULT OnChildPing(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
    {
        ++childPings;
        return 1;
    }
    // A direct send has no distributor behind it, even when another control is the sender, so the
    // first argument must be null.
    NHRESULT OnDirectPing(const NotificationDistributorRCPtr& distributorRCPtr, const ConstNotificationRCPtr&)
    {
        EXPECT_TRUE(distributorRCPtr.IsNull());
        ++directPings;
        return 1;
    }
    NHRESULT OnChildValue(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr)
    {
        // A payload of another type gives null and is skipped, which shows up as a missing entry
        // in childValues.
        const auto* value = dynamic_cast<const LValueParam*>(notificationRCPtr->GetPayload().Get());
        if (value != nullptr)
            childValues.push_back({value->GetValue(), value->GetRangeValue()});
        return 1;
    }

    int valueChanges = 0;
    int childPings = 0;
    int directPings = 0;
    std::vector<DoublePoint> childValues; // normalised, range units
};

// Gives each test its own factory and application, and checks afterwards that nothing of the skin
// model is left registered.
class ControlValueTest : public testing::Test {
protected:
    void SetUp() override
    {
        mFactoryRCPtr = LControlFactory::Create(WString(QSW("Test")));
        // Specs name their class by this string, so it must be registered before a test builds a
        // control or a child from one.
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Test.Listening")), &LControl::Create<LListeningControl>);
        mAppRCPtr = new TestApplication(mFactoryRCPtr);
    }
    void TearDown() override
    {
        // Released by hand because the fixture's members would otherwise live until its
        // destructor, after the check below. The test's own locals are gone by now, so an entry
        // still registered was leaked.
        mAppRCPtr = nullptr;
        mFactoryRCPtr = nullptr;
        EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
    }

    // Builds a top control, without parent, from the spec. Create hands back an LControl, hence
    // the downcast to reach the counters.
    static RCPtr<LListeningControl> Make(const ControlSpec& spec, const RCPtr<LRootWindow>& rootWindowRCPtr = nullptr)
    {
        RCPtr<LControl> controlRCPtr;
        LControl::Create<LListeningControl>(controlRCPtr, nullptr, spec.Build(), rootWindowRCPtr);
        return RCPtr<LListeningControl>::Downcast(controlRCPtr);
    }

    RCPtr<LControlFactory> mFactoryRCPtr;
    RCPtr<TestApplication> mAppRCPtr;
};

TEST_F(ControlValueTest, InitialValueIsParsedAsFarAsItGoesAndClamped)
{
    struct Case {
        const char* name;
        const WChar* text;
        double value;
        int changes;
    };
    const Case kCases[] = {
        {"a fraction", QSW("0.75"), 0.75, 1},
        {"above the range", QSW("2.5"), 1.0, 1},
        {"blanks before, junk after", QSW("  0.25dB"), 0.25, 1},
        {"no number: 0, which the new control has already", QSW("loud"), 0.0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LListeningControl> controlRCPtr =
            Make(ControlSpec(QSW("Test.Listening"), QSW("knob")).Param(QSW("INITIAL_VALUE"), c.text));
        // The text is clamped before it is compared with the current 0: "2.5" becomes 1.0 and
        // counts as one change, while "loud" reads as 0 and counts as none.
        EXPECT_EQ(controlRCPtr->GetValue(), c.value);
        EXPECT_EQ(controlRCPtr->valueChanges, c.changes);
    }
}

TEST_F(ControlValueTest, AValueChangeIsToldOnceWithItsRangeValue)
{
    RCPtr<LListeningControl> parentRCPtr =
        Make(ControlSpec(QSW("Test.Listening"), QSW("panel")).Child(ControlSpec(QSW("Test.Listening"), QSW("child"))));
    RCPtr<LControl> childRCPtr = parentRCPtr->GetChild(QSW("child"));
    ASSERT_EQ(childRCPtr->SetValueRange(20, 20000, 1), QS_S_OK);
    auto recorderRCPtr = NotificationRecorder::Create();
    // Listening starts after the range is set, so the record holds only what the SetValue calls
    // cause.
    ASSERT_TRUE(recorderRCPtr->Listen(NotificationDistributorRCPtr(childRCPtr.Get()), {QSW("NID_VALUE_CHANGE")}));

    EXPECT_EQ(childRCPtr->SetValue(0.5), 0.5);
    EXPECT_EQ(childRCPtr->SetValue(0.5), 0.5);
    EXPECT_EQ(childRCPtr->SetValue(-3), 0.0);
    EXPECT_EQ(childRCPtr->SetValue(std::nan("")), 0.0);
    // Four calls, two entries: the repeated 0.5 changes nothing, and NaN keeps the 0.0 that -3 was
    // clamped to. The text shows the normalised value, not the one in range units.
    EXPECT_EQ(recorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                            {"NID_VALUE_CHANGE", childRCPtr.Get(), "ValueParam = 0.500000"},
                                            {"NID_VALUE_CHANGE", childRCPtr.Get(), "ValueParam = 0.000000"}}));
    // The parent has listened since its Initialize, so a count of two also shows that the accepted
    // SetValueRange sent no value change.
    ASSERT_EQ(parentRCPtr->childValues.size(), 2u);
    // Halfway on a logarithmic range: 20 * (20000 / 20)^0.5 = 20 * 31.6228 = 632.456. The value 0
    // gives the minimum itself, 20.
    EXPECT_NEAR(parentRCPtr->childValues[0].y, 632.456, 0.001);
    EXPECT_EQ(parentRCPtr->childValues[1].y, 20.0);
    // A refused range leaves the value and tells no one.
    EXPECT_EQ(childRCPtr->SetValueRange(0, 100, 1), QS_E_INVALIDARG);
    EXPECT_EQ(childRCPtr->GetMinValue(), 20.0);
    EXPECT_EQ(recorderRCPtr->Entries().size(), 2u);
}

TEST_F(ControlValueTest, TapersConvertBothWays)
{
    struct Case {
        const char* name;
        double min;
        double max;
        int32_t taper;
        double normalized;
        double value;
    };
    // Each row holds both ways unless the value is clamped (marked by a normalized
    // value that does not give it back).
    const Case kCases[] = {
        {"linear middle", 0, 100, 0, 0.5, 50},
        {"logarithmic middle is the geometric one", 20, 20000, 1, 0.5, 632.455532},
        {"logarithmic top", 20, 20000, 1, 1.0, 20000},
        {"reversed linear range", 10, 0, 0, 0.8, 2},
    };
    // One control serves all rows; each row replaces the range and taper of the one before.
    RCPtr<LControl> controlRCPtr = Make(ControlSpec(QSW("Test.Listening"), QSW("knob")));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(controlRCPtr->SetValueRange(c.min, c.max, c.taper), QS_S_OK);
        // For the reversed range, 10 + 0.8 * (0 - 10) = 2, and back again (2 - 10) / (0 - 10) =
        // 0.8. The sign of the width cancels out, so a minimum above the maximum needs no special
        // case.
        EXPECT_NEAR(controlRCPtr->NormalizedToValue(c.normalized), c.value, 1e-6);
        // The rounded 632.455532 is about 3e-8 off, which shrinks to roughly 1e-11 once
        // normalised, well inside this tolerance.
        EXPECT_NEAR(controlRCPtr->ValueToNormalized(c.value), c.normalized, 1e-9);
    }
    controlRCPtr->SetValueRange(20, 20000, 1);
    // Unclamped, ln(1 / 20) / ln(1000) would be about -0.43.
    EXPECT_EQ(controlRCPtr->ValueToNormalized(1), 0.0) << "clamped to the bottom of the range";
    EXPECT_EQ(controlRCPtr->ValueToNormalized(1e9), 1.0);
    controlRCPtr->SetValueRange(5, 5, 0);
    // With no width, the linear formula would be 0 / 0, which is NaN; the answer has to be 0.
    EXPECT_EQ(controlRCPtr->ValueToNormalized(5), 0.0) << "an empty range";
}

TEST_F(ControlValueTest, BooleansAreExactlyTrueOnceLowerCasedAndTrimmed)
{
    struct Case {
        const WChar* text;
        bool value;
    };
    // Blanks, tabs and line ends are removed at the two ends only, so "tr ue" stays broken. No
    // other spelling of yes counts, nor does a trailing dot.
    const Case kCases[] = {
        {QSW("TRUE"), true},       {QSW("True"), true}, {QSW("true\r\n"), true}, {QSW(" \ttrue "), true},
        {QSW("1"), false},         {QSW("yes"), false}, {QSW("on"), false},      {QSW("tr ue"), false},
        {QSW("true."), false},     {QSW(""), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(WString(c.text).ToUtf8().GetString());
        EXPECT_EQ(LControl::IsTrueText(WString(c.text)), c.value);
    }
    // Trimming stops at the first character outside the set on each side, so the dash in the
    // middle and the blanks around it stay.
    EXPECT_EQ(LControl::TrimCharacters(WString(QSW("--a - b--")), QSW("-")), WString(QSW("a - b")));
    EXPECT_EQ(LControl::TrimCreateParamText(WString(QSW("\r\n\t "))), WString());
}

TEST_F(ControlValueTest, CreateParametersSetFocusabilityAndFlags)
{
    struct Case {
        const char* name;
        const WChar* notFocusable; // null: absent
        bool withTable;
        int32_t tabStop;
        bool focusable;
    };
    // NOT_FOCUSABLE decides whenever it is present: with "1" the control is focusable despite a
    // tab stop of -1. Only when it is absent does the sign of the tab stop count.
    const Case kCases[] = {
        {"TRUE in blanks", QSW("  TRUE "), true, 0, false},
        {"1 is not true", QSW("1"), true, -1, true},
        {"absent: a negative tab stop", nullptr, true, -1, false},
        {"absent: a tab stop", nullptr, true, 3, true},
        {"no table keeps the control unfocusable", nullptr, false, 3, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
        layoutRCPtr->tabStop = c.tabStop;
        ControlSpec spec(QSW("Test.Listening"), QSW("button"));
        spec.Layout(layoutRCPtr);
        // Three situations: the parameter itself, an unrelated one that merely makes a table
        // exist, and no Param call at all, which leaves the descriptor without a table.
        if (c.notFocusable != nullptr)
            spec.Param(QSW("NOT_FOCUSABLE"), c.notFocusable);
        else if (c.withTable)
            spec.Param(QSW("SOMETHING_ELSE"), QSW("x"));
        EXPECT_EQ(Make(spec)->IsFocusable(), c.focusable);
    }
    RCPtr<LControl> controlRCPtr = Make(ControlSpec(QSW("Test.Listening"), QSW("edit"))
                                            .Param(QSW("WANTS_TAB"), QSW("True"))
                                            .Param(QSW("USE_PARENT_TOOLTIP"), QSW("yes")));
    // Both flags follow the same rule as IsTrueText: "True" sets one, "yes" leaves the other off.
    EXPECT_TRUE(controlRCPtr->IsWantsTab());
    EXPECT_FALSE(controlRCPtr->UsesParentToolTip());
}

TEST_F(ControlValueTest, HandlersAnswerOnlyTheDistributorTheyWereBoundTo)
{
    RCPtr<LListeningControl> parentRCPtr =
        Make(ControlSpec(QSW("Test.Listening"), QSW("panel")).Child(ControlSpec(QSW("Test.Listening"), QSW("child"))));
    RCPtr<LControl> childRCPtr = parentRCPtr->GetChild(QSW("child"));

    parentRCPtr->SendNotificationTo(parentRCPtr, QSW("NID_PING"), nullptr);
    EXPECT_EQ(parentRCPtr->childPings, 0) << "bound to the child's distributor, not to direct sends";
    // Distribute reaches those registered with the child, and the parent bound NID_PING to exactly
    // this child.
    childRCPtr->Distribute(LNotification::Create(QSW("NID_PING")));
    EXPECT_EQ(parentRCPtr->childPings, 1);

    // The sender does not matter for a direct send; the target's own handler answers.
    childRCPtr->SendNotificationTo(parentRCPtr, QSW("NID_DIRECT"), nullptr);
    EXPECT_EQ(parentRCPtr->directPings, 1);
    childRCPtr->Distribute(LNotification::Create(QSW("NID_DIRECT")));
    EXPECT_EQ(parentRCPtr->directPings, 1) << "the parent never registered with the child for it";
    // A null target is accepted and reaches nobody, not even the sender.
    parentRCPtr->SendNotificationTo(nullptr, QSW("NID_DIRECT"), nullptr);
    EXPECT_EQ(parentRCPtr->directPings, 1);
}

TEST_F(ControlValueTest, TextsComeFromTheControlsOwnCopyOfTheTable)
{
    TestSupport::TestWindow& window = mAppRCPtr->OpenWindow();
    RCPtr<LControlDescriptor> descriptorRCPtr = ControlSpec(QSW("Test.Listening"), QSW("main"))
                                                    .Text(QSW("LABEL"), QSW("Mixer"))
                                                    .Text(QSW("TOOLTIP"), QSW("The whole mixer"))
                                                    .Child(ControlSpec(QSW("Test.Listening"), QSW("child"))
                                                               .Text(QSW("LHK.NID_MUTE"), QSW("Ctrl+VKEY_M")))
                                                    .Build();
    // Refers to the table inside the descriptor, which descriptorRCPtr keeps alive for the rest of
    // the test.
    LStringTable& skinTable = *descriptorRCPtr->GetStringTable();
    LStringTable::Entry german;
    german.texts[7] = QSW("Mischpult");
    german.texts[9] = QSW("Mixer");
    // Gives LABEL a different text for locale 7 and for locale 9, so the text that comes back
    // tells which locale was used.
    skinTable.SetEntry(QSW("LABEL"), german);
    skinTable.SetCurrentLocale(7);
    skinTable.SetFallbackLocale(12);

    RCPtr<LControl> controlRCPtr;
    // Called directly, not through Make, because the test has already changed the built descriptor
    // and still needs its table.
    LControl::Create<LListeningControl>(controlRCPtr, nullptr, descriptorRCPtr, window.rootRCPtr);
    EXPECT_EQ(controlRCPtr->GetLabelText(), WString(QSW("Mischpult")));
    EXPECT_EQ(controlRCPtr->GetToolTipText(), WString(QSW("The whole mixer")));
    // The label of the top control also becomes the title of its window.
    EXPECT_EQ(window.services.titles.back(), WString(QSW("Mischpult")));
    ASSERT_NE(controlRCPtr->GetStringTable().Get(), &skinTable);
    EXPECT_EQ(controlRCPtr->GetStringTable()->GetCurrentLocale(), 7u);
    // The copy takes over the current locale 7 but not the fallback of 12 set above; its own
    // fallback is 9.
    EXPECT_EQ(controlRCPtr->GetStringTable()->GetFallbackLocale(), 9u);

    // Changing the skin's table later leaves the control's texts as they were.
    skinTable.SetCurrentLocale(9);
    // A shared table would now answer "Mixer", the text for locale 9. An unknown id gives an empty
    // text, not a failure.
    EXPECT_EQ(controlRCPtr->GetString(QSW("LABEL")), WString(QSW("Mischpult")));
    EXPECT_EQ(controlRCPtr->GetString(QSW("MISSING")), WString());

    EXPECT_EQ(controlRCPtr->SetText(WString(QSW("Other"))), QS_S_OK);
    // Setting the same text again returns 1, and the last title is still the new text.
    EXPECT_EQ(controlRCPtr->SetText(WString(QSW("Other"))), 1);
    EXPECT_EQ(window.services.titles.back(), WString(QSW("Other")));

    // A child with local hot keys hears its siblings' keys through its parent.
    const RCPtr<LControl>& childRCPtr = controlRCPtr->GetChild(QSW("child"));
    // The "LHK." prefix on a string id marks a local hot key, and the rest of the id is the
    // notification it is asked for by. The key belongs to the child alone; the parent only lists
    // the child as a client.
    EXPECT_TRUE(childRCPtr->HasLocalHotKey(QSW("NID_MUTE")));
    EXPECT_TRUE(controlRCPtr->HasClient(childRCPtr.Get()));
    EXPECT_FALSE(controlRCPtr->HasLocalHotKey(QSW("NID_MUTE")));
}

} // namespace ControlValueTests
} // namespace QS
