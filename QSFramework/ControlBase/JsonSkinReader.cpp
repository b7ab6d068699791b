/*
 * Turns one parsed skin document into the framework's descriptor objects. The shared components
 * are built bottom-up, colorizers, parts, non-client lists, looks and then control skins, and each
 * goes into a map by name where later elements look it up. The application, application skin or
 * control skin is built on top of them, and its sub-controls lead through their control skins to
 * further sub-controls. A sub-control can take its control skin from a separate file, which runs a
 * nested reader on that file with the same cache. Faults in the document are thrown from wherever
 * they are found, and the load functions that create the readers turn them into QS_E_FAIL.
 */
#include "QSFramework/ControlBase/JsonSkinReader.h"

#include <algorithm>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlIdentifier.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinValues.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"

namespace QS {

using namespace JsonSkin;

namespace {

// One count for all readers rather than a member: a separately stored control skin is read by a
// new JsonSkinReader, and nesting that passes through several documents must still add up. It is a
// plain static without locking, which fits the user-interface-thread rule of the loaders.
int32_t& SubControlDepth()
{
    static int32_t depth = 0;
    return depth;
}

// Holds a control skin in the set for as long as it is being read.
class ControlSkinReading {
public:
    explicit ControlSkinReading(std::set<ControlSkinKey>& beingRead) : mBeingRead(beingRead) {}
    // A copy would erase the same set entry a second time through an iterator that is no longer
    // valid.
    ControlSkinReading(const ControlSkinReading&) = delete;
    ControlSkinReading& operator=(const ControlSkinReading&) = delete;
    ~ControlSkinReading()
    {
        // After a refused Enter, mPosition points at the entry of the outer reading that is still
        // under way. Erasing it here would lift that reading's guard too early, so only the object
        // that inserted an entry removes it.
        if (mEntered)
            mBeingRead.erase(mPosition);
    }

