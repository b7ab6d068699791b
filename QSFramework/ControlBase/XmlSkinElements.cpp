// The elements of the XML skin documents: shared components (colorizers, parts, looks,
// look lists) and the skins with their sub-controls.
#include <algorithm>
#include <span>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/ControlBase/XmlSkinStorageBackend.h"
#include "QSFramework/ControlBase/XmlSkinValues.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {

using namespace XmlSkin;

namespace {

using Attributes = std::vector<std::pair<WString, WString>>;

// Returns the first attribute with this name, or null when the element has none. The pointer leads
// into the caller's attribute list, so it holds only while that list stays unchanged. An attribute
// that is present but empty is still found, so a caller that minds an empty value must test for
// it.
const WString* Find(const Attributes& attributes, const WChar* name)
{
    for (const auto& [attributeName, value] : attributes)
        if (attributeName.Equals(name))
            return &value;
    return nullptr;
}

// An absent attribute leaves the target untouched, so whatever default it held before the call
// survives. The reader runs only on a value that is present, and the cast lets one reader fill
// fields of different arithmetic types.
template <class Read, class Target>
void IfPresent(const Attributes& attributes, const WChar* name, Read read, Target& target)
{
    if (const WString* value = Find(attributes, name))
        target = static_cast<Target>(read(*value));
}

// Splits the text into a kind and a name. The name is cleared first, so it is filled only for a
// sibling: "Screen" gives Parent with no name, while "Knob" gives Sibling with the name "Knob". A
// sibling that is itself called "Parent", "Screen", "Client" or "Active Window" can therefore not
// be referred to by name.
PositionReference ReadPositionReference(const WString& text, WString& name)
{
    name = WString();
    if (text.Equals(QSW("Parent")) || text.Equals(QSW("Screen")))
        return PositionReference::Parent;
    if (text.Equals(QSW("Client")) || text.Equals(QSW("Active Window")))
        return PositionReference::Client;
    name = text;
    return PositionReference::Sibling;
}

// Works like ReadPositionReference with one more reserved word: "Self" makes a control's size
// refer to the control itself. Text outside the reserved words is taken as a sibling's name
// without checking that such a sibling exists.
SizeReference ReadSizeReference(const WString& text, WString& name)
{
    name = WString();
    if (text.Equals(QSW("Parent")) || text.Equals(QSW("Screen")))
        return SizeReference::Parent;
    if (text.Equals(QSW("Client")) || text.Equals(QSW("Active Window")))
        return SizeReference::Client;
    if (text.Equals(QSW("Self")))
        return SizeReference::Self;
    name = text;
    return SizeReference::Sibling;
}

// A size limit refers either to the control itself or to its children, so "Parent" has no special
// meaning here and is read as a child's name. "Children" is replaced by the constant kAllChildren,
// which shares the name field with the names of single children.
LimitReference ReadLimitReference(const WString& text, WString& name)
{
    name = WString();
    if (text.Equals(QSW("Self")))
        return LimitReference::Self;
    name = text.Equals(QSW("Children")) ? WString(LLayoutDescriptor::kAllChildren) : text;
    return LimitReference::Child;
}

// Absolute offsets are written as whole numbers but kept as double, so this adapter gives
// IfPresent a reader of the matching type.
double ReadAbsoluteOffset(const WString& text)
{
    return static_cast<double>(ReadWhole(text));
}

// True only when every listed attribute is present, whatever its value. Callers rely on it to
// dereference the results of Find for the same names without testing each one again.
bool HasAll(const Attributes& attributes, std::initializer_list<const WChar*> names)
{
    for (const WChar* name : names)
        if (Find(attributes, name) == nullptr)
            return false;
    return true;
}

} // namespace

