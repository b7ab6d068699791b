// The client library at work, as a host program uses it: find the mixer, connect to its
// server (the library starts it when none runs), print its parameters, change the
// buffer size and show the change as it comes back through the callback.
//   koldivant-client-demo get
// only prints the driver's buffer size and its range, as "size <n>" and
// "range <minimum> <maximum> <granularity>", for the panel's scripted tour.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Common/DeviceIdString.h"
#include "Lissek/Common/DeviceIdentifier.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Lissek/Include/Lissek/Lissek.h"
#include "Platform/Directory.h"
#include "Platform/NamedPipe.h"
#include "QSFramework/Utilities/Storage/VariantEx.h"

namespace {

// These two ids double as positions in kParameterNames, where entry 2 is "buffer size" and entry 3
// is "buffer size range", so the table and the ids have to stay in step.
constexpr int32_t kBufferSize = 2;
constexpr int32_t kBufferSizeRange = 3;
constexpr int32_t kDeviceAvailable = -2;
// The index is the parameter id. The table's length also sets the range main asks for, so an added
// entry is both named and requested.
constexpr const char* kParameterNames[] = {
    "driver version", "firmware version", "buffer size", "buffer size range", "sample rate", "sample rates",
    "clock source", "clock sources", "clock status", "streaming", "status flag", "hardware configuration",
};

std::string Text(const QS::Variant& value)
{
    QS::WString text;
    QS::VariantEx(value).ToText(text, 4);
    return QS::NString(text).GetString();
}

std::string Name(int32_t id)
{
    // Ids can be negative, so the lower bound is tested before indexing. Id 2 gives "buffer size",
    // -2 gives "device available" and 12, one past the table, gives "parameter 12".
    if (id >= 0 && id < static_cast<int32_t>(std::size(kParameterNames)))
        return kParameterNames[id];
    return id == kDeviceAvailable ? "device available" : "parameter " + std::to_string(id);
}

// What the callback saw last of the buffer size, for the main thread to wait on.
struct Heard {
    // Guards bufferSize, which OnChanges writes and main's wait reads.
    std::mutex lock;
    std::condition_variable changed;
    // Stands for "nothing heard yet". It can't equal 128 or 256, the sizes main sets, so the wait
    // can't pass before a report.
    int32_t bufferSize = -1;
};

// The context is the Heard that main passed when connecting. Every change in the batch is printed,
// but only the buffer size is stored for main.
void AADI_CALL OnChanges(void* context, const QS::DeviceIdentifier*, const QS::ParamValues* changes)
{
    auto* heard = static_cast<Heard*>(context);
    QS::Variant value;
    QS::Variant subAddress;
    int32_t id = -1;
    for (uint32_t i = 0; changes->GetAt(i, value, id, subAddress) == 0; ++i) {
        std::printf("  callback: %s = %s\n", Name(id).c_str(), Text(value).c_str());
        if (id == kBufferSize) {
            // Storing under the lock keeps the change from slipping in between main's check of the
            // value and its going to sleep, where the notification would be lost.
            std::lock_guard<std::mutex> guard(heard->lock);
            heard->bufferSize = value.ToInt32();
            heard->changed.notify_all();
        }
    }
    std::fflush(stdout);
}

// Used for "get" in place of OnChanges, whose printed lines would mix with the two that a script
// reads.
void AADI_CALL Unheard(void*, const QS::DeviceIdentifier*, const QS::ParamValues*) {}

// Returns the process's exit code: 0 only when both values were read and the range held exactly
// three items. Otherwise nothing is printed.
int PrintBufferSize(const QS::Variant& identifier)
{
    if (AADI_ConnectDevice(&identifier, &Unheard, nullptr) < 0)
        return 1;
    const QS::ParamDescriptor sizeParam(kBufferSize);
    const QS::ParamDescriptor rangeParam(kBufferSizeRange);
    QS::Variant size;
    QS::Variant range;
    QS::Variant items[3];
    // The order matters: the range's item count is looked at only once both calls have succeeded.
    // Negative results count as failure.
    const bool read = AADI_GetParamValue(&identifier, &sizeParam, &size) >= 0 &&
                      AADI_GetParamValue(&identifier, &rangeParam, &range) >= 0 && range.GetArrayCount() == 3;
    if (read) {
        for (uint32_t i = 0; i < 3; ++i)
            range.GetArrayItem(i, items[i]);
        std::printf("size %d\nrange %d %d %d\n", size.ToInt32(), items[0].ToInt32(), items[1].ToInt32(),
                    items[2].ToInt32());
    }
    // Reached whether or not the reads worked, so the connection is given up before the exit code
    // is returned.
    AADI_DisconnectDevice(&identifier);
    AADI_ReleaseAll();
    return read ? 0 : 1;
}

// Builds the path of the server's command pipe from the sanitized device id and checks that
// something exists there, without connecting to it.
bool ServerRuns(const QS::Variant& identifier)
{
    const QS::WString id = QS::DeviceIdentifier(identifier).GetDeviceIdString();
    std::string path;
    return Platform::PipePath(QS::CommandPipeName(QS::SanitizeDeviceId(id)).GetString(), path) &&
           Platform::GetPathKind(path) != Platform::PathKind::Missing;
}

} // namespace

