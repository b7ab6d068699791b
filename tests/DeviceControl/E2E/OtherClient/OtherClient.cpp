// Another host program of the mixer, for the engine's whole-system test: it finds the
// mixer through the client library, connects, sets the buffer size given on its command
// line, waits until the server reports that size back, and ends. Exit code 0 when the
// change came back, 1 otherwise.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Include/Lissek/Lissek.h"

namespace {

constexpr int32_t kBufferSizeId = 2;

std::mutex gLock;
std::condition_variable gHeard;
int32_t gWanted = 0;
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    gWanted = std::atoi(argv[1]);
    QS::Variant devices;
    QS::Variant identifier;
    if (AADI_FindDevices(nullptr, 0, &devices) != AADI_OK || devices.GetArrayItem(0, identifier) != 0)
        return 1;
    if (AADI_ConnectDevice(&identifier, &OnChanges, nullptr) < 0)
        return 1;
    const QS::ParamDescriptor sizeParam(kBufferSizeId);
    QS::Variant size;
    size.SetInt32(gWanted);
    bool heard = false;
    if (AADI_SetParamValue(&identifier, &sizeParam, &size) == AADI_OK) {
        std::unique_lock<std::mutex> lock(gLock);
        heard = gHeard.wait_for(lock, std::chrono::seconds(10), [] { return gDone; });
    }
    AADI_ReleaseAll();
    return heard ? 0 : 1;
}
