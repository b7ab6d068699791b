// Shared look, non-client-list and part documents: the first byte picks the kind, the
// rest is the document. Every input either reads into a record that keeps the format's
// promises or fails with the JSON library's own exception; nothing else may escape.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "QSFramework/ControlBase/JsonSharedComponents.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"

namespace {

using QS::DockPlacement;
using QS::JsonSkin::Json;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckPlacement(const DockPlacement& placement)
{
    Check((placement.edges & ~15) == 0);
    // A width or height of 0 or less is none.
    Check(!placement.hasWidth || placement.width > 0);
    Check(!placement.hasHeight || placement.height > 0);
}

void ReadLook(const Json& root)
{
    const QS::LookDocument look = QS::ReadLookDocument(root);
    Check(look.name.IsEmpty());
    Check(look.clientPlacement.edges == 15 && !look.clientPlacement.hasWidth && !look.clientPlacement.hasHeight);
    Check(look.nonClientListName.has_value() == root.contains("nonClientList"));
    Check(look.text.has_value() == root.contains("text"));
}

void ReadNonClientList(const Json& root)
{
    const QS::NonClientListDocument list = QS::ReadNonClientListDocument(root);
    Check(list.name.IsEmpty());
    Check(list.entries.size() == root.at("parts").size());
    for (const QS::NonClientListDocument::Entry& entry : list.entries)
        CheckPlacement(entry.placement);
}

void ReadPart(const Json& root)
{
    const QS::PartDocument part = QS::ReadPartDocument(root);
    Check(part.name.IsEmpty());
    Check(part.image || part.colorizer);
    Check(part.image.has_value() == root.contains("imageFile"));
    Check(part.colorizer.has_value() == root.contains("colorizer"));
    Check(part.mask.has_value() == root.contains("maskFile"));
    Check(!part.image || !part.image->fileName.IsEmpty());
    Check(!part.mask || !part.mask->fileName.IsEmpty());
    Check(part.resize >= 0 && part.resize <= 3);
    if (part.colorizer)
        Check(part.colorizer->type >= 0 && part.colorizer->type <= 2 && part.colorizer->name.IsEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t kind = data[0] % 3;
    try {
        const Json root = QS::ParseSkinDocument(std::span(data + 1, size - 1));
        switch (kind) {
        case 0: ReadLook(root); break;
        case 1: ReadNonClientList(root); break;
        default: ReadPart(root); break;
        }
    } catch (const nlohmann::json::exception&) {
        // A fault of the document, told the library's way.
    }
    return 0;
}
