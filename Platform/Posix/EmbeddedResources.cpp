#include "Platform/EmbeddedResources.h"

#include <mutex>
#include <vector>

namespace Platform {
namespace {

struct Tables {
    std::mutex lock;
    std::vector<std::span<const EmbeddedResource>> tables;
};

// Built on first use: the generated sources register from static initialisers, which
// may run before this file's own.
Tables& GetTables()
{
    static Tables* tables = new Tables; // lives to the end of the process, like the bytes
    return *tables;
}

} // namespace

void RegisterEmbeddedResources(const EmbeddedResource* table, size_t count)
{
    Tables& tables = GetTables();
    std::lock_guard<std::mutex> hold(tables.lock);
    tables.tables.emplace_back(table, count);
}

std::optional<std::span<const uint8_t>> FindEmbeddedResource(std::string_view name, std::string_view type)
{
    Tables& tables = GetTables();
    std::lock_guard<std::mutex> hold(tables.lock);
    for (const auto& table : tables.tables) {
        for (const EmbeddedResource& entry : table) {
            if (name == entry.name && type == entry.type)
                return std::span<const uint8_t>(entry.bytes, entry.size);
        }
    }
    return std::nullopt;
}

} // namespace Platform
