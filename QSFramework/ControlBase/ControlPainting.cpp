// A control's painting, the way changed areas travel up to the root window, and the
// search for the control under a point.
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/NarrowedDirtyRegion.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/System/DebugOutput.h"

namespace QS {

namespace {

constexpr double kAreaEpsilon = 2.220446049250313e-16;

bool IsShown(const LControl& control)
{
    const RCPtr<LLayoutDescriptor>& layoutRCPtr = control.GetLayout();
    return !layoutRCPtr || layoutRCPtr->visible;
}

// Visible and of positive size: what draws, hits and invalidates at all.
bool IsShownWithArea(const LControl& control)
{
    const DoubleRect& rect = control.GetRect();
    return IsShown(control) && rect.width > 0.0 && rect.height > 0.0;
}

int32_t DockedAxes(const LControl& control)
{
    const RCPtr<LLayoutDescriptor>& layoutRCPtr = control.GetLayout();
    return layoutRCPtr ? layoutRCPtr->GetDockedAxisCount() : 0;
}

bool HasArea(const DoubleRect& rect) { return rect.width > kAreaEpsilon && rect.height > kAreaEpsilon; }

DoubleRect Intersection(const DoubleRect& a, const DoubleRect& b)
{
    const double left = std::max(a.x, b.x);
    const double top = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width);
    const double bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
}

bool Overlaps(const DoubleRect& a, const DoubleRect& b) { return HasArea(Intersection(a, b)); }

// Restores the renderer's state on leaving the scope, also when the drawing throws. It
// holds no reference: the renderer is the caller's, held by whoever started the frame.
class PopOnExit {
public:
    explicit PopOnExit(LRenderer& renderer) : mRenderer(renderer) {}
    ~PopOnExit() { mRenderer.PopState(); }
    PopOnExit(const PopOnExit&) = delete;
    PopOnExit& operator=(const PopOnExit&) = delete;

private:
    LRenderer& mRenderer;
};

// A dirty region cut down, while a control draws, to the rectangles that overlap the
// control's clip (in root coordinates): nothing it, its looks or its clipping
// descendants draw can show anywhere else, so they walk only those. The whole region it
// was cut from stays at hand for the answers that must not depend on the cut.
struct Narrowing {
    const LRegion* region;
    const LRegion* whole;
    DoubleRect clip;
};

// The cut regions of the controls drawing now, innermost last. Painting runs on the
// user-interface thread; the list is the thread's own all the same.
std::vector<Narrowing>& Narrowings()
{
    thread_local std::vector<Narrowing> narrowings;
    return narrowings;
}

const Narrowing* FindNarrowing(const LRegion& region)
{
    const std::vector<Narrowing>& narrowings = Narrowings();
    for (auto it = narrowings.rbegin(); it != narrowings.rend(); ++it) {
        if (it->region == &region)
            return &*it;
    }
    return nullptr;
}

// Announces a cut region for as long as its control draws.
class NarrowingScope {
public:
    NarrowingScope(const LRegion& region, const LRegion& whole, const DoubleRect& clip)
    {
        Narrowings().push_back({&region, &whole, clip});
    }
    ~NarrowingScope() { Narrowings().pop_back(); }
    NarrowingScope(const NarrowingScope&) = delete;
    NarrowingScope& operator=(const NarrowingScope&) = delete;
};

// Runs `draw` with the state's alpha multiplied by the weight, in a state of its own. At
// full weight the factor changes nothing and whatever draws pops what it pushes, so the
// drawing runs in the state as it is.
template <class Draw>
void DrawAtWeight(LRenderer& renderer, float weight, Draw&& draw)
{
    if (weight == 1.0f) {
        draw();
        return;
    }
    renderer.PushState();
    PopOnExit pop(renderer);
    renderer.GetCurrentState().alpha *= weight;
    draw();
}

// As LRegion::AppendOverlapping has it: by a positive amount both ways.
bool OverlapsStrictly(const RegionRect& r, const DoubleRect& area)
{
    return std::max<double>(r.left, area.x) < std::min<double>(r.right, area.x + area.width) &&
           std::max<double>(r.top, area.y) < std::min<double>(r.bottom, area.y + area.height);
}

bool Contains(const DoubleRect& outer, const DoubleRect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Whether the dirty region overlaps the area (moved by the translation) as the whole
// region would answer. A rectangle left out of a cut region lies outside the clip it
// was cut to, so only an area reaching out of that clip (a child out of its parent's
// sight) needs the whole region asked.
bool DirtyRegionMeets(const LRegion& dirtyRegion, const Narrowing* cut, const DoubleRect& area,
                      const DoublePoint& translation)
{
    if (dirtyRegion.IntersectsRect(area, translation))
        return true;
    if (cut == nullptr)
        return false;
    // The whole pixels the probe of IntersectsRect can take, its rounding included.
    const double left = std::floor(area.x + translation.x);
    const double top = std::floor(area.y + translation.y);
    const DoubleRect probe{left, top, std::ceil(area.x + translation.x + area.width) - left,
                           std::ceil(area.y + translation.y + area.height) - top};
    if (Contains(cut->clip, probe))
        return false;
    return cut->whole->IntersectsRect(area, translation);
}

// Draws the children of a run, or, where the run cannot show, only hands on what of
// them does not clip.
void DrawChildRange(LControl& control, LRenderer& renderer, const LRegion& dirtyRegion,
                    RCPtrArray<LControl>& deferred, uint32_t begin, uint32_t end, bool draw)
{
    LControl::ChildControlList& children = control.GetChildren();
    // A child's hook may change the list; the walk stops at its end.
    for (uint32_t i = begin; i < end && i < children.GetCount(); ++i) {
        RCPtr<LControl> childRCPtr = children.GetAt(i, LControl::kLayerOrder);
        if (draw)
            childRCPtr->DrawChildren(renderer, dirtyRegion, deferred, false);
        else if (childRCPtr->GetNonClippingCount() > 0)
            childRCPtr->CollectNonClippingDescendants(deferred, true, false);
    }
}

// The clipping children under one look, in three runs of the layer order: docked on no
// axis and on one axis, clipped to the look's client area; docked on both, only moved.
void DrawChildRuns(LControl& control, LRenderer& renderer, const LRegion& dirtyRegion,
                   RCPtrArray<LControl>& deferred, const RCPtr<LLook>& lookRCPtr, int32_t lookIndex)
{
    LControl::ChildControlList& children = control.GetChildren();
    const DoublePoint& scroll = control.GetScrollOffset();
    const DoubleRect client =
        lookRCPtr ? IntRectToLRect(lookRCPtr->GetClientRect()) : control.GetLookClientRect(lookIndex);
    const DoublePoint contentOrigin{client.x - scroll.x, client.y - scroll.y};
    const DoubleRect contentRect{contentOrigin.x, contentOrigin.y, client.width + scroll.x, client.height + scroll.y};
    // Layer order puts the clipping children first, by how many axes they are docked on
    // (none, one, both); the non-clipping ones after them are the root window's to draw.
    uint32_t index = 0;
    for (int32_t dockedAxes = 0; dockedAxes <= 2; ++dockedAxes) {
        uint32_t end = index;
        while (end < children.GetCount()) {
            const LControl& child = *children.GetAt(end, LControl::kLayerOrder);
            if (!child.Clips() || DockedAxes(child) != dockedAxes)
                break;
            ++end;
        }
        if (end == index)
            continue;
        if (dockedAxes == 2) {
            renderer.PushOrigin(contentOrigin);
            PopOnExit pop(renderer);
            DrawChildRange(control, renderer, dirtyRegion, deferred, index, end, true);
        } else if (HasArea(client) && Overlaps(client, renderer.GetCurrentState().clipRect)) {
            renderer.PushClipRect(contentRect, client, nullptr, true);
            PopOnExit pop(renderer);
            DrawChildRange(control, renderer, dirtyRegion, deferred, index, end, true);
        } else {
            DrawChildRange(control, renderer, dirtyRegion, deferred, index, end, false);
        }
        index = end;
    }
}

// The control's place in its window as the skins name it: the application skin of the
// top control, then every control's name from the top down to this one.
std::string ControlPathText(const LControl& control)
{
    std::string path;
    const LControl* top = &control;
    for (const LControl* c = &control; c != nullptr; c = c->GetParent().Get()) {
        const std::string name(c->GetName().ToUtf8().GetString());
        path = path.empty() ? name : name + "/" + path;
        top = c;
    }
    const RCPtr<LControlDescriptor>& descriptorRCPtr = top->GetDescriptor();
    if (const RCPtr<LAppSkin> skinRCPtr = descriptorRCPtr ? descriptorRCPtr->GetSkinKey() : nullptr)
        path = std::string(skinRCPtr->GetNameText().ToUtf8().GetString()) + "/" + path;
    return path;
}

// Where the control's origin lies in its parent's own coordinates: its position in the
// parent's content area, moved by the parent's client offset and scroll.
DoublePoint PositionInParent(const LControl& control)
{
    DoublePoint position{control.GetRect().x, control.GetRect().y};
    if (const RCPtr<LControl>& parentRCPtr = control.GetParent()) {
        const DoubleRect client = parentRCPtr->GetLookClientRect(-1);
        position.x += client.x - parentRCPtr->GetScrollOffset().x;
        position.y += client.y - parentRCPtr->GetScrollOffset().y;
    }
    return position;
}

} // namespace

const LRegion& WholeDirtyRegion(const LRegion& region)
{
    const Narrowing* cut = FindNarrowing(region);
    return cut != nullptr ? *cut->whole : region;
}

// --- Drawing -------------------------------------------------------------------------------

Result LControl::DrawChildren(LRenderer& renderer, const LRegion& dirtyRegion, RCPtrArray<LControl>& deferred,
                              bool deferredPass)
{
    // A clipping control draws in tree order, a non-clipping one only when the root
    // window draws the deferred controls on top.
    if (deferredPass == Clips())
        return QS_E_INVALIDARG;
    if (!IsShownWithArea(*this))
        return QS_S_OK;

    DoubleRect visible = mRect;
    if (!deferredPass)
        visible = Intersection(visible, renderer.GetCurrentState().clipRect);
    if (!HasArea(visible)) {
        // Out of sight here, but what does not clip may still show elsewhere.
        if (mNonClippingCount > 0)
            CollectNonClippingDescendants(deferred, true, false);
        return QS_S_OK;
    }

    // A hook may take the control out of its parent while it draws.
    RCPtr<LControl> holdRCPtr(this);
    const DoubleRect origin{RoundHalfAwayToWhole(mRect.x), RoundHalfAwayToWhole(mRect.y),
                            RoundHalfAwayToWhole(mRect.width), RoundHalfAwayToWhole(mRect.height)};
    // The root window gives a deferred control its opacity as the alpha already;
    // multiplying again would apply it twice.
    const bool ownOpacity = !deferredPass && mOpacity != 1.0f;
    // A control at the parent's origin that fills what shows of it (a root control, a
    // panel under a small dirty region) draws in the state as it is.
    std::optional<PopOnExit> popArea;
    if (ownOpacity || !renderer.ClipPushLeavesState(origin, visible)) {
        renderer.PushClipRect(origin, visible, nullptr, true);
        popArea.emplace(renderer);
        if (ownOpacity)
            renderer.GetCurrentState().alpha *= mOpacity;
    }

    const RenderState& state = renderer.GetCurrentState();
    const DoublePoint translation = state.translation;
    const Narrowing* cut = FindNarrowing(dirtyRegion);
    if (!DirtyRegionMeets(dirtyRegion, cut, {0.0, 0.0, mRect.width, mRect.height}, translation)) {
        if (mNonClippingCount > 0)
            CollectNonClippingDescendants(deferred, true, false);
        return QS_S_OK;
    }

    // Only the dirty rectangles that overlap this control's clip can show in it or its
    // clipping descendants. A clip that reaches out of the one the given region was cut
    // to (a caller that clipped otherwise) is cut from the whole region instead.
    const DoubleRect clip{state.clipRect.x + translation.x, state.clipRect.y + translation.y, state.clipRect.width,
                          state.clipRect.height};
    const LRegion& whole = cut != nullptr ? *cut->whole : dirtyRegion;
    const LRegion& source = cut != nullptr && !Contains(cut->clip, clip) ? whole : dirtyRegion;
    const LRegion* drawRegion = &source;
    LRegion narrowed;
    std::optional<NarrowingScope> narrowing;
    if (!std::all_of(source.begin(), source.end(), [&](const RegionRect& r) { return OverlapsStrictly(r, clip); })) {
        narrowed.AppendOverlapping(source, clip);
        narrowing.emplace(narrowed, whole, clip);
        drawRegion = &narrowed;
    }
    const LRegion& region = *drawRegion;

    // A look, image or hook of this control that fails costs this control's own picture
    // for the frame, not the window: its children and the rest of the tree still draw,
    // and the next frame tries it again. The failure is reported once in its life.
    bool ownDrawingFailed = false;
    const auto drawOwn = [&](const auto& draw) {
        if (ownDrawingFailed)
            return;
        try {
            draw();
        } catch (const std::exception& failure) {
            ownDrawingFailed = true;
            if (mPaintFailureReported)
                return;
            mPaintFailureReported = true;
            auto lock = GetDebugOutput().Lock();
            GetDebugOutput().Narrow() << "Control " << ControlPathText(*this) << " not drawn: " << failure.what()
                                      << std::endl;
        }
    };

    // Every client part under every frame: a frame piece of one look is not covered by
    // the client part of the next.
    drawOwn([&] {
        for (auto piece : {&LLook::DrawClientPart, &LLook::DrawParts}) {
            for (uint32_t i = 0; i < mLooks.GetCount(); ++i) {
                const float weight = GetLookWeight(i);
                if (mLooks[i] && weight > 0.0f) {
                    RCPtr<LLook> lookRCPtr = mLooks[i];
                    DrawAtWeight(renderer, weight, [&] { ((*lookRCPtr).*piece)(renderer, region); });
                }
            }
        }
    });

    drawOwn([&] { DrawHookPerDirtyRect(renderer, region, false); });

    const DoublePoint labelOffset = mLabelScrolls ? mScrollOffset : DoublePoint{0.0, 0.0};
    for (uint32_t i = 0; i < mLookWeights.GetCount(); ++i) {
        const float weight = GetLookWeight(i);
        if (!(weight > 0.0f))
            continue;
        RCPtr<LLook> lookRCPtr = i < mLooks.GetCount() ? mLooks[i] : nullptr;
        DrawAtWeight(renderer, weight, [&] {
            if (lookRCPtr)
                drawOwn([&] { lookRCPtr->DrawLabelText(renderer, region, labelOffset); });
            if (mChildren.GetCount() > 0)
                DrawChildRuns(*this, renderer, region, deferred, lookRCPtr, static_cast<int32_t>(i));
        });
    }

    drawOwn([&] { DrawHookPerDirtyRect(renderer, region, true); });

    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        const RCPtr<LControl>& childRCPtr = mChildren.GetAt(i, kLayerOrder);
        if (!childRCPtr->Clips() && IsShownWithArea(*childRCPtr))
            deferred.Add(childRCPtr);
    }
    return QS_S_OK;
}

