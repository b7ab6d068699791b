#pragma once
// What the transport's tests share: the address they talk on and the bound of their waits.
#include <cstdint>

#include "Lissek/Network/NetworkSocket.h"
#include "tests/Support/Deadlines.h"

namespace TransportTest {

inline constexpr uint32_t kLoopback = QS::LNetworkSocket::kLoopbackAddress;
inline constexpr uint32_t kBoundMs = static_cast<uint32_t>(TestSupport::DeadlineMs(5000));

} // namespace TransportTest