    // False, nothing entered, when that control skin is being read already.
    bool Enter(ControlSkinKey key)
    {
        // On a duplicate, insert gives the position of the existing entry and false. The stored
        // position stays good while nested readings come and go, because a std::set keeps its
        // iterators valid when other elements are inserted or erased.
        auto [position, inserted] = mBeingRead.insert(std::move(key));
        mPosition = position;
        mEntered = inserted;
        return inserted;
    }

private:
    std::set<ControlSkinKey>& mBeingRead;
    std::set<ControlSkinKey>::iterator mPosition;
    bool mEntered = false;
};

// Counts one level of sub-control nesting for as long as the object lives, so the count also falls
// back when an exception unwinds the reading.
class SubControlLevel {
public:
    explicit SubControlLevel(const Json& element)
    {
        // The test comes before the increment because a constructor that throws gets no destructor
        // call; counting first would leave the level raised for every later load in the process.
        // With kMaxSubControlDepth levels open, the next one is refused.
        if (SubControlDepth() >= JsonSkinReader::kMaxSubControlDepth)
            ThrowTypeError(1000, "sub-controls nested too deeply", element);
        ++SubControlDepth();
    }
    SubControlLevel(const SubControlLevel&) = delete;
    SubControlLevel& operator=(const SubControlLevel&) = delete;
    ~SubControlLevel() { --SubControlDepth(); }
};

[[noreturn]] void ThrowControlSkinNotLoaded(const Json& where) { ThrowTypeError(1000, "failed to load control skin", where); }

// A leading '*' marks a component that is not created under its name: "*1" is anonymous, "Knob" is
// not, and neither is an empty name. The readers still enter anonymous components in their maps,
// so the document can refer to them by the full name with the '*'.
bool IsAnonymous(const WString& name) { return name.GetLength() > 0 && name.GetString()[0] == QSW('*'); }

Color ColorOf(const float (&rgba)[4]) { return Color(rgba[0], rgba[1], rgba[2], rgba[3]); }

// Appends to the array without clearing it, so callers pass a fresh one. It returns the same array
// so that it can be filled within an argument list.
RCPtrArray<LControlDescriptor>& Fill(RCPtrArray<LControlDescriptor>& array,
                                     const std::vector<RCPtr<LControlDescriptor>>& descriptors)
{
    for (const RCPtr<LControlDescriptor>& descriptorRCPtr : descriptors)
        array.Add(descriptorRCPtr);
    return array;
}

} // namespace

JsonSkinReader::JsonSkinReader(const WString& storageFolder, const nlohmann::json& document,
                               SeparateSkinCache& separateSkinCache)
    : mStorageFolder(storageFolder), mDocument(document), mSeparateSkinCache(separateSkinCache)
{
}

// Empties the reader's map by moving it out, so it belongs after the reading:
// FindInternalControlSkin looks skins up there while sub-controls are being built.
ControlSkinMap JsonSkinReader::TakeControlSkinMap() { return std::move(mControlSkins); }

// Control skins come in through the shared components before the application skins that place
// them. The caller fetches them separately with TakeControlSkinMap.
RCPtr<LApplicationDescriptor> JsonSkinReader::ReadApplication()
{
    ReadSharedComponents();
    // The id and wording are those the JSON library uses when value() is called on something that
    // is not an object, so a root such as an array is reported in the same style.
    if (!mDocument.is_object())
        ThrowTypeError(306, std::string("cannot use value() with ") + mDocument.type_name(), mDocument);
    WString name(QSW("Application"));
    if (const Json* value = Optional(mDocument, "name"))
        name = ReadString(*value);
    Array<uint32_t> locales;
    if (const Json* value = Optional(mDocument, "locales"))
        ForEachPlain(*value, [&locales](const Json& item) { locales.Add(ReadUnsigned(item)); });
    RCPtrArray<LAppSkin> skins;
    if (const Json* value = Optional(mDocument, "skins"))
        ReadAppSkins(*value, skins);

    const WString skinningName(SkinDocumentNames::kFrameworkSkinningSkin);
    bool hasSkinning = false;
    // Runs over the skins that were really loaded, not over the names in the text. A skinning skin
    // listed there but left out by ReadAppSkin therefore gets another try below.
    for (const RCPtr<LAppSkin>& skinRCPtr : skins)
        hasSkinning = hasSkinning || skinRCPtr->GetSkinName().name.Equals(skinningName);
    if (!hasSkinning) {
        // The skin tools' own skin lives in a document of its own; without it the
        // application simply has no such skin.
        RCPtr<LAppSkin> skinningRCPtr;
        if (LoadAppSkinDocument(skinningRCPtr, mStorageFolder,
                                skinningName + WString(SkinDocumentNames::kAppSkinExtension)) >= 0 &&
            skinningRCPtr)
            skins.Add(skinningRCPtr);
    }

    RCPtr<LApplicationDescriptor> applicationRCPtr = LApplicationDescriptor::Create(name, skins);
    // With a missing or empty "locales" the descriptor keeps what Create gave it.
    if (locales.GetCount() > 0)
        applicationRCPtr->SetLocales(locales);
    return applicationRCPtr;
}

// The root object is itself the body of the skin, and the name comes from the caller, who derives
// it from the file name. A "name" in the document has no effect here.
RCPtr<LAppSkin> JsonSkinReader::ReadAppSkinDocument(const WString& skinName)
{
    ReadSharedComponents();
    mSkinSuffixes.RemoveAll();
    const SkinBody body = ReadAppSkinBody(skinName, mDocument);
    // The skin is created without controls because each control must be given a pointer to it
    // first; the controls are then added one by one in document order.
    RCPtr<LAppSkin> skinRCPtr = LAppSkin::Create(AppSkinName(skinName, body.suffixes), body.fontRCPtr,
                                                 body.stringTableRCPtr, RCPtrArray<LControlDescriptor>());
    for (const RCPtr<LControlDescriptor>& descriptorRCPtr : body.controls) {
        descriptorRCPtr->SetAppSkin(skinRCPtr.Get());
        skinRCPtr->GetDescriptors().Add(descriptorRCPtr);
    }
    return skinRCPtr;
}

// The root object describes a single control skin. Class and skin name are those the caller
// searched for, not values read from the document, so the result fits the cache key whatever the
// text says.
RCPtr<LSkinDescriptor> JsonSkinReader::ReadControlSkinDocument(const WString& className, const WString& skinName)
{
    ReadSharedComponents();
    RCPtr<LookDescriptorList> looksRCPtr = ReadLookList(Required(mDocument, "lookList"));
    RCPtr<LSkinDescriptor> skinRCPtr = CreateSkinDescriptor(skinName, className, WString(), WString(), WString());
    skinRCPtr->SetLooks(looksRCPtr);
    if (const Json* value = Optional(mDocument, "subControls")) {
        const DescriptorList children = ReadSubControls(*value, className, skinName);
        // Each child is tied to the identifier for this class, skin and child name. Where Get
        // gives none, the child keeps the identifier state it was built with.
        for (const RCPtr<LControlDescriptor>& childRCPtr : children) {
            if (RCPtr<LControlIdentifier> identifierRCPtr =
                    LControlIdentifier::Get(className, skinName, childRCPtr->GetName()))
                childRCPtr->SetIdentifier(identifierRCPtr);
        }
        // A separately stored skin keeps its children in document order.
        RCPtrArray<LControlDescriptor> array;
        skinRCPtr->SetChildren(Fill(array, children));
    }
    return skinRCPtr;
}

// Fills the maps that the rest of the reader depends on, so each public Read method calls it
// first. The four component maps start empty; mControlSkins is not cleared. The "controls" come
// last because they need the looks, and they are read before any application skin of this document
// has set its suffixes.
void JsonSkinReader::ReadSharedComponents()
{
    mColorizers.clear();
    mParts.clear();
    mNonClientLists.clear();
    mLooks.clear();
    // Each kind names only kinds read before it, so the order is fixed whatever the
    // order of the arrays in the text.
    if (const Json* value = Optional(mDocument, "colorizers"))
        ReadColorizers(*value);
    if (const Json* value = Optional(mDocument, "parts"))
        ReadParts(*value);
    if (const Json* value = Optional(mDocument, "nonClientLists"))
        ReadNonClientLists(*value);
    if (const Json* value = Optional(mDocument, "looks"))
        ReadLooks(*value);
    if (const Json* value = Optional(mDocument, "controls"))
        ReadControlSkins(*value);
}

void JsonSkinReader::ReadColorizers(const Json& list)
{
    // Colorizers refer to no other component, which is why they can be read first.
    for (const Json& element : ExpectArray(list)) {
        const WString name = ReadString(Required(element, "name"));
        const ColorizerRecord record = ReadColorizerFill(element);
        const Color color = ColorOf(record.color);
        const Color endColor = ColorOf(record.endColor);
        RCPtr<LColorizer> colorizerRCPtr;
        if (!IsAnonymous(name))
            colorizerRCPtr = LColorizer::CreateNamed(name, color, record.type, endColor, record.startX,
                                                     record.startY, record.endX, record.endY);
        // Reached for an anonymous name and also when CreateNamed gives nothing back. Either way
        // the map gets a usable colorizer; the parts, non-client lists and looks below follow the
        // same pattern.
        if (!colorizerRCPtr)
            colorizerRCPtr = LColorizer::Create(color, record.type, endColor, record.startX, record.startY,
                                                record.endX, record.endY);
        // The first entry of a name is the one the document's references mean.
        mColorizers.emplace(name, colorizerRCPtr);
    }
}

// Builds each part from an image, a colorizer or both, with an optional mask. The colorizers must
// already be in their map.
void JsonSkinReader::ReadParts(const Json& list)
{
    for (const Json& element : ExpectArray(list)) {
        const WString name = ReadString(Required(element, "name"));
        const int32_t width = ReadInteger(Required(element, "width"));
        const int32_t height = ReadInteger(Required(element, "height"));
        const int32_t resize = ReadResize(Required(element, "resize"));

        // An image or mask area: the file found for the name and the part's rectangle at
        // the given place in it.
        auto readImage = [&](const char* fileKey, const char* xKey, const char* yKey, const char* emptyText,
                             const char* missingText) {
            // Returned unchanged when the key is absent. Its empty file is how the code below
            // recognises that there is no image.
            ImageRef image;
            const Json* file = Optional(element, fileKey);
            if (file == nullptr)
                return image;
            const WString fileName = ReadString(*file);
            // A key that is present but empty is an error, unlike an absent key, which simply
            // means no image or mask.
            if (fileName.IsEmpty())
                ThrowTypeError(1000, emptyText, *file);
            // For the resource folder the location is "::" plus the name without a test, so the
            // missing-file error can arise only for a folder on disk.
            const WString location = ResolveImageDocumentPath(mStorageFolder, fileName);
            if (location.IsEmpty())
                ThrowTypeError(1000, missingText, *file);
            image.file = location;
            // The coordinates are required only once a file is named.
            image.x = ReadInteger(Required(element, xKey));
            image.y = ReadInteger(Required(element, yKey));
            // The area has the size of the part: with width 16, height 8 and imageLocX 32 it is 16
            // wide and 8 high, starting at x 32 of the file. Several parts can thus share one
            // image file.
            image.width = width;
            image.height = height;
            return image;
        };

        const ImageRef image = readImage("imageFile", "imageLocX", "imageLocY", "'imageFile' is defined but empty",
                                         "image file could not be found");
        RCPtr<LColorizer> colorizerRCPtr;
        if (const Json* value = Optional(element, "colorizer")) {
            auto found = mColorizers.find(ReadString(*value));
            if (found == mColorizers.end())
                ThrowTypeError(1000, "colorizer not found", *value);
            colorizerRCPtr = found->second;
        }
        // A part must have something to draw. A mask alone does not count, and a colorizer next to
        // an image is allowed and is passed along with it.
        if (image.file.IsEmpty() && !colorizerRCPtr)
            ThrowTypeError(1000, "neither 'colorizer' nor 'imageFile' is defined", element);
        // 1.0 stands in for a missing "colorizerAlphaMod"; the value is read and passed on even if
        // the part has no colorizer.
        float alphaModifier = 1.0f;
        if (const Json* value = Optional(element, "colorizerAlphaMod"))
            alphaModifier = ReadReal(*value);
        const ImageRef mask = readImage("maskFile", "maskLocX", "maskLocY", "'maskFile' is defined but empty",
                                        "mask file could not be found");

        RCPtr<LVisualPartDescriptor> partRCPtr;
        // With an image, the size travels inside the ImageRef. Without one, width and height must
        // be passed separately, and the check above guarantees that the colorizer is there.
        if (!image.file.IsEmpty()) {
            if (!IsAnonymous(name))
                partRCPtr = LVisualPartDescriptor::CreateNamed(name, image, resize, colorizerRCPtr, alphaModifier, mask);
            if (!partRCPtr)
                partRCPtr = LVisualPartDescriptor::Create(image, resize, colorizerRCPtr, alphaModifier, mask);
        } else {
            if (!IsAnonymous(name))
                partRCPtr = LVisualPartDescriptor::CreateNamedColorizer(name, colorizerRCPtr, width, height, resize,
                                                                        alphaModifier, mask);
            if (!partRCPtr)
                partRCPtr =
                    LVisualPartDescriptor::CreateColorizer(colorizerRCPtr, width, height, resize, alphaModifier, mask);
        }
        // As with colorizers, the first part of a name stays; a later one is still read and
        // checked, and its faults still throw.
        mParts.emplace(name, partRCPtr);
    }
}

// Pairs each named part with a placement of its own, so one part can be docked several times in
// different places. The "parts" array is required but may be empty.
void JsonSkinReader::ReadNonClientLists(const Json& list)
{
    for (const Json& element : ExpectArray(list)) {
        const WString name = ReadString(Required(element, "name"));
        std::vector<RCPtr<LDockedPart>> dockedParts;
        for (const Json& docked : ExpectArray(Required(element, "parts"))) {
            const Json& partName = Required(docked, "name");
            auto found = mParts.find(ReadString(partName));
            if (found == mParts.end())
                ThrowTypeError(1000, "part not found", partName);
            dockedParts.push_back(LDockedPart::Create(found->second, ReadDockPlacement(docked)));
        }
        // Only a view of dockedParts, so the vector must stay alive and unchanged until the list
        // has been created.
        const std::span<const RCPtr<LDockedPart>> parts(dockedParts);
        RCPtr<LNonClientList> listRCPtr;
        if (!IsAnonymous(name))
            listRCPtr = LNonClientList::CreateNamed(name, parts);
        if (!listRCPtr)
            listRCPtr = LNonClientList::Create(parts);
        mNonClientLists.emplace(name, listRCPtr);
    }
}

// Joins a client part, an optional non-client list and an optional text area into a look. The
// parts and non-client lists must have been read before.
void JsonSkinReader::ReadLooks(const Json& list)
{
    for (const Json& element : ExpectArray(list)) {
        const WString name = ReadString(Required(element, "name"));

        const Json& client = Required(element, "clientPart");
        const Json& clientName = Required(client, "name");
        auto clientPart = mParts.find(ReadString(clientName));
        if (clientPart == mParts.end())
            ThrowTypeError(1000, "part not found", clientName);
        // The client part has its own placement reader, which pins all four edges instead of
        // taking them from the document as ReadDockPlacement does for non-client parts.
        RCPtr<LDockedPart> clientRCPtr = LDockedPart::Create(clientPart->second, ReadClientDockPlacement(client));

        // Stays empty when the look names no list. A name that is given but unknown is an error,
        // not an empty list.
        RCPtr<LNonClientList> nonClientRCPtr;
        if (const Json* value = Optional(element, "nonClientList")) {
            auto found = mNonClientLists.find(ReadString(*value));
            if (found == mNonClientLists.end())
                ThrowTypeError(1000, "non-client list not found", *value);
            nonClientRCPtr = found->second;
        }

        RCPtr<LLookTextDescriptor> textRCPtr;
        if (const Json* value = Optional(element, "text")) {
            const LookTextRecord record = ReadLookText(*value);
            // The text area is bound to a part by name, looked up in the same map as the client
            // part but with an error text of its own.
            auto found = mParts.find(record.partName);
            if (found == mParts.end())
                ThrowTypeError(1000, "text foreground client part not found", *value);
            // No font of its own: the text descriptor takes the default one.
            textRCPtr = RCPtr<LLookTextDescriptor>(
                new LLookTextDescriptor(record.rect, found->second, ConstRCPtr<LFontDescriptor>()));
        }

        RCPtr<LLookDescriptorBase> baseRCPtr;
        if (!IsAnonymous(name))
            baseRCPtr = LLookDescriptorBase::CreateNamed(name, clientRCPtr, nonClientRCPtr, textRCPtr);
        if (!baseRCPtr)
            baseRCPtr = LLookDescriptorBase::Create(clientRCPtr, nonClientRCPtr, textRCPtr);
        // The map holds the outer descriptor, and ReadLookList hands out this same object to every
        // control skin that names the look.
        mLooks.emplace(name, LLookDescriptor::Create(baseRCPtr));
    }
}

void JsonSkinReader::ReadControlSkins(const Json& list)
{
    for (const Json& element : ExpectArray(list)) {
        // An entry that FindInternalControlSkin has already read on demand is read again here. The
        // emplace below then keeps the earlier descriptor when the keys are equal, so the map
        // still holds the one that sub-controls were assigned.
        RCPtr<LSkinDescriptor> skinRCPtr = ReadControlSkin(element);
        // The key is taken from the finished descriptor, including its own suffix list, and not
        // from the JSON text.
        ControlSkinKey key = ControlSkinKey::Of(skinRCPtr->GetOwnerName(), skinRCPtr->GetSkinName(), skinRCPtr->GetStringList());
        mControlSkins.emplace(std::move(key), skinRCPtr);
    }
}

// Reads one entry of "controls". Its sub-controls may call back here through
// FindInternalControlSkin for a skin that has not been read yet.
RCPtr<LSkinDescriptor> JsonSkinReader::ReadControlSkin(const Json& element)
{
    const WString className = ReadString(Required(element, "class"));
    const WString skinName = ReadString(Required(element, "skin"));
    ControlSkinReading reading(mControlSkinsBeingRead);
    // Stops skins that contain each other. If A places B and B places A, the readings enter A,
    // then B, and the second A is refused with an error instead of recursing. The guard leaves the
    // set again on every way out, also by exception.
    if (!reading.Enter(ControlSkinKey{className, skinName, {}}))
        ThrowControlSkinNotLoaded(element);
    RCPtr<LookDescriptorList> looksRCPtr = ReadLookList(Required(element, "lookList"));
    RCPtr<LSkinDescriptor> skinRCPtr = CreateSkinDescriptor(skinName, className, WString(), WString(), WString());
    skinRCPtr->SetLooks(looksRCPtr);
    if (const Json* value = Optional(element, "subControls")) {
        DescriptorList ordered = ReadSubControls(*value, className, skinName);
        // The children go by ascending lOrder, and the stable sort leaves equal values in document
        // order: 2, 1, 1 becomes the first 1, the second 1, then 2. GetLayout can be used
        // unchecked because ReadSubControl fails without a "layout".
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const RCPtr<LControlDescriptor>& a, const RCPtr<LControlDescriptor>& b) {
                             return a->GetLayout()->lOrder < b->GetLayout()->lOrder;
                         });
        RCPtrArray<LControlDescriptor> children;
        skinRCPtr->SetChildren(Fill(children, ordered));
    }
    return skinRCPtr;
}

