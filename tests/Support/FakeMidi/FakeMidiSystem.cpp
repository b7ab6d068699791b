/*
 * Simulates a system's MIDI inputs and outputs in memory, so that code written against the
 * Platform MIDI interfaces can be tested without hardware. Test calls script the devices and queue
 * incoming data, while the code under test opens handles that share one State with the system. A
 * single thread in State runs the queued jobs in order and makes the callbacks. One mutex guards
 * the devices and open handles, and is released around each callback so that the callback may call
 * in again. Tests queue events, call WaitIdle, then read the counters and the sent messages.
 */
#include "tests/Support/FakeMidi/FakeMidiSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace TestSupport {

namespace {

class FakeInput;
class FakeOutput;

// One open input: what the callback thread and the owner's calls share. `object` is
// alive until `closed` is set, which only the close job does.
struct OpenInputState {
    FakeInput* object = nullptr;
    // Index into State::inputs. It stays valid because devices are added at the end and never
    // erased, only marked absent.
    size_t device = 0;
    bool started = false;
    // Set when the device is removed and never cleared, so a handle from before the removal stays
    // useless even if the device is restored.
    bool dead = false;
    bool closed = false;
    // Buffers in the order they were added; the front one is being filled.
    std::deque<Platform::MidiBuffer*> queue;

    // Whether incoming data reaches this input. Jobs ask again after each callback, as the
    // callback may have stopped or closed it. The caller holds the mutex.
    bool Live() const { return !closed && !dead && started; }
};

// A long message the device owns, with the bytes it had when sent.
struct SentLong {
    Platform::MidiBuffer* buffer = nullptr;
    // Compared with the buffer when the message is given back, to show whether the owner touched
    // it meanwhile.
    std::vector<uint8_t> bytes;
};

struct OpenOutputState {
    FakeOutput* object = nullptr;
    size_t device = 0;
    bool dead = false;
    bool closed = false;
    // A long message sent and not finished yet, held or on its way back.
    bool unfinished = false;
    // Filled only while the device holds messages. The `unfinished` flag refuses a second send, so
    // there is at most one entry at a time.
    std::deque<SentLong> held;
};

// One simulated input. The entry outlasts a removal, so the number the test got from AddInput
// keeps its meaning while `present` decides whether the system lists the device.
struct InputDevice {
    std::u16string name;
    bool present = true;
    uint32_t openResult = Platform::kMidiOk;
    // Fails the name query by system index, whereas failPresence fails GetName on an open handle,
    // which then answers that there is no device.
    bool failName = false;
    bool failPresence = false;
    // SysEx bytes that found no running input or no buffer, summed over the open handles.
    uint64_t lost = 0;
    std::vector<std::shared_ptr<OpenInputState>> opens;
};

struct OutputDevice {
    std::u16string name;
    bool present = true;
    uint32_t openResult = Platform::kMidiOk;
    bool failName = false;
    bool failPresence = false;
    // While set, sent long messages stay with the device until the test finishes them or the
    // output closes.
    bool hold = false;
    uint32_t sendResult = Platform::kMidiOk;
    std::vector<FakeMidiSystem::Sent> sent;
    // Long messages whose buffer differed, when given back, from what was sent.
    uint64_t altered = 0;
    std::vector<std::shared_ptr<OpenOutputState>> opens;
};

} // namespace

// Everything the system and its open devices share. Open devices keep it alive, so a
// device outlives the test's handle on the system as a real one outlives its caller.
struct FakeMidiSystem::State {
    State() : thread([this] { Run(); }) {}

