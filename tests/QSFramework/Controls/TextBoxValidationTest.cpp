// The text box's validation handshake: an owner that accepts, rewrites or refuses the
// typed text, asked on Enter, before the focus leaves (a click elsewhere) and from
// SetFocus while the box holds the focus.
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/QSFramework/Controls/TextBoxModelFixture.h"

namespace QS {
namespace TextBoxValidationTests {

using namespace TextBoxModelTesting;
using namespace TestSupport::Input;

enum class Answer { Accept, Rewrite, Refuse };

// An owner of the box: answers VALIDATING as told and keeps what both notifications
// carried.
class Validator : public LNotificationClient {
public:
    struct Seen {
        std::string id;
        std::string text;
        std::string previousText;
        bool accepted;
        const LTextValidationParams* payload;
    };

    explicit Validator(Answer answer, const WChar* rewrite = QSW("NEW!")) : mAnswer(answer), mRewrite(rewrite) {}
    ~Validator() override { UnregisterAll(); }

    void Listen(const RCPtr<LTextBox>& boxRCPtr)
    {
        const NotificationDistributorRCPtr distributorRCPtr(boxRCPtr.Get());
        ASSERT_NE(RegisterForNotification(distributorRCPtr, QSW("NID_TEXTBOX_VALIDATING"), 0), nullptr);
        ASSERT_NE(RegisterForNotification(distributorRCPtr, QSW("NID_TEXTBOX_VALIDATED"), 0), nullptr);
    }

    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        auto* params = dynamic_cast<LTextValidationParams*>(notificationRCPtr->GetPayload().Get());
        ASSERT_NE(params, nullptr);
        const std::string id = Utf8(WString(notificationRCPtr->GetId()));
        if (id == "NID_TEXTBOX_VALIDATING") {
            if (mAnswer == Answer::Rewrite)
                params->mText = mRewrite;
            else if (mAnswer == Answer::Refuse)
                params->mAccepted = false;
        }
        seen.push_back({id, Utf8(params->mText), Utf8(params->mPreviousText), params->mAccepted, params});
    }

    std::vector<Seen> seen;

private:
    Answer mAnswer;
    WString mRewrite;
};

class TextBoxValidationTest : public TextBoxModelTest {
protected:
    // "old" validated, "new" typed over it with the caret at its end.
    void Type(const RCPtr<Validator>& validatorRCPtr)
    {
        Box().SetText(WString(QSW("old")));
        Box().SetEditedText(WString(QSW("new")), false);
        Box().SetCaretPosition(3, false);
        validatorRCPtr->Listen(mBoxRCPtr);
    }
};

struct Row {
    const char* name;
    Answer answer;
    const WChar* rewrite;
    bool accepted;
    const char* textAfter;
    const char* validatedAfter;
    int32_t caretAfter;
    size_t textChanges;
};
const Row kRows[] = {
    {"accepted", Answer::Accept, QSW(""), true, "new", "new", 3, 0},
    {"rewritten", Answer::Rewrite, QSW("NEW!"), true, "NEW!", "NEW!", 3, 1},
    {"rewritten shorter: the caret stays inside", Answer::Rewrite, QSW("n"), true, "n", "n", 1, 1},
    {"refused: the text stays as typed", Answer::Refuse, QSW(""), false, "new", "old", 3, 0},
};

void ExpectHandshake(const Row& row, const Validator& validator)
{
    ASSERT_EQ(validator.seen.size(), row.accepted ? 2u : 1u);
    const Validator::Seen& asked = validator.seen[0];
    EXPECT_EQ(asked.id, "NID_TEXTBOX_VALIDATING");
    EXPECT_EQ(asked.previousText, "old");
    EXPECT_EQ(asked.accepted, row.accepted);
    if (row.accepted) {
        const Validator::Seen& told = validator.seen[1];
        EXPECT_EQ(told.id, "NID_TEXTBOX_VALIDATED");
        EXPECT_EQ(told.payload, asked.payload) << "the same object";
        EXPECT_EQ(told.text, row.textAfter);
        EXPECT_EQ(told.previousText, "old");
        EXPECT_TRUE(told.accepted);
    }
}

TEST_F(TextBoxValidationTest, ValidatesOnEnter)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        RCPtr<Validator> validatorRCPtr(new Validator(row.answer, row.rewrite));
        Type(validatorRCPtr);
        RCPtr<TestSupport::NotificationRecorder> recorderRCPtr = Record({QSW("NID_TEXTBOX_TEXT_CHANGE")});
        // Accepted, Enter goes on (to a dialog, say); refused, the box keeps it.
        EXPECT_EQ(Send(Key(kReturn)), row.accepted ? 1 : 0);
        ExpectHandshake(row, *validatorRCPtr);
        EXPECT_EQ(Utf8(Box().GetLabelText()), row.textAfter);
        EXPECT_EQ(Utf8(Box().GetValidatedText()), row.validatedAfter);
        EXPECT_EQ(Box().GetCaretPosition(), row.caretAfter);
        EXPECT_EQ(recorderRCPtr->Ids().size(), row.textChanges);
        validatorRCPtr->UnregisterAll();
    }
}

