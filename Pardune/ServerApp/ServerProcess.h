#pragma once
// The server program: one process per device id, started with
//   "<program path>" DeviceID="<device id string>"
// It takes the single-instance mutex of the id, builds the connection manager and the
// served device, and serves clients until the manager's stop rules end it, or a close
// request (SIGTERM, SIGINT) does, in the same order.
//
// Threading: the calling (main) thread runs start-up and the accept loop.
#include <cstdint>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// The program's exit codes.
inline constexpr int32_t kServerExitOk = 0;
inline constexpr int32_t kServerExitBadDeviceId = -1;      // no usable DeviceID="..." on the command line
inline constexpr int32_t kServerExitAlreadyRunning = -2;   // another server holds the id, or no mutex
inline constexpr int32_t kServerExitStartFailed = -3;      // the served device could not be built

// The id string after the first DeviceID=" up to the next quote; false when there is
// none, no closing quote, or nothing between the quotes.
bool ExtractDeviceId(const WString& commandLine, WString& deviceId);

// The whole program for a command line.
int32_t ServerMain(const WString& commandLine);

// The whole server for one device id string.
int32_t RunServer(const WString& deviceId);

// The most clients one peer user may have: the number (a dword) in the machine's
// registry value "MaxClientsPerUser" under the drivers key, or the connection
// manager's default when there is none.
inline constexpr const char16_t* kClientsPerUserValue = u"MaxClientsPerUser";
uint32_t ReadClientsPerUser();

} // namespace QS
