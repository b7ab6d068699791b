#include "Platform/EventLog.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <syslog.h>

#include "Platform/DebugOutput.h"

namespace Platform {

namespace {

std::string Printable(std::string_view text)
{
    std::string printable(text);
    for (char& c : printable)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return printable;
}

} // namespace

void WriteEventLog(std::string_view source, EventLogType type, std::string_view message)
{
    const std::string text = Printable(message);
    const int priority = type == EventLogType::Error ? LOG_ERR : LOG_INFO;
    {
        // openlog keeps the pointer to its identity, so the identity lives here and
        // one entry is written at a time.
        static std::mutex lock;
        static std::string identity;
        std::lock_guard<std::mutex> guard(lock);
        identity = Printable(source);
        ::openlog(identity.c_str(), LOG_PID, LOG_DAEMON);
        ::syslog(priority, "%s", text.c_str());
        ::closelog();
    }
    // Under systemd standard error is the journal already (it says so in this variable).
    if (std::getenv("JOURNAL_STREAM") == nullptr)
        WriteDebugOutput(Printable(source) + (type == EventLogType::Error ? ": error: " : ": ") + text + "\n");
}

} // namespace Platform