Result LControl::DrawClientContent(LRenderer&)
{
    mOwnPaintHooks &= static_cast<uint8_t>(~kClientContentHook);
    return QS_S_OK;
}

Result LControl::DrawOverChildren(LRenderer&)
{
    mOwnPaintHooks &= static_cast<uint8_t>(~kOverChildrenHook);
    return QS_S_OK;
}

void LControl::DrawHookPerDirtyRect(LRenderer& renderer, const LRegion& dirtyRegion, bool overChildren)
{
    const uint8_t hook = overChildren ? kOverChildrenHook : kClientContentHook;
    if ((mOwnPaintHooks & hook) == 0)
        return;
    const RenderState& state = renderer.GetCurrentState();
    const DoublePoint translation = state.translation;
    const DoubleRect clip = state.clipRect;
    const DoubleRect area{0.0, 0.0, mRect.width, mRect.height};
    for (const RegionRect& dirty : dirtyRegion) {
        const DoubleRect local{dirty.left - translation.x, dirty.top - translation.y,
                               static_cast<double>(dirty.right) - dirty.left,
                               static_cast<double>(dirty.bottom) - dirty.top};
        const DoubleRect piece = Intersection(local, clip);
        if (!HasArea(piece))
            continue;
        // A dirty rectangle over all that shows of the control needs no clip of its own.
        std::optional<PopOnExit> pop;
        if (!renderer.ClipPushLeavesState(area, piece)) {
            renderer.PushClipRect(area, piece, nullptr, true);
            pop.emplace(renderer);
        }
        if (overChildren)
            DrawOverChildren(renderer);
        else
            DrawClientContent(renderer);
        // The base's, which draws nothing at the other rectangles either.
        if ((mOwnPaintHooks & hook) == 0)
            return;
    }
}