TEST_F(TextBoxValidationTest, ValidatesBeforeTheFocusLeavesAndKeepsItWhenRefused)
{
    // Two boxes side by side: "textBox" (0..100) over the wide one (0..200), whose right
    // half takes the click elsewhere.
    RCPtr<LTextBox> otherRCPtr = mBoxRCPtr;
    mBoxRCPtr = RCPtr<LTextBox>::Downcast(mScene.Create(QSW("textBox")));
    ASSERT_TRUE(mBoxRCPtr);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        mScene.Play({Press(1, 50, 10), Release(1, 50, 10)});
        ASSERT_TRUE(Box().GetConditionFlags().hasFocus);
        RCPtr<Validator> validatorRCPtr(new Validator(row.answer, row.rewrite));
        Type(validatorRCPtr);
        mScene.Play({Press(1, 150, 10), Release(1, 150, 10)});
        ExpectHandshake(row, *validatorRCPtr);
        EXPECT_EQ(Box().GetConditionFlags().hasFocus, !row.accepted);
        EXPECT_EQ(otherRCPtr->GetConditionFlags().hasFocus, row.accepted);
        EXPECT_EQ(Utf8(Box().GetLabelText()), row.textAfter);
        EXPECT_EQ(Utf8(Box().GetValidatedText()), row.validatedAfter);
        validatorRCPtr->UnregisterAll();
        // Let the focus go for the next row.
        Box().SetText(WString(QSW("old")));
    }
}

TEST_F(TextBoxValidationTest, ValidatesFromSetFocusOnlyWhileFocused)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        RCPtr<Validator> validatorRCPtr(new Validator(row.answer, row.rewrite));
        Type(validatorRCPtr);
        // Not focused yet: taking the focus asks nothing.
        ASSERT_NE(Box().SetFocus(true), QS_E_FAIL);
        mScene.Settle();
        ASSERT_TRUE(Box().GetConditionFlags().hasFocus);
        EXPECT_TRUE(validatorRCPtr->seen.empty());
        // Focused: asked, whatever the answer, and the focus stays.
        Box().SetFocus(true);
        ExpectHandshake(row, *validatorRCPtr);
        EXPECT_TRUE(Box().GetConditionFlags().hasFocus);
        EXPECT_EQ(Utf8(Box().GetLabelText()), row.textAfter);
        EXPECT_EQ(Utf8(Box().GetValidatedText()), row.validatedAfter);
        validatorRCPtr->UnregisterAll();
        // Let the focus go, so the same box takes it again in the next row.
        ASSERT_TRUE(Box().KillFocus());
        mScene.Settle();
        ASSERT_FALSE(Box().GetConditionFlags().hasFocus);
    }
}

TEST_F(TextBoxValidationTest, SettingTheTextOrTheLimitNeverValidates)
{
    RCPtr<Validator> validatorRCPtr(new Validator(Answer::Refuse));
    Type(validatorRCPtr);
    Box().SetText(WString(QSW("abcdef")));
    Box().SetMaxLength(2);
    Box().SetEditedText(WString(QSW("x")), true);
    EXPECT_TRUE(validatorRCPtr->seen.empty());
    EXPECT_EQ(Utf8(Box().GetValidatedText()), "abcdef");
}

} // namespace TextBoxValidationTests
} // namespace QS