RCPtr<LookDescriptorList> JsonSkinReader::ReadLookList(const Json& list)
{
    RCPtr<LookDescriptorList> looksRCPtr(new LookDescriptorList);
    for (const Json& element : ExpectArray(list)) {
        // A null holds its place so that later looks keep their index: ["Up", null, "Down"] gives
        // three entries with an empty one in the middle.
        if (element.is_null()) {
            looksRCPtr->Add(RCPtr<LLookDescriptor>());
            continue;
        }
        auto found = mLooks.find(ReadString(element));
        if (found == mLooks.end())
            ThrowTypeError(1000, "look not found", element);
        looksRCPtr->Add(found->second);
    }
    return looksRCPtr;
}

void JsonSkinReader::ReadAppSkins(const Json& list, RCPtrArray<LAppSkin>& skins)
{
    // ReadAppSkin returns an empty pointer for a skin whose own document could not be loaded; such
    // a skin is dropped and the others are kept.
    for (const Json& element : ExpectArray(list)) {
        if (RCPtr<LAppSkin> skinRCPtr = ReadAppSkin(element))
            skins.Add(skinRCPtr);
    }
}

RCPtr<LAppSkin> JsonSkinReader::ReadAppSkin(const Json& element)
{
    const WString name = ReadString(Required(element, "name"));
    // Clears what the previous skin of the list left behind, or its suffixes would steer this
    // skin's search for separate control skins.
    mSkinSuffixes.RemoveAll();
    // Any one of these keys makes the entry a complete skin in place, and its file is then not
    // looked for. A fault in such a body throws and fails the whole application document, whereas
    // a bad file of its own only costs that one skin.
    const bool hasBody = Optional(element, "suffixes") != nullptr || Optional(element, "font") != nullptr ||
                         Optional(element, "stringTable") != nullptr || Optional(element, "subControls") != nullptr;
    if (hasBody) {
        const SkinBody body = ReadAppSkinBody(name, element);
        RCPtrArray<LControlDescriptor> controls;
        return LAppSkin::Create(AppSkinName(name, body.suffixes), body.fontRCPtr, body.stringTableRCPtr,
                                Fill(controls, body.controls));
    }
    // A skin given by name only lives in its own document; one that cannot be loaded is
    // left out.
    RCPtr<LAppSkin> skinRCPtr;
    // For the name "Dark" this loads "Dark.appskin". The load uses a reader and a cache of its
    // own, so the file cannot refer to the shared components of this document.
    if (LoadAppSkinDocument(skinRCPtr, mStorageFolder, name + WString(SkinDocumentNames::kAppSkinExtension)) < 0)
        return RCPtr<LAppSkin>();
    return skinRCPtr;
}

