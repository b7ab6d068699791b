// The numeric up-down over the test skin: the check of an edit (reverting, clamping,
// when the typed text stands), its notifications to the owner, the text setter, the
// range and its refusals, the create parameters, the character filter as typing meets
// it, the Up and Down keys as simulated clicks, the held buttons on the seconds clock,
// a skin without children, and the list row's numeric editor. "numericUpDown" sits at
// (0, 0): its text box spans x 0 to 65, "buttonUp" x 66 to 79 and y 0 to 9,
// "buttonDown" y 10 to 19.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/CommaDecimalLocale.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace NumericUpDownTests {

using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

// The Windows virtual-key numbers, which the injected key events and the hot key below are built
// from.
constexpr uint32_t kVirtualKeyUp = 0x26;
constexpr uint32_t kVirtualKeyDown = 0x28;
constexpr uint32_t kVirtualKeyEnter = 0x0D;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

using TestSupport::Utf8;

// What the owner hears: every id in order, with the proposed text of a validation.
class Owner : public LNotificationClient {
public:
    // One notification as heard. Equality compares both members, so a whole sequence can be
    // checked against a literal list in one expectation.
    struct Seen {
        std::string id;
        std::string text;
        bool operator==(const Seen&) const = default;
    };

    // With refuses set, the owner turns down a text while it is still being validated; otherwise
    // it only records.
    explicit Owner(bool refuses = false) : mRefuses(refuses) {}
    // The registrations end while this object is still an Owner, before the base class destructor
    // runs.
    ~Owner() override { UnregisterAll(); }

    // The gtest assertion needs a void function and leaves only Listen when it fails, so the
    // calling test runs on. What happened before this call is not recorded, which is why tests set
    // the range and the places first.
    void Listen(const RCPtr<LNumericUpDown>& upDownRCPtr)
    {
        const NotificationDistributorRCPtr distributorRCPtr(upDownRCPtr.Get());
        for (const WChar* id : {QSW("NID_TEXTBOX_VALIDATING"), QSW("NID_TEXTBOX_VALIDATED"), QSW("NID_VALUE_CHANGE")})
            ASSERT_NE(RegisterForNotification(distributorRCPtr, id, 0), nullptr);
    }

    // Turns a notification into one entry of seen. The validation ids carry the proposed text in
    // their payload; a value change is recorded with an empty text, and the expected lists below
    // rely on that.
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        const std::string id = Utf8(WString(notificationRCPtr->GetId()));
        std::string text;
        // The cast gives null for a payload of another type, and the text then stays empty.
        if (auto* params = dynamic_cast<LTextValidationParams*>(notificationRCPtr->GetPayload().Get())) {
            // The refusal is written into the payload itself, so the caller of Validate finds it
            // in the parameters it gets back. The text is recorded all the same.
            if (mRefuses && id == "NID_TEXTBOX_VALIDATING")
                params->mAccepted = false;
            text = Utf8(params->mText);
        }
        seen.push_back({id, text});
    }

    // The entries of one id only.
    std::vector<std::string> TextsOf(const std::string& id) const
    {
        // Keeps the order of arrival, so the size of the result is also the count of notifications
        // with that id.
        std::vector<std::string> texts;
        for (const Seen& each : seen) {
            if (each.id == id)
                texts.push_back(each.text);
        }
        return texts;
    }

    // Grows in order of arrival, nested notifications included, and is not cleared between steps
    // of a test.
    std::vector<Seen> seen;

private:
    bool mRefuses;
};

// gtest builds a new fixture for each test, and with it a new scene. Within one test the controls
// made in a loop share the scene and its clock.
class NumericUpDownTest : public testing::Test {
protected:
    // Creates the control a descriptor names and lets the scene settle before handing it out. It
    // asserts nothing itself, so callers check the pointer before using it.
    RCPtr<LNumericUpDown> Make(const WChar* descriptor = QSW("numericUpDown"))
    {
        RCPtr<LNumericUpDown> upDownRCPtr = RCPtr<LNumericUpDown>::Downcast(mScene.Create(descriptor));
        mScene.Settle();
        return upDownRCPtr;
    }

    // The control stores its value normalized to the range, so this maps it back to the owner's
    // units. With a range of 0 to 10, a stored 0.5 reads as 5; the same 0.5 in a range of 0 to 20
    // reads as 10.
    static double Value(const RCPtr<LNumericUpDown>& upDownRCPtr)
    {
        return upDownRCPtr->NormalizedToValue(upDownRCPtr->GetValue());
    }

    // Reads what the text box displays, which can differ from the value: 0.125 at two places shows
    // as 0.12. It needs a text box, so it is no use with the skin that has no children.
    static std::string Shown(const RCPtr<LNumericUpDown>& upDownRCPtr)
    {
        return Utf8(upDownRCPtr->GetTextBox()->GetLabelText());
    }

    // The focus in the text box, its text selected, so that typing replaces it.
    void FocusText(const RCPtr<LNumericUpDown>& upDownRCPtr)
    {
        RCPtr<LTextBox> boxRCPtr = upDownRCPtr->GetTextBox();
        boxRCPtr->SetFocus(true);
        boxRCPtr->SelectRange(0, -1);
    }