    ~State()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex, so the thread cannot check its wait condition just before the
            // change and then sleep through the wake-up.
            stopping = true;
        }
        wake.notify_all();
        // The last open device closed from a callback drops the last reference on the
        // callback thread itself, which cannot join itself.
        if (std::this_thread::get_id() == thread.get_id())
            thread.detach();
        else
            thread.join();
    }

    bool OnCallbackThread() const { return std::this_thread::get_id() == thread.get_id(); }

    // Queues a job for the callback thread; its number for WaitFor.
    uint64_t Queue(std::function<void()> job)
    {
        uint64_t number = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::move(job));
            // Jobs run in order on one thread, so the count at the time of queuing serves as the
            // job's number: the first job is 1, and it has run once `completed` reaches 1.
            number = ++queued;
        }
        wake.notify_all();
        return number;
    }

    void WaitFor(uint64_t number)
    {
        // Must not be called on the callback thread, since the job being waited for could then
        // never run. Waiting for job 2 of 3 returns when `completed` is 2 or more.
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return completed >= number; });
    }

    // Runs the job on the callback thread and returns once it ran; from the callback
    // thread itself it runs at once, as the job would otherwise wait for itself.
    void RunAndWait(const std::function<void()>& job)
    {
        // A job run in place goes ahead of those still queued and is not counted in `queued` or
        // `completed`.
        if (OnCallbackThread())
            job();
        else
            WaitFor(Queue(job));
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !jobs.empty(); });
            // Stopping alone does not end the loop: the jobs still queued run first, and the
            // thread leaves when none is left.
            if (jobs.empty())
                return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            // The job runs without the mutex, because it locks the mutex itself and its callbacks
            // may queue further jobs.
            lock.unlock();
            job();
            lock.lock();
            // Counted only after the job has returned, so a waiter knows that its callbacks are
            // over as well.
            ++completed;
            done.notify_all();
        }
    }

    // Null for a number that no device has, which turns the test's scripting calls into no-ops.
    // The caller holds the mutex.
    InputDevice* Input(size_t device) { return device < inputs.size() ? &inputs[device] : nullptr; }
    OutputDevice* Output(size_t device) { return device < outputs.size() ? &outputs[device] : nullptr; }

    // The device behind the system's index, counting only the present devices.
    template <typename Devices>
    static typename Devices::value_type* AtIndex(Devices& devices, uint32_t index)
    {
        // An absent device is skipped without using up the index. With devices A, B and C and B
        // removed, index 1 passes A, leaving 0, skips B and returns C.
        for (auto& device : devices)
            if (device.present && index-- == 0)
                return &device;
        return nullptr;
    }

    template <typename Devices>
    static uint32_t Count(const Devices& devices)
    {
        return static_cast<uint32_t>(std::count_if(devices.begin(), devices.end(),
                                                   [](const auto& device) { return device.present; }));
    }

    // Guards all the members below except `callbacks` and the thread object, and the open states
    // as well. It is not recursive, so nothing that locks it may be called while it is held.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<std::function<void()>> jobs;
    uint64_t queued = 0;
    uint64_t completed = 0;
    bool stopping = false;
    // Atomic because it is raised around callbacks, when the mutex is not held.
    std::atomic<uint64_t> callbacks{0};

    // A deque, so that adding a device leaves pointers to the existing ones valid.
    std::deque<InputDevice> inputs;
    std::deque<OutputDevice> outputs;

    // Last: it runs Run, which uses the members above.
    std::thread thread;
};

namespace {

using State = FakeMidiSystem::State;

// The handle a caller gets for an open input. It shares its OpenInputState with the device's list,
// so a job can find out that the handle has closed without touching the handle.
class FakeInput final : public Platform::MidiInput {
public:
    FakeInput(std::shared_ptr<State> state, std::shared_ptr<OpenInputState> open, Platform::MidiInputCallback callback,
              void* instance)
        : MidiInput(callback, instance), mState(std::move(state)), mOpen(std::move(open))
    {
    }

    ~FakeInput() override
    {
        // Closing on the callback thread and waiting for it means that no other job is using this
        // object when it goes. A handle destroyed within a callback is closed at once, ahead of
        // jobs that may still name it.
        mState->RunAndWait([this] {
            std::unique_lock<std::mutex> lock(mState->mutex);
            // Buffers still queued go back before the close, so none is left owned by
            // a device that no longer exists.
            std::deque<Platform::MidiBuffer*> queue;
            queue.swap(mOpen->queue);
            mOpen->started = false;
            lock.unlock();
            for (Platform::MidiBuffer* buffer : queue)
                Back(*buffer, false);
            Tell(Platform::MidiInputEvent::Close);
            lock.lock();
            // Set after the Close event, the last one this handle sends. Jobs that kept a copy of
            // the open state check it before they use `object`.
            mOpen->closed = true;
            if (InputDevice* device = mState->Input(mOpen->device)) {
                auto& opens = device->opens;
                opens.erase(std::remove(opens.begin(), opens.end(), mOpen), opens.end());
            }
        });
    }

