/*
 * Turns the JSON documents of looks, frames and parts into shared skin objects in two stages. The
 * readers check the values and copy them into plain structs, keeping other documents as names; the
 * backend's builders then load what those names refer to and create the objects. The readers do
 * not set a document's own name, though the builders create the object under it, so it has to be
 * filled in between the two stages.
 */
#include "QSFramework/ControlBase/JsonSharedComponents.h"

#include <string>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Controls/SkinUtils.h"

namespace QS {

using JsonSkin::Json;

namespace {

// The image or mask of a part document: "<key>File" with its "<key>LocX" and "<key>LocY",
// which are required once the file is named.
std::optional<PartDocument::Image> ReadImage(const Json& root, const char* fileKey, const char* xKey,
                                             const char* yKey, const char* emptyText)
{
    const Json* file = JsonSkin::Optional(root, fileKey);
    if (!file)
        return std::nullopt;
    PartDocument::Image image;
    image.fileName = JsonSkin::ReadString(*file);
    // An empty name is an error, not the same as a missing key: only a missing key means that the
    // part has no such image.
    if (image.fileName.IsEmpty())
        JsonSkin::ThrowTypeError(1000, emptyText, *file);
    image.x = JsonSkin::ReadInteger(JsonSkin::Required(root, xKey));
    image.y = JsonSkin::ReadInteger(JsonSkin::Required(root, yKey));
    return image;
}

} // namespace

LookDocument ReadLookDocument(const Json& root)
{
    LookDocument document;
    const Json& clientPart = JsonSkin::Required(root, "clientPart");
    document.clientPartName = JsonSkin::ReadString(JsonSkin::Required(clientPart, "name"));
    document.clientPlacement = JsonSkin::ReadClientDockPlacement(clientPart);
    // The frame and the text stay unset when their keys are missing. BuildSharedLook depends on
    // the difference: an unset one is left out, while a named one that fails to load costs the
    // whole look.
    if (const Json* list = JsonSkin::Optional(root, "nonClientList"))
        document.nonClientListName = JsonSkin::ReadString(*list);
    if (const Json* text = JsonSkin::Optional(root, "text"))
        document.text = JsonSkin::ReadLookText(*text);
    return document;
}

NonClientListDocument ReadNonClientListDocument(const Json& root)
{
    NonClientListDocument document;
    const Json& parts = JsonSkin::Required(root, "parts");
    // Unlike the lists of the application document, this one is checked with the
    // library's own wording.
    if (!parts.is_array())
        JsonSkin::ThrowTypeError(302, std::string("type must be array, but is ") + parts.type_name(), parts);
    document.entries.reserve(parts.size());
    // The order of the array is kept, and so are repeated names, since BuildSharedNonClientList
    // makes one docked part for each entry in turn. An empty array gives a list without entries.
    for (const Json& element : parts) {
        NonClientListDocument::Entry entry;
        entry.partName = JsonSkin::ReadString(JsonSkin::Required(element, "name"));
        entry.placement = JsonSkin::ReadDockPlacement(element);
        document.entries.push_back(std::move(entry));
    }
    return document;
}

PartDocument ReadPartDocument(const Json& root)
{
    PartDocument document;
    // The size is needed even when there is an image: the image and mask keys give only a
    // position, and ToImageRef adds this width and height to both.
    document.width = JsonSkin::ReadInteger(JsonSkin::Required(root, "width"));
    document.height = JsonSkin::ReadInteger(JsonSkin::Required(root, "height"));
    document.resize = JsonSkin::ReadResize(JsonSkin::Required(root, "resize"));
    document.image = ReadImage(root, "imageFile", "imageLocX", "imageLocY", "'imageFile' is defined but empty");
    if (const Json* colorizer = JsonSkin::Optional(root, "colorizer")) {
        document.colorizer = JsonSkin::ReadColorizerFill(*colorizer);
        // A part's fill is anonymous: BuildSharedPart passes on its type, colours and points but
        // no name, so a name written in the document has no effect.
        document.colorizer->name = WString();
    }
    // BuildSharedPart relies on this: without an image it builds the part from the colorizer
    // alone. A mask does not count as content, and it is read only after this check, so a document
    // with just a mask ends here.
    if (!document.image && !document.colorizer)
        JsonSkin::ThrowTypeError(1000, "neither colorizer nor imageFile is defined", root);
    if (const Json* alpha = JsonSkin::Optional(root, "colorizerAlphaMod"))
        document.alphaModifier = JsonSkin::ReadReal(*alpha);
    document.mask = ReadImage(root, "maskFile", "maskLocX", "maskLocY", "'maskFile' is defined but empty");
    return document;
}

namespace {

// The file name of a document below the storage's "Images" folder. The file is not looked
// for; a name that would leave the folder gives no location, as it names nothing the
// storage holds.
WString ImageLocation(const WString& folder, const WString& fileName)
{
    WString location;
    // Both refusals return a fresh empty string, so the result does not depend on what a failed
    // join leaves in the location.
    if (fileName.IsEmpty() ||
        !SkinUtils::JoinDocumentName(SkinUtils::JoinPath(folder, SkinDocumentNames::kImagesFolder), fileName,
                                     location))
        return WString();
    return location;
}

Color ToColor(const float (&rgba)[4]) { return Color(rgba[0], rgba[1], rgba[2], rgba[3]); }

ImageRef ToImageRef(const WString& folder, const std::optional<PartDocument::Image>& image, int32_t width,
                    int32_t height)
{
    // No image gives a default ImageRef. An image whose location is refused still keeps its
    // position and size, with an empty location: for a 16 by 8 part at x 32, those numbers stay as
    // they are.
    if (!image)
        return ImageRef();
    return ImageRef{ImageLocation(folder, image->fileName), image->x, image->y, width, height};
}

} // namespace

RCPtr<LVisualPartDescriptor> JsonSkinStorageBackend::BuildSharedPart(const PartDocument& document)
{
    // Stays null for a part with an image and no fill, and is handed to CreateNamed as it is.
    RCPtr<LColorizer> colorizerRCPtr;
    if (document.colorizer) {
        const JsonSkin::ColorizerRecord& fill = *document.colorizer;
        colorizerRCPtr = LColorizer::Create(ToColor(fill.color), fill.type, ToColor(fill.endColor),
                                            fill.startX, fill.startY, fill.endX, fill.endY);
    }
    const ImageRef mask = ToImageRef(mFolder, document.mask, document.width, document.height);
    // Without a modifier in the document the factor is 1.0. The default is applied here, so the
    // document struct can still tell a missing value from a written 1.0.
    const float alphaModifier = document.alphaModifier.value_or(1.0f);
    // The image decides the kind of part: with one, a colorizer only accompanies it; without one,
    // the colorizer is the content and the size has to be passed separately, as no ImageRef
    // carries it.
    if (document.image) {
        const ImageRef image = ToImageRef(mFolder, document.image, document.width, document.height);
        return LVisualPartDescriptor::CreateNamed(document.name, image, document.resize, colorizerRCPtr,
                                                  alphaModifier, mask);
    }
    return LVisualPartDescriptor::CreateNamedColorizer(document.name, colorizerRCPtr, document.width,
                                                       document.height, document.resize, alphaModifier, mask);
}

RCPtr<LNonClientList> JsonSkinStorageBackend::BuildSharedNonClientList(const NonClientListDocument& document)
{
    std::vector<RCPtr<LDockedPart>> parts;
    parts.reserve(document.entries.size());
    // A part whose document cannot be had still takes its place in the frame, without a
    // part, so the other parts keep their places.
    for (const NonClientListDocument::Entry& entry : document.entries)
        parts.push_back(LDockedPart::Create(LoadSharedPart(entry.partName), entry.placement));
    return LNonClientList::CreateNamed(document.name, parts);
}

RCPtr<LLookDescriptorBase> JsonSkinStorageBackend::BuildSharedLook(const LookDocument& document)
{
    // The client part is docked to all four edges without a size of its own, whatever the document
    // says: one written with only the left edge and a width of 40 loses the width and gains the
    // other three edges. The remaining placement values stay as read. The change is made on a
    // copy, as the document is const.
    DockPlacement clientPlacement = document.clientPlacement;
    clientPlacement.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
    clientPlacement.hasWidth = false;
    clientPlacement.width = 0;
    clientPlacement.hasHeight = false;
    clientPlacement.height = 0;
    const RCPtr<LDockedPart> clientRCPtr = LDockedPart::Create(LoadSharedPart(document.clientPartName), clientPlacement);

    // A look that names a frame or a label part it cannot have is no look at all.
    RCPtr<LNonClientList> nonClientListRCPtr;
    if (document.nonClientListName) {
        nonClientListRCPtr = LoadSharedNonClientList(*document.nonClientListName);
        if (!nonClientListRCPtr)
            return nullptr;
    }
    RCPtr<LLookTextDescriptor> textRCPtr;
    if (document.text) {
        RCPtr<LVisualPartDescriptor> textPartRCPtr = LoadSharedPart(document.text->partName);
        if (!textPartRCPtr)
            return nullptr;
        textRCPtr = RCPtr<LLookTextDescriptor>(new LLookTextDescriptor(document.text->rect, textPartRCPtr, nullptr));
    }
    // A null frame or text here means that the document named none, because a failed load has
    // already returned above.
    return LLookDescriptorBase::CreateNamed(document.name, clientRCPtr, nonClientListRCPtr, textRCPtr);
}

} // namespace QS
