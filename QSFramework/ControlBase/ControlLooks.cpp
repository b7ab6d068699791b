// A control's looks and their weights, regions, bitmaps and label parts, and the
// control's font with its inheritance from the parent and its display scaling.
#include "QSFramework/ControlBase/Control.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/FontText.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Graphics/Font.h"

namespace QS {

namespace {

const RCPtr<LLook>& NullLook()
{
    // A static, so that GetLook can return a reference to it that outlives the call.
    static const RCPtr<LLook> null;
    return null;
}

// Two null fonts do not count as the same, so a control without a font takes the first one given
// to it in SetFont.
bool SameFont(const LFont* a, const LFont* b)
{
    return a != nullptr && b != nullptr && a->GetFace().Equals(b->GetFace()) && a->GetSize() == b->GetSize() &&
           a->GetStyle() == b->GetStyle();
}

// The widest a text area is measured at: floats keep whole pixels exact up to here.
constexpr double kTextExtentLimit = 8388608.0;

} // namespace

// --- The looks -----------------------------------------------------------------------------

WString LControl::GetLookName(uint32_t index) const
{
    if (index < mLooks.GetCount())
        return WString::Format(QSW("Look Index %02u:"), index);
    return WString::Format(QSW("Undefined Look Index %02u:"), index);
}

Result LControl::SelectLook(uint32_t index)
{
    return SetLookWeight(index, 1.0f, true);
}

// Looks and weights are parallel arrays, but the weights may be the longer one: CreateLooks
// empties the looks only. With weights 0, 1, 0 kept from an old skin, adding three looks appends
// no weight and the second look is on show again. A weight that is appended starts at 0, so a
// further look stays unseen until it is given one.
int32_t LControl::AddLook(const RCPtr<LLook>& lookRCPtr)
{
    const int32_t index = mLooks.Add(lookRCPtr);
    if (index < 0)
        return index;
    if (mLookWeights.GetCount() < mLooks.GetCount())
        mLookWeights.Add(0.0f);
    return index;
}

// An index in range returns its own slot, even when that slot is null. One out of range, such as
// -1, falls back to the current look, then to the first look that is not null, then to a null
// pointer. The result refers into the array, so it is valid only while the looks stay in place.
const RCPtr<LLook>& LControl::GetLook(int32_t index) const
{
    const uint32_t count = mLooks.GetCount();
    if (index >= 0 && static_cast<uint32_t>(index) < count)
        return mLooks[static_cast<uint32_t>(index)];
    const int32_t current = GetCurrentLookIndex();
    if (current >= 0)
        return mLooks[static_cast<uint32_t>(current)];
    for (uint32_t i = 0; i < count; ++i) {
        if (mLooks[i])
            return mLooks[i];
    }
    return NullLook();
}

// The lowest index with a look and a weight above 0, not the heaviest: weights 0, 0.5, 1 give 1.
// An index other than -1 is in range and its look is not null, which callers rely on when they use
// it without a check.
int32_t LControl::GetCurrentLookIndex() const
{
    // Weights without a look, left over from a longer set of looks, must not be reached.
    const uint32_t count = std::min(mLooks.GetCount(), mLookWeights.GetCount());
    for (uint32_t i = 0; i < count; ++i) {
        if (mLooks[i] && mLookWeights[i] > 0.0f)
            return static_cast<int32_t>(i);
    }
    return -1;
}

Result LControl::SetLookWeight(uint32_t index, float weight, bool exclusive)
{
    // Checked against the weights, which may outnumber the looks.
    if (index >= mLookWeights.GetCount())
        return QS_E_INVALIDARG;
    bool changed = false;
    // A weight outside 0 to 1 leaves the stored one as it is and still returns QS_S_OK; with
    // exclusive set, the other weights are cleared all the same.
    if (weight >= 0.0f && weight <= 1.0f && mLookWeights[index] != weight) {
        mLookWeights[index] = weight;
        changed = true;
    }
    if (exclusive) {
        for (uint32_t i = 0; i < mLookWeights.GetCount(); ++i) {
            if (i != index && mLookWeights[i] != 0.0f) {
                mLookWeights[i] = 0.0f;
                changed = true;
            }
        }
    }
    // Setting the weights already in force causes no repaint.
    if (changed)
        Invalidate({0.0, 0.0, mRect.width, mRect.height}, Clips());
    return QS_S_OK;
}

// Without a look to ask, the client area is the whole control, in its own coordinates.
DoubleRect LControl::GetLookClientRect(int32_t lookIndex) const
{
    const RCPtr<LLook>& lookRCPtr = GetLook(lookIndex);
    if (!lookRCPtr)
        return {0.0, 0.0, mRect.width, mRect.height};
    return IntRectToLRect(lookRCPtr->GetClientRect());
}

void LControl::CreateLooks(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    // The weights stay: a control shows the same states in the looks of a new skin.
    mLooks.RemoveAll();
    // A descriptor without a skin or looks leaves the control with none, as the old ones are gone
    // by now.
    const RCPtr<LSkinDescriptor>& controlSkinRCPtr = descriptorRCPtr->GetControlSkin();
    if (!controlSkinRCPtr || !controlSkinRCPtr->GetLooks())
        return;
    const LookDescriptorList& entries = *controlSkinRCPtr->GetLooks();
    // The label wraps when its horizontal overflow is wrap.
    const bool wrap = mTextOverflow[0] == 2;
    const float scale = GetScale();
    for (uint32_t i = 0; i < entries.GetCount(); ++i) {
        RCPtr<LLook> lookRCPtr;
        if (entries[i]) {
            lookRCPtr = LLook::Create(entries[i], wrap);
            // At the control's scale before the first layout fits text to it.
            lookRCPtr->SetScale(scale);
        }
        // An empty entry is added as a null look, so that look indexes and the kept weights still
        // match the positions in the descriptor.
        AddLook(lookRCPtr);
    }
}

void LControl::SizeLooks()
{
    const float scale = GetScale();
    const IntPoint size = mRect.GetSize();
    for (uint32_t i = 0; i < mLooks.GetCount(); ++i) {
        if (const RCPtr<LLook>& lookRCPtr = mLooks[i]) {
            lookRCPtr->SetScale(scale);
            lookRCPtr->SetSize(size.x, size.y);
        }
    }
}

// --- Look regions, bitmaps and parts ------------------------------------------------------

void LControl::InvalidateLookCaches()
{
    for (uint32_t i = mLooks.GetCount(); i-- > 0;) {
        if (mLooks[i])
            mLooks[i]->ClearRegion();
    }
}

void LControl::InvalidateLookCache(int32_t index)
{
    // An index out of range does nothing here; GetLook would fall back to the current look and
    // clear the wrong region.
    if (index >= 0 && static_cast<uint32_t>(index) < mLooks.GetCount() && mLooks[static_cast<uint32_t>(index)])
        mLooks[static_cast<uint32_t>(index)]->ClearRegion();
}

Result LControl::SetLookRegion(int32_t index, const LRegion& region)
{
    const RCPtr<LLook>& lookRCPtr = GetLook(index);
    if (!lookRCPtr)
        return QS_E_INVALIDARG;
    lookRCPtr->SetRegion(region);
    Invalidate({0.0, 0.0, mRect.width, mRect.height}, Clips());
    return QS_S_OK;
}

// Gives the first look the control's rectangle less the second look's region; the first look's
// former region plays no part. In a control 100 wide, a second region covering the left 60 leaves
// the first look the right 40. Both indexes resolve through GetLook, so -1 means the current look.
Result LControl::CombineLookRegions(int32_t indexA, int32_t indexB)
{
    const RCPtr<LLook> aRCPtr = GetLook(indexA);
    const RCPtr<LLook> bRCPtr = GetLook(indexB);
    if (!aRCPtr || !bRCPtr)
        return QS_E_INVALIDARG;
    LRegion area;
    area.AddRect(0.0, 0.0, mRect.width, mRect.height);
    area.Subtract(bRCPtr->GetRegion());
    area.Optimize();
    // Set only once the area is complete, so the second region is read unchanged even when both
    // indexes lead to the same look.
    aRCPtr->SetRegion(area);
    Invalidate({0.0, 0.0, mRect.width, mRect.height}, Clips());
    return QS_S_OK;
}

Result LControl::SetLookBitmap(const RCPtr<LBitmap>& bitmapRCPtr, int32_t resizeType, int32_t lookIndex)
{
    const RCPtr<LLook> lookRCPtr = GetLook(lookIndex);
    if (!lookRCPtr)
        return QS_E_FAIL;
    const Result result = lookRCPtr->SetBitmapPart(bitmapRCPtr, resizeType);
    // Only the look on show needs repainting; the others draw it when selected.
    const int32_t current = GetCurrentLookIndex();
    // Compared by object and not by index, because GetLook may have resolved an index such as -1
    // to the current look. A result of 1 counts as nothing changed.
    if (result != 1 && current >= 0 && mLooks[static_cast<uint32_t>(current)].Get() == lookRCPtr.Get())
        Invalidate({0.0, 0.0, mRect.width, mRect.height}, Clips());
    return result;
}

// Works from the last look down and stops at the first failure; looks set before it keep the new
// bitmap. Otherwise the result is that of the lowest look that is not null, or 1 when there is
// none.
Result LControl::SetLookBitmapAll(const RCPtr<LBitmap>& bitmapRCPtr, int32_t resizeType)
{
    const int32_t current = GetCurrentLookIndex();
    bool currentChanged = false;
    Result result = 1;
    for (uint32_t i = mLooks.GetCount(); i-- > 0;) {
        const RCPtr<LLook> lookRCPtr = mLooks[i];
        if (!lookRCPtr)
            continue;
        result = lookRCPtr->SetBitmapPart(bitmapRCPtr, resizeType);
        if (result != 1 && static_cast<int32_t>(i) == current)
            currentChanged = true;
        if (result < 0)
            break;
    }
    if (currentChanged)
        Invalidate({0.0, 0.0, mRect.width, mRect.height}, Clips());
    return result;
}

Result LControl::SetLookPart(const RCPtr<LVisualPart>& partRCPtr, int32_t lookIndex)
{
    const RCPtr<LLook>& lookRCPtr = GetLook(lookIndex);
    if (!lookRCPtr)
        return QS_E_FAIL;
    if (!partRCPtr)
        return QS_E_INVALIDARG;
    lookRCPtr->SetTextPart(partRCPtr);
    return QS_S_OK;
}

// --- Fonts ---------------------------------------------------------------------------------

Result LControl::SetFont(const RCPtr<LFont>& fontRCPtr)
{
    if (!fontRCPtr)
        return QS_E_INVALIDARG;
    // Done before the comparison below, so that looks created since the last call get the font
    // even when the control's own font stays the same.
    for (uint32_t i = mLooks.GetCount(); i-- > 0;) {
        if (mLooks[i])
            mLooks[i]->SetLabelFont(fontRCPtr);
    }
    // RefreshFont depends on this 1: it means that the children have not been refreshed.
    if (SameFont(mFontRCPtr.Get(), fontRCPtr.Get()))
        return 1;
    // Stored before the children are refreshed, since those that inherit read it through GetFont.
    // The flags now describe an explicit font; SetFontByName writes its own after this method
    // returns.
    mFontRCPtr = fontRCPtr;
    mFontFlags.nameInherited = false;
    mFontFlags.sizeInherited = false;
    mFontFlags.styleInherited = false;
    // Held: a hook or a child's reaction may drop the last other reference.
    RCPtr<LControl> holdRCPtr(this);
    OnFontChanged();
    const bool wasInLayoutUpdate = mInLayoutUpdate;
    mInLayoutUpdate = true;
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        RCPtr<LControl> childRCPtr = mChildren.GetAt(i, kInsertionOrder);
        childRCPtr->RefreshFont();
    }
    // Put back to its former value, not cleared: under ApplyDescriptorFont it was set on entry,
    // and the layout below must still be skipped.
    mInLayoutUpdate = wasInLayoutUpdate;
    // While the control lays itself out already (a descriptor being applied), no second
    // layout is queued.
    if (mInLayoutUpdate)
        return QS_S_OK;
    // With a window the layout is requested from it; without one it runs at once.
    if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow())
        rootWindowRCPtr->RequestLayout(holdRCPtr);
    else
        UpdateLayout();
    return QS_S_OK;
}