// Reads the part that an application skin has in common whether it sits in the application
// document or in its own file. Each key is optional.
JsonSkinReader::SkinBody JsonSkinReader::ReadAppSkinBody(const WString& skinName, const Json& object)
{
    SkinBody body;
    if (const Json* value = Optional(object, "suffixes")) {
        ForEachPlain(*value, [&body](const Json& item) { body.suffixes.Add(ReadString(item)); });
        // Must happen before the sub-controls are read below, because ReadSubControl passes
        // mSkinSuffixes to the search for separate files.
        mSkinSuffixes = body.suffixes;
    }
    // Starts from the default font, so a "font" that gives only a size keeps the default family
    // and style.
    body.fontRCPtr = LFontDescriptor::CreateDefault();
    if (const Json* font = Optional(object, "font")) {
        if (const Json* value = Optional(*font, "family"))
            body.fontRCPtr->SetFamily(ReadString(*value));
        if (const Json* value = Optional(*font, "size"))
            body.fontRCPtr->SetSize(ReadReal(*value));
        if (const Json* value = Optional(*font, "style"))
            body.fontRCPtr->SetStyle(ReadInteger(*value));
    }
    if (const Json* value = Optional(object, "stringTable"))
        body.stringTableRCPtr = ReadStringTable(*value);
    // The top-level controls keep their document order.
    if (const Json* value = Optional(object, "subControls"))
        body.controls = ReadSubControls(*value, WString(), skinName);
    return body;
}