uint32_t LControl::CollectNonClippingDescendants(RCPtrArray<LControl>& list, bool visibleOnly, bool includeSelf)
{
    uint32_t added = 0;
    const bool shown = IsShownWithArea(*this);
    if (includeSelf && !Clips() && (!visibleOnly || shown)) {
        list.Add(RCPtr<LControl>(this));
        ++added;
    }
    if (visibleOnly && !shown)
        return added;
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        LControl& child = *mChildren.GetAt(i, kLayerOrder);
        // A clipping child with nothing non-clipping below it has nothing to give.
        if (child.Clips() && child.mNonClippingCount <= 0)
            continue;
        added += child.CollectNonClippingDescendants(list, visibleOnly, true);
    }
    return added;
}

// --- Invalidation --------------------------------------------------------------------------

Result LControl::Invalidate(const DoubleRect& rect, bool clip)
{
    // A pixel of margin covers what anti-aliasing puts just outside the area.
    const DoubleRect grown{rect.x - 1.0, rect.y - 1.0, rect.width + 2.0, rect.height + 2.0};
    DoublePoint offset = PositionInParent(*this);
    if (mParentRCPtr) {
        const DoublePoint parentRoot = mParentRCPtr->GetRootPosition();
        offset.x += parentRoot.x;
        offset.y += parentRoot.y;
    }
    const DoubleRect root{grown.x + offset.x, grown.y + offset.y, grown.width, grown.height};
    return InvalidateParentRect(root, clip, grown);
}