int main(int argc, char** argv)
{
    const QS::GuidBytes product = QS::MakeProductGuid(0x2F6B, 0x0025);
    AADI_Guid filter;
    std::copy(product.begin(), product.end(), filter.bytes);
    QS::Variant devices;
    QS::Variant identifier;
    // The first device listed is the one used. A failed search and a list without a first item end
    // the same way.
    if (AADI_FindDevices(&filter, 1, &devices) != AADI_OK || devices.GetArrayItem(0, identifier) != 0) {
        std::printf("client library: no mixer is installed\n");
        return 1;
    }
    // Tested before anything is printed, so the output of "get" holds nothing else.
    if (argc == 2 && std::string(argv[1]) == "get")
        return PrintBufferSize(identifier);
    AADI_DeviceInfo info{};
    AADI_GetDeviceInfo(&identifier, &info, false);
    std::printf("client library: %u mixer(s) listed; unit %u, vendor 0x%04X, product 0x%04X\n",
                devices.GetArrayCount(), info.instanceIndex, static_cast<unsigned>(info.vendorId),
                static_cast<unsigned>(info.productId));

    // Has to be asked before connecting, since connecting starts the server and the answer would
    // then no longer tell who started it.
    const bool running = ServerRuns(identifier);
    // The library is given a plain pointer to this object, so it has to outlive the connection; as
    // a local of main it lasts past the disconnect below.
    Heard heard;
    const int32_t connected = AADI_ConnectDevice(&identifier, &OnChanges, &heard);
    std::printf("connect: %d (%s)\n", connected,
                running ? "its server was running" : "the library started its server");
    if (connected < 0)
        return 1;
    AADI_GetDeviceInfo(&identifier, &info, false);
    std::printf("connected to %s %s \"%s\"\n", info.vendorText, info.productText, info.name);

    const QS::ParamRange all{0, static_cast<int32_t>(std::size(kParameterNames))};
    QS::ParamRanges ranges;
    ranges.Set(&all, 1);
    QS::ParamValues parameters;
    if (AADI_GetParamRanges(&identifier, &ranges, &parameters) > 0) {
        std::printf("parameters:\n");
        QS::Variant value;
        QS::Variant subAddress;
        int32_t id = -1;
        QS::ParamValuesCursor records(parameters);
        while (records.Next(value, id, subAddress) == 0)
            std::printf("  %2d %-22s %s\n", id, Name(id).c_str(), Text(value).c_str());
    }

    const QS::ParamDescriptor sizeParam(kBufferSize);
    QS::Variant size;
    AADI_GetParamValue(&identifier, &sizeParam, &size);
    // Picks a size different from the current one, so there is a change to report: 256 becomes
    // 128, while 128 or 512 becomes 256.
    const int32_t newSize = size.ToInt32() == 256 ? 128 : 256;
    std::printf("setting the buffer size from %d to %d\n", size.ToInt32(), newSize);
    std::fflush(stdout);
    QS::Variant sizeValue;
    sizeValue.SetInt32(newSize);
    const int32_t set = AADI_SetParamValue(&identifier, &sizeParam, &sizeValue);
    bool confirmed = false;
    {
        // The inner block releases the lock before disconnecting, so a late callback isn't held up
        // by main.
        std::unique_lock<std::mutex> guard(heard.lock);
        // The condition is tested before sleeping, so a callback that came during the set call
        // counts too. Reports of other sizes don't end the wait, and after five seconds it gives
        // false.
        confirmed = heard.changed.wait_for(guard, std::chrono::seconds(5), [&] { return heard.bufferSize == newSize; });
    }
    std::printf("set: %d; the change %s\n", set, confirmed ? "came back through the callback" : "did not come back");

    AADI_DisconnectDevice(&identifier);
    AADI_ReleaseAll();
    std::printf("disconnected\n");
    // Success rests on the change having come back, not on the result of the set call.
    return confirmed ? 0 : 1;
}