// Gives the descriptors in document order; sorting is left to the caller. One bad element throws
// and the whole list is lost.
JsonSkinReader::DescriptorList JsonSkinReader::ReadSubControls(const Json& list, const WString& ownerClass,
                                                               const WString& ownerSkin)
{
    DescriptorList descriptors;
    for (const Json& element : ExpectArray(list))
        descriptors.push_back(ReadSubControl(element, ownerClass, ownerSkin));
    return descriptors;
}

// Finds the control skin first and then puts the element's own settings on a new descriptor.
// Loading that skin can come back here for its sub-controls, which makes this the recursive step
// of the reader.
RCPtr<LControlDescriptor> JsonSkinReader::ReadSubControl(const Json& element, const WString& ownerClass,
                                                         const WString& ownerSkin)
{
    // Held until the method returns, so it also covers the control skin loaded below, together
    // with everything nested in it.
    const SubControlLevel level(element);
    const WString name = ReadString(Required(element, "name"));
    const WString className = ReadString(Required(element, "class"));
    const WString skinName = ReadString(Required(element, "skin"));
    // Without "storage" only the document's own "controls" are searched.
    bool external = false;
    if (const Json* value = Optional(element, "storage"))
        external = ReadStorageIsExternal(*value);

    RCPtr<LSkinDescriptor> controlSkinRCPtr;
    // A failed load leaves the pointer empty. So does a separately stored skin that is
    // being read further up (the load's cache marks it), so the document's own
    // "controls" may still serve.
    if (external)
        LoadSeparateControlSkin(controlSkinRCPtr, mStorageFolder, className, skinName, mSkinSuffixes,
                                mSeparateSkinCache);
    // Serves both as the normal way for internal skins and as the fallback for external ones. Only
    // when both fail is the sub-control an error.
    if (!controlSkinRCPtr)
        controlSkinRCPtr = FindInternalControlSkin(className, skinName);
    if (!controlSkinRCPtr)
        ThrowControlSkinNotLoaded(element);

    RCPtr<LControlDescriptor> descriptorRCPtr(new LControlDescriptor(className, name, ownerClass, ownerSkin));
    descriptorRCPtr->Assign(controlSkinRCPtr);
    if (const Json* value = Optional(element, "stringTable"))
        descriptorRCPtr->SetStringTable(ReadStringTable(*value));
    if (const Json* value = Optional(element, "createParams"))
        descriptorRCPtr->SetCreateParams(ReadCreateParams(*value));

    RCPtr<LFontDescriptor> fontRCPtr = LFontDescriptor::CreateDefault();
    // Inheriting is the default even if a "font" is given: one that sets only a size still
    // inherits unless "inheritsFromParent" is false.
    bool inherits = true;
    if (const Json* font = Optional(element, "font")) {
        fontRCPtr = LFontDescriptor::CreateDefault();
        if (const Json* value = Optional(*font, "inheritsFromParent"))
            inherits = ReadBool(*value);
        if (const Json* value = Optional(*font, "sizeIsRelative"))
            fontRCPtr->SetSizeIsRelative(ReadBool(*value));
        if (const Json* value = Optional(*font, "family"))
            fontRCPtr->SetFamily(ReadString(*value));
        if (const Json* value = Optional(*font, "size"))
            fontRCPtr->SetSize(ReadReal(*value));
        if (const Json* value = Optional(*font, "style"))
            fontRCPtr->SetStyle(ReadInteger(*value));
        if (const Json* value = Optional(*font, "xOverflow"))
            fontRCPtr->SetXOverflow(ReadOverflow(*value));
        if (const Json* value = Optional(*font, "yOverflow"))
            fontRCPtr->SetYOverflow(ReadOverflow(*value));
    }
    descriptorRCPtr->SetFont(fontRCPtr);
    descriptorRCPtr->SetFontInheritsFromParent(inherits);

    // An equal layout already held stays: SetLayout keeps it.
    descriptorRCPtr->SetLayout(ReadLayout(Required(element, "layout")));
    return descriptorRCPtr;
}