// Resolves the parts left open against a base font: an empty face, a size not above 0 and a style
// of -1 are inherited, and a relative size is a factor on the base size. The base is the parent's
// font if the control inherits from it and it has one, else the root descriptor's font, else the
// default.
Result LControl::SetFontByName(const WString& face, float size, int32_t style, bool sizeIsRelative)
{
    const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    RCPtr<LFont> baseRCPtr;
    if (mFontFlags.inheritsFromParent && mParentRCPtr)
        baseRCPtr = mParentRCPtr->GetFont();
    if (!baseRCPtr) {
        const RCPtr<LControl> rootRCPtr = GetRootControl();
        const RCPtr<LControlDescriptor>& rootDescriptorRCPtr = rootRCPtr->GetDescriptor();
        if (rootDescriptorRCPtr && rootDescriptorRCPtr->GetFont()) {
            baseRCPtr = rootDescriptorRCPtr->ResolveFont(rootWindowRCPtr);
        } else {
            // A tree made without a descriptor: the application's default at 9 points.
            WString family;
            float defaultSize = 0.0f;
            int32_t defaultStyle = 0;
            if (LFrameworkApp* application = LFrameworkApp::GetInstance())
                application->GetSystemFont(family, defaultSize, defaultStyle);
            // Only family and style come from the system font. At a window scale of 1.5 the size
            // is 13.5.
            baseRCPtr = LFont::Get(family, 9.0f * (rootWindowRCPtr ? rootWindowRCPtr->GetScale() : 1.0f),
                                   defaultStyle);
        }
    }
    const bool nameInherited = face.IsEmpty();
    // A relative size counts as inherited too, because it has to be worked out again when the base
    // font changes.
    const bool sizeInherited = !(size > 0.0f) || sizeIsRelative;
    const bool styleInherited = style == -1;
    const WString name = nameInherited ? (baseRCPtr ? baseRCPtr->GetFace() : WString()) : face;
    const float factor = sizeIsRelative && size > 0.0f ? size : 1.0f;
    float fontSize = size;
    // With a base size of 12, a relative 1.5 gives 18 and a size of 0 gives 12. Only an absolute
    // size is multiplied by the window's scale: 10 at scale 2 gives 20.
    if (sizeInherited)
        fontSize = factor * (baseRCPtr ? baseRCPtr->GetSize() : 0.0f);
    else if (rootWindowRCPtr)
        fontSize *= rootWindowRCPtr->GetScale();
    const int32_t fontStyle = styleInherited ? (baseRCPtr ? baseRCPtr->GetStyle() : 0) : style;

    RCPtr<LFont> fontRCPtr;
    if (mFontRCPtr && mFontRCPtr->GetSize() == fontSize && mFontRCPtr->GetFace().Equals(name) &&
        mFontRCPtr->GetStyle() == fontStyle)
        fontRCPtr = mFontRCPtr;
    else
        fontRCPtr = LFont::Get(name, fontSize, fontStyle);
    const Result result = SetFont(fontRCPtr);
    // Includes the result 1: the same font may now be inherited where it was explicit before, and
    // RefreshFont needs to know. It has to follow SetFont, which clears the three inherited flags
    // when it stores a font.
    if (result >= 0) {
        mFontFlags.nameInherited = nameInherited;
        mFontFlags.sizeInherited = sizeInherited;
        mFontFlags.styleInherited = styleInherited;
        mFontFlags.sizeIsRelative = sizeIsRelative;
        mFontFlags.sizeFactor = factor;
    }
    return result;
}

