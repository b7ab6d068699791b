#pragma once
// The system log that an administrator reads for a service's own account of what it
// did: one entry per call, under the service's name, of one of two kinds.
//
//   Platform::WriteEventLog("KOLDIVANT Obrelle", Platform::EventLogType::Error, "Bad service request");
//
// The message is written as it is: it is never read as a format, so a path or a
// system text with a '%' in it arrives intact. Control characters (a line break in a
// file name, say) are written as '?', so one entry never reads as two.
//
// On Linux entries go to syslog (the journal); a process whose standard error is not
// the journal's also gets each entry there, so a service run by hand shows its log.
//
// Threading: any thread.
#include <cstdint>
#include <string_view>

namespace Platform {

enum class EventLogType : uint16_t {
    Error = 1,
    Information = 4,
};

// A log that cannot be reached loses the entry; there is nowhere to report that.
void WriteEventLog(std::string_view source, EventLogType type, std::string_view message);

} // namespace Platform
