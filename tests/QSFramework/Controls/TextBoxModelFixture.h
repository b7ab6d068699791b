#pragma once
// A scene holding the test skin's wide text box over the in-memory window system, whose
// clipboard the application's clipboard service reads and writes. Keys go straight to
// the box's key handler as the code words a window hands over; a state is set up as
// text, anchor and caret, the selection lying between the two.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/Application/Clipboard.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"

namespace TextBoxModelTesting {

// Virtual keys and modifier bits of the code word.
inline constexpr uint32_t kBack = 0x08;
inline constexpr uint32_t kReturn = 0x0D;
inline constexpr uint32_t kEnd = 0x23;
inline constexpr uint32_t kHome = 0x24;
inline constexpr uint32_t kLeft = 0x25;
inline constexpr uint32_t kUp = 0x26;
inline constexpr uint32_t kRight = 0x27;
inline constexpr uint32_t kDown = 0x28;
inline constexpr uint32_t kDelete = 0x2E;
inline constexpr uint32_t kCtrl = 1u << 24;
inline constexpr uint32_t kShift = 1u << 25;
inline constexpr uint32_t kAlt = 1u << 26;

// A pressed key: the virtual key in bits 16-23, the down bit 29 and the modifiers.
constexpr uint32_t Key(uint32_t virtualKey, uint32_t modifiers = 0)
{
    return (virtualKey << 16) | (1u << 29) | modifiers;
}
// A typed UTF-16 unit.
constexpr uint32_t Char(uint32_t unit) { return unit; }

inline std::string Utf8(const QS::WString& text) { return text.ToUtf8().GetString(); }

class TextBoxModelTest : public testing::Test {
protected:
    TextBoxModelTest()
    {
        mBoxRCPtr = QS::RCPtr<QS::LTextBox>::Downcast(mScene.Create(QSW("textBoxWide")));
    }

    QS::LTextBox& Box() { return *mBoxRCPtr; }

    // The text, then the caret at the anchor and the selection drawn to the caret.
    void SetUpState(const QS::WString& text, int32_t anchor, int32_t caret)
    {
        ASSERT_TRUE(mBoxRCPtr);
        Box().SetMaxLength(0);
        Box().SetReadOnly(false);
        Box().SetCharacterFilter(QS::WString(), true);
        // Through the empty text, so that a text set before is applied again.
        Box().SetText(QS::WString());
        Box().SetText(text);
        ASSERT_GE(Box().SetCaretPosition(anchor, false), 0);
        if (caret != anchor)
            Box().ExtendSelectionTo(caret);
        ASSERT_EQ(Box().GetCaretPosition(), caret);
        ASSERT_EQ(Box().GetSelectionAnchor(), anchor);
    }

    QS::Result Send(uint32_t code)
    {
        QS::KeyCode key;
        key.code = code;
        return Box().HandleKey(QS::RCPtr<QS::LKeyParam>(new QS::LKeyParam(key, true)));
    }

    // Counts the box's text changes from now on.
    QS::RCPtr<TestSupport::NotificationRecorder> Record(std::initializer_list<const QS::WChar*> ids)
    {
        QS::RCPtr<TestSupport::NotificationRecorder> recorderRCPtr = TestSupport::NotificationRecorder::Create();
        EXPECT_TRUE(recorderRCPtr->Listen(QS::NotificationDistributorRCPtr(mBoxRCPtr.Get()), ids));
        return recorderRCPtr;
    }

    QS::LClipboard& Clipboard() { return *mScene.App().GetClipboard(); }
    void PutOnClipboard(const QS::WString& text)
    {
        ASSERT_EQ(Clipboard().SetText(QS::RCPtr<QS::LRefCountedObject>(new QS::LTaggableString(text))), QS::QS_S_OK);
    }
    // The clipboard's text, or "<none>".
    std::string ClipboardText()
    {
        QS::RCPtr<QS::LRefCountedObject> valueRCPtr = Clipboard().GetText();
        const auto* text = dynamic_cast<const QS::LTaggableString*>(valueRCPtr.Get());
        return text != nullptr ? Utf8(text->GetValue()) : std::string("<none>");
    }

    struct Installer {
        explicit Installer(TestSupport::MemoryWindowSystem& system) { Platform::InstallWindowSystem(&system); }
    };

    // In this order: the window system is installed before the scene exists and
    // removed (by its destructor) after the scene has gone.
    TestSupport::MemoryWindowSystem mSystem;
    Installer mInstaller{mSystem};
    TestSupport::StandardControlScene mScene;
    QS::RCPtr<QS::LTextBox> mBoxRCPtr;
};

} // namespace TextBoxModelTesting
