#pragma once
// The shared look, non-client-list and part documents: each describes one component,
// named after its file, and names the components it uses by their own documents. A
// document is read into a plain record here; the storage backend builds the descriptor
// from the record, loading what it names (JsonSkinStorageBackend::BuildShared*).
//
//   PartDocument part = ReadPartDocument(ParseSkinDocument(bytes));
//   part.name = QSW("knob");   // the file names the part, not the document
//
// Threading: no state.
#include <cstdint>
#include <optional>
#include <vector>

#include "QSFramework/ControlBase/JsonSkinValues.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

struct LookDocument {
    WString name;
    WString clientPartName;
    DockPlacement clientPlacement;  // all four edges pinned
    std::optional<WString> nonClientListName;
    std::optional<JsonSkin::LookTextRecord> text;
};

struct NonClientListDocument {
    struct Entry {
        WString partName;
        DockPlacement placement;
    };
    WString name;
    std::vector<Entry> entries;
};

struct PartDocument {
    struct Image {
        WString fileName;
        int32_t x = 0;
        int32_t y = 0;
    };
    WString name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t resize = 0;
    std::optional<Image> image;
    std::optional<JsonSkin::ColorizerRecord> colorizer;
    std::optional<float> alphaModifier;
    std::optional<Image> mask;
};

// Each throws the library's exception for a fault of the document; the name stays empty.
LookDocument ReadLookDocument(const JsonSkin::Json& root);
NonClientListDocument ReadNonClientListDocument(const JsonSkin::Json& root);
PartDocument ReadPartDocument(const JsonSkin::Json& root);

} // namespace QS
