#pragma once
// Resources built into the program: named byte blocks of a type ("GDIPLUS" images,
// "QSJSON" and "QSXML" documents). The build turns (name, type, file) triples into a
// generated source that is compiled into the program and registers its table before
// main runs (qs_add_resources in cmake/Koldivant.cmake).
//
// Names and types are compared exactly; callers pass resource names already upper-cased
// with '.' and ' ' replaced by '_'. The bytes live as long as the program.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Platform {

struct EmbeddedResource {
    const char* name;
    const char* type;
    const uint8_t* bytes;
    size_t size;
};

// Called by the generated sources; a table is never removed.
void RegisterEmbeddedResources(const EmbeddedResource* table, size_t count);

// The bytes of the resource, or nothing when the program has none of that name and type.
std::optional<std::span<const uint8_t>> FindEmbeddedResource(std::string_view name, std::string_view type);

} // namespace Platform