// Dispatches one opening element by its name; the returned kind tells EndSkinElement what has to
// be completed later. Elements that are finished here return Skipped, which does not hide their
// content, since grouping elements return it too. Names are looked up in the maps filled so far,
// so a colorizer must precede the parts that use it, parts must precede looks, and looks must
// precede the list entries that name them.
XmlSkinStorageBackend::Element XmlSkinStorageBackend::StartSkinElement(const WString& name,
                                                                         const Attributes& attributes)
{
    if (name.Equals(QSW("Colorizer"))) {
        ReadColorizer(attributes);
    } else if (name.Equals(QSW("Part"))) {
        ReadPart(attributes);
    } else if (name.Equals(QSW("Look"))) {
        // The same element name has two meanings: inside "Looks" it defines a look, elsewhere it
        // puts a look that is already defined into the current look list.
        if (mInsideLooks)
            return StartLookDefinition(attributes);
        ReadLookListEntry(attributes);
    } else if (name.Equals(QSW("ClientPart"))) {
        // The client part, the text properties and the non-client parts are gathered in members
        // until the look ends. Outside an open definition no look would collect them, so they are
        // passed over.
        if (mDefiningLook)
            ReadClientPart(attributes);
    } else if (name.Equals(QSW("TextProperties"))) {
        if (mDefiningLook)
            ReadTextProperties(attributes);
    } else if (name.Equals(QSW("NonClientParts"))) {
        if (mDefiningLook)
            return StartNonClientParts(attributes);
    } else if (name.Equals(QSW("NonClientPart"))) {
        // The innermost open element has to be the list itself, because mNonClientParts is emptied
        // when that element starts and used up when it ends.
        if (!mOpenElements.empty() && mOpenElements.back() == Element::NonClientParts)
            ReadNonClientPart(attributes);
    } else if (name.Equals(QSW("LookList"))) {
        ReadLookList(attributes);
    } else if (name.Equals(QSW("Skin"))) {
        return StartSkin(attributes);
    } else if (name.Equals(QSW("FontLocale"))) {
        // The locale is remembered for the FontXLat elements that follow, which are compared with
        // it in ReadFontTranslation.
        if (const WString* value = Find(attributes, QSW("LCID")))
            mFontLocale = ReadNumber(*value);
    } else if (name.Equals(QSW("FontXLat"))) {
        ReadFontTranslation(attributes);
    } else if (name.Equals(QSW("CreateParamList"))) {
        // Starts with an empty table. The control receives it only when the element ends, in
        // EndSkinElement.
        LCreateParamTable::Create(mCurrentCreateParams, LCreateParamTable::ParamMap());
        return Element::CreateParamList;
    } else if (name.Equals(QSW("CreateParam"))) {
        const WString* id = Find(attributes, QSW("ID"));
        // A parameter without an ID has no key to be stored under, so collecting is not switched
        // on for it.
        if (id == nullptr)
            return Element::Skipped;
        mParamId = *id;
        const WString* type = Find(attributes, QSW("Type"));
        mParamTypeName = type != nullptr ? *type : WString();
        mCollectingParam = true;
        return Element::CreateParam;
    } else if (name.Equals(QSW("Looks"))) {
        mInsideLooks = true;
        return Element::Looks;
    } else if (name.Equals(QSW("LookLists"))) {
        // Look lists defined here belong to no control.
        mCurrentControl = nullptr;
    }
    // "Colorizers", "Parts" and "Skins" only group; anything else is not of the form.
    return Element::Skipped;
}

// Completes what the matching start left open. Only kinds that hold state between start and end do
// any work here; Skipped and Ignored have nothing to finish.
void XmlSkinStorageBackend::EndSkinElement(Element element)
{
    switch (element) {
    case Element::SubControl:
        EndSubControl();
        break;
    case Element::Skin:
        // Both a root skin and the control skin of a sub-control end here. Only the root is the
        // entry of mSkins at mSkinIndex, so only its end clears the current control. After a
        // sub-control's skin the sub-control must stay current, because its children follow and
        // EndSubControl still needs it. The index is tested before it is used on the array.
        if (mCurrentControl && mSkinIndex >= 0 && static_cast<uint32_t>(mSkinIndex) < mSkins.GetCount() &&
            mSkins[static_cast<uint32_t>(mSkinIndex)] == mCurrentControl)
            mCurrentControl = nullptr;
        break;
    case Element::CreateParamList:
        // Without a current control the table has no owner and is dropped. The member is cleared
        // in either case, so the table cannot reach a later control.
        if (mCurrentControl && mCurrentCreateParams)
            mCurrentControl->SetCreateParams(mCurrentCreateParams);
        mCurrentCreateParams = nullptr;
        break;
    case Element::CreateParam:
        mCollectingParam = false;
        break;
    case Element::LookDefinition:
        EndLookDefinition();
        break;
    case Element::NonClientParts:
        EndNonClientParts();
        break;
    case Element::Looks:
        mInsideLooks = false;
        break;
    case Element::Skipped:
    case Element::Ignored:
        break;
    }
}

// Builds one colorizer and files it under its name for the parts that follow. Name, ColorType and
// Color are required; when one is missing, nothing is made.
void XmlSkinStorageBackend::ReadColorizer(const Attributes& attributes)
{
    const WString* name = Find(attributes, QSW("Name"));
    const WString* typeText = Find(attributes, QSW("ColorType"));
    const WString* colorText = Find(attributes, QSW("Color"));
    if (name == nullptr || typeText == nullptr || colorText == nullptr)
        return;
    // Solid is the fallback for a type text that is neither of the two gradients.
    int32_t type = LColorizer::kSolid;
    if (typeText->Equals(QSW("LinearGradient")))
        type = LColorizer::kLinearGradient;
    else if (typeText->Equals(QSW("RadialGradient")))
        type = LColorizer::kRadialGradient;
    Color color;
    // The UTF-8 text is a temporary that lives until the end of the full expression, long enough
    // for the call that reads it.
    color.SetFromHexText(colorText->ToUtf8().GetString());
    Color endColor;
    float startX = 0.0f, startY = 0.0f, endX = 0.0f, endY = 0.0f;
    // A gradient needs all five of its values; without one it is a solid fill.
    if (type != LColorizer::kSolid &&
        HasAll(attributes, {QSW("GradientEndColor"), QSW("GradientStartX"), QSW("GradientStartY"),
                            QSW("GradientEndX"), QSW("GradientEndY")})) {
        endColor.SetFromHexText(Find(attributes, QSW("GradientEndColor"))->ToUtf8().GetString());
        startX = ReadReal(*Find(attributes, QSW("GradientStartX")));
        startY = ReadReal(*Find(attributes, QSW("GradientStartY")));
        endX = ReadReal(*Find(attributes, QSW("GradientEndX")));
        endY = ReadReal(*Find(attributes, QSW("GradientEndY")));
    } else {
        // Reached by solid fills and by incomplete gradients. A "LinearGradient" without
        // GradientEndY, for instance, becomes a solid fill of Color, and the end colour and the
        // four coordinates keep their initial values.
        type = LColorizer::kSolid;
    }
    // Only a colorizer that was really made is filed. emplace does not overwrite, so a repeated
    // name keeps the entry it already has in this map.
    if (RCPtr<LColorizer> colorizerRCPtr =
            LColorizer::CreateNamed(*name, color, type, endColor, startX, startY, endX, endY))
        mColorizers.emplace(*name, colorizerRCPtr);
}

