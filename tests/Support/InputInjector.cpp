/*
 * Plays scripted input events into an InputSink as if a window had received them, with fakes in
 * place of the window, the key state and the clocks. The functions in Input build the events, and
 * the injector brings the fakes up to date and then makes the matching sink call. The script and
 * its position belong to the injector, so a modal loop started by one event goes on with the next
 * event of the same script. Start must load a script before PlayNext can deliver anything.
 * CallbackSink passes calls on to a test's functions, while RecordingSink turns them into text to
 * compare.
 */
#include "tests/Support/InputInjector.h"

#include <cstdio>

#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/KeyStateFake.h"
#include "tests/Support/TestClocks.h"

namespace TestSupport {

using namespace QS;

namespace {

std::string Hex(uint32_t value)
{
    char text[16];
    // The longest result, "0x" with eight digits and the terminator, takes 11 of the 16 bytes.
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// The 64-bit parameter holds every int32_t and uint32_t unchanged, and a bool comes out as 0 or 1,
// so the recorded text needs no other number format.
std::string Number(int64_t value)
{
    return std::to_string(value);
}

std::string Point(const IntPoint& point)
{
    return Number(point.x) + "," + Number(point.y);
}

} // namespace

// CallbackSink ---------------------------------------------------------------------

void CallbackSink::OnMouseMove(const IntPoint& point, uint32_t modifiers, int32_t extra)
{
    // Like the other handlers of this class, it tests the callback first, so a test sets only the
    // ones it cares about and the remaining calls are dropped.
    if (onMouseMove)
        onMouseMove(point, modifiers, extra);
}

void CallbackSink::OnMouseButton(int32_t action, uint32_t button, uint32_t modifiers, const IntPoint& point,
                                 int32_t clickIndex)
{
    if (onMouseButton)
        onMouseButton(action, button, modifiers, point, clickIndex);
}

void CallbackSink::OnMouseWheel(const IntPoint& point, uint32_t modifiers, int32_t direction)
{
    if (onMouseWheel)
        onMouseWheel(point, modifiers, direction);
}

void CallbackSink::OnKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (onKey)
        onKey(keyRCPtr);
}

void CallbackSink::OnCaptureLost()
{
    if (onCaptureLost)
        onCaptureLost();
}

void CallbackSink::OnWindowDeactivated()
{
    if (onWindowDeactivated)
        onWindowDeactivated();
}

void CallbackSink::RestoreFocus()
{
    if (restoreFocus)
        restoreFocus();
}

void CallbackSink::OnWindowSized(int32_t width, int32_t height)
{
    if (onWindowSized)
        onWindowSized(width, height);
}

void CallbackSink::SetWholeWindowFlag()
{
    if (setWholeWindowFlag)
        setWholeWindowFlag();
}

void CallbackSink::SetDpi(uint32_t dpiX, uint32_t dpiY)
{
    if (setDpi)
        setDpi(dpiX, dpiY);
}

bool CallbackSink::ProcessQueuedEvents(bool firstPass)
{
    // Without a callback the answer is false, the same as a RecordingSink gives when moreIdleWork
    // is false.
    return processQueuedEvents ? processQueuedEvents(firstPass) : false;
}

void CallbackSink::OnCloseRequested()
{
    if (onCloseRequested)
        onCloseRequested();
}

// RecordingSink --------------------------------------------------------------------

void RecordingSink::Add(std::string call)
{
    // The state is read during the call, not when the entries are examined, so each entry shows
    // the state at that moment. Play updates the fakes before it calls the sink, so a reader of
    // those fakes already sees the event's effect.
    if (mStateReader)
        call += " | " + mStateReader();
    mEntries.push_back(std::move(call));
}

void RecordingSink::OnMouseMove(const IntPoint& point, uint32_t modifiers, int32_t extra)
{
    Add("OnMouseMove(" + Point(point) + "," + Hex(modifiers) + "," + Number(extra) + ")");
}

void RecordingSink::OnMouseButton(int32_t action, uint32_t button, uint32_t modifiers, const IntPoint& point,
                                  int32_t clickIndex)
{
    // A press of button 1 at 10,20 without modifiers is recorded as
    // "OnMouseButton(0,1,0x0,10,20,0)": action, button, modifiers, the point's two numbers and the
    // click index.
    Add("OnMouseButton(" + Number(action) + "," + Number(button) + "," + Hex(modifiers) + "," + Point(point) + "," +
        Number(clickIndex) + ")");
}

void RecordingSink::OnMouseWheel(const IntPoint& point, uint32_t modifiers, int32_t direction)
{
    Add("OnMouseWheel(" + Point(point) + "," + Hex(modifiers) + "," + Number(direction) + ")");
}

void RecordingSink::OnKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    const KeyCode& key = keyRCPtr->GetKeyCode();
    Add("OnKey(" + Hex(key.code) + "," + Hex(key.sideBits) + "," + Number(key.previousState) + "," +
        Number(keyRCPtr->IsFromInput()) + ")");
}