// Gives the control skin of the document for a class and skin name, reading it on demand, or an
// empty pointer when there is none. The descriptor is shared by all sub-controls that use it.
RCPtr<LSkinDescriptor> JsonSkinReader::FindInternalControlSkin(const WString& className, const WString& skinName)
{
    // Suffixes play no part here; the empty list matches the key that ReadControlSkin guards its
    // reading with.
    ControlSkinKey key{className, skinName, {}};
    auto found = mControlSkins.find(key);
    if (found != mControlSkins.end())
        return found->second;
    // Not read yet (a skin listed after the one that places it): the first entry of
    // that class and skin is read now.
    const Json* controls = Optional(mDocument, "controls");
    if (controls == nullptr)
        return RCPtr<LSkinDescriptor>();
    const Json* match = nullptr;
    ForEachPlain(*controls, [&](const Json& element) {
        // Returning from the lambda ends only this call and not the loop, so once an entry is
        // found the remaining ones are passed over here. Entries ahead of the match must have a
        // readable "class" and "skin", or the search throws.
        if (match != nullptr)
            return;
        const WString elementClass = ReadString(Required(element, "class"));
        const WString elementSkin = ReadString(Required(element, "skin"));
        if (elementClass.Equals(className) && elementSkin.Equals(skinName))
            match = &element;
    });
    if (match == nullptr)
        return RCPtr<LSkinDescriptor>();
    // The skin enters the map only when it is complete. A circular reference therefore does not
    // find it there and ends at the guard in ReadControlSkin.
    RCPtr<LSkinDescriptor> skinRCPtr = ReadControlSkin(*match);
    mControlSkins.emplace(std::move(key), skinRCPtr);
    return skinRCPtr;
}

