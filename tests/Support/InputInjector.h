#pragma once
// Plays a script of window input into whatever stands where the root window will: for
// each event it first moves the world as the OS would have moved it by the time the
// window sees the message (the clock, the fake window's cursor, buttons, size, DPI,
// activation and focus, the key states), then calls the sink as the OS window calls
// its root window. Scripts are data, so a test writes them as a table:
//
//   using namespace TestSupport::Input;
//   const std::vector<InputEvent> script = {
//       Move(10, 10), Press(1, 10, 10, kCtrl), Release(1, 12, 10), Idle(16), Idle(16)};
//   InputInjector injector(window.services, appRCPtr->KeyState(), appRCPtr->Clocks());
//   RecordingSink sink(injector.StateReader());
//   injector.Play(script, sink);
//
// Points are client coordinates; modifiers 1 Ctrl, 8 Shift, 0x40 Alt; buttons 1 left,
// 2 middle, 4 right; wheel directions 0 down, 1 up, 2 horizontal negative, 3
// horizontal positive.
//
// Threading: the test's thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace TestSupport {

class FakeWindowServices;
class KeyStateFake;
class TestClocks;

// The root window's input entry points, as the OS window calls them.
class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void OnMouseMove(const QS::IntPoint& point, uint32_t modifiers, int32_t extra) = 0;
    // Action 0 press, 1 release, 2 double-click.
    virtual void OnMouseButton(int32_t action, uint32_t button, uint32_t modifiers, const QS::IntPoint& point,
                               int32_t clickIndex) = 0;
    virtual void OnMouseWheel(const QS::IntPoint& point, uint32_t modifiers, int32_t direction) = 0;
    virtual void OnKey(const QS::RCPtr<QS::LKeyParam>& keyRCPtr) = 0;
    virtual void OnCaptureLost() = 0;
    virtual void OnWindowDeactivated() = 0;
    virtual void RestoreFocus() = 0;
    virtual void OnWindowSized(int32_t width, int32_t height) = 0;
    // The next paint covers the whole window.
    virtual void SetWholeWindowFlag() = 0;
    virtual void SetDpi(uint32_t dpiX, uint32_t dpiY) = 0;
    // True while more idle work is wanted.
    virtual bool ProcessQueuedEvents(bool firstPass) = 0;
    // The close box or the system menu's Close; ignored unless a sink cares.
    virtual void OnCloseRequested() {}
};

// A sink of callbacks; the ones left empty do nothing (and idle wants no more).
struct CallbackSink : InputSink {
    std::function<void(const QS::IntPoint&, uint32_t, int32_t)> onMouseMove;
    std::function<void(int32_t, uint32_t, uint32_t, const QS::IntPoint&, int32_t)> onMouseButton;
    std::function<void(const QS::IntPoint&, uint32_t, int32_t)> onMouseWheel;
    std::function<void(const QS::RCPtr<QS::LKeyParam>&)> onKey;
    std::function<void()> onCaptureLost;
    std::function<void()> onWindowDeactivated;
    std::function<void()> restoreFocus;
    std::function<void(int32_t, int32_t)> onWindowSized;
    std::function<void()> setWholeWindowFlag;
    std::function<void(uint32_t, uint32_t)> setDpi;
    std::function<bool(bool)> processQueuedEvents;
    std::function<void()> onCloseRequested;

    void OnMouseMove(const QS::IntPoint& point, uint32_t modifiers, int32_t extra) override;
    void OnMouseButton(int32_t action, uint32_t button, uint32_t modifiers, const QS::IntPoint& point,
                       int32_t clickIndex) override;
    void OnMouseWheel(const QS::IntPoint& point, uint32_t modifiers, int32_t direction) override;
    void OnKey(const QS::RCPtr<QS::LKeyParam>& keyRCPtr) override;
    void OnCaptureLost() override;
    void OnWindowDeactivated() override;
    void RestoreFocus() override;
    void OnWindowSized(int32_t width, int32_t height) override;
    void SetWholeWindowFlag() override;
    void SetDpi(uint32_t dpiX, uint32_t dpiY) override;
    bool ProcessQueuedEvents(bool firstPass) override;
    void OnCloseRequested() override;
};

// Writes each call as text, "OnMouseButton(0,1,0x1,10,10,0)", with what the state
// reader saw at that moment after " | " when it has one. Numbers are decimal except
// modifiers and key codes, which are hexadecimal; a key is
// "OnKey(code,side bits,previous,from input)".
class RecordingSink : public InputSink {
public:
    explicit RecordingSink(std::function<std::string()> stateReader = {}) : mStateReader(std::move(stateReader)) {}

    const std::vector<std::string>& Entries() const { return mEntries; }
    void Clear() { mEntries.clear(); }
    // What ProcessQueuedEvents answers.
    bool moreIdleWork = false;

    void OnMouseMove(const QS::IntPoint& point, uint32_t modifiers, int32_t extra) override;
    void OnMouseButton(int32_t action, uint32_t button, uint32_t modifiers, const QS::IntPoint& point,
                       int32_t clickIndex) override;
    void OnMouseWheel(const QS::IntPoint& point, uint32_t modifiers, int32_t direction) override;
    void OnKey(const QS::RCPtr<QS::LKeyParam>& keyRCPtr) override;
    void OnCaptureLost() override;
    void OnWindowDeactivated() override;
    void RestoreFocus() override;
    void OnWindowSized(int32_t width, int32_t height) override;
    void SetWholeWindowFlag() override;
    void SetDpi(uint32_t dpiX, uint32_t dpiY) override;
    bool ProcessQueuedEvents(bool firstPass) override;
    void OnCloseRequested() override;

private:
    void Add(std::string call);