Result LControl::InvalidateParentRect(const DoubleRect& rootRect, bool clip, const DoubleRect& localRect)
{
    if (!IsShownWithArea(*this))
        return 1;
    DoubleRect local = localRect;
    bool clipAbove = false;
    const DoublePoint position = PositionInParent(*this);
    if (clip && Clips()) {
        DoubleRect parentArea{-position.x, -position.y, mRect.width, mRect.height};
        if (mParentRCPtr) {
            parentArea.width = mParentRCPtr->mRect.width;
            parentArea.height = mParentRCPtr->mRect.height;
        } else if (mRootWindowRCPtr) {
            const IntRect window = mRootWindowRCPtr->GetWindowRect();
            parentArea.width = window.width;
            parentArea.height = window.height;
        } else {
            parentArea.x = 0.0;
            parentArea.y = 0.0;
        }
        local = Intersection(local, parentArea);
        if (!HasArea(local))
            return 1;
        clipAbove = true;
    }
    // Once a non-clipping control is on the way, nothing above it clips. Not held on the
    // way up: recording an area lets no control or window go, and every layout step of
    // every control comes this way twice.
    if (mParentRCPtr) {
        const DoubleRect inParent{local.x + position.x, local.y + position.y, local.width, local.height};
        return mParentRCPtr->InvalidateParentRect(rootRect, clipAbove, inParent);
    }
    if (!mRootWindowRCPtr)
        return QS_S_OK;
    const DoubleRect area = clipAbove ? Intersection(rootRect, local) : rootRect;
    const IntRect pixels = LRectToIntRect(area);
    mRootWindowRCPtr->InvalidateRect(pixels.x, pixels.y, pixels.width, pixels.height);
    return QS_S_OK;
}

