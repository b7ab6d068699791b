#include "QSFramework/Utilities/Graphics/Region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include "QSFramework/System/LightLock.h"

namespace QS {

namespace {

// Slots and their free ring. Constant-initialised with a trivial destructor, so the pool
// exists before any code runs and is never torn down: regions destroyed during static
// destruction still find it.
class NodePool {
public:
    constexpr NodePool()
    {
        for (uint32_t i = 0; i < RegionNodePool::kCapacity; ++i)
            mRing[i] = i;
    }

    RegionNode* Take()
    {
        RegionNode* node = nullptr;
        {
            LightLockGuard guard(mLock);
            ++mInUse;
            mHighWater = std::max(mHighWater, mInUse);
            if (mFreeCount != 0) {
                node = &mSlots[mRing[mRingHead]];
                mRingHead = (mRingHead + 1) % RegionNodePool::kCapacity;
                --mFreeCount;
            }
        }
        if (node == nullptr) {
            try {
                node = std::allocator<RegionNode>().allocate(1);
            } catch (...) {
                LightLockGuard guard(mLock);
                --mInUse;
                throw;
            }
        }
        *node = RegionNode{};
        return node;
    }

    void Release(RegionNode* node)
    {
        bool fromHeap = false;
        {
            LightLockGuard guard(mLock);
            --mInUse;
            // Both ends: a heap node that happens to lie below the array is no slot.
            const std::less<const RegionNode*> before;
            fromHeap = before(node, &mSlots[0]) || !before(node, &mSlots[RegionNodePool::kCapacity]);
            if (!fromHeap && mFreeCount < RegionNodePool::kCapacity) {
                const uint32_t slot = static_cast<uint32_t>(node - &mSlots[0]);
                mRing[(mRingHead + mFreeCount) % RegionNodePool::kCapacity] = slot;
                ++mFreeCount;
            }
        }
        if (fromHeap)
            std::allocator<RegionNode>().deallocate(node, 1);
    }

