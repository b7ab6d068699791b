#pragma once
// The network tests run in a network namespace of their own, holding only `lo`, brought
// up before main: nothing they send can leave the machine, and the fixed ports from
// 51000 upward never meet another test run or a service of the machine. Root makes the
// namespace itself; any other user makes a user namespace around it, keeping its ids.
// Where the system allows neither, the tests that need fixed ports or any-address binds
// skip themselves with the reason (and fail in CI, whose machines allow it).
//
//   TEST(Socket, BindsTheDefaultPort) {
//       QS_SKIP_UNLESS_PRIVATE_NETWORK();
//       ...
//   }
#include <string>

#include <gtest/gtest.h>

#include "tests/Support/SkipOrFailInCi.h"

namespace TestSupport {

// True when this process entered its own network namespace and `lo` is up in it.
bool InPrivateNetwork();

// Why the process runs in the machine's network, for a skip message; empty otherwise.
const std::string& PrivateNetworkRefusal();

} // namespace TestSupport

#define QS_SKIP_UNLESS_PRIVATE_NETWORK()                                                                   \
    do {                                                                                                    \
        if (!::TestSupport::InPrivateNetwork())                                                             \
            QS_SKIP_OR_FAIL_IN_CI("needs a network namespace of its own (fixed ports, any-address binds): " \
                                  << ::TestSupport::PrivateNetworkRefusal());                               \
    } while (false)