// Builds a part from an image area, from a colorizer, or from an image with a colorizer as its
// tint. Name, Width, Height and ResizeType are required, and a part with neither an image nor a
// known colorizer is not made.
void XmlSkinStorageBackend::ReadPart(const Attributes& attributes)
{
    const WString* name = Find(attributes, QSW("Name"));
    const WString* widthText = Find(attributes, QSW("Width"));
    const WString* heightText = Find(attributes, QSW("Height"));
    const WString* resizeText = Find(attributes, QSW("ResizeType"));
    if (name == nullptr || widthText == nullptr || heightText == nullptr || resizeText == nullptr)
        return;
    // Text other than "Tile" and "Center" leaves the part stretched.
    int32_t resize = LVisualPartDescriptor::kStretch;
    if (resizeText->Equals(QSW("Tile")))
        resize = LVisualPartDescriptor::kTile;
    else if (resizeText->Equals(QSW("Center")))
        resize = LVisualPartDescriptor::kCenter;
    const int32_t width = ReadNumber(*widthText);
    const int32_t height = ReadNumber(*heightText);

    // An area of an image file: the name lower-cased, resolved, and listed among the
    // images the skin uses.
    auto readImage = [&](const WChar* fileKey, const WChar* xKey, const WChar* yKey, ImageRef& image) {
        // File name and both coordinates are needed together. When one is missing the target stays
        // empty, which stands for no image. Width and height come from the part, so the image and
        // its mask cover areas of the same size: a part of 24 by 24 with MaskLocX 48 takes its
        // mask from columns 48 to 71.
        const WString* file = Find(attributes, fileKey);
        const WString* x = Find(attributes, xKey);
        const WString* y = Find(attributes, yKey);
        if (file == nullptr || file->IsEmpty() || x == nullptr || y == nullptr)
            return false;
        const WString fileName = file->ToLower();
        GetImagePath(image.file, fileName);
        image.x = ReadNumber(*x);
        image.y = ReadNumber(*y);
        image.width = width;
        image.height = height;
        mImageNames.insert(fileName);
        return true;
    };
    ImageRef image;
    const bool hasImage = readImage(QSW("ImageFile"), QSW("ImageLocX"), QSW("ImageLocY"), image);
    RCPtr<LColorizer> colorizerRCPtr;
    if (const WString* colorizerName = Find(attributes, QSW("ColorizerName"))) {
        // An unknown colorizer name is treated like a missing one. With an image the part is then
        // made without a tint; without an image it is not made at all.
        const auto found = mColorizers.find(*colorizerName);
        if (found != mColorizers.end())
            colorizerRCPtr = found->second;
    }
    if (!hasImage && !colorizerRCPtr)
        return;
    // A factor of 1 leaves the tint's opacity as it is when the attribute is absent.
    float alphaModifier = 1.0f;
    IfPresent(attributes, QSW("ColorizerAlphaMod"), ReadReal, alphaModifier);
    ImageRef mask;
    // The result is not needed: a mask that could not be read stays an empty reference, meaning no
    // mask.
    readImage(QSW("ColorizerMaskFile"), QSW("MaskLocX"), QSW("MaskLocY"), mask);

    // An image decides which request is used, even when a colorizer is given as well. Only the
    // colorizer request is passed a width and height, since an image already carries them in its
    // area.
    RCPtr<LVisualPartDescriptor> partRCPtr =
        hasImage ? LVisualPartDescriptor::CreateNamed(*name, image, resize, colorizerRCPtr, alphaModifier, mask)
                 : LVisualPartDescriptor::CreateNamedColorizer(*name, colorizerRCPtr, width, height, resize,
                                                               alphaModifier, mask);
    // The request answers null for an empty name, for "*" and for a name registered with other
    // values. Such a part is not filed, so looks that name it find nothing unless an earlier
    // element filed that name.
    if (partRCPtr)
        mParts.emplace(*name, partRCPtr);
}