void LControl::ApplyDescriptorFont(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    // Set first, as SetFontByName reads it to choose the base font.
    mFontFlags.inheritsFromParent = descriptorRCPtr->GetFontInheritsFromParent();
    // The application lays the control out once its descriptor is in place.
    const bool wasInLayoutUpdate = mInLayoutUpdate;
    mInLayoutUpdate = true;
    const RCPtr<LFontDescriptor>& fontRCPtr = descriptorRCPtr->GetFont();
    // Without a font descriptor, the arguments of the second call make face, size and style all
    // inherited.
    if (fontRCPtr)
        SetFontByName(fontRCPtr->GetFamily(), fontRCPtr->GetSize(), fontRCPtr->GetStyle(),
                      fontRCPtr->GetSizeIsRelative());
    else
        SetFontByName(WString(), 0.0f, -1, false);
    mInLayoutUpdate = wasInLayoutUpdate;
}

// Works the font out again from the recorded flags after the parent's font has changed, then
// passes the refresh down. A control that inherits nothing keeps its font, but its children are
// still asked.
void LControl::RefreshFont()
{
    // A copy, because SetFontByName rewrites the flags.
    const FontFlags flags = mFontFlags;
    if (flags.nameInherited || flags.sizeInherited || flags.styleInherited) {
        const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
        const float scale = rootWindowRCPtr ? rootWindowRCPtr->GetScale() : 1.0f;
        const LFont* font = mFontRCPtr.Get();
        const WString face = flags.nameInherited || font == nullptr ? WString() : font->GetFace();
        const int32_t style = flags.styleInherited || font == nullptr ? -1 : font->GetStyle();
        // An absolute size goes back to display scale 1, as SetFontByName scales it
        // again; a factor or a derived size is not scaled there, so it stays as it is.
        float size = 0.0f;
        // A factor of 1.5 is passed on as 1.5. An absolute font size of 24 at scale 2 is passed as
        // 12 and becomes 24 again. A plainly inherited size stays 0.
        if (flags.sizeInherited && flags.sizeIsRelative)
            size = flags.sizeFactor;
        else if (!flags.sizeInherited)
            size = (font != nullptr ? font->GetSize() : 0.0f) / scale;
        // On a changed font SetFont has refreshed the children already, and the loop below would
        // do it twice. On 1 it returned before reaching them, so the loop is needed.
        if (SetFontByName(face, size, style, flags.sizeInherited && flags.sizeIsRelative) != 1)
            return;
    }
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        RCPtr<LControl> childRCPtr = mChildren.GetAt(i, kInsertionOrder);
        childRCPtr->RefreshFont();
    }
}