    uint32_t GetName(std::u16string& name) override
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        // Needs no null check: the number was taken from an existing device at the open, and
        // devices are never erased.
        const InputDevice& device = *mState->Input(mOpen->device);
        if (mOpen->dead || device.failPresence)
            return Platform::kMidiNoDevice;
        name = device.name;
        return Platform::kMidiOk;
    }

    uint32_t Start() override
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        if (mOpen->dead)
            return Platform::kMidiNoDevice;
        mOpen->started = true;
        return Platform::kMidiOk;
    }

    // Keeps the queued buffers with the device, unlike Reset. The started flag is cleared even
    // when the device has gone.
    uint32_t Stop() override
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        mOpen->started = false;
        return mOpen->dead ? Platform::kMidiNoDevice : Platform::kMidiOk;
    }

    // Works on a device that has gone too, so its owner can still take its buffers back.
    uint32_t Reset() override
    {
        mState->RunAndWait([this] {
            std::unique_lock<std::mutex> lock(mState->mutex);
            mOpen->started = false;
            std::deque<Platform::MidiBuffer*> queue;
            // The queue is taken whole before the first buffer goes back. A buffer that a callback
            // adds again lands in the new queue, so the loop ends.
            queue.swap(mOpen->queue);
            lock.unlock();
            for (Platform::MidiBuffer* buffer : queue)
                Back(*buffer, false);
        });
        return Platform::kMidiOk;
    }

    // On the callback thread, with the lock not held.
    void Back(Platform::MidiBuffer& buffer, bool error)
    {
        // Counted before the call, so a test that reads the count from inside a callback finds
        // that callback included.
        ++mState->callbacks;
        GiveBack(buffer, error);
    }
    void Tell(Platform::MidiInputEvent event, uintptr_t param1 = 0, uintptr_t param2 = 0)
    {
        ++mState->callbacks;
        Notify(event, param1, param2);
    }

protected:
    // Takes buffers whether or not the input is started, and even when the device has gone; in
    // that case they wait for a reset or the close.
    uint32_t DoAddBuffer(Platform::MidiBuffer& buffer) override
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        mOpen->queue.push_back(&buffer);
        return Platform::kMidiOk;
    }

private:
    std::shared_ptr<State> mState;
    std::shared_ptr<OpenInputState> mOpen;
};

// The handle for an open output. Short messages are done when the call returns, whereas a long
// message leaves its buffer with the device until Done gives it back.
class FakeOutput final : public Platform::MidiOutput {
public:
    FakeOutput(std::shared_ptr<State> state, std::shared_ptr<OpenOutputState> open,
               Platform::MidiOutputCallback callback, void* instance)
        : MidiOutput(callback, instance), mState(std::move(state)), mOpen(std::move(open))
    {
    }

    ~FakeOutput() override
    {
        mState->RunAndWait([this] {
            std::unique_lock<std::mutex> lock(mState->mutex);
            // Closing gives back what the device still holds, as a reset would.
            std::deque<SentLong> held;
            // Taken out under the lock and finished without it, as Done locks the mutex when it
            // finds an altered message and its callback may lock it too.
            held.swap(mOpen->held);
            mOpen->unfinished = false;
            lock.unlock();
            for (const SentLong& message : held)
                Done(message);
            Tell(Platform::MidiOutputEvent::Close);
            lock.lock();
            mOpen->closed = true;
            if (OutputDevice* device = mState->Output(mOpen->device)) {
                auto& opens = device->opens;
                opens.erase(std::remove(opens.begin(), opens.end(), mOpen), opens.end());
            }
        });
    }