// Opens a look and clears the pieces that its child elements will fill in, so nothing carries over
// from the look before. The look itself is made in EndLookDefinition, once its content has been
// read.
XmlSkinStorageBackend::Element XmlSkinStorageBackend::StartLookDefinition(const Attributes& attributes)
{
    const WString* name = Find(attributes, QSW("Name"));
    // A look already known keeps its first definition; one inside another is not read.
    if (mDefiningLook || name == nullptr || name->IsEmpty() || LLookDescriptorBase::Find(*name, false))
        return Element::Skipped;
    mDefiningLook = true;
    mLookName = *name;
    mLookClientPart = nullptr;
    mLookNonClientList = nullptr;
    mLookText = nullptr;
    return Element::LookDefinition;
}

void XmlSkinStorageBackend::EndLookDefinition()
{
    // Cleared before the early return below, so a look that cannot be made does not leave the
    // definition open.
    mDefiningLook = false;
    RCPtr<LLookDescriptorBase> baseRCPtr =
        LLookDescriptorBase::CreateNamed(mLookName, mLookClientPart, mLookNonClientList, mLookText);
    // The new look has been given these pieces, so the members let go of their references whether
    // or not it was made.
    mLookClientPart = nullptr;
    mLookNonClientList = nullptr;
    mLookText = nullptr;
    // A look without a client part, or whose name is taken by other values, is not made.
    if (!baseRCPtr)
        return;
    if (RCPtr<LLookDescriptor> entryRCPtr = LLookDescriptor::Create(baseRCPtr))
        mLooks.emplace(mLookName, entryRCPtr);
}

// Sets the area of the look's client part. All four offsets are required because the part is
// docked to all four edges. The part must already be in mParts; otherwise the look is left without
// a client part from this element.
void XmlSkinStorageBackend::ReadClientPart(const Attributes& attributes)
{
    const WString* name = Find(attributes, QSW("Name"));
    if (name == nullptr ||
        !HasAll(attributes, {QSW("OffsetLeft"), QSW("OffsetTop"), QSW("OffsetRight"), QSW("OffsetBottom")}))
        return;
    const auto found = mParts.find(*name);
    if (found == mParts.end())
        return;
    DockPlacement placement;
    placement.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
    placement.offsetLeft = ReadNumber(*Find(attributes, QSW("OffsetLeft")));
    placement.offsetTop = ReadNumber(*Find(attributes, QSW("OffsetTop")));
    placement.offsetRight = ReadNumber(*Find(attributes, QSW("OffsetRight")));
    placement.offsetBottom = ReadNumber(*Find(attributes, QSW("OffsetBottom")));
    mLookClientPart = LDockedPart::Create(found->second, placement);
}

// The foreground part is required and must already be known; each attribute of the text rectangle
// is optional and otherwise keeps the default of LookTextRect. The descriptor is made without a
// font of its own.
void XmlSkinStorageBackend::ReadTextProperties(const Attributes& attributes)
{
    const WString* partName = Find(attributes, QSW("TextForegroundPart"));
    if (partName == nullptr)
        return;
    const auto found = mParts.find(*partName);
    if (found == mParts.end())
        return;
    LookTextRect rect;
    IfPresent(attributes, QSW("TextLeftRel"), ReadReal, rect.xStartRel);
    IfPresent(attributes, QSW("TextRightRel"), ReadReal, rect.xEndRel);
    IfPresent(attributes, QSW("TextHAlign"), ReadReal, rect.xAlignment);
    IfPresent(attributes, QSW("TextTopRel"), ReadReal, rect.yStartRel);
    IfPresent(attributes, QSW("TextBottomRel"), ReadReal, rect.yEndRel);
    IfPresent(attributes, QSW("TextVAlign"), ReadReal, rect.yAlignment);
    IfPresent(attributes, QSW("TextLeftAbs"), ReadNumber, rect.xStartAbs);
    IfPresent(attributes, QSW("TextRightAbs"), ReadNumber, rect.xEndAbs);
    IfPresent(attributes, QSW("TextTopAbs"), ReadNumber, rect.yStartAbs);
    IfPresent(attributes, QSW("TextBottomAbs"), ReadNumber, rect.yEndAbs);
    mLookText = RCPtr<LLookTextDescriptor>(new LLookTextDescriptor(rect, found->second, ConstRCPtr<LFontDescriptor>()));
}

XmlSkinStorageBackend::Element XmlSkinStorageBackend::StartNonClientParts(const Attributes& attributes)
{
    // Without a Name the list keeps the name of the one built before it.
    if (const WString* name = Find(attributes, QSW("Name")))
        mNonClientListName = *name;
    // Each list starts from nothing, so parts gathered before cannot slip into it.
    mNonClientParts.clear();
    return Element::NonClientParts;
}

