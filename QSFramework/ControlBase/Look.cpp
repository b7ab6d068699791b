/*
 * Turns a look descriptor into placed pieces (frame parts, one client part and a label) and paints
 * whatever of them falls in a dirty region. ApplyDescriptor picks the parts and ends in SetSize,
 * which works out the rectangles in the look's own pixels at mScale; the drawing methods and
 * GetColorAtPoint only read those rectangles, so size and scale must be set before painting. Frame
 * and client pieces first try FillPlainPiece, which fills a one-colour part directly, and
 * otherwise draw through ForEachDirtyPiece, which clips to each dirty rectangle. The label lives
 * in an LFontText that the layout solver also reaches to measure text and to switch wrapping, so
 * its lines are laid out only when it is drawn.
 */
#include "QSFramework/ControlBase/Look.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/FontText.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NarrowedDirtyRegion.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Renderer/Stencil.h"
#include "QSFramework/System/DebugOutput.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "QSFramework/Utilities/Graphics/Font.h"

namespace QS {

namespace {

// Widths and heights at or below this count as empty.
constexpr double kEmptyExtent = 2.220446049250313e-16;

// White with zero alpha: GetColorAtPoint answers this where nothing covers the point, and IsOpaque
// is false for it.
constexpr uint32_t kTransparent = 0x00FFFFFFu;

// Any alpha above 0 counts, so a half-transparent pixel also ends the search in GetColorAtPoint.
bool IsOpaque(uint32_t argb) { return (argb >> 24) != 0; }

// Clamps to 0..high. The outer max wins when high is negative, so a negative look size gives 0 and
// never a negative extent.
int32_t Limit(int32_t value, int32_t high)
{
    return std::max(0, std::min(value, high));
}

// Truncated toward zero and limited to int32; NaN gives 0.
int32_t TruncateToInt(float value)
{
    // NaN is the one value unequal to itself. It has to go first, since it fails both range tests
    // below and would reach the cast, which is undefined for it.
    if (!(value == value))
        return 0;
    // The literal rounds to 2147483648 as a float, so the test catches exactly the values the cast
    // could not hold; the next float below it still fits.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Skin pixels at the display scale, truncated toward zero like the rest of the layout.
int32_t Scaled(int32_t value, float scale)
{
    return TruncateToInt(static_cast<float>(value) * scale);
}

// One axis of a frame piece: near edge and far edge for the pinned edges.
void PlaceAxis(bool nearPinned, bool farPinned, int32_t nearOffset, int32_t farOffset, int32_t extent,
               int32_t partExtent, int32_t& start, int32_t& end)
{
    // Far offsets are added to the extent, so a negative one moves the edge inward. With extent
    // 100 and part size 20: near pinned at 5 gives 5..25, far pinned at -5 gives 75..95, and both
    // pinned give 5..95 with the part size ignored.
    const int32_t nearEdge = nearPinned ? nearOffset : 0;
    const int32_t farEdge = farPinned ? extent + farOffset : extent;
    // Pinned to neither edge, the piece is centred and its offsets go unused: extent 100 and part
    // size 20 give 40..60.
    if (!nearPinned && !farPinned) {
        start = (extent - partExtent) / 2;
        end = start + partExtent;
        return;
    }
    start = nearPinned ? nearEdge : farEdge - partExtent;
    end = farPinned ? farEdge : start + partExtent;
}

void Report(const std::string& message)
{
    // Held until the function returns, so that the message and its line end go out together.
    auto lock = GetDebugOutput().Lock();
    GetDebugOutput().Narrow() << message << std::endl;
}

} // namespace

// A null descriptor is accepted and gives a look with no frame parts, client part or label.
RCPtr<LLook> LLook::Create(const RCPtr<LLookDescriptor>& descriptorRCPtr, bool wrap)
{
    RCPtr<LLook> lookRCPtr(new LLook);
    lookRCPtr->ApplyDescriptor(descriptorRCPtr, wrap);
    return lookRCPtr;
}

LLook::LLook() = default;
LLook::~LLook() = default;

// Takes the parts from the descriptor and lays them out again. The bitmap part, the region and the
// scale are left as they were. SetSize must come last, because it reads the text descriptor, the
// client placement and the frame list that are set before it.
int32_t LLook::ApplyDescriptor(const RCPtr<LLookDescriptor>& descriptorRCPtr, bool wrap)
{
    mDescriptorRCPtr = descriptorRCPtr;
    // Cleared up front so that a descriptor without text does not keep the previous one's text
    // part. This also replaces a part given through SetTextPart.
    mTextPartRCPtr = nullptr;

    mTextDescriptorRCPtr = descriptorRCPtr ? descriptorRCPtr->GetEffectiveText() : nullptr;
    if (!mTextDescriptorRCPtr) {
        mFontTextRCPtr = nullptr;
    } else {
        const RCPtr<LVisualPartDescriptor>& textPartDescriptor = mTextDescriptorRCPtr->GetPart();
        mTextPartRCPtr = textPartDescriptor ? textPartDescriptor->GetVisualPart() : nullptr;
        // An existing label object is kept, so text and font set earlier survive a change of
        // descriptor. Only a descriptor without effective text drops it.
        if (!mFontTextRCPtr)
            mFontTextRCPtr = new LFontText(WString(), nullptr);
        LFontText& fontText = *mFontTextRCPtr;
        const LookTextRect& rect = mTextDescriptorRCPtr->GetRect();
        // The line layout is thrown away only when wrapping or alignment really differs, which
        // spares a new layout when looks are swapped with the same settings.
        if (fontText.GetWrap() != wrap) {
            fontText.SetWrap(wrap);
            fontText.ClearLayout();
        }
        if (fontText.GetHorizontalAlignment() != rect.xAlignment ||
            fontText.GetVerticalAlignment() != rect.yAlignment) {
            fontText.SetAlignment(rect.xAlignment, rect.yAlignment);
            fontText.ClearLayout();
        }
    }

    mClientDockedPartRCPtr = descriptorRCPtr ? descriptorRCPtr->GetEffectiveClientPart() : nullptr;
    const RCPtr<LVisualPartDescriptor> clientDescriptor =
        mClientDockedPartRCPtr ? mClientDockedPartRCPtr->GetPart() : nullptr;
    mClientPartRCPtr = clientDescriptor ? clientDescriptor->GetVisualPart() : nullptr;

    mNonClientListRCPtr = descriptorRCPtr ? descriptorRCPtr->GetEffectiveNonClientList() : nullptr;
    const uint32_t frameCount = mNonClientListRCPtr ? mNonClientListRCPtr->GetPartCount() : 0;
    // Both arrays take the list's count and share its index: the drawing and colour methods loop
    // over mFrameParts and read mFrameRects at the same position.
    mFrameRects.SetCount(frameCount);
    mFrameParts.SetCount(frameCount);

    // Laid out again for the size held, whatever it was.
    const int32_t width = mWidth;
    const int32_t height = mHeight;
    // Zeroing the held size first gets past the early return in SetSize, which would otherwise see
    // no change and keep the old descriptor's rectangles.
    mWidth = 0;
    mHeight = 0;
    SetSize(width, height);
    return 0;
}

// Works out the client rectangle, the frame rectangles and the text box for the given size. An
// unchanged size returns at once, so a caller that changed something else, as ApplyDescriptor and
// SetScale do, must reset the held size first.
int32_t LLook::SetSize(int32_t width, int32_t height)
{
    if (width == mWidth && height == mHeight)
        return 1;
    mWidth = width;
    mHeight = height;
    const float s = mScale;

    if (mClientDockedPartRCPtr) {
        const DockPlacement& placement = mClientDockedPartRCPtr->GetPlacement();
        // Offsets are scaled and truncated first, then limited to the look. With width 100, scale
        // 1.5, left offset 5 and right offset -5: x is 7 (from 7.5), and the width is 100 - 7 - 7
        // = 86. Offsets that cross give an extent of 0.
        const int32_t x = Limit(Scaled(placement.offsetLeft, s), width);
        const int32_t y = Limit(Scaled(placement.offsetTop, s), height);
        const int32_t w = Limit(width + Scaled(placement.offsetRight, s) - x, width - x);
        const int32_t h = Limit(height + Scaled(placement.offsetBottom, s) - y, height - y);
        mClientRect = {x, y, w, h};
    } else {
        mClientRect = {0, 0, std::max(width, 0), std::max(height, 0)};
    }

    const uint32_t frameCount = mFrameRects.GetCount();
    for (uint32_t i = 0; i < frameCount; ++i) {
        const RCPtr<LDockedPart> dockedRCPtr = mNonClientListRCPtr->GetPart(i);
        // An empty list entry keeps its slot with an empty rectangle and no part, so that later
        // indexes still match the list.
        if (!dockedRCPtr) {
            mFrameRects[i] = {0, 0, 0, 0};
            mFrameParts[i] = nullptr;
            continue;
        }
        const DockPlacement& placement = dockedRCPtr->GetPlacement();
        const RCPtr<LVisualPartDescriptor> partDescriptor = dockedRCPtr->GetPart();
        // A size given in the placement wins over the part's own; with neither, the size is 0. It
        // matters only on an axis that is not pinned at both edges.
        const int32_t pw =
            Scaled(placement.hasWidth ? placement.width : (partDescriptor ? partDescriptor->GetWidth() : 0), s);
        const int32_t ph =
            Scaled(placement.hasHeight ? placement.height : (partDescriptor ? partDescriptor->GetHeight() : 0), s);
        int32_t left = 0, right = 0, top = 0, bottom = 0;
        PlaceAxis((placement.edges & DockPlacement::kLeft) != 0, (placement.edges & DockPlacement::kRight) != 0,
                  Scaled(placement.offsetLeft, s), Scaled(placement.offsetRight, s), width, pw, left, right);
        PlaceAxis((placement.edges & DockPlacement::kTop) != 0, (placement.edges & DockPlacement::kBottom) != 0,
                  Scaled(placement.offsetTop, s), Scaled(placement.offsetBottom, s), height, ph, top, bottom);
        mFrameRects[i] = {left, top, right - left, bottom - top};
        mFrameParts[i] = partDescriptor ? partDescriptor->GetVisualPart() : nullptr;
    }

    if (mFontTextRCPtr && mTextDescriptorRCPtr) {
        const FloatRect box = GetTextRect(static_cast<float>(width), static_cast<float>(height));
        // Compared in the whole pixels the label stores, so a change of size that leaves the
        // rounded box alone keeps the laid-out lines.
        const int32_t boxWidth = RoundHalfAway<int32_t>(box.width);
        const int32_t boxHeight = RoundHalfAway<int32_t>(box.height);
        LFontText& fontText = *mFontTextRCPtr;
        if (fontText.GetBoxWidth() != boxWidth || fontText.GetBoxHeight() != boxHeight) {
            fontText.SetBox(boxWidth, boxHeight);
            fontText.ClearLayout();
        }
        // The origin is truncated while the box size is rounded: a box at 6.5 with width 187.5
        // becomes origin 6 and width 188.
        mTextOrigin = {TruncateToInt(box.x), TruncateToInt(box.y)};
    }

    // A stencil held for the previous size is dropped along with the old rectangles.
    mStencil = nullptr;
    return 1;
}

// Returns 1 when the scale is already held and 0 when it was taken. The rectangles follow at once
// through SetSize; the label's font is not touched here and has to be set by the caller.
int32_t LLook::SetScale(float scale)
{
    if (scale == mScale)
        return 1;
    mScale = scale;
    // With no size there is nothing to place; the next SetSize picks up the new scale by itself.
    if (mWidth == 0 && mHeight == 0)
        return 0;
    const int32_t width = mWidth;
    const int32_t height = mHeight;
    mWidth = 0;
    mHeight = 0;
    SetSize(width, height);
    return 0;
}

// Fonts are compared by face, size and style rather than by pointer, so an equal font from another
// object keeps the laid-out lines. Returns 1 when the font differs, and also when there is no
// label to set it on.
int32_t LLook::SetLabelFont(const ConstRCPtr<LFont>& fontRCPtr)
{
    if (!mFontTextRCPtr)
        return 1;
    LFontText& fontText = *mFontTextRCPtr;
    const ConstRCPtr<LFont> oldRCPtr = fontText.GetFont();
    bool changed;
    // With a font missing on either side, it is a change only if exactly one is missing; two nulls
    // are equal.
    if (!oldRCPtr || !fontRCPtr)
        changed = !oldRCPtr != !fontRCPtr;
    else
        changed = !oldRCPtr->GetFace().Equals(fontRCPtr->GetFace()) || oldRCPtr->GetSize() != fontRCPtr->GetSize() ||
                  oldRCPtr->GetStyle() != fontRCPtr->GetStyle();
    if (changed)
        fontText.ClearLayout();
    // Stored even when equal, so that the label holds the caller's object from here on.
    fontText.SetFont(fontRCPtr);
    return changed ? 1 : 0;
}

// Returns 0 only when the label already has this text. Without a label the text is not kept and
// the answer is 1, so it has to be set again once a descriptor with text is applied.
int32_t LLook::SetLabelText(const WString& text)
{
    if (!mFontTextRCPtr)
        return 1;
    LFontText& fontText = *mFontTextRCPtr;
    if (fontText.GetText().Equals(text))
        return 0;
    fontText.SetText(text);
    fontText.ClearLayout();
    return 1;
}

// Takes the size as arguments instead of reading the held one, so that the layout solver can ask
// about a size not yet set. Relative edges scale with that size, absolute ones with mScale.
FloatRect LLook::GetTextRect(float width, float height) const
{
    if (!mTextDescriptorRCPtr)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const LookTextRect& rect = mTextDescriptorRCPtr->GetRect();
    const float s = mScale;
    // With width 200, a start of 0 plus 4 and an end of 1 minus 4 at scale 1.5, left is 6, right
    // is 194 and the width 188. Nothing is limited here: edges that cross give a negative width.
    const float left = width * rect.xStartRel + static_cast<float>(rect.xStartAbs) * s;
    const float right = width * rect.xEndRel + static_cast<float>(rect.xEndAbs) * s;
    const float top = height * rect.yStartRel + static_cast<float>(rect.yStartAbs) * s;
    const float bottom = height * rect.yEndRel + static_cast<float>(rect.yEndAbs) * s;
    return {left, top, right - left, bottom - top};
}

// The share of each pixel of growth that reaches the text box. The solver divides by it: at 0.5, a
// label 10 pixels too wide needs a control 20 pixels wider. A value of 0 means that growing the
// control gains nothing.
FloatPoint LLook::GetTextRelativeSize() const
{
    if (!mTextDescriptorRCPtr)
        return {0.0f, 0.0f};
    const LookTextRect& rect = mTextDescriptorRCPtr->GetRect();
    return {rect.xEndRel - rect.xStartRel, rect.yEndRel - rect.yStartRel};
}

// Asks the pieces in turn and stops at the first with any alpha: frame parts by index, then the
// bitmap part, then the client part. The rectangles come from the last SetSize, and the label is
// not consulted.
uint32_t LLook::GetColorAtPoint(int32_t x, int32_t y)
{
    uint32_t result = kTransparent;
    for (uint32_t i = 0; i < mFrameParts.GetCount() && !IsOpaque(result); ++i) {
        if (!mFrameParts[i])
            continue;
        const IntRect& rect = mFrameRects[i];
        // The point is made relative to the piece in 64 bits, since the difference of two int32
        // values can overflow. It is not tested against the rectangle here; the part gets it
        // together with the size.
        result = mFrameParts[i]->GetColorAtPoint(
            {static_cast<float>(static_cast<int64_t>(x) - rect.x), static_cast<float>(static_cast<int64_t>(y) - rect.y)},
            {static_cast<float>(rect.width), static_cast<float>(rect.height)});
    }
    if (IsOpaque(result))
        return result;
    const FloatPoint point{static_cast<float>(static_cast<int64_t>(x) - mClientRect.x),
                           static_cast<float>(static_cast<int64_t>(y) - mClientRect.y)};
    const FloatPoint size{static_cast<float>(mClientRect.width), static_cast<float>(mClientRect.height)};
    if (mBitmapPartRCPtr) {
        result = mBitmapPartRCPtr->GetColorAtPoint(point, size);
        if (IsOpaque(result))
            return result;
    }
    return mClientPartRCPtr ? mClientPartRCPtr->GetColorAtPoint(point, size) : kTransparent;
}

template <class DrawPiece>
void LLook::ForEachDirtyPiece(LRenderer& renderer, const LRegion& dirtyRegion, const IntRect& piece,
                              const DoubleRect& origin, const ConstRCPtr<LStencil>& stencil, DrawPiece&& draw)
{
    // Dirty rectangles are in device pixels while pieces are in the look's own, so the translation
    // is taken off before they are compared. A dirty span 100..150 at translation 80 becomes
    // 20..70, and cut by a piece at 10..40 it leaves 20..40.
    const DoublePoint translation = renderer.GetCurrentState().translation;
    // The look's own region, moved to where the control sits on the device, limits the
    // dirty region.
    LRegion restricted;
    // An empty mRegion means no limit, not that nothing shows. The restricted copy is declared
    // outside the branch because this pointer is used until the end of the loop.
    const LRegion* drawList = &dirtyRegion;
    if (!mRegion.IsEmpty()) {
        restricted.AppendCopy(mRegion);
        restricted.Offset(RoundHalfAway<int32_t>(translation.x), RoundHalfAway<int32_t>(translation.y));
        // Cut by the whole dirty region: the pieces then fall as they would without the
        // control's narrowing of it, and those outside its clip are passed over below.
        restricted.IntersectWith(WholeDirtyRegion(dirtyRegion));
        drawList = &restricted;
    }
    const double pieceLeft = piece.x;
    const double pieceTop = piece.y;
    const double pieceRight = pieceLeft + piece.width;
    const double pieceBottom = pieceTop + piece.height;
    for (const RegionRect& dirty : *drawList) {
        const double left = std::max(static_cast<double>(dirty.left) - translation.x, pieceLeft);
        const double top = std::max(static_cast<double>(dirty.top) - translation.y, pieceTop);
        const double right = std::min(static_cast<double>(dirty.right) - translation.x, pieceRight);
        const double bottom = std::min(static_cast<double>(dirty.bottom) - translation.y, pieceBottom);
        // Written as a negated comparison so that a NaN extent is skipped as well.
        if (!(right - left > kEmptyExtent) || !(bottom - top > kEmptyExtent))
            continue;
        // Read afresh for each rectangle, because the pushes and pops of the previous round go
        // through the renderer's state.
        const DoubleRect& clip = renderer.GetCurrentState().clipRect;
        if (!(left < clip.x + clip.width && clip.x < right && top < clip.y + clip.height && clip.y < bottom))
            continue;
        const DoubleRect cut{left, top, right - left, bottom - top};
        // A rectangle over all that shows of the piece, at the look's origin, needs no
        // clip of its own.
        if (!stencil && renderer.ClipPushLeavesState(origin, cut)) {
            draw();
            continue;
        }
        renderer.PushClipRect(origin, cut, stencil, true);
        // Popped also when the drawing raises.
        struct Pop {
            LRenderer& renderer;
            ~Pop() { renderer.PopState(); }
        } pop{renderer};
        draw();
    }
}

// Fills a one-colour part without pushing clips. True means the piece is done, even if nothing had
// to be painted; false means nothing was drawn and the caller must go through ForEachDirtyPiece.
bool LLook::FillPlainPiece(LRenderer& renderer, const LRegion& dirtyRegion, const LVisualPart& part,
                           const IntRect& piece, const FloatPoint& size) const
{
    IntRect fill;
    Color color;
    // A look region would have to be intersected first, so such a look takes the general path.
    if (!mRegion.IsEmpty() || !part.GetPlainFill(size, fill, color))
        return false;
    const RenderState& state = renderer.GetCurrentState();
    const DoublePoint translation = state.translation;
    // Whole pixels not far out, so that every edge below is exact in 32 bits. The fill
    // of a piece of that size stays within the piece's reach (a centred part's own size
    // is of the same order).
    constexpr int64_t kNear = int64_t{1} << 29;
    // Also refuses NaN and infinities, which makes the later casts of the translation defined. An
    // edge and a translation each below 2^29 in magnitude sum to less than 2^30, well within
    // int32.
    const auto near = [&](double value) {
        return value == std::floor(value) && value > -static_cast<double>(kNear) && value < static_cast<double>(kNear);
    };
    const int64_t pieceRight = int64_t{piece.x} + piece.width;
    const int64_t pieceBottom = int64_t{piece.y} + piece.height;
    const int64_t fillLeft = int64_t{piece.x} + fill.x;
    const int64_t fillTop = int64_t{piece.y} + fill.y;
    for (const int64_t edge : {int64_t{piece.x}, int64_t{piece.y}, pieceRight, pieceBottom, fillLeft, fillTop,
                               fillLeft + fill.width, fillTop + fill.height}) {
        if (edge <= -kNear || edge >= kNear)
            return false;
    }
    // The clip a push would make is the current one cut to whole pixels; a current one
    // off whole pixels would cut differently.
    const DoubleRect& clip = state.clipRect;
    const auto whole = [](double value) { return value == std::floor(value); };
    if (!near(translation.x) || !near(translation.y) || !whole(clip.x) || !whole(clip.y) ||
        !whole(clip.x + clip.width) || !whole(clip.y + clip.height))
        return false;
    // A colour without alpha changes no pixel, so the piece counts as done.
    if (!(color.alpha > 0.0f))
        return true;
    // The part's fill can be larger than its piece, so it is cut to the piece here, as the clip
    // would do on the general path.
    const int64_t left = std::max<int64_t>(fillLeft, piece.x);
    const int64_t top = std::max<int64_t>(fillTop, piece.y);
    const int64_t right = std::min(fillLeft + fill.width, pieceRight);
    const int64_t bottom = std::min(fillTop + fill.height, pieceBottom);
    const auto dx = static_cast<int64_t>(translation.x);
    const auto dy = static_cast<int64_t>(translation.y);
    for (const RegionRect& dirty : dirtyRegion) {
        // On one axis, a fill 0..30 at translation 100 meeting a dirty span 110..125 gives 10..25,
        // so 15 pixels are filled from 10.
        const int64_t l = std::max(left, dirty.left - dx);
        const int64_t t = std::max(top, dirty.top - dy);
        const int64_t r = std::min(right, dirty.right - dx);
        const int64_t b = std::min(bottom, dirty.bottom - dy);
        if (l >= r || t >= b)
            continue;
        const auto lf = static_cast<double>(l);
        const auto tf = static_cast<double>(t);
        if (!(lf < clip.x + clip.width && clip.x < static_cast<double>(r) && tf < clip.y + clip.height &&
              clip.y < static_cast<double>(b)))
            continue;
        // The coordinates stay relative to the look, since the translation belongs to the
        // renderer's state. The narrowing to int32 holds because the edges were tested against
        // kNear above.
        renderer.FillRect({static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - l),
                           static_cast<int32_t>(b - t)},
                          color, true);
    }
    return true;
}

int32_t LLook::DrawParts(LRenderer& renderer, const LRegion& dirtyRegion)
{
    int32_t result = 0;
    // Painted in index order, so where pieces overlap a later one lies over an earlier one.
    for (uint32_t i = 0; i < mFrameParts.GetCount(); ++i) {
        const LVisualPart* part = mFrameParts[i].Get();
        if (part == nullptr)
            continue;
        const IntRect rect = mFrameRects[i];
        const FloatPoint size{static_cast<float>(rect.width), static_cast<float>(rect.height)};
        if (FillPlainPiece(renderer, dirtyRegion, *part, rect, size))
            continue;
        // Held while it draws through the clips.
        const RCPtr<LVisualPart> partRCPtr(mFrameParts[i]);
        ForEachDirtyPiece(renderer, dirtyRegion, rect, IntRectToLRect(rect), nullptr, [&] {
            // One nonzero answer from a part makes the whole result 1; a later success does not
            // clear it. Pieces done by FillPlainPiece leave the result alone.
            if (partRCPtr->Draw(renderer, size) != 0)
                result = 1;
        });
    }
    return result;
}

int32_t LLook::DrawClientPart(LRenderer& renderer, const LRegion& dirtyRegion)
{
    // A bitmap part replaces the client part rather than being painted over it, and uses the same
    // client rectangle.
    const RCPtr<LVisualPart>& chosen = mBitmapPartRCPtr && mUseBitmapPart ? mBitmapPartRCPtr : mClientPartRCPtr;
    if (!chosen)
        return 0;
    const IntRect rect = mClientRect;
    const IntPoint whole = IntRectToLRect(rect).GetSize();
    const FloatPoint size{static_cast<float>(whole.x), static_cast<float>(whole.y)};
    if (FillPlainPiece(renderer, dirtyRegion, *chosen, rect, size))
        return 0;
    int32_t result = 0;
    // The variable above is only a reference to a member, so this copy keeps the part alive if the
    // member is replaced while it draws.
    const RCPtr<LVisualPart> partRCPtr = chosen;
    ForEachDirtyPiece(renderer, dirtyRegion, rect, IntRectToLRect(rect), mStencil, [&] {
        if (partRCPtr->Draw(renderer, size) != 0)
            result = 1;
    });
    return result;
}

// Returns 1 only when there is no label object. A label left out for its fill, or because it is
// empty, gives 0. The offset moves the lines inside the text box, not the box itself.
int32_t LLook::DrawLabelText(LRenderer& renderer, const LRegion& dirtyRegion, const DoublePoint& offset)
{
    if (!mFontTextRCPtr)
        return 1;
    // The label takes a solid colour only. A bitmap or gradient label would need a
    // textured text fill that no renderer has; the label is left out rather than failing
    // the whole paint.
    if (!mTextPartRCPtr)
        return 0;
    if (mTextPartRCPtr->GetBitmap()) {
        // One report for each look, since painting repeats and would otherwise fill the debug
        // output.
        if (!mReportedBitmapText) {
            mReportedBitmapText = true;
            Report(Detail::FormatFailure(FailureKind::DomainError, {},
                                         "Bitmap fill for text foreground part not yet implemented.", QS_THROW_SITE));
        }
        return 0;
    }
    const RCPtr<LColorizer>& colorizerRCPtr = mTextPartRCPtr->GetColorizer();
    if (!colorizerRCPtr)
        return 0;
    if (colorizerRCPtr->GetType() != LColorizer::kSolid) {
        if (!mReportedGradientText) {
            mReportedGradientText = true;
            Report(Detail::FormatFailure(FailureKind::DomainError, {},
                                         "Gradient fill for text foreground part not yet implemented.", QS_THROW_SITE));
        }
        return 0;
    }

    LFontText& fontText = *mFontTextRCPtr;
    // An empty label lays out as one empty line, which no renderer draws: no clip for it.
    if (fontText.GetText().GetLength() == 0)
        return 0;
    const IntRect textBox{mTextOrigin.x, mTextOrigin.y, fontText.GetBoxWidth(), fontText.GetBoxHeight()};
    // The pieces are drawn with the look's corner as origin; the push inside then moves the origin
    // to the text box, which the line rectangles are measured from, and keeps lines from painting
    // outside it.
    const DoubleRect lookRect{0.0, 0.0, static_cast<double>(mWidth), static_cast<double>(mHeight)};
    ForEachDirtyPiece(renderer, dirtyRegion, textBox, lookRect, mStencil, [&] {
        const DoubleRect box = IntRectToLRect(textBox);
        renderer.PushClipRect(box, box, nullptr, true);
        struct Pop {
            LRenderer& renderer;
            ~Pop() { renderer.PopState(); }
        } pop{renderer};
        // Laid out inside the callback, so a label with no dirty piece costs no layout.
        const uint32_t lineCount = fontText.LayoutLines();
        Color color;
        // One sample is enough, because only a solid colorizer gets this far.
        color.SetFromARGB(mTextPartRCPtr->SampleAt(0, 0));
        const auto& lines = fontText.GetLines();
        const std::vector<FloatRect>& lineRects = fontText.GetLineRects();
        for (uint32_t i = 0; i < lineCount && i < lines.GetCount() && i < lineRects.size(); ++i) {
            // The offset is taken off before rounding: 10.5 - 3.25 = 7.25 gives 7, whereas
            // rounding both first would give 11 - 3 = 8.
            const IntPoint position{RoundHalfAway<int32_t>(static_cast<double>(lineRects[i].x) - offset.x),
                                    RoundHalfAway<int32_t>(static_cast<double>(lineRects[i].y) - offset.y)};
            renderer.DrawText(lines[i], fontText.GetFont(), position, color);
        }
    });
    return 0;
}

// Returns 0 when the part changed and 1 when nothing did. A null bitmap removes the part, and the
// client part shows again.
int32_t LLook::SetBitmapPart(const RCPtr<LBitmap>& bitmapRCPtr, int32_t resizeType)
{
    if (!bitmapRCPtr) {
        const bool had = static_cast<bool>(mBitmapPartRCPtr);
        mBitmapPartRCPtr = nullptr;
        mUseBitmapPart = false;
        return had ? 0 : 1;
    }
    const RCPtr<LVisualPartDescriptor> descriptorRCPtr =
        LVisualPartDescriptor::CreateFromBitmap(bitmapRCPtr, resizeType, 1.0f, ImageRef());
    // Descriptors are interned: the same bitmap and resize type give the same one.
    if (mBitmapPartRCPtr && mUseBitmapPart && mBitmapPartRCPtr->GetDescriptor().Get() == descriptorRCPtr.Get())
        return 1;
    // The descriptor's own part, as every look of a descriptor has it: parts do not
    // change, and a part of a tinted bitmap tints it again when it is made. A list that
    // gives each of its rows' looks the same few swatches makes each once.
    mBitmapPartRCPtr = descriptorRCPtr ? descriptorRCPtr->GetVisualPart() : nullptr;
    // The flag follows the part, so if no part could be had, DrawClientPart falls back to the
    // client part.
    mUseBitmapPart = static_cast<bool>(mBitmapPartRCPtr);
    return 0;
}

// Holds until the next ApplyDescriptor, which takes the text part from the descriptor again.
void LLook::SetTextPart(const RCPtr<LVisualPart>& partRCPtr)
{
    mTextPartRCPtr = partRCPtr;
}

// Copies the region, in the look's own coordinates. An empty one lifts the limit; any other also
// turns off the direct fill in FillPlainPiece. The argument must not be mRegion itself, as that is
// cleared before the copy.
void LLook::SetRegion(const LRegion& region)
{
    mRegion.Clear();
    mRegion.AppendCopy(region);
}

} // namespace QS
