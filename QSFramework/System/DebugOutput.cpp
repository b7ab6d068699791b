/*
 * Gathers written text in mPending and passes it on in chunks. The write operations fill the
 * buffer; a full buffer, a sync or destruction leads to Flush, which converts to UTF-8 and picks
 * the console, the debugger or SendDebugText. The record's port is read at that moment, so a new
 * destination also applies to text already pending. The lock must be re-entrant: Flush runs under
 * it and SendDebugText takes it again.
 */
#include "QSFramework/System/DebugOutput.h"

#include <iostream>
#include <span>

#include "Platform/DebugOutput.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {
namespace {

std::string Utf8Of(const std::string& text) { return text; }

std::string Utf8Of(const std::basic_string<WChar>& text)
{
    NString utf8;
    utf8.AssignWide(text.c_str(), -1);
    return std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
}

// Built while static objects are made, so diagnostics written before main have it.
DebugOutput& gDebugOutputAtStart = GetDebugOutput();

} // namespace

template <class C, class Traits>
basic_debugbuf<C, Traits>::~basic_debugbuf()
{
    auto lock = mRecord.Lock();
    if (!mPending.empty())
        Flush();
}

template <class C, class Traits>
std::streamsize basic_debugbuf<C, Traits>::xsputn(const C* text, std::streamsize count)
{
    if (count <= 0)
        return 0;
    auto lock = mRecord.Lock();
    std::streamsize written = 0;
    // A full buffer is flushed only when more text arrives: 2000 characters into an empty one
    // store 1023, flush them, then leave 977 pending.
    while (written < count) {
        if (mPending.size() >= kChunk)
            Flush();
        const auto take = std::min<std::streamsize>(count - written, static_cast<std::streamsize>(kChunk - mPending.size()));
        mPending.append(text + written, static_cast<size_t>(take));
        written += take;
    }
    return count;
}

template <class C, class Traits>
typename basic_debugbuf<C, Traits>::int_type basic_debugbuf<C, Traits>::overflow(int_type c)
{
    // An end-of-file argument carries no character, so nothing is stored and the answer is a value
    // that does not signal failure.
    if (Traits::eq_int_type(c, Traits::eof()))
        return Traits::not_eof(c);
    auto lock = mRecord.Lock();
    if (mPending.size() >= kChunk)
        Flush();
    mPending.push_back(Traits::to_char_type(c));
    return c;
}

template <class C, class Traits>
int basic_debugbuf<C, Traits>::sync()
{
    auto lock = mRecord.Lock();
    Flush();
    return 0;
}

template <class C, class Traits>
void basic_debugbuf<C, Traits>::Flush()
{
    // The chunk limit counts characters, not bytes: 1023 wide characters of three UTF-8 bytes each
    // give 3069 bytes here.
    const std::string text = Utf8Of(mPending);
    std::basic_string<C, Traits>().swap(mPending); // the storage goes too
    if (mSink == DebugSink::Console)
        Platform::WriteConsoleOutput(text);
    else if (mRecord.mPort <= 0)
        Platform::WriteDebugOutput(text);
    else
        SendDebugText(mRecord, mRecord.mHostName.empty() ? nullptr : mRecord.mHostName.c_str(), mRecord.mPort,
                      text.c_str());
}

template class basic_debugbuf<char>;
template class basic_debugbuf<WChar>;

DebugOutput::DebugOutput()
    : mNarrowStream(*this, DebugSink::Debugger),
      mWideStream(*this, DebugSink::Debugger),
      mWideConsoleStream(*this, DebugSink::Console),
      mNarrowOut(&mNarrowStream),
      mWideOut(&mWideStream)
{
}

DebugOutput::~DebugOutput() = default;

std::ostream& DebugOutput::Narrow()
{
    // Guards only the reading of the pointer and ends on return. A reference obtained before
    // OpenDebugConsole still leads to the old stream.
    auto lock = Lock();
    return *mNarrowOut;
}

std::basic_ostream<WChar>& DebugOutput::Wide()
{
    auto lock = Lock();
    return *mWideOut;
}

void DebugOutput::SetDestination(const std::string& hostName, int32_t port)
{
    auto lock = Lock();
    mHostName = hostName;
    mPort = port;
}

int32_t DebugOutput::GetPort() const
{
    auto lock = Lock();
    return mPort;
}

std::string DebugOutput::GetHostName() const
{
    auto lock = Lock();
    return mHostName;
}

std::string DebugOutput::GetDestinationAddress() const
{
    auto lock = Lock();
    return mAddress;
}

DebugOutput& GetDebugOutput()
{
    // Built on first use, so static objects of other files can write diagnostics whatever the
    // order of their construction.
    static DebugOutput record;
    return record;
}

void OpenDebugConsole(DebugOutput& record)
{
    auto lock = record.Lock();
    Platform::OpenConsole();
    std::ios::sync_with_stdio(true);
    record.mNarrowOut = &std::cerr;
    record.mWideOut = &record.mWideConsoleStream;
}

void SendDebugText(DebugOutput& record, const char* hostName, int32_t port, const char* text)
{
    auto lock = record.Lock();
    // Address and port are fixed while the socket is open; a later call's host and port are then
    // ignored. If opening fails, the next call resolves again.
    if (!record.mSocket.IsOpen()) {
        std::string address = "127.0.0.1";
        std::string resolved;
        if ((hostName != nullptr && *hostName != '\0' && Platform::ResolveIPv4(hostName, resolved)) ||
            Platform::ResolveIPv4(Platform::LocalHostName(), resolved))
            address = resolved;
        record.mAddress = address;
        record.mDestinationPort = static_cast<uint16_t>(port);
        // The banner calls re-enter this function. They find the socket open and skip the set-up,
        // which ends the recursion, and they send to the address and port stored just above.
        if (record.mSocket.Open()) {
            SendDebugText(record, hostName, port, "*** APPLICATION Launched on ");
            SendDebugText(record, hostName, port, address.c_str());
            SendDebugText(record, hostName, port, "***\n");
        }
    }
    // Tested after the set-up, so a flush with nothing pending can still open the socket and send
    // the banner.
    if (text == nullptr || *text == '\0')
        return;
    const std::string_view bytes(text);
    // A datagram that cannot be sent is dropped: nothing reports to the reporter.
    record.mSocket.SendTo(record.mAddress, record.mDestinationPort,
                          std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace QS
