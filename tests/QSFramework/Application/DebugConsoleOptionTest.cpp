/*
 * Checks how the debug console switch on a command line is parsed into a setup, how that setup
 * changes the destination of a debug output record, and that text written to the record then
 * arrives over UDP. Two tests walk tables of command lines; the last one binds a real loopback
 * socket and reads what was sent. The later two pass the parsed setup straight to
 * ApplyDebugConsoleOption, so a parsing error would show there as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Platform/UdpSocket.h"
#include "QSFramework/Application/DebugConsoleOption.h"
#include "QSFramework/System/DebugOutput.h"

namespace DebugConsoleOptionTests {

using QS::DebugConsoleSetup;
using Kind = QS::DebugConsoleSetup::Kind;

TEST(DebugConsoleOption, ReadsTheSwitchFromTheCommandLine)
{
    struct Case {
        std::string_view name;
        std::string_view commandLine;
        Kind kind;
        int32_t port;
        std::string_view host;
    };
    // The length of the port text decides whether anything is set up, not its number: ":5" gives
    // None, while ":00" gives Network with port 0. A bare switch does not end the search, so
    // "-DEBUG_CONSOLE -DEBUG_CONSOLE:7000:a" yields port 7000 and host "A".
    const Case kCases[] = {
        {"no switch", "/opt/koldivant/Koldivant renderer_gdi", Kind::None, 0, ""},
        {"switch alone opens the console", "Koldivant -DEBUG_CONSOLE", Kind::Console, 0, ""},
        {"any case, inside another argument", "Koldivant x-debug_Console", Kind::Console, 0, ""},
        {"lower case port to the default host", "Koldivant -debug_console:5000", Kind::Network, 5000, ""},
        {"port and host, upper-cased, value ends at a space", "Koldivant -debug_console:5000:loghost -x", Kind::Network,
         5000, "LOGHOST"},
        {"one-character port sets up nothing", "Koldivant -DEBUG_CONSOLE:5", Kind::None, 0, ""},
        {"one-character port before a host sets up nothing", "Koldivant -DEBUG_CONSOLE:5:host", Kind::None, 0, ""},
        {"empty value sets up nothing", "Koldivant -DEBUG_CONSOLE:", Kind::None, 0, ""},
        {"empty value before a space sets up nothing", "Koldivant -DEBUG_CONSOLE: -x", Kind::None, 0, ""},
        {"a later colon past the space: the port's digits, no host", "Koldivant -DEBUG_CONSOLE:5000 C:\\x",
         Kind::Network, 5000, ""},
        {"host empty after the second colon", "Koldivant -DEBUG_CONSOLE:5000:", Kind::Network, 5000, ""},
        {"port 0 is still set", "Koldivant -DEBUG_CONSOLE:00", Kind::Network, 0, ""},
        {"negative port", "Koldivant -DEBUG_CONSOLE:-1:h", Kind::Network, -1, "H"},
        {"no digits reads as 0", "Koldivant -DEBUG_CONSOLE:ab", Kind::Network, 0, ""},
        {"too large saturates", "Koldivant -DEBUG_CONSOLE:99999999999", Kind::Network, 2147483647, ""},
        {"the first valued switch decides", "-DEBUG_CONSOLE -DEBUG_CONSOLE:7000:a -DEBUG_CONSOLE:8000", Kind::Network,
         7000, "A"},
        {"non-ASCII host bytes kept", "-DEBUG_CONSOLE:7000:h\xC3\xA9te", Kind::Network, 7000, "H\xC3\xA9TE"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const DebugConsoleSetup setup = QS::ParseDebugConsoleOption(c.commandLine);
        EXPECT_EQ(setup.kind, c.kind);
        // Port and host are compared for network rows alone; the 0 and "" in the other rows are
        // fillers.
        if (c.kind != Kind::Network)
            continue;
        EXPECT_EQ(setup.port, c.port);
        EXPECT_EQ(setup.host, c.host);
    }
}

TEST(DebugConsoleOption, ApplyingSetsTheRecordsDestination)
{
    struct Case {
        std::string_view name;
        std::string_view commandLine;
        std::string_view host;
        int32_t port;
    };
    const Case kCases[] = {
        {"nothing set up keeps the record", "Koldivant -DEBUG_CONSOLE:5", "before", -1},
        {"port without host keeps the host", "Koldivant -DEBUG_CONSOLE:5000", "before", 5000},
        {"port and host", "Koldivant -DEBUG_CONSOLE:5000:other", "OTHER", 5000},
        {"port 0 leaves the debugger output", "Koldivant -DEBUG_CONSOLE:00:other", "OTHER", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QS::DebugOutput record;
        // No row's switch yields "before" or -1, so a field that was kept can be told from one
        // that was written.
        record.SetDestination("before", -1);
        QS::ApplyDebugConsoleOption(QS::ParseDebugConsoleOption(c.commandLine), record);
        EXPECT_EQ(record.GetHostName(), c.host);
        EXPECT_EQ(record.GetPort(), c.port);
    }
}

TEST(DebugConsoleOption, APortAndHostSendTheDiagnosticsThere)
{
    Platform::UdpSocket receiver;
    // Port 0 lets the system pick a free port, so the command line can be built only after the
    // bind, from GetLocalPort.
    ASSERT_TRUE(receiver.BindLoopback(0));
    QS::DebugOutput record;
    const std::string commandLine = "Koldivant -debug_console:" + std::to_string(receiver.GetLocalPort()) + ":127.0.0.1";

    QS::ApplyDebugConsoleOption(QS::ParseDebugConsoleOption(commandLine), record);
    record.Narrow() << "started" << std::endl;

    std::vector<std::string> datagrams;
    // The launch banner takes three datagrams with the host in the middle one, and the written
    // line is the fourth, its newline coming from std::endl. The assertion ends the test at the
    // first datagram that fails to arrive.
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> datagram;
        ASSERT_TRUE(receiver.Receive(datagram, 10000)) << "datagram " << i;
        datagrams.emplace_back(datagram.begin(), datagram.end());
    }
    EXPECT_EQ(datagrams,
              (std::vector<std::string>{"*** APPLICATION Launched on ", "127.0.0.1", "***\n", "started\n"}));
}

} // namespace DebugConsoleOptionTests