    uint32_t GetName(std::u16string& name) override
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        const OutputDevice& device = *mState->Output(mOpen->device);
        if (mOpen->dead || device.failPresence)
            return Platform::kMidiNoDevice;
        name = device.name;
        return Platform::kMidiOk;
    }

    uint32_t SendShort(uint32_t message) override
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        OutputDevice& device = *mState->Output(mOpen->device);
        if (mOpen->dead)
            return Platform::kMidiNoDevice;
        // A removed device outranks the scripted result, and a refused message is not recorded as
        // sent.
        if (device.sendResult != Platform::kMidiOk)
            return device.sendResult;
        FakeMidiSystem::Sent sent;
        sent.shortMessage = message;
        device.sent.push_back(std::move(sent));
        return Platform::kMidiOk;
    }

    // Reads the message as the device would up to the moment it gives it back, so a
    // message freed or changed while the device owned it shows.
    void Done(const SentLong& message)
    {
        const Platform::MidiBuffer& buffer = *message.buffer;
        // The lengths are compared first, since std::equal would read as many bytes from the
        // buffer as were sent, whatever length the buffer now states.
        if (buffer.length != message.bytes.size() || !std::equal(message.bytes.begin(), message.bytes.end(), buffer.data)) {
            std::lock_guard<std::mutex> lock(mState->mutex);
            ++mState->Output(mOpen->device)->altered;
        }
        ++mState->callbacks;
        Finished(*message.buffer);
    }
    void Tell(Platform::MidiOutputEvent event)
    {
        ++mState->callbacks;
        Notify(event);
    }

protected:
    uint32_t DoSendLong(Platform::MidiBuffer& buffer) override
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        OutputDevice& device = *mState->Output(mOpen->device);
        if (mOpen->dead)
            return Platform::kMidiNoDevice;
        if (device.sendResult != Platform::kMidiOk)
            return device.sendResult;
        // One long message at a time for each open output: a second one is refused until the first
        // is on its way back to the owner.
        if (mOpen->unfinished)
            return Platform::kMidiNotReady;
        FakeMidiSystem::Sent sent;
        sent.isLong = true;
        sent.bytes.assign(buffer.data, buffer.data + buffer.length);
        // Copies the bytes before the record is moved into the sent list. One copy is for the test
        // to read, the other for the comparison in Done.
        SentLong message{&buffer, sent.bytes};
        device.sent.push_back(std::move(sent));
        mOpen->unfinished = true;
        if (device.hold) {
            mOpen->held.push_back(std::move(message));
            return Platform::kMidiOk;
        }
        std::shared_ptr<OpenOutputState> open = mOpen;
        State* state = mState.get();
        // Queued under the lock so that the job follows any job queued before it.
        state->jobs.push_back([state, open, message = std::move(message)] {
            std::unique_lock<std::mutex> jobLock(state->mutex);
            // An output closed from within a callback goes ahead of this job, and its object may
            // no longer exist.
            if (open->closed)
                return;
            // Ready for the next message before its owner hears this one is done.
            open->unfinished = false;
            jobLock.unlock();
            open->object->Done(message);
        });
        ++state->queued;
        state->wake.notify_all();
        return Platform::kMidiOk;
    }

private:
    std::shared_ptr<State> mState;
    std::shared_ptr<OpenOutputState> mOpen;
};

// On the callback thread: the bytes into the open input's queued buffers.
void FillBuffers(State& state, const std::shared_ptr<OpenInputState>& open, const std::vector<uint8_t>& bytes,
                 bool returnAtEnd)
{
    // Held except while a buffer goes back, so the queue and the flags can change only at those
    // points.
    std::unique_lock<std::mutex> lock(state.mutex);
    uint64_t lost = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!open->Live()) {
            // Byte i has not been stored yet, so it counts as lost too: an input stopped after 4
            // of 10 bytes loses 6.
            lost += bytes.size() - i;
            break;
        }
        if (open->queue.empty()) {
            ++lost;
            continue;
        }
        Platform::MidiBuffer* buffer = open->queue.front();
        buffer->data[buffer->bytesRecorded++] = bytes[i];
        // A buffer goes back when it is full or at 0xF7, the MIDI end of a SysEx message. Ten
        // bytes ending in 0xF7, with empty buffers of length 4, come back as 4, 4 and 2 bytes.
        // With only two buffers queued and none added again, the last 2 bytes are lost.
        if (bytes[i] == 0xF7 || buffer->bytesRecorded == buffer->length) {
            open->queue.pop_front();
            lock.unlock();
            open->object->Back(*buffer, false);
            lock.lock();
        }
    }
    // Gives back a buffer that is neither full nor ended. Without returnAtEnd it stays at the
    // front and the next SysEx bytes continue it.
    if (returnAtEnd && open->Live() && !open->queue.empty() && open->queue.front()->bytesRecorded > 0) {
        Platform::MidiBuffer* buffer = open->queue.front();
        open->queue.pop_front();
        lock.unlock();
        open->object->Back(*buffer, false);
        lock.lock();
    }
    if (InputDevice* device = state.Input(open->device))
        device->lost += lost;
}

} // namespace

