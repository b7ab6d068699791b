#pragma once
// The format rules of the audio pins: the data intersection a client asks for, the
// proposed-format property of the audio filters, and the check made when a pin's
// format is set (at creation, and when a stopped pin changes it).
//
// All of them run at PASSIVE_LEVEL; the engine's rate and format record are read
// consistently by re-reading until their format sets match.
#include <cstdint>

#include "Platform/Kernel/KernelStreaming/KsAutomation.h"
#include "Platform/Kernel/KernelStreaming/KsPin.h"

namespace Streaming {

// The intersection for one pair of ranges (the layer tries them in order). Result
// sizes: 64 for a caller range without specifier (returned as it stands), 112 with
// the DirectSound description, 104 otherwise.
Kernel::NtStatus AudioPin_IntersectFormat(bool capture, Kernel::Ks::Filter* filter, Kernel::Ks::Request* request,
                                          const uint8_t* pinProperty, const uint8_t* callerRange,
                                          const uint8_t* ownRange, uint32_t bufferSize, uint8_t* data,
                                          uint32_t* dataSize);
Kernel::NtStatus CapturePin_IntersectFormat(Kernel::Ks::Filter* filter, Kernel::Ks::Request* request,
                                            const uint8_t* pinProperty, const uint8_t* callerRange,
                                            const uint8_t* ownRange, uint32_t bufferSize, uint8_t* data,
                                            uint32_t* dataSize);
Kernel::NtStatus RenderPin_IntersectFormat(Kernel::Ks::Filter* filter, Kernel::Ks::Request* request,
                                           const uint8_t* pinProperty, const uint8_t* callerRange,
                                           const uint8_t* ownRange, uint32_t bufferSize, uint8_t* data,
                                           uint32_t* dataSize);

// Pin property set handler: whether a format the client proposes would be taken.
Kernel::NtStatus AudioFilter_ProposeDataFormat(Kernel::Ks::Request* request, const uint8_t* property, uint8_t* data);
Kernel::NtStatus AudioFilter_GetComponentId(Kernel::Ks::Request* request, const uint8_t* property, uint8_t* data);

// Checks the pin's connection format; with an old format (a change of an existing
// pin) the pin must be stopped and re-attaches to the engine.
Kernel::NtStatus AudioPin_SetDataFormat(bool capture, Kernel::Ks::Pin* pin, const uint8_t* oldFormat,
                                        uint32_t oldFormatSize, const uint8_t* dataRange);

} // namespace Streaming
