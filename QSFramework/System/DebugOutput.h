#pragma once
// The program's diagnostic output: a narrow and a wide stream whose buffers collect
// text and hand each flushed chunk of at most 1023 characters to the debugger output
// or, once a port is set, as one UDP datagram of UTF-8 text to a receiver. After
// OpenDebugConsole the output pointers lead to the console instead.
//
//   {
//       auto lock = QS::GetDebugOutput().Lock();
//       QS::GetDebugOutput().Narrow() << "buffer size " << size << std::endl;
//   }
//
// Threading: every buffer operation holds the record's lock, so text is never torn or
// lost. A writer that shares the streams with other threads holds Lock() around its
// whole insertion: a stream's formatting state is shared too, and its lines then stay
// whole. Lock() is re-entrant.
//
// The wide stream takes text and std::flush. End its lines with a QSW("\n"): the
// standard library has the character facets std::endl needs only for char and wchar_t.
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

#include "Platform/UdpSocket.h"
#include "QSFramework/ObjectBase/WideChar.h"

namespace QS {

class DebugOutput;

// Where a buffer's flushed chunks go.
enum class DebugSink {
    Debugger, // the debugger output, or UDP when the record's port is 1 or more
    Console,  // the console that OpenDebugConsole opened
};

// Collects text; a flush, or 1023 characters pending, hands the text on. Every write
// goes through the buffer's own operations (it keeps no put area), so the record's
// lock guards all of it.
template <class C, class Traits = std::char_traits<C>>
class basic_debugbuf : public std::basic_streambuf<C, Traits> {
public:
    using int_type = typename Traits::int_type;
    static constexpr size_t kChunk = 1023;

    basic_debugbuf(DebugOutput& record, DebugSink sink) : mRecord(record), mSink(sink) {}
    ~basic_debugbuf() override;
    basic_debugbuf(const basic_debugbuf&) = delete;
    basic_debugbuf& operator=(const basic_debugbuf&) = delete;

protected:
    std::streamsize xsputn(const C* text, std::streamsize count) override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void Flush();

    DebugOutput& mRecord;
    DebugSink mSink;
    std::basic_string<C, Traits> mPending;
};

// An output stream over its own debug buffer.
template <class C, class Traits = std::char_traits<C>>
class basic_dostream : public std::basic_ostream<C, Traits> {
public:
    basic_dostream(DebugOutput& record, DebugSink sink)
        : std::basic_ostream<C, Traits>(nullptr), mBuffer(std::make_unique<basic_debugbuf<C, Traits>>(record, sink))
    {
        this->init(mBuffer.get());
    }
    ~basic_dostream() override = default;

private:
    std::unique_ptr<basic_debugbuf<C, Traits>> mBuffer;
};

// The debug output record: the streams, where the program's diagnostics go now, and
// the UDP destination.
class DebugOutput {
public:
    DebugOutput();
    ~DebugOutput();
    DebugOutput(const DebugOutput&) = delete;
    DebugOutput& operator=(const DebugOutput&) = delete;

    // The streams the program writes its diagnostics to: the debug streams, or the
    // console's after OpenDebugConsole.
    std::ostream& Narrow();
    std::basic_ostream<WChar>& Wide();

    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mMutex); }

    // A port of 1 or more sends every flushed chunk to the host (this computer when
    // empty); 0 or less keeps the debugger output.
    void SetDestination(const std::string& hostName, int32_t port);
    int32_t GetPort() const;
    std::string GetHostName() const;
    // The address the first UDP flush chose; empty before it.
    std::string GetDestinationAddress() const;

private:
    friend void OpenDebugConsole(DebugOutput& record);
    friend void SendDebugText(DebugOutput& record, const char* hostName, int32_t port, const char* text);
    template <class C, class Traits>
    friend class basic_debugbuf;

    // Declared before the streams: their buffers flush into these as they go.
    mutable std::recursive_mutex mMutex;
    std::string mHostName;
    int32_t mPort = -1;
    Platform::UdpSocket mSocket;
    std::string mAddress;
    uint16_t mDestinationPort = 0;

    basic_dostream<char> mNarrowStream;
    basic_dostream<WChar> mWideStream;
    basic_dostream<WChar> mWideConsoleStream;
    std::ostream* mNarrowOut;
    std::basic_ostream<WChar>* mWideOut;
};

// The process's record, made before main runs.
DebugOutput& GetDebugOutput();

// Opens the console (on Linux, the terminal the process has) and points the record's
// output at standard error and a wide stream onto the console.
void OpenDebugConsole(DebugOutput& record);

// Sends one datagram of text. The first call (or the first after a failed set-up)
// chooses the address: the host's, else this computer's, else 127.0.0.1, opens the
// socket and sends the banner "*** APPLICATION Launched on ", the address, "***\n" as
// three datagrams. Empty text sends nothing more. Failures are dropped.
void SendDebugText(DebugOutput& record, const char* hostName, int32_t port, const char* text);

extern template class basic_debugbuf<char>;
extern template class basic_debugbuf<WChar>;

} // namespace QS