FakeMidiSystem::FakeMidiSystem() : mState(std::make_shared<State>()) {}

FakeMidiSystem::~FakeMidiSystem() = default;

// The returned number stays the same for good, unlike the system's index, which counts present
// devices only. After the first of two inputs is removed, the second is still number 1 here but
// has index 0 for the system.
size_t FakeMidiSystem::AddInput(const std::u16string& name)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->inputs.emplace_back().name = name;
    return mState->inputs.size() - 1;
}

size_t FakeMidiSystem::AddOutput(const std::u16string& name)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->outputs.emplace_back().name = name;
    return mState->outputs.size() - 1;
}

// Sends no event. Open handles learn of the removal from the answers to their calls, and their
// queued buffers stay until a reset or the close.
void FakeMidiSystem::RemoveInput(size_t device)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (InputDevice* input = mState->Input(device)) {
        input->present = false;
        for (auto& open : input->opens)
            open->dead = true;
    }
}

void FakeMidiSystem::RemoveOutput(size_t device)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (OutputDevice* output = mState->Output(device)) {
        output->present = false;
        for (auto& open : output->opens)
            open->dead = true;
    }
}

// Makes the device listed and open to new handles again; those opened before the removal stay
// dead.
void FakeMidiSystem::RestoreInput(size_t device)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (InputDevice* input = mState->Input(device))
        input->present = true;
}

void FakeMidiSystem::RestoreOutput(size_t device)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (OutputDevice* output = mState->Output(device))
        output->present = true;
}

// Applies to later opens only. Passing kMidiOk lets them succeed again.
void FakeMidiSystem::FailOpenInput(size_t device, uint32_t result)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (InputDevice* input = mState->Input(device))
        input->openResult = result;
}

void FakeMidiSystem::FailOpenOutput(size_t device, uint32_t result)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (OutputDevice* output = mState->Output(device))
        output->openResult = result;
}

void FakeMidiSystem::FailInputName(size_t device, bool fail)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (InputDevice* input = mState->Input(device))
        input->failName = fail;
}

void FakeMidiSystem::FailOutputName(size_t device, bool fail)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (OutputDevice* output = mState->Output(device))
        output->failName = fail;
}

void FakeMidiSystem::FailInputPresence(size_t device, bool fail)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (InputDevice* input = mState->Input(device))
        input->failPresence = fail;
}

void FakeMidiSystem::FailOutputPresence(size_t device, bool fail)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (OutputDevice* output = mState->Output(device))
        output->failPresence = fail;
}

// Turning the hold off does not release a message already held; FinishHeldLongMessages or the
// close does that.
void FakeMidiSystem::HoldLongMessages(size_t device, bool hold)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (OutputDevice* output = mState->Output(device))
        output->hold = hold;
}

// Affects short and long messages alike, until it is set back to kMidiOk.
void FakeMidiSystem::FailSends(size_t device, uint32_t result)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (OutputDevice* output = mState->Output(device))
        output->sendResult = result;
}

void FakeMidiSystem::PlayShort(size_t device, uint32_t message, uint32_t time)
{
    // A plain pointer, since a shared one inside a queued job would make the state own itself
    // through its own queue.
    State* state = mState.get();
    state->Queue([state, device, message, time] {
        std::unique_lock<std::mutex> lock(state->mutex);
        InputDevice* input = state->Input(device);
        if (input == nullptr)
            return;
        // A copy: a callback may open or close devices of this one meanwhile.
        std::vector<std::shared_ptr<OpenInputState>> opens = input->opens;
        for (const auto& open : opens) {
            // Checked for each handle in turn, because the callback of an earlier one may have
            // stopped or closed this one.
            if (!open->Live())
                continue;
            lock.unlock();
            open->object->Tell(Platform::MidiInputEvent::Data, message, time);
            lock.lock();
        }
    });
}