// Builds a table of entries by id, each with an optional help text and its texts by locale.
// "strings" must be present for each id.
RCPtr<LStringTable> JsonSkinReader::ReadStringTable(const Json& list)
{
    LStringTable::EntryMap entries;
    for (const Json& element : ExpectArray(list)) {
        const WString id = ReadString(Required(element, "id"));
        LStringTable::Entry entry;
        if (const Json* value = Optional(element, "help"))
            entry.help = ReadString(*value);
        ForEachPlain(Required(element, "strings"), [&entry](const Json& item) {
            const uint32_t locale = ReadUnsigned(Required(item, "lcid"));
            WString text = ReadString(Required(item, "text"));
            // The first text of a locale counts.
            entry.texts.emplace(locale, std::move(text));
        });
        entries.emplace(id, std::move(entry));
    }
    return LStringTable::Create(entries);
}

// Passes each value on as a string together with its type; nothing is converted or checked against
// the type here.
RCPtr<LCreateParamTable> JsonSkinReader::ReadCreateParams(const Json& list)
{
    // Checked before the table is created, so a value that is not an array throws at once.
    const Json& elements = ExpectArray(list);
    RCPtr<LCreateParamTable> tableRCPtr;
    LCreateParamTable::Create(tableRCPtr, LCreateParamTable::ParamMap());
    for (const Json& element : elements) {
        const WString id = ReadString(Required(element, "id"));
        const int32_t type = ReadCreateParamType(Required(element, "type"));
        const WString value = ReadString(Required(element, "value"));
        tableRCPtr->SetParam(id, value, static_cast<CreateParamType>(type));
    }
    return tableRCPtr;
}

// Each key read here is required. A layout has no defaults in the document, and one missing key
// fails the sub-control.
RCPtr<LLayoutDescriptor> JsonSkinReader::ReadLayout(const Json& object)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    layoutRCPtr->clip = ReadBool(Required(object, "clip"));
    layoutRCPtr->zOrder = ReadInteger(Required(object, "zOrder"));
    layoutRCPtr->tabStop = ReadInteger(Required(object, "tabStop"));
    layoutRCPtr->visible = ReadBool(Required(object, "visible"));
    layoutRCPtr->lOrder = ReadInteger(Required(object, "lOrder"));
    // The last argument is the index into the per-axis arrays of the layout: 0 for x, 1 for y.
    ReadPlacement(Required(object, "xPlacement"), *layoutRCPtr, 0);
    ReadPlacement(Required(object, "yPlacement"), *layoutRCPtr, 1);
    return layoutRCPtr;
}

