/* A host written in C: it compiles against the public header alone, links the
 * library, and calls through the interface, both directly and bound by name at run
 * time as the control panel binds it. Exits with 0 when every check held. */
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "Lissek/Include/Lissek/Lissek.h"

/* These checks run at compile time, so a header change that moves a field for C callers breaks the
   build instead of making a host misread the record. */
_Static_assert(sizeof(AADI_DeviceInfo) == 256, "the device-info record is 256 bytes");
_Static_assert(offsetof(AADI_DeviceInfo, vendorText) == 16, "vendorText");
_Static_assert(offsetof(AADI_DeviceInfo, productText) == 80, "productText");
_Static_assert(offsetof(AADI_DeviceInfo, vendorId) == 144, "vendorId");
_Static_assert(offsetof(AADI_DeviceInfo, instanceGuid) == 152, "instanceGuid");
_Static_assert(offsetof(AADI_DeviceInfo, instanceLocation) == 168, "instanceLocation");
_Static_assert(offsetof(AADI_DeviceInfo, instanceIndex) == 176, "instanceIndex");
/* Two bytes after instanceIndex, with no padding between them; a wider index would push the name
   along. */
_Static_assert(offsetof(AADI_DeviceInfo, name) == 178, "name");
_Static_assert(offsetof(AADI_DeviceInfo, networkAddress) == 244, "networkAddress");
_Static_assert(offsetof(AADI_DeviceInfo, networkPort) == 248, "networkPort");
_Static_assert(offsetof(AADI_DeviceInfo, isRemote) == 252, "isRemote");

/* Mismatches are counted rather than ending the run, so one run reports them all. */
static int failures = 0;

static void Expect(int32_t got, int32_t wanted, const char* what)
{
    if (got != wanted) {
        fprintf(stderr, "%s: %d, expected %d\n", what, (int)got, (int)wanted);
        ++failures;
    }
}

/* Does nothing, but gives AADI_ConnectDevice a real callback, so that a missing one is no reason
   for the refusal. */
static void AADI_CALL OnChanges(void* context, const AADI_DeviceIdentifier* device, const AADI_ParamValues* changes)
{
    (void)context;
    (void)device;
    (void)changes;
}

/* dlsym returns an untyped pointer, so the compiler cannot check these types against the header;
   they must be kept equal to it by hand, calling convention included. */
typedef int32_t(AADI_CALL* ReleaseAllFunction)(void);
typedef int32_t(AADI_CALL* IsDeviceConnectedFunction)(const AADI_Variant*, bool, uint32_t);

int main(int argc, char** argv)
{
    static const char* const names[] = {
        "AADI_ConnectDevice", "AADI_DisconnectDevice", "AADI_FindDevices", "AADI_FindRemoteDevices",
        "AADI_GetDeviceInfo", "AADI_GetParamRanges", "AADI_GetParamValue", "AADI_GetParamValues",
        "AADI_IsDeviceConnected", "AADI_ReleaseAll", "AADI_RequestParamRanges", "AADI_RequestParamValues",
        "AADI_SetParamValue", "AADI_SetParamValues",
    };
    AADI_DeviceInfo info;
    AADI_Guid filter;
    void* library;
    size_t i;

    memset(&filter, 0, sizeof filter);
    /* Releasing with nothing connected must succeed. */
    Expect(AADI_ReleaseAll(), AADI_OK, "AADI_ReleaseAll");
    /* Each null argument from here on must come back as an error code, not crash the host. */
    Expect(AADI_ConnectDevice(NULL, OnChanges, NULL), AADI_E_INVALIDARG, "AADI_ConnectDevice");
    Expect(AADI_GetDeviceInfo(NULL, &info, false), AADI_E_INVALIDARG, "AADI_GetDeviceInfo");
    Expect(AADI_FindDevices(&filter, 1, NULL), AADI_E_INVALIDARG, "AADI_FindDevices");
    Expect(AADI_IsDeviceConnected(NULL, true, 500), AADI_E_INVALIDARG, "AADI_IsDeviceConnected");

    /* Bound by name, from the library file the test names. */
    if (argc < 2) {
        fprintf(stderr, "usage: %s <library>\n", argv[0]);
        /* 2 means wrong usage, as distinct from 1 for a failed check or load. */
        return 2;
    }
    /* RTLD_NOW resolves the library's undefined functions while loading, so a missing one fails
       here and not at some later call. */
    library = dlopen(argv[1], RTLD_NOW);
    if (library == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        /* A missing name counts as a failure and the loop goes on to the rest. */
        if (dlsym(library, names[i]) == NULL) {
            fprintf(stderr, "%s is not exported\n", names[i]);
            ++failures;
        }
    }
    {
        /* The addresses are stored through void** because ISO C defines no conversion from an
           object pointer to a function pointer. */
        ReleaseAllFunction releaseAll;
        IsDeviceConnectedFunction isConnected;
        *(void**)&releaseAll = dlsym(library, "AADI_ReleaseAll");
        *(void**)&isConnected = dlsym(library, "AADI_IsDeviceConnected");
        /* A null here was already counted by the loop above, so the call is just skipped. */
        if (releaseAll != NULL)
            Expect(releaseAll(), AADI_OK, "bound AADI_ReleaseAll");
        if (isConnected != NULL)
            Expect(isConnected(NULL, false, 0), AADI_E_INVALIDARG, "bound AADI_IsDeviceConnected");
    }
    /* Comes after the last bound call, as the looked-up pointers must not be used once the library
       is closed. */
    dlclose(library);
    return failures == 0 ? 0 : 1;
}
