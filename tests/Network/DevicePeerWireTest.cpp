// The device peer lays out its values and pipe messages by hand; the device tests trust
// those bytes, so they are checked here against bytes written out from the layouts.
#include <gtest/gtest.h>

#include <string_view>

#include "tests/Support/Network/DevicePeer.h"
#include "tests/Support/WireBytes.h"

namespace DevicePeerWireTests {

using TestBytes::Bytes;
using TestBytes::Words;
using namespace TestSupport;

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes bytes;
    for (const Bytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

struct WireCase {
    std::string_view name;
    PeerBytes written;
    Bytes expected;
};

TEST(DevicePeerWire, MatchesTheLayouts)
{
    // Item header: {payload length + 12, format 1, type}.
    const WireCase cases[] = {
        {"int32", PeerWire::Int32(-2), Words({16, 1, 6, -2})},
        {"int64 keeps its high word", PeerWire::Int64(0x1122334455), Words({20, 1, 10, 0x22334455, 0x11})},
        {"bool is one byte", PeerWire::Bool(true), Join({Words({13, 1, 1}), {1}})},
        {"text ends with its 0", PeerWire::Text("ab"), Join({Words({15, 1, 15}), {'a', 'b', 0}})},
        {"record [value, id, empty sub-address]", PeerWire::Record(2, PeerWire::Int32(256)),
         Words({56, 1, 16, 16, 1, 6, 256, 16, 1, 6, 2, 12, 1, 0})},
        {"the read of -3 as a client sends it", PeerWire::PipeMessage(2, -3, PeerWire::Empty()),
         Words({24, 2, -3, 12, 1, 0})},
        {"a change of parameter 2 to 256", PeerWire::ValuesMessage({PeerWire::Record(2, PeerWire::Int32(256))}),
         Words({80, 0, -6, 68, 1, 16, 56, 1, 16, 16, 1, 6, 256, 16, 1, 6, 2, 12, 1, 0})},
        {"connection-state record [[handle, state], -4, empty]", PeerWire::ConnectionStateRecord(5, false),
         Join({Words({85, 1, 16, 45, 1, 16, 20, 1, 10, 5, 0, 13, 1, 1}), {0}, Words({16, 1, 6, -4, 12, 1, 0})})},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, c.expected);
    }
}

} // namespace DevicePeerWireTests
