#pragma once
// The layer's own answers: the pin and topology description every filter has, and
// the connection and stream properties every pin has. Answers of variable length
// follow the usual size protocol: an empty buffer asks for the size
// (StatusBufferOverflow), a four-byte one gets the size, an eight-byte one the head
// of a list (size and count), a larger one that is still short StatusBufferTooSmall.
#include <cstdint>
#include <span>

#include "Platform/Kernel/KernelStreaming/KsAutomation.h"

namespace Kernel::Ks {

NtStatus AnswerVariable(Request* request, uint8_t* data, std::span<const uint8_t> answer, bool listHead);

std::span<const PropertySet> FilterLayerPropertySets();
std::span<const PropertySet> PinLayerPropertySets();

} // namespace Kernel::Ks