// Turns the gathered parts into the list that the open look will use. When the named request
// yields no list, the same parts go into an anonymous one, so the look need not lose its border
// over a name.
void XmlSkinStorageBackend::EndNonClientParts()
{
    const std::span<const RCPtr<LDockedPart>> parts(mNonClientParts);
    RCPtr<LNonClientList> listRCPtr = LNonClientList::CreateNamed(mNonClientListName, parts);
    if (!listRCPtr)
        listRCPtr = LNonClientList::Create(parts);
    mLookNonClientList = listRCPtr;
    // The span above views this vector's storage, so it may be emptied only after both requests
    // have been made.
    mNonClientParts.clear();
}

// Adds one docked part to the open list, in document order. A part that is not in mParts is left
// out.
void XmlSkinStorageBackend::ReadNonClientPart(const Attributes& attributes)
{
    const WString* name = Find(attributes, QSW("Name"));
    if (name == nullptr)
        return;
    const auto found = mParts.find(*name);
    if (found == mParts.end())
        return;
    DockPlacement placement;
    const struct {
        const WChar* name;
        int32_t edge;
        int32_t DockPlacement::*offset;
    } edges[] = {
        {QSW("OffsetLeft"), DockPlacement::kLeft, &DockPlacement::offsetLeft},
        {QSW("OffsetTop"), DockPlacement::kTop, &DockPlacement::offsetTop},
        {QSW("OffsetRight"), DockPlacement::kRight, &DockPlacement::offsetRight},
        {QSW("OffsetBottom"), DockPlacement::kBottom, &DockPlacement::offsetBottom},
    };
    // The presence of an offset docks the part to that edge, not its value: OffsetLeft of 0 still
    // sets kLeft. With only OffsetLeft 4 and OffsetTop 2, the loop adds kLeft and kTop and stores
    // 4 and 2, leaving the other two edges alone.
    for (const auto& edge : edges) {
        if (const WString* value = Find(attributes, edge.name)) {
            placement.edges |= edge.edge;
            placement.*edge.offset = ReadNumber(*value);
        }
    }
    if (const WString* value = Find(attributes, QSW("Width"))) {
        const int32_t width = ReadNumber(*value);
        // Zero or a negative number is treated as if the attribute were absent, so hasWidth is set
        // only together with a usable width. Height below follows the same rule.
        if (width > 0) {
            placement.hasWidth = true;
            placement.width = width;
        }
    }
    if (const WString* value = Find(attributes, QSW("Height"))) {
        const int32_t height = ReadNumber(*value);
        if (height > 0) {
            placement.hasHeight = true;
            placement.height = height;
        }
    }
    mNonClientParts.push_back(LDockedPart::Create(found->second, placement));
}

// Finds or makes the list of this name and gives it to the current control's skin, if there is
// one. Several controls can share one list object, because a known name answers the object already
// stored.
void XmlSkinStorageBackend::ReadLookList(const Attributes& attributes)
{
    const WString* name = Find(attributes, QSW("Name"));
    const WString* countText = Find(attributes, QSW("NumLooks"));
    if (name == nullptr || countText == nullptr)
        return;
    RCPtr<LookDescriptorList> listRCPtr;
    const auto found = mLookLists.find(*name);
    if (found == mLookLists.end()) {
        const int32_t count = ReadNumber(*countText);
        // The count comes from the document, so it is bounded before memory is reserved for it.
        // Zero is allowed and gives a list without entries.
        if (count < 0 || count > kMaxLookCount)
            return;
        listRCPtr = RCPtr<LookDescriptorList>(new LookDescriptorList);
        // Empty entries, made in one step.
        if (listRCPtr->SetCount(static_cast<uint32_t>(count)) != count)
            return;
        // The entries that follow are written into this same object, so a skin that already holds
        // the list sees them as well.
        mCurrentLookList = listRCPtr;
        mLookLists.emplace(*name, listRCPtr);
    } else {
        // A list defined before is used as it is: the looks given here do not change it.
        listRCPtr = found->second;
        mCurrentLookList = nullptr;
    }
    if (mCurrentControl && mCurrentControl->GetControlSkin())
        mCurrentControl->GetControlSkin()->SetLooks(listRCPtr);
}

// Puts a known look into one slot of the list being filled. A look that is not in mLooks leaves
// its slot as it was, and a later entry with the same index replaces an earlier one.
void XmlSkinStorageBackend::ReadLookListEntry(const Attributes& attributes)
{
    const WString* name = Find(attributes, QSW("Name"));
    const WString* indexText = Find(attributes, QSW("Index"));
    if (!mCurrentLookList || name == nullptr || indexText == nullptr)
        return;
    const auto found = mLooks.find(*name);
    if (found == mLooks.end())
        return;
    // An index outside the list's NumLooks entries names no entry.
    const int32_t index = ReadWhole(*indexText);
    // With NumLooks 3 the indexes 0 to 2 are accepted and 3 is not. The list never grows here; its
    // size was fixed in ReadLookList.
    if (index < 0 || static_cast<uint32_t>(index) >= mCurrentLookList->GetCount())
        return;
    (*mCurrentLookList)[static_cast<uint32_t>(index)] = found->second;
}