void LControl::InvalidateNonClipping()
{
    if (mNonClippingCount <= 0) {
        if (!Clips())
            Invalidate({0.0, 0.0, mRect.width, mRect.height}, false);
        return;
    }
    // One list for the process: the UI thread is the only caller, and the list is empty
    // again before this returns, also when an invalidation throws.
    static RCPtrArray<LControl> scratch;
    struct Emptier {
        RCPtrArray<LControl>& list;
        uint32_t count;
        ~Emptier() { list.RemoveCount(count, list.GetCount() - count); }
    } emptier{scratch, scratch.GetCount()};
    CollectNonClippingDescendants(scratch, true, true);
    for (uint32_t i = scratch.GetCount(); i-- > emptier.count;) {
        RCPtr<LControl> controlRCPtr = scratch[i];
        controlRCPtr->Invalidate({0.0, 0.0, controlRCPtr->mRect.width, controlRCPtr->mRect.height},
                                 controlRCPtr->Clips());
    }
}

bool LControl::SetClip(bool clip)
{
    if (!mLayoutRCPtr)
        return true;
    if (mLayoutRCPtr->clip == clip)
        return clip;
    // The area may reach outside the parent, so neither invalidation is clipped.
    if (clip)
        Invalidate({0.0, 0.0, mRect.width, mRect.height}, false);
    mLayoutRCPtr->clip = clip;
    if (mParentRCPtr) {
        mParentRCPtr->mChildren.MarkChanged();
        // Only this control moves between the counts: its descendants are counted
        // already, whatever it does.
        mParentRCPtr->AddNonClippingCount(clip ? -1 : 1);
    }
    if (!clip)
        Invalidate({0.0, 0.0, mRect.width, mRect.height}, false);
    return clip;
}