void RecordingSink::OnCaptureLost()
{
    Add("OnCaptureLost()");
}

void RecordingSink::OnWindowDeactivated()
{
    Add("OnWindowDeactivated()");
}

void RecordingSink::RestoreFocus()
{
    Add("RestoreFocus()");
}

void RecordingSink::OnWindowSized(int32_t width, int32_t height)
{
    Add("OnWindowSized(" + Number(width) + "," + Number(height) + ")");
}

void RecordingSink::SetWholeWindowFlag()
{
    Add("SetWholeWindowFlag()");
}

void RecordingSink::SetDpi(uint32_t dpiX, uint32_t dpiY)
{
    Add("SetDpi(" + Number(dpiX) + "," + Number(dpiY) + ")");
}

bool RecordingSink::ProcessQueuedEvents(bool firstPass)
{
    Add("ProcessQueuedEvents(" + Number(firstPass) + ")");
    // The answer is whatever the test last put in moreIdleWork; recording a call does not change
    // it.
    return moreIdleWork;
}

void RecordingSink::OnCloseRequested()
{
    Add("OnCloseRequested()");
}

// Script events --------------------------------------------------------------------

namespace Input {

namespace {

// Fields not set here keep the defaults of InputEvent, as in the two builders below.
InputEvent Mouse(InputKind kind, uint32_t button, int32_t x, int32_t y, uint32_t modifiers)
{
    InputEvent event;
    event.kind = kind;
    event.point = IntPoint{x, y};
    event.button = button;
    event.modifiers = modifiers;
    return event;
}

InputEvent Keyboard(InputKind kind, uint32_t code, uint32_t modifiers)
{
    InputEvent event;
    event.kind = kind;
    event.code = code;
    event.modifiers = modifiers;
    return event;
}

InputEvent Bare(InputKind kind)
{
    InputEvent event;
    event.kind = kind;
    return event;
}

} // namespace

InputEvent Move(int32_t x, int32_t y, uint32_t modifiers)
{
    return Mouse(InputKind::Move, 0, x, y, modifiers);
}

InputEvent Press(uint32_t button, int32_t x, int32_t y, uint32_t modifiers)
{
    return Mouse(InputKind::Press, button, x, y, modifiers);
}

InputEvent Release(uint32_t button, int32_t x, int32_t y, uint32_t modifiers)
{
    return Mouse(InputKind::Release, button, x, y, modifiers);
}

InputEvent DoubleClick(uint32_t button, int32_t x, int32_t y, uint32_t modifiers)
{
    return Mouse(InputKind::DoubleClick, button, x, y, modifiers);
}

InputEvent Wheel(int32_t direction, int32_t x, int32_t y, uint32_t modifiers)
{
    InputEvent event = Mouse(InputKind::Wheel, 0, x, y, modifiers);
    // The direction travels in the unsigned code field and Play casts it back, so -1 arrives at
    // the sink as -1.
    event.code = static_cast<uint32_t>(direction);
    return event;
}

InputEvent KeyDown(uint32_t virtualKey, uint32_t modifiers)
{
    return Keyboard(InputKind::KeyDown, virtualKey, modifiers);
}

InputEvent KeyUp(uint32_t virtualKey, uint32_t modifiers)
{
    return Keyboard(InputKind::KeyUp, virtualKey, modifiers);
}

InputEvent Character(uint32_t character, uint32_t modifiers)
{
    // The code field holds a character here but a virtual key for KeyDown and KeyUp; the kind
    // decides how Play reads it.
    return Keyboard(InputKind::Character, character, modifiers);
}

InputEvent CaptureLost()
{
    return Bare(InputKind::CaptureLost);
}

InputEvent Deactivate()
{
    return Bare(InputKind::Deactivate);
}

InputEvent Activate()
{
    return Bare(InputKind::Activate);
}

InputEvent Resize(int32_t width, int32_t height)
{
    InputEvent event = Bare(InputKind::Resize);
    event.size = IntPoint{width, height};
    return event;
}

InputEvent Dpi(uint32_t dpiX, uint32_t dpiY)
{
    InputEvent event = Bare(InputKind::Dpi);
    // The two resolutions borrow the size field, and Play converts them back to unsigned. Nothing
    // of the window's client size changes.
    event.size = IntPoint{static_cast<int32_t>(dpiX), static_cast<int32_t>(dpiY)};
    return event;
}

InputEvent Idle(uint32_t milliseconds)
{
    return Bare(InputKind::Idle).After(milliseconds);
}

InputEvent CloseRequest()
{
    return Bare(InputKind::CloseRequest);
}

} // namespace Input

