#pragma once
// What the generated modules of the engine's tree have in common: a leaf owns a fixed
// run of ids at a fixed offset from the tree's first id, hands reads and writes of its
// own ids up to the root, which keeps the values, and sends ids of the module pseudo
// range straight to the device link.
#include <cstdint>
#include <initializer_list>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

namespace QS::GeneratedModule {

// Whether the module's first id is the top module's first id plus `offset`.
bool IsPlacedAt(LParameterizedModule& module, int32_t offset);

// A leaf's SetParamValueLocal: an own id goes up to the root and gives its answer (-1
// without parent); another id of 0 or more gives -1. A pseudo id from the client goes
// to the device link; from the device side it is dropped; either way the answer is 1.
// Any other negative id: -1.
int32_t SetLeafParamValueLocal(LParameterizedModule& module, const ParamDescriptor& descriptor, const Variant& value,
                               bool fromDevice);

// Values for the defaults tables.
Variant Int32Value(int32_t value);
Variant BoolValue(bool value);
Variant DoubleValue(double value);
Variant ArrayValue(std::initializer_list<Variant> items);

} // namespace QS::GeneratedModule