// Reads position, size and limits of one axis into local records and stores them only at the end,
// so a fault on the way leaves that axis of the layout as it was.
void JsonSkinReader::ReadPlacement(const Json& object, LLayoutDescriptor& layout, int axis)
{
    const Json& position = Required(object, "position");
    LLayoutDescriptor::PositionRecord positionRecord;
    positionRecord.anchor = ReadReal(Required(position, "anchor"));
    const bool docked = ReadBool(Required(position, "docked"));
    const WString positionReference = ReadString(Required(position, "reference"));
    positionRecord.relOffset = ReadReal(Required(position, "relOffset"));
    positionRecord.absOffset = ReadInteger(Required(position, "absOffset"));
    if (positionReference.Equals(QSW("parent"))) {
        positionRecord.reference = PositionReference::Parent;
    } else if (positionReference.Equals(QSW("client"))) {
        positionRecord.reference = PositionReference::Client;
    } else {
        // Any word other than the two above is taken as the name of a sibling, so this form cannot
        // name a sibling called "parent" or "client". Whether such a sibling exists is not checked
        // here.
        positionRecord.reference = PositionReference::Sibling;
        positionRecord.name = positionReference;
    }

    const Json& size = Required(object, "size");
    LLayoutDescriptor::SizeRecord sizeRecord;
    const WString sizeReference = ReadString(Required(size, "reference"));
    sizeRecord.relOffset = ReadReal(Required(size, "relOffset"));
    sizeRecord.absOffset = ReadInteger(Required(size, "absOffset"));
    // The prefixes are five characters each and count only after the plain words.
    static const WString kWidthOf(QSW("~WID~"));
    static const WString kHeightOf(QSW("~HGT~"));
    static const WString kPositionOf(QSW("~POS~"));
    if (sizeReference.Equals(QSW("parent"))) {
        sizeRecord.reference = SizeReference::Parent;
    } else if (sizeReference.Equals(QSW("client"))) {
        sizeRecord.reference = SizeReference::Client;
    } else if (sizeReference.Equals(QSW("self"))) {
        sizeRecord.reference = SizeReference::Self;
    } else if (sizeReference.StartsWith(kWidthOf)) {
        // "~WID~list" refers to the width of the sibling "list": the five characters of the prefix
        // are cut off and the rest is the name. "~HGT~" does the same for the height, whichever
        // axis is being read.
        sizeRecord.reference = SizeReference::SiblingWidth;
        sizeRecord.name = sizeReference.MidFrom(kWidthOf.GetLength());
    } else if (sizeReference.StartsWith(kHeightOf)) {
        sizeRecord.reference = SizeReference::SiblingHeight;
        sizeRecord.name = sizeReference.MidFrom(kHeightOf.GetLength());
    } else if (sizeReference.StartsWith(kPositionOf)) {
        // Gives the same result as a bare name but also reaches siblings whose names are reserved
        // words: "~POS~parent" is the sibling "parent", while "parent" alone is the parent itself.
        sizeRecord.reference = SizeReference::Sibling;
        sizeRecord.name = sizeReference.MidFrom(kPositionOf.GetLength());
    } else {
        sizeRecord.reference = SizeReference::Sibling;
        sizeRecord.name = sizeReference;
    }

    auto readLimit = [](const Json& limit) {
        LLayoutDescriptor::LimitRecord record;
        const WString reference = ReadString(Required(limit, "reference"));
        record.relOffset = ReadReal(Required(limit, "relOffset"));
        record.absOffset = ReadInteger(Required(limit, "absOffset"));
        // Limits know only "self" and "children" as special words. Anything else, even "parent" or
        // a prefixed name, is kept unchanged as the name of a child.
        if (reference.Equals(QSW("self"))) {
            record.reference = LimitReference::Self;
        } else {
            record.reference = LimitReference::Child;
            // "children" is replaced by the layout's own marker for all children, so the word from
            // the document does not end up in the record as a child's name.
            record.name = reference.Equals(QSW("children")) ? WString(LLayoutDescriptor::kAllChildren) : reference;
        }
        return record;
    };
    LLayoutDescriptor::LimitRecord minRecord = readLimit(Required(object, "minSize"));
    LLayoutDescriptor::LimitRecord maxRecord = readLimit(Required(object, "maxSize"));

    // From here on nothing reads the document any more, so the records of the axis are stored
    // together.
    layout.docked[axis] = docked;
    layout.position[axis] = positionRecord;
    layout.size[axis] = sizeRecord;
    layout.minSize[axis] = minRecord;
    layout.maxSize[axis] = maxRecord;
}

} // namespace QS