// Serves two cases, told apart by whether a control is current: with none it starts a new root
// skin, otherwise it gives the current sub-control its control skin.
XmlSkinStorageBackend::Element XmlSkinStorageBackend::StartSkin(const Attributes& attributes)
{
    const WString* name = Find(attributes, QSW("Name"));
    // A skin without a name cannot be told from another; it is left out with its content.
    if (name == nullptr)
        return Element::Ignored;
    if (!mCurrentControl) {
        // The root stands for the skin as a whole, so its class and other names are empty; the
        // skin's name is kept in its skin descriptor.
        RCPtr<LControlDescriptor> rootRCPtr(new LControlDescriptor(WString(), WString(), WString(), WString()));
        rootRCPtr->SetControlSkin(RCPtr<LSkinDescriptor>(new LSkinDescriptor(*name, WString(), nullptr)));
        RCPtr<LFontDescriptor> fontRCPtr = LFontDescriptor::CreateDefault();
        if (const WString* value = Find(attributes, QSW("FontName")))
            fontRCPtr->SetFamily(*value);
        if (const WString* value = Find(attributes, QSW("FontSize")))
            fontRCPtr->SetSize(ReadReal(*value));
        if (const WString* value = Find(attributes, QSW("FontStyle")))
            fontRCPtr->SetStyle(ReadNumber(*value));
        rootRCPtr->SetFont(fontRCPtr);
        // The index lets EndSkinElement recognise this root again when its element closes.
        mSkinIndex = mSkins.Add(rootRCPtr);
        // Font translations belong to one skin and must not carry over to the next.
        mFontTranslations.clear();
        mCurrentControl = rootRCPtr;
        return Element::Skin;
    }

    // The control skin of the sub-control being read: the font the sub-control asked for
    // takes effect now.
    LControlDescriptor& control = *mCurrentControl;
    // The changes go into a copy that is then set on the control, so the font object it held until
    // now is not altered.
    RCPtr<LFontDescriptor> fontRCPtr = LFontDescriptor::CreateCopy(*control.GetFont());
    const auto translated = mFontTranslations.find(mPendingFontFamily);
    // The requested family is exchanged only when a translation for it has been read; otherwise it
    // is used as written, even when it is empty.
    fontRCPtr->SetFamily(translated != mFontTranslations.end() ? translated->second : mPendingFontFamily);
    fontRCPtr->SetSize(mPendingFontSize);
    fontRCPtr->SetStyle(mPendingFontStyle);
    fontRCPtr->SetSizeIsRelative(mPendingFontSizeIsRelative);
    control.SetFont(fontRCPtr);
    control.SetFontInheritsFromParent(mPendingFontInherits);

    // The skin must be set before any child arrives, because StartSubControl leaves out
    // sub-controls whose parent has none.
    RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(*name, control.GetClassName(), control.GetIdentifier()));
    if (const WString* listName = Find(attributes, QSW("LookList"))) {
        const auto found = mLookLists.find(*listName);
        if (found != mLookLists.end())
            skinRCPtr->SetLooks(found->second);
    }
    control.SetControlSkin(skinRCPtr);
    return Element::Skin;
}

// Records a replacement for a font family and applies it at once to the current control, whose
// font was set before this element was read. Fonts of later sub-controls are translated in
// StartSkin. The FontLocale element must come first, or the translation is ignored.
void XmlSkinStorageBackend::ReadFontTranslation(const Attributes& attributes)
{
    const WString* name = Find(attributes, QSW("Name"));
    const WString* translation = Find(attributes, QSW("XLat"));
    // Only the translations for the locale the string tables were read in count.
    if (name == nullptr || translation == nullptr || !mFontLocale || *mFontLocale != mCurrentLocale)
        return;
    mFontTranslations.emplace(*name, *translation);
    if (mCurrentControl && mCurrentControl->GetFont()->GetFamily().Equals(*name)) {
        RCPtr<LFontDescriptor> fontRCPtr = LFontDescriptor::CreateCopy(*mCurrentControl->GetFont());
        fontRCPtr->SetFamily(*translation);
        mCurrentControl->SetFont(fontRCPtr);
    }
}

