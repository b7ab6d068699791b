// A second host program for the end-to-end tests: it loads the client library, connects
// the mixer, follows the buffer size, and talks to the test over a pipe of lines.
//
//   Lissek_e2e_second_client <report pipe name>
//
// To the test: "ready" once connected; "heard <size>" for every buffer size its
// callback receives; "bye" before it ends. From the test: "set <size>" and "quit".
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Common/DeviceIdString.h"
#include "Lissek/Include/Lissek/Lissek.h"
#include "Platform/NamedPipe.h"

namespace {

constexpr int32_t kBufferSize = 2;
constexpr uint32_t kQuietMs = 30000;

Platform::PipeConnection gReport;
std::mutex gReportLock;

void Report(const std::string& line)
{
    std::lock_guard<std::mutex> guard(gReportLock);
    const std::string text = line + "\n";
    gReport.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void AADI_CALL OnChanges(void*, const QS::DeviceIdentifier*, const QS::ParamValues* changes)
{
    QS::Variant value;
    QS::Variant subAddress;
    int32_t id = -1;
    for (uint32_t i = 0; changes->GetAt(i, value, id, subAddress) == 0; ++i)
        if (id == kBufferSize)
            Report("heard " + std::to_string(value.ToInt32()));
}

// The next line from the test; empty when the pipe ends or stays quiet too long.
std::string NextLine(std::string& held)
{
    for (;;) {
        const size_t end = held.find('\n');
        if (end != std::string::npos) {
            std::string line = held.substr(0, end);
            held.erase(0, end + 1);
            return line;
        }
        uint8_t bytes[256];
        size_t got = 0;
        const Platform::PipeStatus status = gReport.Read(bytes, got, kQuietMs);
        if (status != Platform::PipeStatus::Ok && status != Platform::PipeStatus::MoreData)
            return std::string();
        held.append(reinterpret_cast<const char*>(bytes), got);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || Platform::ConnectPipe(argv[1], Platform::PipeMode::Byte, gReport) != Platform::PipeStatus::Ok)
        return 2;
    const QS::GuidBytes product = QS::MakeProductGuid(0x2F6B, 0x0025);
    AADI_Guid filter;
    std::copy(product.begin(), product.end(), filter.bytes);
    QS::Variant devices;
    QS::Variant identifier;
    if (AADI_FindDevices(&filter, 1, &devices) != 0 || devices.GetArrayItem(0, identifier) != 0)
        return 3;
    if (AADI_ConnectDevice(&identifier, &OnChanges, nullptr) < 0)
        return 4;
    const QS::ParamRange range{kBufferSize, 1};
    QS::ParamRanges ranges;
    ranges.Set(&range, 1);
    if (AADI_RequestParamRanges(&identifier, &ranges) != 0)
        return 5;
    Report("ready");

    std::string held;
    for (std::string line = NextLine(held); !line.empty() && line != "quit"; line = NextLine(held)) {
        if (line.rfind("set ", 0) == 0) {
            QS::Variant size;
            size.SetInt32(std::atoi(line.c_str() + 4));
            const QS::ParamDescriptor descriptor(kBufferSize);
            AADI_SetParamValue(&identifier, &descriptor, &size);
        }
    }
    const int32_t disconnected = AADI_DisconnectDevice(&identifier);
    AADI_ReleaseAll();
    Report("bye");
    return disconnected == 0 ? 0 : 6;
}
