// A host program of the mixer beside the panel, for the panel's whole-system test. It
// finds the mixer through the client library and connects, then
//   get       prints "size <n>" and "range <minimum> <maximum> <granularity>" as the
//             server reads them from the driver;
//   set <n>   sets the buffer size and waits until the server reports that size back.
// Exit code 0 when it did what it was asked, 1 otherwise, 2 for a wrong command line.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Include/Lissek/Lissek.h"

namespace {

constexpr int32_t kBufferSizeId = 2;
constexpr int32_t kBufferSizeRangeId = 3;

std::mutex gLock;
std::condition_variable gHeard;
int32_t gWanted = -1;
bool gDone = false;

void OnChanges(void*, const QS::DeviceIdentifier*, const QS::ParamValues* changes)
{
    for (uint32_t i = 0; i < changes->GetArrayCount(); ++i) {
        QS::Variant value;
        QS::Variant subAddress;
        int32_t id = 0;
        if (changes->GetAt(i, value, id, subAddress) == 0 && id == kBufferSizeId && value.ToInt32() == gWanted) {
            std::lock_guard<std::mutex> guard(gLock);
            gDone = true;
            gHeard.notify_all();
        }
    }
}

bool Read(const QS::Variant& identifier, int32_t id, QS::Variant& value)
{
    const QS::ParamDescriptor descriptor(id);
    return AADI_GetParamValue(&identifier, &descriptor, &value) >= 0;
}

int Get(const QS::Variant& identifier)
{
    QS::Variant size;
    QS::Variant range;
    if (!Read(identifier, kBufferSizeId, size) || !Read(identifier, kBufferSizeRangeId, range) ||
        range.GetArrayCount() != 3)
        return 1;
    QS::Variant items[3];
    for (uint32_t i = 0; i < 3; ++i)
        range.GetArrayItem(i, items[i]);
    std::printf("size %d\nrange %d %d %d\n", size.ToInt32(), items[0].ToInt32(), items[1].ToInt32(),
                items[2].ToInt32());
    return 0;
}

int Set(const QS::Variant& identifier, int32_t size)
{
    {
        std::lock_guard<std::mutex> guard(gLock);
        gWanted = size;
    }
    const QS::ParamDescriptor descriptor(kBufferSizeId);
    QS::Variant value;
    value.SetInt32(size);
    if (AADI_SetParamValue(&identifier, &descriptor, &value) != AADI_OK)
        return 1;
    std::unique_lock<std::mutex> lock(gLock);
    return gHeard.wait_for(lock, std::chrono::seconds(10), [] { return gDone; }) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const bool get = argc == 2 && std::strcmp(argv[1], "get") == 0;
    const bool set = argc == 3 && std::strcmp(argv[1], "set") == 0;
    if (!get && !set)
        return 2;
    QS::Variant devices;
    QS::Variant identifier;
    if (AADI_FindDevices(nullptr, 0, &devices) != AADI_OK || devices.GetArrayItem(0, identifier) != 0)
        return 1;
    if (AADI_ConnectDevice(&identifier, &OnChanges, nullptr) < 0)
        return 1;
    const int result = get ? Get(identifier) : Set(identifier, std::atoi(argv[2]));
    std::fflush(stdout);
    AADI_ReleaseAll();
    return result;
}