// Makes a child of the current control, remembers the parent on a stack and makes the child
// current; EndSubControl undoes the last two steps.
XmlSkinStorageBackend::Element XmlSkinStorageBackend::StartSubControl(const WString& className, const WString& name,
                                                                        const Attributes& attributes)
{
    // Outside a skin, or under a control that no skin gave a place for children, a
    // sub-control has nowhere to go: it is left out with its content.
    if (!mCurrentControl || !mCurrentControl->GetControlSkin())
        return Element::Ignored;
    // The stack holds one parent for each open sub-control, so its size is the present nesting
    // depth. The test comes before anything is inserted, so a refused sub-control leaves the tree
    // unchanged.
    if (mParentControls.size() >= static_cast<size_t>(kMaxSubControlDepth))
        QS_THROW(RuntimeError, "Sub-controls nested too deeply");
    const RCPtr<LSkinDescriptor>& parentSkinRCPtr = mCurrentControl->GetControlSkin();
    // The parent's class and skin name must be read while the parent is still current, which is
    // why mCurrentControl changes only afterwards.
    RCPtr<LControlDescriptor> descriptorRCPtr(
        new LControlDescriptor(className, name, mCurrentControl->GetClassName(), parentSkinRCPtr->GetSkinName()));
    mCurrentControl->InsertChild(descriptorRCPtr);
    mParentControls.push_back(mCurrentControl);
    mCurrentControl = descriptorRCPtr;
    const LLayoutDescriptor defaults;
    // Makes sure the attributes are applied over default layout values, and that there is a layout
    // for ApplySubControlAttributes, which dereferences it unchecked.
    if (!descriptorRCPtr->GetLayout() || !descriptorRCPtr->GetLayout()->IsEqual(defaults))
        descriptorRCPtr->SetLayout(RCPtr<LLayoutDescriptor>(new LLayoutDescriptor));
    ApplySubControlAttributes(*descriptorRCPtr, attributes);
    return Element::SubControl;
}

// Copies the placement, limits and text settings into the descriptor, and keeps the requested font
// in the pending members until StartSkin uses it. Attributes that are absent leave the layout's
// defaults in place.
void XmlSkinStorageBackend::ApplySubControlAttributes(LControlDescriptor& descriptor, const Attributes& attributes)
{
    LLayoutDescriptor& layout = *descriptor.GetLayout();
    // TabStop and IsVisible are read only for a sub-control with a class name; for one without,
    // the defaults stand.
    const bool hasClass = !descriptor.GetClassName().IsEmpty();
    IfPresent(attributes, QSW("ClipToParent"), ReadFlag, layout.clip);
    IfPresent(attributes, QSW("Z_Order"), ReadWhole, layout.zOrder);
    if (hasClass)
        IfPresent(attributes, QSW("TabStop"), ReadWhole, layout.tabStop);
    IfPresent(attributes, QSW("LayoutOrder"), ReadNumber, layout.lOrder);
    if (hasClass)
        IfPresent(attributes, QSW("IsVisible"), ReadFlag, layout.visible);

    struct AxisNames {
        const WChar* anchor;
        const WChar* docked;
        const WChar* positionTo;
        const WChar* positionRel;
        const WChar* positionAbs;
        const WChar* sizeTo;
        const WChar* sizeRel;
        const WChar* sizeAbs;
    };
    // The order matters: entry 0 is X and entry 1 is Y, the same indexes that position, size,
    // docked, minSize and maxSize use.
    const AxisNames axes[2] = {
        {QSW("XPlacementAnchor"), QSW("XIsDocked"), QSW("XPositionToControl"), QSW("XPositionRel"),
         QSW("XPositionAbs"), QSW("XSizeToControl"), QSW("XSizeRel"), QSW("XSizeAbs")},
        {QSW("YPlacementAnchor"), QSW("YIsDocked"), QSW("YPositionToControl"), QSW("YPositionRel"),
         QSW("YPositionAbs"), QSW("YSizeToControl"), QSW("YSizeRel"), QSW("YSizeAbs")},
    };
    for (int axis = 0; axis < 2; ++axis) {
        const AxisNames& names = axes[axis];
        LLayoutDescriptor::PositionRecord& position = layout.position[axis];
        LLayoutDescriptor::SizeRecord& size = layout.size[axis];
        IfPresent(attributes, names.anchor, ReadReal, position.anchor);
        IfPresent(attributes, names.docked, ReadFlag, layout.docked[axis]);
        if (const WString* value = Find(attributes, names.positionTo))
            position.reference = ReadPositionReference(*value, position.name);
        IfPresent(attributes, names.positionRel, ReadReal, position.relOffset);
        IfPresent(attributes, names.positionAbs, ReadAbsoluteOffset, position.absOffset);
        if (const WString* value = Find(attributes, names.sizeTo))
            size.reference = ReadSizeReference(*value, size.name);
        IfPresent(attributes, names.sizeRel, ReadReal, size.relOffset);
        IfPresent(attributes, names.sizeAbs, ReadAbsoluteOffset, size.absOffset);
    }

    struct LimitNames {
        const WChar* to;
        const WChar* rel;
        const WChar* abs;
        LLayoutDescriptor::LimitRecord* record;
    };
    // Each row pairs three attribute names with the record they fill, so one loop serves the
    // minimum and maximum of both axes.
    const LimitNames limits[] = {
        {QSW("XMinSizeToControl"), QSW("XMinSizeRel"), QSW("XMinSizeAbs"), &layout.minSize[0]},
        {QSW("YMinSizeToControl"), QSW("YMinSizeRel"), QSW("YMinSizeAbs"), &layout.minSize[1]},
        {QSW("XMaxSizeToControl"), QSW("XMaxSizeRel"), QSW("XMaxSizeAbs"), &layout.maxSize[0]},
        {QSW("YMaxSizeToControl"), QSW("YMaxSizeRel"), QSW("YMaxSizeAbs"), &layout.maxSize[1]},
    };
    for (const LimitNames& limit : limits) {
        if (const WString* value = Find(attributes, limit.to))
            limit.record->reference = ReadLimitReference(*value, limit.record->name);
        IfPresent(attributes, limit.rel, ReadReal, limit.record->relOffset);
        IfPresent(attributes, limit.abs, ReadAbsoluteOffset, limit.record->absOffset);
    }

    // The descriptor's own font, made with it and not shared yet.
    LFontDescriptor& font = *descriptor.GetFont();
    if (const WString* value = Find(attributes, QSW("TextDecoration")))
        font.SetSecondName(*value);
    // Other texts leave the overflow setting as it is. "Wrap" is recognised for the horizontal
    // direction only.
    if (const WString* value = Find(attributes, QSW("TextOverflowXType"))) {
        if (value->Equals(QSW("Clip")))
            font.SetXOverflow(LFontDescriptor::kOverflowClip);
        else if (value->Equals(QSW("Expand")))
            font.SetXOverflow(LFontDescriptor::kOverflowExpand);
        else if (value->Equals(QSW("Wrap")))
            font.SetXOverflow(LFontDescriptor::kOverflowWrap);
    }
    if (const WString* value = Find(attributes, QSW("TextOverflowYType"))) {
        if (value->Equals(QSW("Clip")))
            font.SetYOverflow(LFontDescriptor::kOverflowClip);
        else if (value->Equals(QSW("Expand")))
            font.SetYOverflow(LFontDescriptor::kOverflowExpand);
    }

    // The font the sub-control asks for waits for its control skin.
    const WString* inherits = Find(attributes, QSW("FontInheritsFromParent"));
    // The pending members are all set again for every sub-control, also when an attribute is
    // absent, so no font request is inherited from the sub-control read before.
    mPendingFontInherits = inherits != nullptr && ReadFlag(*inherits);
    const WString* relative = Find(attributes, QSW("FontSizeIsRelative"));
    mPendingFontSizeIsRelative = relative != nullptr && ReadFlag(*relative);
    const WString* family = Find(attributes, QSW("FontName"));
    mPendingFontFamily = family != nullptr ? *family : WString();
    if (const WString* size = Find(attributes, QSW("FontSize"))) {
        mPendingFontSize = ReadReal(*size);
    } else {
        mPendingFontSize = 0.0f;
        // Without a size there is nothing to be relative, so the flag read above is withdrawn.
        mPendingFontSizeIsRelative = false;
    }
    const WString* style = Find(attributes, QSW("FontStyle"));
    // An absent style is passed on as -1, which keeps it distinct from a style given as 0.
    mPendingFontStyle = style != nullptr ? ReadNumber(*style) : -1;
}