// --- Hit testing ---------------------------------------------------------------------------

int32_t LControl::GetLayer() const
{
    int32_t layer = INT32_MIN;
    for (const LControl* control = this; control != nullptr; control = control->mParentRCPtr.Get()) {
        if (!control->Clips())
            layer = std::max(layer, control->mLayoutRCPtr->zOrder);
    }
    return layer;
}

RCPtr<LControl> LControl::HitTest(const IntPoint& point, bool mayHitSelf, IntPoint& hitPoint, int32_t& bestLayer)
{
    hitPoint = {0, 0};
    if (!IsShownWithArea(*this))
        return nullptr;
    const bool inside = ContainsPoint(point);
    if (!inside && mNonClippingCount <= 0)
        return nullptr;
    const int32_t ownLayer = GetLayer();

    RCPtr<LControl> foundRCPtr;
    IntPoint foundPoint;
    int32_t foundLayer = INT32_MIN;
    int32_t best = bestLayer;
    const IntPoint scroll{RoundHalfAway<int32_t>(mScrollOffset.x), RoundHalfAway<int32_t>(mScrollOffset.y)};
    for (uint32_t look = 0; look < mLookWeights.GetCount(); ++look) {
        if (!(GetLookWeight(look) > 0.0f))
            continue;
        const LLook* lookPtr = look < mLooks.GetCount() ? mLooks[look].Get() : nullptr;
        const IntRect client = lookPtr ? lookPtr->GetClientRect()
                                       : LRectToIntRect(GetLookClientRect(static_cast<int32_t>(look)));
        const bool inClient = point.x >= client.x && point.x - client.x < client.width && point.y >= client.y &&
                              point.y - client.y < client.height;
        for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
            if (i >= mChildren.GetCount())
                continue;
            // Not held: a hit test only looks, and this runs on every mouse move.
            LControl& child = *mChildren.GetAt(i, kLayerOrder);
            const bool childClips = child.Clips();
            const bool ask = (!foundRCPtr && ((inside && mayHitSelf && (DockedAxes(child) == 2 || inClient)) ||
                                              ownLayer > INT32_MIN)) ||
                             !childClips || child.mNonClippingCount > 0;
            if (!ask)
                continue;
            const IntPoint childPoint{point.x - client.x + scroll.x - RoundHalfAway<int32_t>(child.mRect.x),
                                      point.y - client.y + scroll.y - RoundHalfAway<int32_t>(child.mRect.y)};
            IntPoint childHitPoint;
            int32_t childLayer = best;
            RCPtr<LControl> hitRCPtr = child.HitTest(childPoint, mayHitSelf && inside, childHitPoint, childLayer);
            if (hitRCPtr && (!foundRCPtr || childLayer > foundLayer)) {
                foundRCPtr = std::move(hitRCPtr);
                foundPoint = childHitPoint;
                foundLayer = childLayer;
                best = std::max(best, childLayer);
            }
        }
    }
    if (foundRCPtr) {
        bestLayer = foundLayer;
        hitPoint = foundPoint;
        return foundRCPtr;
    }

    if (!inside || mConditions.hitTestExcluded)
        return nullptr;
    if (Clips() && DockedAxes(*this) != 2 && mParentRCPtr) {
        // Scrolled out of the parent's client area: seen nowhere, so hit nowhere.
        const DoubleRect parentClient = mParentRCPtr->GetLookClientRect(-1);
        const double x = RoundHalfAway<int32_t>(mRect.x) + point.x - mParentRCPtr->mScrollOffset.x;
        const double y = RoundHalfAway<int32_t>(mRect.y) + point.y - mParentRCPtr->mScrollOffset.y;
        if (x < 0.0 || x >= parentClient.width || y < 0.0 || y >= parentClient.height)
            return nullptr;
    }
    if (ownLayer > INT32_MIN ? ownLayer <= bestLayer : !mayHitSelf)
        return nullptr;
    // Last: sampling the looks is the costly test.
    if (IsTransparentAtPoint(point))
        return nullptr;
    hitPoint = point;
    bestLayer = ownLayer;
    return RCPtr<LControl>(this);
}

bool LControl::IsTransparentAtPoint(const IntPoint& point)
{
    for (uint32_t i = 0; i < mLookWeights.GetCount(); ++i) {
        if (GetLookWeight(i) > 0.0f && (GetColorAtPoint(point, static_cast<int32_t>(i)) >> 24) != 0)
            return false;
    }
    return true;
}

uint32_t LControl::GetColorAtPoint(const IntPoint& point, int32_t lookIndex)
{
    const RCPtr<LLook>& lookRCPtr = GetLook(lookIndex);
    if (!lookRCPtr)
        return 0x00FFFFFFu;
    return lookRCPtr->GetColorAtPoint(point.x, point.y);
}

} // namespace QS