// InputInjector --------------------------------------------------------------------

InputInjector::InputInjector(FakeWindowServices& window, KeyStateFake& keys, TestClocks& clocks)
    : mWindow(window), mKeys(keys), mClocks(clocks)
{
}

// Returns once the script is used up, including the events that modal loops took from it along the
// way.
void InputInjector::Play(const std::vector<InputEvent>& script, InputSink& sink)
{
    Start(script);
    while (PlayNext(sink)) {
    }
}

void InputInjector::Start(const std::vector<InputEvent>& script)
{
    // The script is copied, so the caller's vector may go away while events are still being
    // played. Starting again drops whatever was left of the previous script.
    mScript = script;
    mNext = 0;
}

bool InputInjector::PlayNext(InputSink& sink)
{
    return PlayNext(sink, mWindow);
}

bool InputInjector::PlayNext(InputSink& sink, FakeWindowServices& window)
{
    // At the end of the script nothing is touched: no clock moves and the sink is not called.
    if (mNext >= mScript.size())
        return false;
    // A copy: a loop that the event runs plays on in the same script.
    const InputEvent event = mScript[mNext++];
    // mNext already points past this event, so a modal loop run from inside the call starts with
    // the following one and no event is played twice.
    Play(event, sink, window);
    return true;
}

// Only installs the loop body; events are played when the window runs it. The body keeps
// references to this injector, the window and the sink, so all three must outlive it.
void InputInjector::ServeModalLoop(FakeWindowServices& window, InputSink& sink, std::function<void()> afterEach)
{
    window.modalLoopBody = [this, &window, &sink, afterEach = std::move(afterEach)] {
        // The flag is tested before each event, so the loop stops as soon as a handler clears it
        // and leaves the rest to the outer player. With Press, Move, Release, Idle, where Press
        // opens the loop and Release ends it, Move and Release are played here and Idle by the
        // outer loop.
        while (window.modal) {
            if (!PlayNext(sink, window)) {
                // The script ended while the window was still modal. Returning keeps the test from
                // spinning forever, and the count lets it notice that its script was too short.
                ++mRanOutCount;
                if (onScriptRanOut)
                    onScriptRanOut();
                return;
            }
            // Runs after the event that ended the loop too, because the flag is only looked at
            // again afterwards.
            if (afterEach)
                afterEach();
        }
    };
}

// Delivers a single event outside the script; the script's position stays where it is.
void InputInjector::Play(const InputEvent& event, InputSink& sink)
{
    Play(event, sink, mWindow);
}