void FakeMidiSystem::PlaySysEx(size_t device, const std::vector<uint8_t>& bytes, bool returnAtEnd)
{
    State* state = mState.get();
    state->Queue([state, device, bytes, returnAtEnd] {
        std::vector<std::shared_ptr<OpenInputState>> opens;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            InputDevice* input = state->Input(device);
            if (input == nullptr)
                return;
            opens = input->opens;
            // With no handle open the message is lost once. Otherwise each handle receives the
            // full message and counts its own losses: 5 bytes sent to two stopped inputs add 10.
            if (opens.empty())
                input->lost += bytes.size();
        }
        for (const auto& open : opens)
            FillBuffers(*state, open, bytes, returnAtEnd);
    });
}

void FakeMidiSystem::PlayBufferError(size_t device, const std::vector<uint8_t>& bytes)
{
    State* state = mState.get();
    state->Queue([state, device, bytes] {
        std::unique_lock<std::mutex> lock(state->mutex);
        InputDevice* input = state->Input(device);
        if (input == nullptr)
            return;
        std::vector<std::shared_ptr<OpenInputState>> opens = input->opens;
        for (const auto& open : opens) {
            // Does not ask whether the input is started, so a stopped one gives back a buffer with
            // an error as well.
            if (open->closed || open->dead || open->queue.empty())
                continue;
            Platform::MidiBuffer* buffer = open->queue.front();
            open->queue.pop_front();
            // Limited to the room left: with length 8, 6 bytes recorded and 5 given, 2 are copied.
            // The other 3 are dropped and not counted as lost.
            const size_t count = std::min<size_t>(bytes.size(), buffer->length - buffer->bytesRecorded);
            std::copy_n(bytes.begin(), count, buffer->data + buffer->bytesRecorded);
            buffer->bytesRecorded += static_cast<uint32_t>(count);
            lock.unlock();
            open->object->Back(*buffer, true);
            lock.lock();
        }
    });
}

bool FakeMidiSystem::WaitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mState->mutex);
    // Fixed at the start, so jobs queued during the wait do not prolong it. False means that the
    // time ran out first. On the callback thread it can only time out, as the job running there is
    // not completed yet.
    const uint64_t target = mState->queued;
    return mState->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return mState->completed >= target; });
}

std::vector<FakeMidiSystem::Sent> FakeMidiSystem::SentTo(size_t device) const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    const OutputDevice* output = mState->Output(device);
    // A copy, so the test can go through it while further messages are being sent.
    return output != nullptr ? output->sent : std::vector<Sent>{};
}

size_t FakeMidiSystem::HeldLongMessages(size_t device) const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    size_t held = 0;
    if (const OutputDevice* output = mState->Output(device))
        for (const auto& open : output->opens)
            held += open->held.size();
    return held;
}

void FakeMidiSystem::FinishHeldLongMessages(size_t device)
{
    State* state = mState.get();
    state->Queue([state, device] {
        std::unique_lock<std::mutex> lock(state->mutex);
        OutputDevice* output = state->Output(device);
        if (output == nullptr)
            return;
        std::vector<std::shared_ptr<OpenOutputState>> opens = output->opens;
        for (const auto& open : opens) {
            // Looks at the queue afresh each time round, as the callback may have closed the
            // output or sent another message. One sent from the callback while the device still
            // holds messages is finished by this same loop.
            while (!open->closed && !open->held.empty()) {
                SentLong message = std::move(open->held.front());
                open->held.pop_front();
                // Updated before Done, so that the owner can send its next long message from the
                // callback.
                open->unfinished = !open->held.empty();
                lock.unlock();
                open->object->Done(message);
                lock.lock();
            }
        }
    });
}

// Covers only messages already given back; one still held has not been compared yet.
uint64_t FakeMidiSystem::LongMessagesAltered(size_t device) const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    const OutputDevice* output = mState->Output(device);
    return output != nullptr ? output->altered : 0;
}

// Includes buffers of stopped inputs and of handles whose device was removed.
size_t FakeMidiSystem::QueuedBuffers(size_t device) const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    size_t queued = 0;
    if (const InputDevice* input = mState->Input(device))
        for (const auto& open : input->opens)
            queued += open->queue.size();
    return queued;
}

uint64_t FakeMidiSystem::LostSysExBytes(size_t device) const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    const InputDevice* input = mState->Input(device);
    return input != nullptr ? input->lost : 0;
}