    RegionNodePool::Statistics GetStatistics()
    {
        LightLockGuard guard(mLock);
        return {mFreeCount, mInUse, mHighWater};
    }

private:
    LightLock mLock;
    uint32_t mRingHead = 0;
    uint32_t mFreeCount = RegionNodePool::kCapacity;
    uint32_t mInUse = 0;
    uint32_t mHighWater = 0;
    RegionNode mSlots[RegionNodePool::kCapacity]{};
    uint32_t mRing[RegionNodePool::kCapacity]{};
};

constinit NodePool sPool;

bool Overlaps(const RegionRect& a, const RegionRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Two's-complement wrap instead of signed overflow; panel coordinates never come near it.
int32_t AddWrapping(int32_t value, int32_t delta)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
}

} // namespace

RegionNode* RegionNodePool::Take() { return sPool.Take(); }

void RegionNodePool::Release(RegionNode* node)
{
    if (node != nullptr)
        sPool.Release(node);
}

RegionNodePool::Statistics RegionNodePool::GetStatistics() { return sPool.GetStatistics(); }

LRegion& LRegion::operator=(LRegion&& other) noexcept
{
    if (this != &other) {
        Clear();
        mHead = std::exchange(other.mHead, nullptr);
    }
    return *this;
}

void LRegion::PushFront(const RegionRect& rect)
{
    RegionNode* node = RegionNodePool::Take();
    node->rect = rect;
    node->next = mHead;
    mHead = node;
}

void LRegion::Clear()
{
    while (mHead != nullptr) {
        RegionNode* next = mHead->next;
        RegionNodePool::Release(mHead);
        mHead = next;
    }
}

namespace {

// trunc(value + 0.5) within int32; the caller has ruled NaN out.
int32_t RegionCoord(double value)
{
    return TruncateClamped<int32_t>(value + 0.5);
}

int32_t SaturatedSum(int32_t a, int32_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

} // namespace

void LRegion::AddRect(double x, double y, double width, double height)
{
    if (std::isnan(x) || std::isnan(y) || std::isnan(width) || std::isnan(height))
        return;
    const int32_t left = RegionCoord(x);
    const int32_t top = RegionCoord(y);
    AddRect(RegionRect{left, top, SaturatedSum(left, RegionCoord(width)), SaturatedSum(top, RegionCoord(height))});
}

void LRegion::AddRect(const RegionRect& rect)
{
    // A copy: the rectangle may be one of this region's own, whose node the subtraction
    // releases and the push may take again.
    const RegionRect r = rect;
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    SubtractRect(r, nullptr);
    PushFront(r);
}

void LRegion::SubtractRect(const RegionRect& rect, LRegion* removed)
{
    // A copy: the rectangle may be one of this region's own, which the cuts below change,
    // and a local one stays in registers through the walk.
    const RegionRect r = rect;
    // An inverted rectangle would pass the overlap test and cut pieces that overlap.
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    // Pieces gather here and go to the head at the end: the same order as pushing each
    // onto the head at once, and the walk below never meets them.
    LRegion pieces;
    RegionNode** link = &mHead;
    while (*link != nullptr) {
        RegionNode* n = *link;
        RegionRect& c = n->rect;
        if (!Overlaps(c, r)) {
            link = &n->next;
            continue;
        }
        if (c.top < r.top) {
            pieces.PushFront({c.left, c.top, c.right, r.top});
            c.top = r.top;
        }
        if (r.bottom < c.bottom) {
            pieces.PushFront({c.left, r.bottom, c.right, c.bottom});
            c.bottom = r.bottom;
        }
        if (c.left < r.left) {
            pieces.PushFront({c.left, c.top, r.left, c.bottom});
            c.left = r.left;
        }
        if (r.right < c.right) {
            pieces.PushFront({r.right, c.top, c.right, c.bottom});
            c.right = r.right;
        }
        *link = n->next;
        if (removed != nullptr) {
            n->next = removed->mHead;
            removed->mHead = n;
        } else {
            RegionNodePool::Release(n);
        }
    }
    if (pieces.mHead != nullptr) {
        RegionNode* last = pieces.mHead;
        while (last->next != nullptr)
            last = last->next;
        last->next = mHead;
        mHead = std::exchange(pieces.mHead, nullptr);
    }
}

void LRegion::Subtract(const LRegion& other, LRegion* removed)
{
    if (&other == this) {
        LRegion copy;
        copy.AppendCopy(other);
        Subtract(copy, removed);
        return;
    }
    for (const RegionRect& rect : other)
        SubtractRect(rect, removed);
}

void LRegion::IntersectWith(const LRegion& other)
{
    if (&other == this)
        return;
    LRegion inside;
    Subtract(other, &inside);
    *this = std::move(inside);
}

void LRegion::AppendCopy(const LRegion& other)
{
    // Walks forward from the other's head while pushing onto ours, so appending a
    // region to itself ends too.
    for (const RegionNode* n = other.mHead; n != nullptr; n = n->next)
        PushFront(n->rect);
}

void LRegion::AppendOverlapping(const LRegion& other, const DoubleRect& area)
{
    const double right = area.x + area.width;
    const double bottom = area.y + area.height;
    RegionNode* last = nullptr;
    for (RegionNode* n = mHead; n != nullptr; n = n->next)
        last = n;
    RegionNode** tail = last != nullptr ? &last->next : &mHead;
    // Appending a region to itself ends with the node that was last when it began.
    const RegionNode* const stop = &other == this ? last : nullptr;
    for (const RegionNode* n = other.mHead; n != nullptr; n = n->next) {
        const RegionRect& r = n->rect;
        if (std::max<double>(r.left, area.x) < std::min<double>(r.right, right) &&
            std::max<double>(r.top, area.y) < std::min<double>(r.bottom, bottom)) {
            RegionNode* node = RegionNodePool::Take();
            node->rect = r;
            *tail = node;
            tail = &node->next;
        }
        if (n == stop)
            break;
    }
}

void LRegion::Offset(int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return;
    for (RegionNode* n = mHead; n != nullptr; n = n->next) {
        n->rect.left = AddWrapping(n->rect.left, dx);
        n->rect.right = AddWrapping(n->rect.right, dx);
        n->rect.top = AddWrapping(n->rect.top, dy);
        n->rect.bottom = AddWrapping(n->rect.bottom, dy);
    }
}

bool LRegion::GetBounds(RegionRect& bounds) const
{
    if (mHead == nullptr) {
        bounds = {};
        return false;
    }
    bounds = mHead->rect;
    for (const RegionNode* n = mHead->next; n != nullptr; n = n->next) {
        bounds.left = std::min(bounds.left, n->rect.left);
        bounds.top = std::min(bounds.top, n->rect.top);
        bounds.right = std::max(bounds.right, n->rect.right);
        bounds.bottom = std::max(bounds.bottom, n->rect.bottom);
    }
    return true;
}

uint32_t LRegion::GetCount() const
{
    uint32_t count = 0;
    for (const RegionNode* n = mHead; n != nullptr; n = n->next)
        ++count;
    return count;
}

bool LRegion::IntersectsRect(const DoubleRect& rect, const DoublePoint& offset) const
{
    constexpr double kMax = 2147483647.0;
    constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
    // Written as comparisons that are false for NaN, so no edge below is ever NaN.
    const double x = rect.x + offset.x;
    const double y = rect.y + offset.y;
    const double left = x > 0.0 ? x : 0.0;
    const double right = x + rect.width < kMax ? x + rect.width : kMax;
    const double w = right - left;
    if (w <= kEpsilon)
        return false;
    const double top = y > 0.0 ? y : 0.0;
    const double bottom = y + rect.height < kMax ? y + rect.height : kMax;
    const double h = bottom - top;
    if (h <= kEpsilon)
        return false;
    const RegionRect probe{RoundHalfAway<int32_t>(left), RoundHalfAway<int32_t>(top), RoundHalfAway<int32_t>(left + w),
                           RoundHalfAway<int32_t>(top + h)};
    for (const RegionNode* n = mHead; n != nullptr; n = n->next) {
        if (Overlaps(n->rect, probe))
            return true;
    }
    return false;
}

namespace {

// Phase 1: repeated passes swapping neighbours whose second has the smaller top (stable).
void SortByTop(RegionNode* head)
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (RegionNode* n = head; n != nullptr && n->next != nullptr; n = n->next) {
            if (n->next->rect.top < n->rect.top) {
                std::swap(n->rect, n->next->rect);
                swapped = true;
            }
        }
    }
}

// Splits q at y = cut; the lower part is linked in after `after`.
void SplitAt(RegionNode* q, int32_t cut, RegionNode* after)
{
    RegionNode* lower = RegionNodePool::Take();
    lower->rect = {q->rect.left, cut, q->rect.right, q->rect.bottom};
    q->rect.bottom = cut;
    lower->next = after->next;
    after->next = lower;
}

// The last node from q onwards whose top lies above `cut` (the list is sorted by top).
RegionNode* LastAbove(RegionNode* q, int32_t cut)
{
    RegionNode* last = q;
    for (RegionNode* n = q->next; n != nullptr && n->rect.top < cut; n = n->next)
        last = n;
    return last;
}

// Phase 2: cut rectangles so that equal tops have equal bottoms and bands do not overlap.
void CutIntoBands(RegionNode* head)
{
    int32_t cut = 0;
    for (RegionNode* q = head; q != nullptr; q = q->next) {
        if (q != head && q->rect.top < cut && cut < q->rect.bottom) {
            SplitAt(q, cut, LastAbove(q, cut));
            continue;
        }
        int32_t c = q->rect.bottom;
        RegionNode* n = q->next;
        while (n != nullptr && n->rect.top == q->rect.top) {
            c = std::min(c, n->rect.bottom);
            n = n->next;
        }
        RegionNode* nextBand = n;
        bool fromNextBand = false;
        if (nextBand != nullptr && nextBand->rect.top < c) {
            c = nextBand->rect.top;
            fromNextBand = true;
        }
        if (c < q->rect.bottom)
            SplitAt(q, c, fromNextBand ? nextBand : LastAbove(q, c));
        cut = c;
    }
}

// Phase 3: within each band, merge touching neighbours and bubble smaller lefts forward;
// a pass is repeated only when it swapped.
void MergeAcross(RegionNode* head)
{
    for (RegionNode* bandFirst = head; bandFirst != nullptr;) {
        const int32_t top = bandFirst->rect.top;
        bool swapped = true;
        while (swapped) {
            swapped = false;
            RegionNode* current = bandFirst;
            while (current->next != nullptr && current->next->rect.top == top) {
                RegionNode* s = current->next;
                if (s->rect.right == current->rect.left || s->rect.left == current->rect.right) {
                    if (s->rect.right == current->rect.left)
                        current->rect.left = s->rect.left;
                    else
                        current->rect.right = s->rect.right;
                    current->next = s->next;
                    RegionNodePool::Release(s);
                } else if (s->rect.left < current->rect.left) {
                    // Swapping the rectangles swaps the places; the current one moves on.
                    std::swap(current->rect, s->rect);
                    current = s;
                    swapped = true;
                } else {
                    current = s;
                }
            }
        }
        RegionNode* n = bandFirst;
        while (n != nullptr && n->rect.top == top)
            n = n->next;
        bandFirst = n;
    }
}

// Phase 4: a rectangle lying directly on one of the band above with the same left and
// right takes over its top, and the upper one goes. Bands are told apart by their
// bottoms, which this phase never changes.
void MergeDown(RegionNode*& head)
{
    RegionNode** upperLink = &head;  // link to the first node of the band above
    RegionNode* lowerFirst = head;
    while (lowerFirst != nullptr && lowerFirst->rect.bottom == head->rect.bottom)
        lowerFirst = lowerFirst->next;
    while (lowerFirst != nullptr) {
        const int32_t bandTop = lowerFirst->rect.top;
        const int32_t bandBottom = lowerFirst->rect.bottom;
        RegionNode* lowerEnd = lowerFirst;
        while (lowerEnd != nullptr && lowerEnd->rect.bottom == bandBottom)
            lowerEnd = lowerEnd->next;
        for (RegionNode* n = lowerFirst; n != lowerEnd; n = n->next) {
            for (RegionNode** link = upperLink; *link != lowerFirst; link = &(*link)->next) {
                RegionNode* u = *link;
                if (u->rect.bottom == bandTop && u->rect.left == n->rect.left && u->rect.right == n->rect.right) {
                    n->rect.top = u->rect.top;
                    *link = u->next;
                    RegionNodePool::Release(u);
                    break;
                }
            }
        }
        while (*upperLink != lowerFirst)
            upperLink = &(*upperLink)->next;
        lowerFirst = lowerEnd;
    }
}

} // namespace

void LRegion::Optimize()
{
    if (mHead == nullptr)
        return;
    SortByTop(mHead);
    CutIntoBands(mHead);
    MergeAcross(mHead);
    MergeDown(mHead);
}

} // namespace QS