    std::function<std::string()> mStateReader;
    std::vector<std::string> mEntries;
};

enum class InputKind {
    Move,
    Press,
    Release,
    DoubleClick,
    Wheel,
    KeyDown,
    KeyUp,
    Character,
    CaptureLost,
    Deactivate,
    Activate,
    Resize,
    Dpi,
    Idle,
    CloseRequest
};

struct InputEvent {
    InputKind kind = InputKind::Idle;
    QS::IntPoint point;      // mouse events: where, in client coordinates
    uint32_t button = 0;     // 1, 2 or 4
    uint32_t modifiers = 0;  // 1 Ctrl, 8 Shift, 0x40 Alt, held during the event
    uint32_t code = 0;       // wheel direction, virtual key or typed character
    QS::IntPoint size;       // Resize: client width and height; Dpi: x and y
    uint32_t stepMs = 0;     // how far the clock moves before the event

    // The same event, the clock moving this many milliseconds first.
    InputEvent After(uint32_t milliseconds) const
    {
        InputEvent later = *this;
        later.stepMs = milliseconds;
        return later;
    }
};

// The events of a script, by name.
namespace Input {
inline constexpr uint32_t kCtrl = 0x01;
inline constexpr uint32_t kShift = 0x08;
inline constexpr uint32_t kAlt = 0x40;

InputEvent Move(int32_t x, int32_t y, uint32_t modifiers = 0);
InputEvent Press(uint32_t button, int32_t x, int32_t y, uint32_t modifiers = 0);
InputEvent Release(uint32_t button, int32_t x, int32_t y, uint32_t modifiers = 0);
InputEvent DoubleClick(uint32_t button, int32_t x, int32_t y, uint32_t modifiers = 0);
InputEvent Wheel(int32_t direction, int32_t x, int32_t y, uint32_t modifiers = 0);
InputEvent KeyDown(uint32_t virtualKey, uint32_t modifiers = 0);
InputEvent KeyUp(uint32_t virtualKey, uint32_t modifiers = 0);
InputEvent Character(uint32_t character, uint32_t modifiers = 0);
InputEvent CaptureLost();
InputEvent Deactivate();
InputEvent Activate();
InputEvent Resize(int32_t width, int32_t height);
InputEvent Dpi(uint32_t dpiX, uint32_t dpiY);
InputEvent Idle(uint32_t milliseconds);
// The user asks the window to close (its close box).
InputEvent CloseRequest();
} // namespace Input

class InputInjector {
public:
    // The window, key states and clocks the events move; they outlive the injector.
    InputInjector(FakeWindowServices& window, KeyStateFake& keys, TestClocks& clocks);

    // Makes the script the running one and plays it into the sink to its end. A modal
    // loop that one of its events runs, on a window served by ServeModalLoop, plays the
    // events after that one into its own window; what the loop leaves plays on here.
    void Play(const std::vector<InputEvent>& script, InputSink& sink);
    // One event, outside the running script. An idle step is a first pass when anything
    // but idle came before it, as the message loop's first idle call after a message is.
    void Play(const InputEvent& event, InputSink& sink);

    // Makes the script the running one without playing any of it: for a test that runs
    // a modal loop itself, which then plays the script.
    void Start(const std::vector<InputEvent>& script);
    // Plays the running script's next event into the sink, moving the given window's
    // state (the injector's own window's without one). False once the script has ended.
    bool PlayNext(InputSink& sink);
    bool PlayNext(InputSink& sink, FakeWindowServices& window);
    // The running script's events not played yet.
    size_t Remaining() const { return mScript.size() - mNext; }

    // Makes the window's modal loop play the running script into the sink, each event
    // followed by `afterEach` when given, until the loop is ended. A script that ends
    // first ends the loop as a quit message would (the loop answers -1), counts in
    // RanOutCount and calls onScriptRanOut: a script that runs out of input while a
    // dialog waits for it is a broken test. Loops nest: a loop that an event of another
    // loop runs plays on from the next event, and the outer loop from where it ended.
    void ServeModalLoop(FakeWindowServices& window, InputSink& sink, std::function<void()> afterEach = {});
    int32_t RanOutCount() const { return mRanOutCount; }
    // Set by the test's kit so that a script that ran out fails the test; this file stays
    // free of the test framework, since programs without it use the injector too.
    std::function<void()> onScriptRanOut;

    // "cursor x,y buttons b keys m size w,h dpi x,y active a focus f ms t": the state
    // a sink sees, for RecordingSink.
    std::string DescribeState() const;
    std::function<std::string()> StateReader() const
    {
        return [this] { return DescribeState(); };
    }

private:
    void Play(const InputEvent& event, InputSink& sink, FakeWindowServices& window);

    FakeWindowServices& mWindow;
    KeyStateFake& mKeys;
    TestClocks& mClocks;
    bool mIdleBefore = false;
    std::vector<InputEvent> mScript;
    size_t mNext = 0;
    int32_t mRanOutCount = 0;
};

} // namespace TestSupport