// A handle whose device has gone counts until it is destroyed, which lets a test see handles left
// open.
size_t FakeMidiSystem::OpenInputs(size_t device) const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    const InputDevice* input = mState->Input(device);
    return input != nullptr ? input->opens.size() : 0;
}

size_t FakeMidiSystem::OpenOutputs(size_t device) const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    const OutputDevice* output = mState->Output(device);
    return output != nullptr ? output->opens.size() : 0;
}

uint64_t FakeMidiSystem::Callbacks() const { return mState->callbacks.load(); }

uint32_t FakeMidiSystem::InputCount()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return State::Count(mState->inputs);
}

// On failure `name` keeps its earlier content.
uint32_t FakeMidiSystem::GetInputName(uint32_t index, std::u16string& name)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    const InputDevice* input = State::AtIndex(mState->inputs, index);
    if (input == nullptr)
        return Platform::kMidiBadDeviceId;
    if (input->failName)
        return Platform::kMidiError;
    name = input->name;
    return Platform::kMidiOk;
}

uint32_t FakeMidiSystem::OpenInput(uint32_t index, Platform::MidiInputCallback callback, void* instance,
                                   std::unique_ptr<Platform::MidiInput>& input)
{
    std::shared_ptr<OpenInputState> open;
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        InputDevice* device = State::AtIndex(mState->inputs, index);
        if (device == nullptr)
            return Platform::kMidiBadDeviceId;
        if (device->openResult != Platform::kMidiOk)
            return device->openResult;
        open = std::make_shared<OpenInputState>();
        // Turns the pointer back into the device's number by comparing addresses, since the
        // elements of a deque are not contiguous and the pointers cannot be subtracted.
        for (size_t i = 0; i < mState->inputs.size(); ++i)
            if (&mState->inputs[i] == device)
                open->device = i;
        auto made = std::make_unique<FakeInput>(mState, open, callback, instance);
        open->object = made.get();
        device->opens.push_back(open);
        // The caller's handle is set before the Open event is queued, so the callback finds it in
        // place.
        input = std::move(made);
    }
    State* state = mState.get();
    // Queued after the block above has released the mutex, which Queue locks itself. The Open
    // event may arrive before or after this function returns.
    mState->Queue([state, open] {
        std::unique_lock<std::mutex> lock(state->mutex);
        // A handle closed from within a callback before this job ran gets no Open event, as its
        // object may be gone.
        if (open->closed)
            return;
        lock.unlock();
        open->object->Tell(Platform::MidiInputEvent::Open);
    });
    return Platform::kMidiOk;
}

uint32_t FakeMidiSystem::OutputCount()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return State::Count(mState->outputs);
}

uint32_t FakeMidiSystem::GetOutputName(uint32_t index, std::u16string& name)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    // The index counts present outputs only, so it can name another device after a removal.
    const OutputDevice* output = State::AtIndex(mState->outputs, index);
    if (output == nullptr)
        return Platform::kMidiBadDeviceId;
    if (output->failName)
        return Platform::kMidiError;
    name = output->name;
    return Platform::kMidiOk;
}

uint32_t FakeMidiSystem::OpenOutput(uint32_t index, Platform::MidiOutputCallback callback, void* instance,
                                    std::unique_ptr<Platform::MidiOutput>& output)
{
    std::shared_ptr<OpenOutputState> open;
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        OutputDevice* device = State::AtIndex(mState->outputs, index);
        if (device == nullptr)
            return Platform::kMidiBadDeviceId;
        if (device->openResult != Platform::kMidiOk)
            return device->openResult;
        open = std::make_shared<OpenOutputState>();
        // The number, not the pointer, goes into the open state, and the handle's methods look the
        // device up by it.
        for (size_t i = 0; i < mState->outputs.size(); ++i)
            if (&mState->outputs[i] == device)
                open->device = i;
        auto made = std::make_unique<FakeOutput>(mState, open, callback, instance);
        open->object = made.get();
        device->opens.push_back(open);
        output = std::move(made);
    }
    State* state = mState.get();
    mState->Queue([state, open] {
        std::unique_lock<std::mutex> lock(state->mutex);
        // The same check as for inputs: `object` may be used only while `closed` is false.
        if (open->closed)
            return;
        lock.unlock();
        open->object->Tell(Platform::MidiOutputEvent::Open);
    });
    return Platform::kMidiOk;
}

} // namespace TestSupport