// --- The label -----------------------------------------------------------------------------

RCPtr<LLookTextDescriptor> LControl::GetLabelTextStyle() const
{
    // Starts from the control's font and overflow and lays the look's font over them. The values
    // go into a new descriptor, so the look's own, which is only read here, stays as it is.
    RCPtr<LFontDescriptor> mergedRCPtr(new LFontDescriptor());
    LFontDescriptor& merged = *mergedRCPtr;
    if (mFontRCPtr) {
        merged.SetFamily(mFontRCPtr->GetFace());
        merged.SetSize(mFontRCPtr->GetSize());
        merged.SetStyle(mFontRCPtr->GetStyle());
    }
    merged.SetXOverflow(mTextOverflow[0]);
    merged.SetYOverflow(mTextOverflow[1]);

    const uint32_t count = std::min(mLooks.GetCount(), mLookWeights.GetCount());
    // From the highest index down, unlike GetCurrentLookIndex: with weights 1, 0, 0.5 the third
    // look decides if it has a text descriptor. Looks without one are passed over.
    for (uint32_t i = count; i-- > 0;) {
        if (!mLooks[i] || mLookWeights[i] == 0.0f || !mLooks[i]->GetTextDescriptor())
            continue;
        const LLookTextDescriptor& text = *mLooks[i]->GetTextDescriptor();
        if (const ConstRCPtr<LFontDescriptor>& lookFontRCPtr = text.GetFont()) {
            const LFontDescriptor& lookFont = *lookFontRCPtr;
            // An empty family, a size of 0 and a style or overflow of -1 leave the control's value
            // in place. A relative size multiplies it: 0.5 on 20 gives 10.
            if (!lookFont.GetFamily().IsEmpty())
                merged.SetFamily(lookFont.GetFamily());
            if (lookFont.GetStyle() != -1)
                merged.SetStyle(lookFont.GetStyle());
            if (lookFont.GetSize() != 0.0f)
                merged.SetSize(lookFont.GetSizeIsRelative() ? lookFont.GetSize() * merged.GetSize()
                                                            : lookFont.GetSize());
            if (lookFont.GetXOverflow() != -1)
                merged.SetXOverflow(lookFont.GetXOverflow());
            if (lookFont.GetYOverflow() != -1)
                merged.SetYOverflow(lookFont.GetYOverflow());
        }
        // The look found decides alone; when it has no part, lower looks are not tried.
        if (!text.GetPart())
            return nullptr;
        return RCPtr<LLookTextDescriptor>(new LLookTextDescriptor(text.GetRect(), text.GetPart(), mergedRCPtr));
    }
    return nullptr;
}

