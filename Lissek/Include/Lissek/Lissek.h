/*
 * The client library's interface for host programs: find the mixers of this computer,
 * connect to a mixer's control server, read parameter ranges and values, set values,
 * and hear every change through a callback.
 *
 *   AADI_FindDevices(NULL, 0, &devices);                  a list of identifiers
 *   AADI_ConnectDevice(&identifier, OnChanges, context);  starts the server if needed
 *   AADI_RequestParamRanges(&identifier, &ranges);        values arrive at OnChanges
 *   AADI_SetParamValue(&identifier, &descriptor, &value);
 *   AADI_DisconnectDevice(&identifier);                   no callback after it returns
 *   AADI_ReleaseAll();
 *
 * Values cross the boundary as the framework's value objects, by pointer; a C host
 * sees them as opaque types. Every object passed in stays the caller's and is only
 * read during the call; an output value is refilled through its own allocation
 * operations, so its memory always belongs to the module that made it.
 *
 * Results: negative values are failures, so test for < 0 only. Synchronous reads
 * answer the byte length of the server's reply on success, and a connect answers 1
 * when the server runs but does not have the device open.
 *
 * Threading: every function may be called from any thread. The callback runs on one
 * thread per connected device, never under a lock of the library, and may call any
 * function. Disconnecting its own device (or releasing everything) from there does not
 * wait for the thread it runs on: no callback for that device follows the current one.
 */
#ifndef LISSEK_LISSEK_H
#define LISSEK_LISSEK_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#if defined(LISSEK_BUILDING_LIBRARY)
#define AADI_API __declspec(dllexport)
#else
#define AADI_API __declspec(dllimport)
#endif
#define AADI_CALL __cdecl
#else
#define AADI_API __attribute__((visibility("default")))
#define AADI_CALL
#endif

/* Results. */
#define AADI_OK 0
#define AADI_NO_MANAGER (-1)          /* the library is not loaded (or already unloaded) */
#define AADI_NOT_LISTED (-2)          /* no listed device has the identifier */
#define AADI_NOT_CONNECTED (-3)       /* AADI_IsDeviceConnected: listed, not connected */
#define AADI_NOT_AVAILABLE (-4)       /* AADI_FindRemoteDevices: no network discovery */
#define AADI_ALREADY_CONNECTED (-5)
#define AADI_PIPES_NOT_OPENED (-6)    /* the device's server could not be reached */
#define AADI_DEVICE_NOT_OPEN 1        /* connected, but the server has no device open */
#define AADI_DEVICE_UNLISTED 1        /* AADI_GetDeviceInfo: filled from the identifier alone */
#define AADI_E_FAIL ((int32_t)0x80004005)
#define AADI_E_INVALIDARG ((int32_t)0x80070057)

/* A product GUID: 16 bytes in storage order. */
typedef struct AADI_Guid {
    uint8_t bytes[16];
} AADI_Guid;

/* What AADI_GetDeviceInfo fills: 256 bytes without pointers, the same in 32-bit and
 * 64-bit builds. Texts are UTF-8, cut to 63 bytes and NUL-terminated. */
typedef struct AADI_DeviceInfo {
    uint8_t productGuid[16];     /*   0 */
    char vendorText[64];         /*  16 */
    char productText[64];        /*  80 */
    int32_t vendorId;            /* 144 */
    int32_t productId;           /* 148 */
    uint8_t instanceGuid[16];    /* 152 */
    uint64_t instanceLocation;   /* 168: 48 significant bits */
    uint16_t instanceIndex;      /* 176 */
    char name[64];               /* 178: the user's name for the unit */
    uint8_t reserved1[2];        /* 242 */
    int32_t networkAddress;      /* 244 */
    int32_t networkPort;         /* 248 */
    bool isRemote;               /* 252 */
    uint8_t reserved2[3];        /* 253 */
} AADI_DeviceInfo;