    // Sends one character event per byte, so the text has to be ASCII. The characters pass through
    // the box's filter, unlike a text put in with SetEditedText.
    void Type(const char* text)
    {
        std::vector<TestSupport::InputEvent> script;
        // The cast keeps a byte above 127 from turning negative where char is signed.
        for (const char* c = text; *c != 0; ++c)
            script.push_back(Input::Character(static_cast<unsigned char>(*c)));
        mScene.Play(script);
    }

    StandardControlScene mScene;
};

// --- The check of an edit ----------------------------------------------------------------

TEST_F(NumericUpDownTest, AnEditIsRevertedClampedReplacedOrLeftAsTyped)
{
    // The value is set to before, typed replaces the text, and one validation has to give
    // valueAfter and shownAfter.
    struct Row {
        const char* name;
        double minValue;
        double maxValue;
        int32_t places;
        double before;
        const WChar* typed;
        double valueAfter;
        const char* shownAfter;
    };
    // Reverting goes back to the old value in its own format, so a lone point over 3 at two places
    // gives "3.00". Letters count as the number 0 and are then clamped, which makes 5 in a range
    // of 5 to 10. A text equal to the current value changes nothing and stands, as "5.00" does at
    // no places; at either end of the range, or at zero, it is rewritten, so "10.00" at one place
    // becomes "10.0".
    const Row rows[] = {
        {"a number in range is taken", -10, 10, 0, 0, QSW("5"), 5, "5"},
        {"a minus after the start reverts", -10, 10, 0, 3, QSW("1-2"), 3, "3"},
        {"a lone minus reverts", -10, 10, 0, 3, QSW("-"), 3, "3"},
        {"a lone point reverts", 0, 10, 2, 3, QSW("."), 3, "3.00"},
        {"an empty text reverts", 0, 10, 0, 3, QSW(""), 3, "3"},
        {"above the maximum clamps", 0, 10, 0, 0, QSW("99"), 10, "10"},
        {"below the minimum clamps", -10, 10, 0, 0, QSW("-99"), -10, "-10"},
        {"the decimal places are written", 0, 10, 2, 0, QSW("1.5"), 1.5, "1.50"},
        {"two points revert", 0, 10, 2, 2, QSW("1.2.3"), 2, "2.00"},
        {"letters read as 0", -10, 10, 0, 7, QSW("abc"), 0, "0"},
        {"letters read as 0, clamped", 5, 10, 0, 7, QSW("abc"), 5, "5"},
        {"the value's own number stands as typed", 0, 10, 0, 5, QSW("5.00"), 5, "5.00"},
        {"at the maximum the text is rewritten", 0, 10, 1, 10, QSW("10.00"), 10, "10.0"},
        {"at the minimum the text is rewritten", 2, 10, 1, 2, QSW("2.00"), 2, "2.0"},
        {"a zero is rewritten", -10, 10, 2, 0, QSW("-0"), 0, "0.00"},
        {"not a number reverts", 0, 10, 2, 4, QSW("nan"), 4, "4.00"},
        {"an infinity clamps", 0, 10, 0, 4, QSW("inf"), 10, "10"},
        {"a negative infinity clamps", -10, 10, 0, 4, QSW("-inf"), -10, "-10"},
        {"a number too large to hold clamps", 0, 10, 0, 4, QSW("1e999"), 10, "10"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh control for each row, so that no value, range or text carries over from the row
        // before.
        RCPtr<LNumericUpDown> upDownRCPtr = Make();
        ASSERT_TRUE(upDownRCPtr && upDownRCPtr->GetTextBox());
        // The range has to come before the value: a fresh control spans 0 to 0, and a later change
        // of range keeps the normalized value, not the number.
        ASSERT_EQ(upDownRCPtr->SetValueRange(row.minValue, row.maxValue, 0), QS_S_OK);
        upDownRCPtr->SetDecimalPlaces(row.places);
        upDownRCPtr->SetValueInRange(row.before);
        RCPtr<LTextBox> boxRCPtr = upDownRCPtr->GetTextBox();
        // Puts the text in past the character filter, which would drop letters and, without
        // decimal places, the point. That lets the check itself meet texts such as "abc" or
        // "1.2.3".
        boxRCPtr->SetEditedText(WString(row.typed), false);

        RCPtr<LTextValidationParams> paramsRCPtr = boxRCPtr->Validate();
        // A reverted or clamped text still counts as accepted; only a listener's refusal turns
        // this false.
        EXPECT_TRUE(paramsRCPtr->mAccepted);
        EXPECT_DOUBLE_EQ(Value(upDownRCPtr), row.valueAfter);
        EXPECT_EQ(Shown(upDownRCPtr), row.shownAfter);
        // The box has to remember the corrected text as its validated one, not the text that was
        // typed.
        EXPECT_EQ(Utf8(boxRCPtr->GetValidatedText()), row.shownAfter);
    }
}

// Four hundred nines are about 1e400, beyond the largest double of about 1.8e308. The number has
// to end at the maximum like any other that is too large, and not revert or wrap.
TEST_F(NumericUpDownTest, ATextOfFourHundredNinesClampsToTheMaximum)
{
    RCPtr<LNumericUpDown> upDownRCPtr = Make();
    ASSERT_TRUE(upDownRCPtr);
    upDownRCPtr->SetValueRange(0, 1000, 0);
    upDownRCPtr->GetTextBox()->SetEditedText(WString(std::string(400, '9').c_str()), false);
    upDownRCPtr->GetTextBox()->Validate();
    EXPECT_EQ(Value(upDownRCPtr), 1000.0);
    EXPECT_EQ(Shown(upDownRCPtr), "1000");
}

TEST_F(NumericUpDownTest, TypingAndEnterChangeTheValueBeforeTheOwnerHearsTheValidatedText)
{
    RCPtr<LNumericUpDown> upDownRCPtr = Make();
    ASSERT_TRUE(upDownRCPtr);
    upDownRCPtr->SetValueRange(-10, 10, 0);
    RCPtr<Owner> ownerRCPtr(new Owner);
    ownerRCPtr->Listen(upDownRCPtr);
    FocusText(upDownRCPtr);
    Type("5");
    // Enter is what commits the edit; the typed character alone leaves it pending.
    mScene.Play({Input::KeyDown(kVirtualKeyEnter)});

    EXPECT_EQ(Value(upDownRCPtr), 5.0);
    EXPECT_EQ(Shown(upDownRCPtr), "5");
    // Guards the iterator arithmetic below, which needs at least two entries.
    ASSERT_GE(ownerRCPtr->seen.size(), 2u);
    // The change and its nested validation come first; the edit's own validation last.
    const std::vector<Owner::Seen> tail(ownerRCPtr->seen.end() - 2, ownerRCPtr->seen.end());
    EXPECT_EQ(tail, (std::vector<Owner::Seen>{{"NID_VALUE_CHANGE", ""}, {"NID_TEXTBOX_VALIDATED", "5"}}));
    // The change writes the text and validates it again within the edit, and that nested round
    // must not report a second change.
    EXPECT_EQ(ownerRCPtr->TextsOf("NID_VALUE_CHANGE").size(), 1u);
}

// The owner is asked before the control's own check, so a refusal leaves both the value and the
// text alone: 99 is neither clamped to 10 nor reverted to 4.
TEST_F(NumericUpDownTest, AnOwnerThatRefusesTheTextStopsTheCheck)
{
    RCPtr<LNumericUpDown> upDownRCPtr = Make();
    ASSERT_TRUE(upDownRCPtr);
    upDownRCPtr->SetValueRange(0, 10, 0);
    upDownRCPtr->SetValueInRange(4);
    RCPtr<Owner> ownerRCPtr(new Owner(true));
    ownerRCPtr->Listen(upDownRCPtr);
    upDownRCPtr->GetTextBox()->SetEditedText(WString(QSW("99")), false);

    EXPECT_FALSE(upDownRCPtr->GetTextBox()->Validate()->mAccepted);
    EXPECT_EQ(Value(upDownRCPtr), 4.0);
    EXPECT_EQ(Shown(upDownRCPtr), "99") << "the box keeps the typed text";
    // The refused validation is the whole record: no validated text and no value change follow it.
    EXPECT_EQ(ownerRCPtr->seen, (std::vector<Owner::Seen>{{"NID_TEXTBOX_VALIDATING", "99"}}));
}

TEST_F(NumericUpDownTest, EveryValueChangeReachesTheOwnerAsAValidation)
{
    RCPtr<LNumericUpDown> upDownRCPtr = Make();
    ASSERT_TRUE(upDownRCPtr);
    upDownRCPtr->SetValueRange(0, 10, 0);
    upDownRCPtr->SetDecimalPlaces(1);
    // The owner starts listening after the range and the places are set, so the record holds the
    // one change below and nothing of the setup.
    RCPtr<Owner> ownerRCPtr(new Owner);
    ownerRCPtr->Listen(upDownRCPtr);

    // A value set by the program goes through the same validation as an edit, so an owner that
    // watches only the text hears of it too. The change itself is reported last.
    upDownRCPtr->SetValueInRange(2.5);
    EXPECT_EQ(ownerRCPtr->seen, (std::vector<Owner::Seen>{{"NID_TEXTBOX_VALIDATING", "2.5"},
                                                          {"NID_TEXTBOX_VALIDATED", "2.5"},
                                                          {"NID_VALUE_CHANGE", ""}}));
}

TEST_F(NumericUpDownTest, AGivenValueComesBackWholeUntilTheUserEditsOrSteps)
{
    // The text shows the value rounded; until the user types or steps, the control hands
    // back the value its owner gave, through focus, Enter and a change of the places. The
    // shown text typed anew is the number typed. (A text of one character typed over
    // itself never changes, so it reads as untouched.)
    struct Row {
        const char* name;
        double given;
        int32_t places;
        const char* shown;
        double retyped; // the shown text typed over the given value
        double increment;
        double afterStep; // a step goes from the number shown
        const char* typed;
        double afterTyping;
    };
    // The value is kept normalized to the range, which costs it an ulp or so; far less
    // than any rounding to the places.
    constexpr double kUlps = 1e-12;
    // In the first row 0.125 lies exactly between 0.12 and 0.13 and goes to the even digit, 0.12.
    // A step of 1 starts from that shown number and gives 1.12, not 1.125; typing "7.125" gives
    // 7.12, because a typed number is taken as it is shown.
    const Row rows[] = {
        {"two places round half to even", 0.125, 2, "0.12", 0.12, 1, 1.12, "7.125", 7.12},
        {"no places", -2.5, 0, "-2", -2, 1, -1, "6", 6},
        {"one place, below zero", -1.25, 1, "-1.2", -1.2, 0.5, -0.7, "-3.3", -3.3},
        {"a third", 1.0 / 3, 3, "0.333", 0.333, 1, 1.333, "0.5", 0.5},
        {"exact at its places", 3.5, 2, "3.50", 3.5, 1, 4.5, "3.25", 3.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RCPtr<LNumericUpDown> upDownRCPtr = Make();
        ASSERT_TRUE(upDownRCPtr && upDownRCPtr->GetTextBox());
        ASSERT_EQ(upDownRCPtr->SetValueRange(-10, 10, 0), QS_S_OK);
        upDownRCPtr->SetDecimalPlaces(row.places);
        upDownRCPtr->SetIncrement(row.increment);
        upDownRCPtr->SetValueInRange(row.given);
        EXPECT_EQ(Shown(upDownRCPtr), row.shown);
        EXPECT_NEAR(Value(upDownRCPtr), row.given, kUlps) << "given";

        // Enter validates a text nobody has touched, "0.12" in the first row. Reading it back as a
        // number would lose the owner's 0.125.
        FocusText(upDownRCPtr);
        mScene.Play({Input::KeyDown(kVirtualKeyEnter)});
        EXPECT_EQ(Shown(upDownRCPtr), row.shown);
        EXPECT_NEAR(Value(upDownRCPtr), row.given, kUlps) << "Enter on the untouched text";
        // Setting the same places again formats the text anew, which must not round the value
        // behind it either.
        upDownRCPtr->SetDecimalPlaces(row.places);
        EXPECT_NEAR(Value(upDownRCPtr), row.given, kUlps) << "the places set again";

        // The key only starts a simulated click; the idle passes let it complete, and the step
        // happens then.
        mScene.Play({Input::KeyDown(kVirtualKeyUp), Input::Idle(200), Input::Idle(200), Input::Idle(200)});
        EXPECT_NEAR(Value(upDownRCPtr), row.afterStep, kUlps) << "stepped";
        EXPECT_EQ(Utf8(upDownRCPtr->FormatValue()), Shown(upDownRCPtr));

        // The step has replaced the given value with a rounded one, so it is given again before
        // the next edit.
        upDownRCPtr->SetValueInRange(row.given);
        EXPECT_NEAR(Value(upDownRCPtr), row.given, kUlps) << "given again";
        FocusText(upDownRCPtr);
        Type(row.typed);
        mScene.Play({Input::KeyDown(kVirtualKeyEnter)});
        EXPECT_NEAR(Value(upDownRCPtr), row.afterTyping, kUlps) << "typed";

        upDownRCPtr->SetValueInRange(row.given);
        FocusText(upDownRCPtr);
        // The characters are those already shown, but typing them makes them the user's number:
        // 0.125 becomes 0.12 although the display looks the same.
        Type(row.shown);
        mScene.Play({Input::KeyDown(kVirtualKeyEnter)});
        EXPECT_EQ(Shown(upDownRCPtr), row.shown);
        EXPECT_NEAR(Value(upDownRCPtr), row.retyped, kUlps) << "the shown text typed anew";
    }
}

// --- The text setter, the range, the decimal places ------------------------------------------

TEST_F(NumericUpDownTest, SetTextReadsTheLeadingNumberAndIgnoresWhatIsNone)
{
    struct Row {
        const WChar* text;
        double valueAfter;
    };
    // Leading space is skipped and whatever follows the number is ignored, so " 6.5kg" is 6.5. A
    // text with no number in it, or an empty one, counts as 0, while "nan" leaves the value at 3.
    // Infinities end at the bounds, -10 and 10.
    const Row rows[] = {
        {QSW("7"), 7}, {QSW(" 6.5kg"), 6.5}, {QSW("abc"), 0}, {QSW("-99"), -10},
        {QSW("nan"), 3}, {QSW("inf"), 10}, {QSW("-infinity"), -10}, {QSW(""), 0},
    };
    RCPtr<LNumericUpDown> upDownRCPtr = Make();
    ASSERT_TRUE(upDownRCPtr);
    upDownRCPtr->SetValueRange(-10, 10, 0);
    upDownRCPtr->SetDecimalPlaces(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf8(WString(row.text)));
        // The rows share one control, so each starts from 3 again; that also shows the "nan" row
        // leaving the value untouched.
        upDownRCPtr->SetValueInRange(3);
        EXPECT_EQ(upDownRCPtr->SetText(WString(row.text)), QS_S_OK);
        EXPECT_DOUBLE_EQ(Value(upDownRCPtr), row.valueAfter);
        // The expected text is formatted from the expected value at the one decimal place set
        // above, so 7 has to show as "7.0".
        EXPECT_EQ(Shown(upDownRCPtr), Utf8(WString::Format(QSW("%.1f"), row.valueAfter)));
    }
}

TEST_F(NumericUpDownTest, ARangeIsRefusedWholeOrTakenWithTheValueKept)
{
    struct Row {
        const char* name;
        double minValue;
        double maxValue;
        int32_t taper;
        Result result;
    };
    // Bounds that are out of order or not comparable fail in general; an unknown taper, an endless
    // bound and a logarithmic range from 0 are invalid arguments. A logarithmic scale needs a
    // minimum above 0, since 0 has no logarithm. Equal bounds are allowed.
    const Row rows[] = {
        {"minimum above the maximum", 10, 5, 0, QS_E_FAIL},
        {"no number as a bound", std::nan(""), 5, 0, QS_E_FAIL},
        {"a taper of 2", 0, 10, 2, QS_E_INVALIDARG},
        {"logarithmic from 0", 0, 10, 1, QS_E_INVALIDARG},
        {"an endless bound", 0, kInfinity, 0, QS_E_INVALIDARG},
        {"logarithmic", 1, 100, 1, QS_S_OK},
        {"a single point", 3, 3, 0, QS_S_OK},
        {"wider", 0, 20, 0, QS_S_OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RCPtr<LNumericUpDown> upDownRCPtr = Make();
        ASSERT_TRUE(upDownRCPtr);
        // A known starting state: 5 in a range of 0 to 10 is stored as 0.5, which is checked below
        // for refused and accepted ranges alike.
        ASSERT_EQ(upDownRCPtr->SetValueRange(0, 10, 0), QS_S_OK);
        upDownRCPtr->SetValueInRange(5);
        EXPECT_EQ(upDownRCPtr->SetValueRange(row.minValue, row.maxValue, row.taper), row.result);
        const bool taken = row.result == QS_S_OK;
        // A refusal must not leave half of the new range behind, so the minimum, maximum and taper
        // are each checked against the old ones.
        EXPECT_EQ(upDownRCPtr->GetMinValue(), taken ? row.minValue : 0.0);
        EXPECT_EQ(upDownRCPtr->GetMaxValue(), taken ? row.maxValue : 10.0);
        EXPECT_EQ(upDownRCPtr->GetTaper(), taken ? row.taper : 0);
        // The normalised value stays; the text follows the new mapping.
        EXPECT_EQ(upDownRCPtr->GetValue(), 0.5);
        // In the "wider" row the stored 0.5 now means 10 of 20, so the text has to be written anew
        // although the normalized value did not move.
        EXPECT_EQ(upDownRCPtr->GetTextBox()->GetLabelText(), upDownRCPtr->FormatValue());
    }
}

TEST_F(NumericUpDownTest, FormatsWithTheDecimalPlacesWhateverTheLocale)
{
    TestSupport::TempRoots roots;
    // Declared after the folder it is made in, so it is destroyed first, while the folder still
    // exists.
    TestSupport::CommaDecimalLocale locale(roots.Folder());
    if (!locale.Active())
        QS_SKIP_OR_FAIL_IN_CI("no locale compiler to make a comma-decimal locale with");
    RCPtr<LNumericUpDown> upDownRCPtr = Make();
    ASSERT_TRUE(upDownRCPtr);
    upDownRCPtr->SetValueRange(-10, 10, 0);
    struct Row {
        int32_t places;
        const char* text;
    };
    // -1.5 shown without places is -2, and the shown text becomes the value.
    for (const Row& row : {Row{0, "-2"}, Row{1, "-1.5"}, Row{3, "-1.500"}, Row{-1, "-1.500"}}) {
        // The rows run in order on one control. Negative places are ignored, so the last row still
        // has the 3 places of the row before and shows "-1.500".
        upDownRCPtr->SetDecimalPlaces(row.places);
        // Set again in every row, because the row without places may leave -2 behind as the value.
        upDownRCPtr->SetValueInRange(-1.5);
        EXPECT_EQ(Utf8(upDownRCPtr->FormatValue()), row.text) << row.places;
        EXPECT_EQ(Shown(upDownRCPtr), row.text) << row.places;
    }
    // And a typed point reads as one.
    upDownRCPtr->GetTextBox()->SetEditedText(WString(QSW("2.25")), false);
    upDownRCPtr->GetTextBox()->Validate();
    // Reading by the rules of a comma-decimal locale would stop at the point and give 2.
    EXPECT_EQ(Value(upDownRCPtr), 2.25);
}

TEST_F(NumericUpDownTest, TheCreateParametersSetTheRangeInOneStep)
{
    struct Row {
        const WChar* descriptor;
        double minValue;
        double maxValue;
        int32_t taper;
        int32_t places;
        double increment;
    };
    // Without parameters the range is the single point 0 and the increment 1. Bounds, places and
    // increment are independent of the range type: an unknown type falls back to taper 0 and keeps
    // 5 to 10, whereas a refused logarithmic range leaves both bounds at 0.
    const Row rows[] = {
        {QSW("numericUpDown"), 0, 0, 0, 0, 1.0},
        {QSW("numericUpDownParams"), 5, 10, 0, 2, 0.5},
        // A range type of 2 is no taper and leaves the bounds to stand.
        {QSW("numericUpDownParamsTyped"), 5, 10, 0, 0, 1.0},
        {QSW("numericUpDownParamsLog"), 1, 100, 1, 0, 1.0},
        // Logarithmic down to 0 is refused as a whole; negative places are ignored.
        {QSW("numericUpDownParamsLogZero"), 0, 0, 0, 0, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf8(WString(row.descriptor)));
        RCPtr<LNumericUpDown> upDownRCPtr = Make(row.descriptor);
        ASSERT_TRUE(upDownRCPtr);
        EXPECT_EQ(upDownRCPtr->GetMinValue(), row.minValue);
        EXPECT_EQ(upDownRCPtr->GetMaxValue(), row.maxValue);
        EXPECT_EQ(upDownRCPtr->GetTaper(), row.taper);
        EXPECT_EQ(upDownRCPtr->GetDecimalPlaces(), row.places);
        EXPECT_EQ(upDownRCPtr->GetIncrement(), row.increment);
        // Until its owner's first change the text box stays as the skin made it.
        EXPECT_EQ(Shown(upDownRCPtr), "");
        EXPECT_TRUE(upDownRCPtr->IsFocusable());
        EXPECT_FALSE(upDownRCPtr->GetUpButton()->IsFocusable());
        EXPECT_FALSE(upDownRCPtr->GetDownButton()->IsFocusable());
        EXPECT_TRUE(upDownRCPtr->GetUpButton()->mAutoRepeat);
        EXPECT_TRUE(upDownRCPtr->GetDownButton()->mAutoRepeat);
    }
}

// The skin gives the buttons tab stop 0, which would make them focusable; only the
// up-down itself takes the focus, also when a skin change applies its descriptor again.
TEST_F(NumericUpDownTest, OnlyTheUpDownTakesTheFocus)
{
    RCPtr<LNumericUpDown> upDownRCPtr = Make();
    ASSERT_TRUE(upDownRCPtr);
    // The precondition of the test: if the skin gave the buttons no tab stop, they would not be
    // focusable anyway and the checks below would prove nothing.
    ASSERT_GE(upDownRCPtr->GetUpButton()->GetDescriptor()->GetLayout()->tabStop, 0);
    // The checks run on the control as made and again after its skin is applied anew, since
    // applying the descriptor could bring the tab stop back.
    mScene.AsMadeAndWithItsSkinAgain(RCPtr<LControl>(upDownRCPtr.Get()), [&] {
        EXPECT_TRUE(upDownRCPtr->IsFocusable());
        // The buttons are fetched inside the callback, so each run looks at the ones the control
        // holds at that time.
        for (const RCPtr<LButton>& buttonRCPtr : {upDownRCPtr->GetUpButton(), upDownRCPtr->GetDownButton()}) {
            ASSERT_TRUE(buttonRCPtr);
            EXPECT_EQ(buttonRCPtr->GetParent().Get(), upDownRCPtr.Get()) << Utf8(buttonRCPtr->GetName());
            EXPECT_FALSE(buttonRCPtr->IsFocusable()) << Utf8(buttonRCPtr->GetName());
            EXPECT_FALSE(mScene.TakesTheFocus(*buttonRCPtr)) << Utf8(buttonRCPtr->GetName());
        }
    });
}

// --- The character filter ------------------------------------------------------------------------

TEST_F(NumericUpDownTest, TheFilterLetsThroughWhatANumberOfTheRangeAndPlacesHolds)
{
    struct Row {
        const char* name;
        double minValue;
        int32_t places;
        const char* typedThrough; // of "-1.5a"
    };
    // The same five characters are typed in each row. The minus passes only if the minimum is
    // below 0, the point only if there are decimal places, and the letter in no row. The filter
    // looks at characters, not at size: "15" goes in although the maximum is 10, and clamping
    // waits for the validation.
    const Row rows[] = {
        {"whole numbers from 0", 0, 0, "15"},
        {"whole numbers below 0", -10, 0, "-15"},
        {"places from 0", 0, 2, "1.5"},
        {"places below 0", -10, 2, "-1.5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RCPtr<LNumericUpDown> upDownRCPtr = Make();
        ASSERT_TRUE(upDownRCPtr);
        // Here the places are set before the range, so the filter has to take account of both
        // whichever comes last.
        upDownRCPtr->SetDecimalPlaces(row.places);
        upDownRCPtr->SetValueRange(row.minValue, 10, 0);
        FocusText(upDownRCPtr);
        Type("-1.5a");
        EXPECT_EQ(Shown(upDownRCPtr), row.typedThrough);
    }
}

// The create parameters give this control a range from 5 and two places, yet the minus and the
// letter get through: the filter comes with a later call of a setter, not with creation.
TEST_F(NumericUpDownTest, AFreshControlsTextBoxHasNoFilterYet)
{
    RCPtr<LNumericUpDown> upDownRCPtr = Make(QSW("numericUpDownParams"));
    ASSERT_TRUE(upDownRCPtr);
    FocusText(upDownRCPtr);
    Type("-1.5a");
    EXPECT_EQ(Shown(upDownRCPtr), "-1.5a");
}

// --- Keys and buttons --------------------------------------------------------------------------

TEST_F(NumericUpDownTest, UpAndDownStepOncePerPressWhenTheClickCompletes)
{
    struct Row {
        const char* name;
        uint32_t key;
        uint32_t modifiers;
        double valueAfter;
    };
    // The range is 5 to 10 in steps of 0.5. Only the bare key steps; with Shift or Ctrl held the
    // value stays at 5.
    const Row rows[] = {
        {"Up", kVirtualKeyUp, 0, 5.5},
        {"Shift+Up", kVirtualKeyUp, Input::kShift, 5},
        {"Ctrl+Down", kVirtualKeyDown, Input::kCtrl, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RCPtr<LNumericUpDown> upDownRCPtr = Make(QSW("numericUpDownParams"));
        ASSERT_TRUE(upDownRCPtr);
        upDownRCPtr->SetValueInRange(5);
        FocusText(upDownRCPtr);
        mScene.Play({Input::KeyDown(row.key, row.modifiers)});
        EXPECT_EQ(Value(upDownRCPtr), 5.0) << "not before the click completes";
        mScene.Play({Input::Idle(200), Input::Idle(200), Input::Idle(200)});
        EXPECT_EQ(Value(upDownRCPtr), row.valueAfter);
    }

    RCPtr<LNumericUpDown> upDownRCPtr = Make(QSW("numericUpDownParams"));
    ASSERT_TRUE(upDownRCPtr);
    upDownRCPtr->SetValueInRange(5);
    FocusText(upDownRCPtr);
    // The second press comes after the first click has had time to complete. The long idle at the
    // end would reveal a simulated click that went on repeating like a held button.
    mScene.Play({Input::KeyDown(kVirtualKeyUp), Input::Idle(200), Input::KeyDown(kVirtualKeyUp), Input::Idle(200),
                 Input::Idle(1000)});
    EXPECT_EQ(Value(upDownRCPtr), 6.0) << "two presses, two steps, however long the time";
    EXPECT_EQ(Shown(upDownRCPtr), "6.00");
}

TEST_F(NumericUpDownTest, DownStepsOncePerPressWhenTheClickCompletes)
{
    // 5 .. 10 by 0.5: from 6 one step down is 5.5, clear of the minimum.
    RCPtr<LNumericUpDown> upDownRCPtr = Make(QSW("numericUpDownParams"));
    ASSERT_TRUE(upDownRCPtr);
    upDownRCPtr->SetValueInRange(6);
    FocusText(upDownRCPtr);
    mScene.Play({Input::KeyDown(kVirtualKeyDown), Input::Idle(200), Input::Idle(200)});
    EXPECT_EQ(Value(upDownRCPtr), 5.5) << "typed";
    // From 5.5 the first press reaches 5.0 and the second finds the minimum, so the value stays
    // there instead of going to 4.5.
    mScene.Play({Input::KeyDown(kVirtualKeyDown), Input::Idle(200), Input::KeyDown(kVirtualKeyDown), Input::Idle(200)});
    EXPECT_EQ(Value(upDownRCPtr), 5.0) << "stops at the minimum";
}

TEST_F(NumericUpDownTest, AHeldButtonStepsOnTheSecondsClockAndStopsAtTheEnd)
{
    // 5 .. 10 by 0.5: a step at the press, after 0.3 s, then every 0.1 s.
    struct Row {
        const char* name;
        int32_t y;
        double start;
        std::vector<uint32_t> idles;
        double valueAfter;
    };
    // A hold from 5 steps to 5.5 at the press, to 6 after 300 ms and to 7.5 after three more
    // intervals. From 8 it reaches 10 with idles to spare, and from 6 downwards it reaches 5; the
    // surplus shows that it stops at the end and does not wrap.
    const Row rows[] = {
        {"the press alone", 4, 5, {}, 5.5},
        {"before the delay", 4, 5, {250}, 5.5},
        {"after the delay", 4, 5, {300}, 6},
        {"every interval after it", 4, 5, {300, 100, 100, 100}, 7.5},
        {"up to the maximum", 4, 8, {300, 100, 100, 100, 100, 100, 100}, 10},
        {"down to the minimum", 15, 6, {300, 100, 100, 100, 100}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RCPtr<LNumericUpDown> upDownRCPtr = Make(QSW("numericUpDownParams"));
        ASSERT_TRUE(upDownRCPtr);
        upDownRCPtr->SetValueInRange(row.start);
        // Both buttons span x 66 to 79, so the row's y alone chooses: 4 is the up button, 15 the
        // down button.
        mScene.Play({Input::Move(72, row.y), Input::Press(1, 72, row.y)});
        for (uint32_t idle : row.idles)
            mScene.IdlePass(idle);
        EXPECT_DOUBLE_EQ(Value(upDownRCPtr), row.valueAfter);
        mScene.Play({Input::Release(1, 72, row.y)});
        // Long enough for several more steps if the button still counted as held.
        mScene.IdlePass(500);
        EXPECT_DOUBLE_EQ(Value(upDownRCPtr), row.valueAfter) << "the release ends it";
        EXPECT_EQ(Shown(upDownRCPtr), Utf8(WString::Format(QSW("%.2f"), row.valueAfter)));
    }
}

TEST_F(NumericUpDownTest, WithoutItsChildrenTheControlKeepsItsValueAndRange)
{
    // This skin makes neither a text box nor buttons. The setters still have to work on the value
    // and the range alone, and Shown must not be called here.
    RCPtr<LNumericUpDown> upDownRCPtr = Make(QSW("numericUpDownBare"));
    ASSERT_TRUE(upDownRCPtr);
    EXPECT_FALSE(upDownRCPtr->GetTextBox());
    EXPECT_FALSE(upDownRCPtr->GetUpButton());
    EXPECT_EQ(upDownRCPtr->SetValueRange(0, 10, 0), QS_S_OK);
    upDownRCPtr->SetDecimalPlaces(2);
    upDownRCPtr->SetValueInRange(4);
    EXPECT_EQ(upDownRCPtr->SetText(WString(QSW("7.25"))), QS_S_OK);
    EXPECT_EQ(Value(upDownRCPtr), 7.25);
    EXPECT_EQ(Utf8(upDownRCPtr->FormatValue()), "7.25");
    // With no text box there is nothing to write to; that is reported as a success code and not as
    // an error.
    EXPECT_EQ(upDownRCPtr->ShowValue(), QS_S_FALSE);
    KeyCode up;
    up.code = KeyCode::Pressed(kVirtualKeyUp);
    // The hot key is handed to the control directly, as there is no text box to take the focus.
    // With no up button to click, the idle time that follows must bring no step.
    upDownRCPtr->ProcessHotKey(RCPtr<LKeyParam>(new LKeyParam(up, true)));
    mScene.Play({Input::Idle(500)});
    EXPECT_EQ(Value(upDownRCPtr), 7.25);
    EXPECT_EQ(upDownRCPtr->GetMinValue(), 0.0);
    EXPECT_EQ(upDownRCPtr->GetMaxValue(), 10.0);
}

// --- The list row's numeric editor -----------------------------------------------------------

TEST_F(NumericUpDownTest, AListRowCommitsItsNumericEditorAsTheEditorShowsIt)
{
    struct Row {
        int32_t places;
        const WChar* edited;
        const char* committed;
    };
    // The row commits the text the editor shows, not the one it was given: "3" at two places is
    // committed as "3.00", and "1.25" at no places as "1".
    const Row rows[] = {
        {2, QSW("1.25"), "1.25"},
        {2, QSW("3"), "3.00"},
        {0, QSW("4"), "4"},
        {0, QSW("1.25"), "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf8(WString(row.edited)));
        const RCPtr<LControl> hostRCPtr = mScene.Create(QSW("listBoxEditableNumeric"));
        ASSERT_TRUE(hostRCPtr);
        const RCPtr<LListBoxItem> itemRCPtr = mScene.Find<LListBoxItem>(hostRCPtr, "row");
        const RCPtr<LNumericUpDown> editorRCPtr = mScene.Find<LNumericUpDown>(hostRCPtr, "row/editable");
        ASSERT_TRUE(itemRCPtr && editorRCPtr);
        editorRCPtr->SetDecimalPlaces(row.places);
        const auto recorderRCPtr = NotificationRecorder::Create();
        // Listening begins after the places are set, so the exact comparison below expects one
        // notification for the one edit, with the item as its sender.
        ASSERT_TRUE(recorderRCPtr->Listen(itemRCPtr, {QSW("NID_ITEM_EDITED")}));
        editorRCPtr->SetText(WString(row.edited));
        EXPECT_EQ(recorderRCPtr->Entries(),
                  (std::vector<NotificationRecorder::Entry>{{"NID_ITEM_EDITED", itemRCPtr.Get(), row.committed}}));
        // Ends the listening while this round's item is still alive; the next round makes a new
        // list and a new recorder.
        recorderRCPtr->StopListening();
    }
}

TEST_F(NumericUpDownTest, AListRowWritesItsNumericEditorOnlyWithANumber)
{
    const RCPtr<LControl> hostRCPtr = mScene.Create(QSW("listBoxEditableNumeric"));
    ASSERT_TRUE(hostRCPtr);
    const RCPtr<LListBoxItem> itemRCPtr = mScene.Find<LListBoxItem>(hostRCPtr, "row");
    const RCPtr<LNumericUpDown> editorRCPtr = mScene.Find<LNumericUpDown>(hostRCPtr, "row/editable");
    ASSERT_TRUE(itemRCPtr && editorRCPtr);
    EXPECT_EQ(itemRCPtr->SetEditorText(WString(QSW("2.5"))), QS_S_OK);
    // The call succeeds although the text is no number, and the editor keeps the 2.5 it had. An
    // infinity does count as a number and is clamped to the editor's maximum, 10.
    EXPECT_EQ(itemRCPtr->SetEditorText(WString(QSW("nan"))), QS_S_OK);
    EXPECT_EQ(Value(editorRCPtr), 2.5);
    EXPECT_EQ(itemRCPtr->SetEditorText(WString(QSW("inf"))), QS_S_OK);
    EXPECT_EQ(Value(editorRCPtr), 10.0);
}

} // namespace NumericUpDownTests
} // namespace QS