// Compares the first line's width with the text area of the current look. Height and further lines
// are not considered.
bool LControl::IsLabelTextClipped()
{
    const int32_t current = GetCurrentLookIndex();
    if (current < 0)
        return false;
    const RCPtr<LLook> lookRCPtr = mLooks[static_cast<uint32_t>(current)];
    const RCPtr<LLookTextDescriptor>& textRCPtr = lookRCPtr->GetTextDescriptor();
    if (!textRCPtr)
        return false;
    const LookTextRect& rect = textRCPtr->GetRect();
    const double width = std::fmax(-kTextExtentLimit, std::fmin(mRect.width, kTextExtentLimit));
    // In a control 200 wide, a start of 0 relative plus 4 and an end of 1 relative minus 4 leave
    // 196 - 4 = 192. A line of exactly 192 still fits.
    const double available =
        (width * rect.xEndRel + rect.xEndAbs) - (width * rect.xStartRel + rect.xStartAbs);
    double labelWidth = 0.0;
    if (const RCPtr<LFontText>& fontTextRCPtr = lookRCPtr->GetFontText()) {
        // The line rectangles are read only after this call, so that they come from a finished
        // layout.
        fontTextRCPtr->LayoutLines();
        const std::vector<FloatRect>& lineRects = fontTextRCPtr->GetLineRects();
        if (!lineRects.empty())
            labelWidth = lineRects[0].width;
    } else if (!mLabelText.IsEmpty()) {
        // There is a label but no laid-out text to measure, so it is reported as clipped.
        return true;
    }
    return labelWidth > available;
}

} // namespace QS