void InputInjector::Play(const InputEvent& event, InputSink& sink, FakeWindowServices& window)
{
    // Time moves first, so a handler that reads the clocks sees the time of this event, not of the
    // one before.
    mClocks.Advance(event.stepMs);
    // The old value is saved and the new one stored before the sink is called, because the handler
    // may run a modal loop that plays further events and changes mIdleBefore itself.
    const bool idleBefore = mIdleBefore;
    mIdleBefore = event.kind == InputKind::Idle;

    switch (event.kind) {
    case InputKind::Move:
        // The fakes change before the sink call here and in the cases below, since a handler may
        // ask for the cursor, buttons or keys while it runs.
        window.cursorPosition = event.point;
        mKeys.SetModifierFlags(event.modifiers);
        sink.OnMouseMove(event.point, event.modifiers, 0);
        break;
    case InputKind::Press:
    case InputKind::DoubleClick:
    case InputKind::Release: {
        window.cursorPosition = event.point;
        // A double click sets the button's bit just as a press does. Pressing 1 and then 2 gives
        // 3, and releasing 1 leaves 2.
        if (event.kind == InputKind::Release)
            window.mouseButtons &= ~event.button;
        else
            window.mouseButtons |= event.button;
        // The key state fake gets the whole button mask, not just this button, so the two fakes
        // agree.
        mKeys.SetMouseButtons(window.mouseButtons);
        mKeys.SetModifierFlags(event.modifiers);
        // The sink's action codes are 0 for a press, 1 for a release and 2 for a double click.
        const int32_t action = event.kind == InputKind::Press ? 0 : event.kind == InputKind::Release ? 1 : 2;
        sink.OnMouseButton(action, event.button, event.modifiers, event.point, 0);
        break;
    }
    case InputKind::Wheel:
        window.cursorPosition = event.point;
        mKeys.SetModifierFlags(event.modifiers);
        sink.OnMouseWheel(event.point, event.modifiers, static_cast<int32_t>(event.code));
        break;
    case InputKind::KeyDown:
    case InputKind::KeyUp: {
        const bool down = event.kind == InputKind::KeyDown;
        // The event's modifiers go in before SetDown, so this key's own change is the last one
        // made when ModifierFlags is read back below.
        mKeys.SetModifierFlags(event.modifiers);
        // A key going up was down before; one going down was when it repeats.
        const bool previous = !down || mKeys.IsDown(event.code);
        // Must follow the reading of previous, which would otherwise see the new state. Two
        // KeyDown events in a row for one key therefore make the second a repeat.
        mKeys.SetDown(event.code, down);
        // The modifiers as the key state reads once the message arrives, so a
        // modifier key counts itself going down and not going up.
        const KeyCode key = KeyCode::FromKeyMessage(event.code, down, previous, mKeys.ModifierFlags());
        sink.OnKey(RCPtr<LKeyParam>(new LKeyParam(key, true)));
        break;
    }
    case InputKind::Character:
        // No key is marked down or up for a character; a script that needs that plays KeyDown and
        // KeyUp around it.
        mKeys.SetModifierFlags(event.modifiers);
        sink.OnKey(RCPtr<LKeyParam>(new LKeyParam(KeyCode::FromCharMessage(event.code, event.modifiers), true)));
        break;
    case InputKind::CaptureLost:
        // The button bits stay as they were; only a Release event clears them.
        sink.OnCaptureLost();
        break;
    case InputKind::Deactivate:
        window.active = false;
        window.focused = false;
        sink.OnWindowDeactivated();
        break;
    case InputKind::Activate:
        window.active = true;
        window.focused = true;
        sink.RestoreFocus();
        break;
    case InputKind::Resize:
        window.clientSize = event.size;
        // One resize makes two sink calls in this order, so a RecordingSink gets two entries for
        // it.
        sink.OnWindowSized(event.size.x, event.size.y);
        sink.SetWholeWindowFlag();
        break;
    case InputKind::Dpi:
        window.dpiX = static_cast<uint32_t>(event.size.x);
        window.dpiY = static_cast<uint32_t>(event.size.y);
        sink.SetDpi(window.dpiX, window.dpiY);
        break;
    case InputKind::Idle:
        // The argument is true only for the first idle event of a run: Move, Idle, Idle passes
        // true and then false, and any other event in between starts a new run.
        sink.ProcessQueuedEvents(!idleBefore);
        break;
    case InputKind::CloseRequest:
        sink.OnCloseRequested();
        break;
    }
}

// Reads the window given to the constructor, so changes that a modal loop makes to a different
// window do not show here. The result looks like "cursor 3,4 buttons 1 keys 0x0 size 800,600 dpi
// 96,96 active 1 focus 1 ms 20", with the modifiers in hexadecimal and the rest in decimal.
std::string InputInjector::DescribeState() const
{
    return "cursor " + Point(mWindow.cursorPosition) + " buttons " + Number(mWindow.mouseButtons) + " keys " +
           Hex(mKeys.ModifierFlags()) + " size " + Point(mWindow.clientSize) + " dpi " + Number(mWindow.dpiX) + "," +
           Number(mWindow.dpiY) + " active " + Number(mWindow.active) + " focus " + Number(mWindow.focused) +
           " ms " + Number(mClocks.Milliseconds());
}

} // namespace TestSupport
