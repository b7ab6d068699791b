#pragma once
// A pixel area as a list of disjoint integer rectangles: root windows collect their
// dirty areas in one, looks cache the area they cover, the renderers present an update
// region rectangle by rectangle. Adding a rectangle first cuts it out of what is there,
// so the rectangles never overlap; Optimize rebuilds the list into horizontal bands and
// merges neighbours so that few clip and draw calls remain.
//
//   QS::LRegion dirty;
//   dirty.AddRect({0, 0, 100, 20});
//   dirty.Optimize();
//   for (const QS::RegionRect& r : dirty)
//       Present(r);
//
// Regions change on every repaint, so their nodes come from one process-wide pool of 512
// preallocated nodes (the heap serves beyond that). The pool is safe from any thread; a
// region itself has no lock, its owner serialises access.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

// Covers the pixels left <= x < right, top <= y < bottom; touching edges do not overlap.
struct RegionRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const RegionRect&) const = default;
};

struct RegionNode {
    RegionRect rect;
    RegionNode* next = nullptr;
};

// The node pool shared by every region of the process. Take and Release are constant
// time under one lock; the pool never shrinks and is never destroyed, so a region that
// dies during static destruction still returns its nodes safely.
class RegionNodePool {
public:
    static constexpr uint32_t kCapacity = 512;

    struct Statistics {
        uint32_t freeSlots = 0;
        uint32_t inUse = 0;      // pool and heap nodes alike
        uint32_t highWater = 0;  // most ever in use at once
    };

    // A zeroed node: a free slot, else one from the heap.
    static RegionNode* Take();
    // Back to its slot, or to the heap when it came from there. Null is ignored.
    static void Release(RegionNode* node);
    static Statistics GetStatistics();
};

class LRegion {
public:
    class ConstIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = RegionRect;
        using difference_type = std::ptrdiff_t;
        using pointer = const RegionRect*;
        using reference = const RegionRect&;

        ConstIterator() = default;
        explicit ConstIterator(const RegionNode* node) : mNode(node) {}
        reference operator*() const { return mNode->rect; }
        pointer operator->() const { return &mNode->rect; }
        ConstIterator& operator++()
        {
            mNode = mNode->next;
            return *this;
        }
        ConstIterator operator++(int)
        {
            ConstIterator before = *this;
            mNode = mNode->next;
            return before;
        }
        bool operator==(const ConstIterator&) const = default;

    private:
        const RegionNode* mNode = nullptr;
    };

    LRegion() = default;
    ~LRegion() { Clear(); }
    // Copies are explicit (AppendCopy): a copy takes pool nodes.
    LRegion(const LRegion&) = delete;
    LRegion& operator=(const LRegion&) = delete;
    LRegion(LRegion&& other) noexcept : mHead(other.mHead) { other.mHead = nullptr; }
    LRegion& operator=(LRegion&& other) noexcept;

    // A non-empty rectangle is cut out of the region and then put at the head of the
    // list; an empty one changes nothing.
    void AddRect(const RegionRect& rect);
    // A control's rectangle: each value plus 0.5, truncated toward zero and saturated to
    // int32; right and bottom are left plus width and top plus height, saturated too. A
    // rectangle with a NaN value adds nothing.
    void AddRect(double x, double y, double width, double height);
    // Removes the rectangle's area. The removed pieces are released, or pushed onto
    // `removed` when given (which then owns them; overlaps there are not removed).
    void SubtractRect(const RegionRect& rect, LRegion* removed = nullptr);
    // SubtractRect for each rectangle of the other region in its list order.
    void Subtract(const LRegion& other, LRegion* removed = nullptr);
    // Keeps only the area inside the other region.
    void IntersectWith(const LRegion& other);
    // Puts a copy of each of the other region's rectangles, in its list order, at the
    // head of this list. Overlaps are not removed.
    void AppendCopy(const LRegion& other);
    // Adds a copy of each of the other region's rectangles that overlaps `area` by a
    // positive amount both ways at the end of this list, keeping their order. Overlaps
    // are not removed.
    void AppendOverlapping(const LRegion& other, const DoubleRect& area);
    void Offset(int32_t dx, int32_t dy);
    // Sorts by top, cuts into bands, merges neighbours within a band and then bands
    // whose rectangles lie directly on one another. The covered area does not change.
    void Optimize();
    // The smallest rectangle holding every rectangle and true; all zero and false when
    // the region is empty.
    bool GetBounds(RegionRect& bounds) const;
    uint32_t GetCount() const;
    bool IsEmpty() const { return mHead == nullptr; }
    // Whether any rectangle overlaps `rect` moved by `offset`, after limiting it to
    // 0..2^31-1 and rounding its edges half away from zero.
    bool IntersectsRect(const DoubleRect& rect, const DoublePoint& offset) const;
    // Returns every node to the pool.
    void Clear();

    // The rectangles in list order.
    ConstIterator begin() const { return ConstIterator(mHead); }
    ConstIterator end() const { return ConstIterator(); }

private:
    void PushFront(const RegionRect& rect);

    RegionNode* mHead = nullptr;
};

} // namespace QS