// Puts the children of the finished sub-control in order and makes its parent current again.
// Sorting waits until here because the children are inserted in document order and are complete
// only now.
void XmlSkinStorageBackend::EndSubControl()
{
    if (mCurrentControl && mCurrentControl->GetControlSkin() &&
        mCurrentControl->GetControlSkin()->GetChildren().GetCount() > 1) {
        const ControlDescriptorList& children = mCurrentControl->GetControlSkin()->GetChildren();
        // The vector holds its own counted references, so the children can be sorted without
        // touching the skin's list, which SetChildren replaces at the end.
        std::vector<RCPtr<LControlDescriptor>> ordered;
        for (uint32_t i = 0; i < children.GetCount(); ++i)
            ordered.push_back(children[i]);
        // A missing child or layout counts as order 0, so the comparison never dereferences null.
        const auto lOrder = [](const RCPtr<LControlDescriptor>& descriptor) {
            return descriptor && descriptor->GetLayout() ? descriptor->GetLayout()->lOrder : 0;
        };
        // By layout order, then by name in code-unit order.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [&](const RCPtr<LControlDescriptor>& a, const RCPtr<LControlDescriptor>& b) {
                             // With orders 2, 0 and 0 for "A", "C" and "B", the result is "B",
                             // "C", "A". Children equal in both order and name keep their document
                             // order, because the sort is stable.
                             if (lOrder(a) != lOrder(b))
                                 return lOrder(a) < lOrder(b);
                             const WString& aName = a ? a->GetName() : WString::Empty();
                             const WString& bName = b ? b->GetName() : WString::Empty();
                             return aName.Less(bName);
                         });
        RCPtrArray<LControlDescriptor> sorted;
        for (const RCPtr<LControlDescriptor>& child : ordered)
            sorted.Add(child);
        mCurrentControl->GetControlSkin()->SetChildren(sorted);
    }
    if (mParentControls.empty()) {
        mCurrentControl = nullptr;
        return;
    }
    // The stack's last entry is the parent that StartSubControl pushed, so starts and ends must
    // come in matching pairs.
    mCurrentControl = mParentControls.back();
    mParentControls.pop_back();
}

} // namespace QS
