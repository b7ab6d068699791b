// The ground every network test stands on: a namespace of its own, where `lo` is the
// only interface and is up.
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <net/if.h>

#include "Platform/UdpSocket.h"
#include "tests/Support/Network/NetworkNamespace.h"

TEST(NetworkNamespace, HoldsOnlyLoopbackAndReachesIt)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();

    std::set<std::string> names;
    if (struct if_nameindex* interfaces = ::if_nameindex()) {
        for (const struct if_nameindex* entry = interfaces; entry->if_index != 0; ++entry)
            names.insert(entry->if_name);
        ::if_freenameindex(interfaces);
    }
    EXPECT_EQ(names, std::set<std::string>{"lo"});

    Platform::UdpSocket receiver;
    ASSERT_TRUE(receiver.BindLoopback(0));
    Platform::UdpSocket sender;
    ASSERT_TRUE(sender.Open());
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_TRUE(sender.SendTo("127.0.0.1", receiver.GetLocalPort(), bytes));
    std::vector<uint8_t> datagram;
    ASSERT_TRUE(receiver.Receive(datagram, 5000));
    EXPECT_EQ(datagram, std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
}