#ifdef __cplusplus
namespace QS {
class Variant;
class DeviceIdentifier;
class ParamValues;
class ParamRanges;
class ParamDescriptors;
struct ParamDescriptor;
} // namespace QS
typedef QS::Variant AADI_Variant;
typedef QS::DeviceIdentifier AADI_DeviceIdentifier;
typedef QS::ParamValues AADI_ParamValues;
typedef QS::ParamRanges AADI_ParamRanges;
typedef QS::ParamDescriptors AADI_ParamDescriptors;
typedef QS::ParamDescriptor AADI_ParamDescriptor;
extern "C" {
#else
typedef struct AADI_Variant AADI_Variant;
typedef struct AADI_DeviceIdentifier AADI_DeviceIdentifier;
typedef struct AADI_ParamValues AADI_ParamValues;
typedef struct AADI_ParamRanges AADI_ParamRanges;
typedef struct AADI_ParamDescriptors AADI_ParamDescriptors;
typedef struct AADI_ParamDescriptor AADI_ParamDescriptor;
#endif

/* The host's change callback. `device` is the library's own identifier object of the
 * device, valid while the device is listed; `changes` belongs to the library and is
 * valid only during the call. */
typedef void(AADI_CALL* DeviceControlCallback)(void* context, const AADI_DeviceIdentifier* device,
                                               const AADI_ParamValues* changes);

/* Lists the installed mixers: outDevices becomes a list of identifiers; with
 * filterCount > 0 only those whose product GUID is among the filter's. */
AADI_API int32_t AADI_CALL AADI_FindDevices(const AADI_Guid* productFilter, uint32_t filterCount,
                                            AADI_Variant* outDevices);
/* Network devices are not available: AADI_NOT_AVAILABLE. With filterCount > 0 the list
 * the caller passes in is filtered as by AADI_FindDevices. */
AADI_API int32_t AADI_CALL AADI_FindRemoteDevices(const AADI_Guid* productFilter, uint32_t filterCount,
                                                  AADI_Variant* outDevices, bool refresh, intptr_t reserved,
                                                  int32_t option1, int32_t option2, int32_t option3,
                                                  int32_t option4);
/* AADI_OK for a listed device, AADI_DEVICE_UNLISTED otherwise. */
AADI_API int32_t AADI_CALL AADI_GetDeviceInfo(const AADI_Variant* identifier, AADI_DeviceInfo* info, bool unused);
AADI_API int32_t AADI_CALL AADI_ConnectDevice(const AADI_Variant* identifier, DeviceControlCallback callback,
                                              void* context);
AADI_API int32_t AADI_CALL AADI_DisconnectDevice(const AADI_Variant* identifier);
/* AADI_OK while connected, AADI_NOT_CONNECTED otherwise (also after the server has
 * gone). */
AADI_API int32_t AADI_CALL AADI_IsDeviceConnected(const AADI_Variant* identifier, bool refresh, uint32_t intervalMs);
/* Asks the server to report the parameters; their values come through the callback. */
AADI_API int32_t AADI_CALL AADI_RequestParamRanges(const AADI_Variant* identifier, const AADI_ParamRanges* ranges);
AADI_API int32_t AADI_CALL AADI_RequestParamValues(const AADI_Variant* identifier,
                                                   const AADI_ParamDescriptors* descriptors);
/* Synchronous reads: the byte length of the reply on success. */
AADI_API int32_t AADI_CALL AADI_GetParamRanges(const AADI_Variant* identifier, const AADI_ParamRanges* ranges,
                                               AADI_Variant* out);
AADI_API int32_t AADI_CALL AADI_GetParamValues(const AADI_Variant* identifier,
                                               const AADI_ParamDescriptors* descriptors, AADI_Variant* out);
AADI_API int32_t AADI_CALL AADI_GetParamValue(const AADI_Variant* identifier, const AADI_ParamDescriptor* descriptor,
                                              AADI_Variant* outValue);
/* Sends the value; no answer is awaited (the change comes back through the callback). */
AADI_API int32_t AADI_CALL AADI_SetParamValue(const AADI_Variant* identifier, const AADI_ParamDescriptor* descriptor,
                                              const AADI_Variant* value);
AADI_API int32_t AADI_CALL AADI_SetParamValues(const AADI_Variant* identifier, const AADI_ParamValues* values);
/* Disconnects every device and empties the list; the library stays usable. */
AADI_API int32_t AADI_CALL AADI_ReleaseAll(void);

#ifdef __cplusplus
}
#endif

#endif /* LISSEK_LISSEK_H */
