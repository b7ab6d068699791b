#pragma once
// The network tests run in a network namespace of their own, holding only `lo`, brought
// up before main: nothing they send can leave the machine, and the fixed ports from
// 51000 upward never meet another test run or a service of the machine. Entering one
// needs the privilege to make namespaces (root, as in CI); elsewhere the tests that need
// fixed ports or any-address binds skip themselves with the reason.
//
//   TEST(Socket, BindsTheDefaultPort) {
//       QS_SKIP_UNLESS_PRIVATE_NETWORK();
//       ...
//   }
#include <string>

#include <gtest/gtest.h>

namespace TestSupport {

// True when this process entered its own network namespace and `lo` is up in it.
bool InPrivateNetwork();

// Why the process runs in the machine's network, for a skip message; empty otherwise.
const std::string& PrivateNetworkRefusal();

} // namespace TestSupport

#define QS_SKIP_UNLESS_PRIVATE_NETWORK()                                                                   \
    do {                                                                                                    \
        if (!::TestSupport::InPrivateNetwork())                                                             \
            GTEST_SKIP() << "needs a network namespace of its own (fixed ports, any-address binds): "      \
                         << ::TestSupport::PrivateNetworkRefusal();                                         \
    } while (false)
