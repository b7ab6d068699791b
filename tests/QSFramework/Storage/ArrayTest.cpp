/*
 * Holds the array kinds to their shared behaviour and to the points where they differ. One probe
 * runs on each kind and its answers are compared with a table, and one editing sequence runs on
 * the value arrays through IArray<int>. The other tests cover growth and slack in ArrayBuffer, the
 * move between inline store and heap in ArrayBufferM, and who owns which reference in the pointer
 * arrays. Failures surface either as a returned code or as an exception, so the probe turns both
 * into text. Asserted reference counts include the test's own local pointers as well as the slots.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/ArrayBuffer.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace QS {
namespace ArrayTests {

class LItem : public virtual LRefCountedObject {
public:
    explicit LItem(int value) : mValue(value) {}
    int mValue;
};

// What the range-checked operations of one array kind answer at and past the ends.
struct RangeOutcomes {
    // Inserting at the end is legal for each kind, but the answers differ: the buffer kinds give
    // the new count, 3, the others give 2.
    int32_t insertAtCount;
    int32_t insertPastCount;
    // Text, because some kinds throw here and others return a code.
    std::string removeItemAtCount;
    std::string removeLastWhenEmpty;
    int32_t swapWithCount;
    // Inserting nothing at index 5 of three elements: only Array refuses, the others answer the
    // unchanged count.
    int32_t insertNoneBeyondCount;
    int32_t removeNoneAtCount;
    bool removedVariableKept;

    // Compares each field, so a new field takes part by itself; the printing operator below must
    // be extended by hand.
    bool operator==(const RangeOutcomes&) const = default;
};

// Lets gtest print both sides when a row of the table does not match.
std::ostream& operator<<(std::ostream& out, const RangeOutcomes& o)
{
    return out << "{" << o.insertAtCount << ", " << o.insertPastCount << ", '" << o.removeItemAtCount << "', '"
               << o.removeLastWhenEmpty << "', " << o.swapWithCount << ", " << o.insertNoneBeyondCount << ", "
               << o.removeNoneAtCount << ", " << o.removedVariableKept << "}";
}

// The result code as text, or the opening of the failure that was raised.
template <class F>
std::string Outcome(F operation)
{
    try {
        return std::to_string(operation());
    } catch (const std::exception& e) {
        std::string text = e.what();
        // Without a " : " find answers npos and the whole text is kept. "Out of Range :
        // QS::RCPtrArray<..." becomes "Out of Range".
        return text.substr(0, text.find(" : "));
    }
}

// Starts from two elements made by `make`.
template <class A, class T>
RangeOutcomes ProbeRanges(std::function<T(int)> make)
{
    // The calls build on each other: the first insertion brings the count to three, and indices 3,
    // 4 and 5 below are measured against that.
    A array;
    array.Add(make(1));
    array.Add(make(2));
    RangeOutcomes o;
    o.insertAtCount = array.InsertAt(2, make(3)); // now 3 elements
    o.insertPastCount = array.InsertAt(4, make(4));
    // 9 differs from the values offered to the array, so an overwritten variable shows.
    T removed = make(9);
    T kept = removed;
    o.removeItemAtCount = Outcome([&] { return array.RemoveItem(3, removed); });
    // Must be read before the RemoveLast below reuses the variable, since a pointer array clears
    // it when empty.
    o.removedVariableKept = removed == kept;
    o.swapWithCount = array.Swap(0, 3);
    o.insertNoneBeyondCount = array.InsertCount(5, 0);
    o.removeNoneAtCount = array.RemoveCount(3, 0);
    A empty;
    o.removeLastWhenEmpty = Outcome([&] { return empty.RemoveLast(removed); });
    return o;
}

TEST(Arrays, RangeChecksDifferByKind)
{
    const std::string invalid = std::to_string(QS_E_INVALIDARG);
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas capture nothing and convert to it, so rows with
        // different element types share one table.
        RangeOutcomes (*probe)();
        RangeOutcomes expected;
    };
    const Case cases[] = {
        {"Array", [] { return ProbeRanges<Array<int>, int>([](int v) { return v; }); },
         {2, QS_E_INVALIDARG, "invalid vector subscript", "invalid vector subscript", QS_E_INVALIDARG, QS_E_INVALIDARG,
          QS_E_INVALIDARG, true}},
        {"ArrayBuffer", [] { return ProbeRanges<ArrayBuffer<int>, int>([](int v) { return v; }); },
         {3, QS_E_INVALIDARG, invalid, invalid, QS_E_INVALIDARG, 3, 3, true}},
        {"ArrayBufferM",
         [] {
             // Three elements stay within the four inline slots, so this row probes the inline
             // store and not the heap buffer.
             return ProbeRanges<ArrayBufferM<4, signed char>, signed char>(
                 [](int v) { return static_cast<signed char>(v); });
         },
         {3, QS_E_INVALIDARG, invalid, invalid, QS_E_INVALIDARG, 3, 3, true}},
        {"RCPtrArray",
         [] { return ProbeRanges<RCPtrArray<LItem>, RCPtr<LItem>>([](int v) { return RCPtr<LItem>(new LItem(v)); }); },
         {2, QS_E_INVALIDARG, "Out of Range", std::to_string(QS_E_FAIL), QS_E_INVALIDARG, 3, 3, true}},
        {"ConstRCPtrArray",
         [] {
             return ProbeRanges<ConstRCPtrArray<LItem>, ConstRCPtr<LItem>>(
                 [](int v) { return ConstRCPtr<LItem>(new LItem(v)); });
         },
         {2, QS_E_INVALIDARG, "Out of Range", std::to_string(QS_E_FAIL), QS_E_INVALIDARG, 3, 3, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.probe(), c.expected);
    }
}

template <class T>
std::vector<T> Contents(const IConstIterable<T>& array)
{
    std::vector<T> values;
    for (const T& value : array)
        values.push_back(value);
    return values;
}

template <class T>
std::vector<T> ContentsBackwards(const IConstIterable<T>& array)
{
    std::vector<T> values;
    // Incrementing a reverse iterator moves towards the front, so the last element comes out
    // first.
    for (auto it = array.RBegin(); it != array.REnd(); ++it)
        values.push_back(*it);
    return values;
}

// The same checks through the interface, for each value-array kind.
void CheckIterationAndEditing(IArray<int>& array)
{
    // The array must arrive empty. Its first and before-first positions are then both 0, and
    // advancing from there stays at 0.
    EXPECT_EQ(array.Begin(), array.End());
    EXPECT_EQ(array.FirstPosition(), 0u);
    EXPECT_EQ(array.BeforeFirstPosition(), 0u);
    EXPECT_EQ(array.Advance(0, 1), 0u);

    for (int v : {1, 2, 3, 4, 5, 6})
        array.Add(v);
    EXPECT_EQ(Contents<int>(array), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ContentsBackwards<int>(array), (std::vector<int>{6, 5, 4, 3, 2, 1}));

    // Advance stops at the ends: 100 steps forward over six elements give the end position, 100
    // back give the one before the first.
    EXPECT_EQ(array.Advance(array.FirstPosition(), 100), array.EndPosition());
    EXPECT_EQ(array.Advance(array.LastPosition(), -100), array.BeforeFirstPosition());
    EXPECT_EQ(array.Advance(array.BeforeFirstPosition(), 1), array.FirstPosition());
    // Positions count bytes, not elements, so two steps add twice the element size.
    EXPECT_EQ(array.Advance(array.FirstPosition(), 2), array.FirstPosition() + 2 * sizeof(int));

    // Answers the new count, 6 + 2 = 8, and the gap is filled with zeros.
    EXPECT_EQ(array.InsertCount(2, 2), 8);
    EXPECT_EQ(Contents<int>(array), (std::vector<int>{1, 2, 0, 0, 3, 4, 5, 6}));
    EXPECT_EQ(array.RemoveCount(1, 3), 5);
    // Elements 4 and 5 are asked for but only five exist, so the call is refused whole instead of
    // removing the one that is there.
    EXPECT_EQ(array.RemoveCount(4, 2), QS_E_INVALIDARG);
    EXPECT_EQ(Contents<int>(array), (std::vector<int>{1, 3, 4, 5, 6}));
    // The swap gives {6, 3, 4, 5, 1}, which is why the removals below hand out 3 and then 1.
    EXPECT_EQ(array.Swap(0, 4), QS_S_OK);
    int removed = 0;
    array.RemoveItem(1, removed);
    EXPECT_EQ(removed, 3);
    array.RemoveLast(removed);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(Contents<int>(array), (std::vector<int>{6, 4, 5}));

    // An element of the array itself, inserted while the storage grows.
    array.InsertAt(0, array[2]);
    // The leading 5 shows the argument was read before the shift; afterwards slot 2 holds 4.
    EXPECT_EQ(Contents<int>(array), (std::vector<int>{5, 6, 4, 5}));

    // The source grows while it is read, so its length has to be taken first: 4 + 4 = 8.
    EXPECT_EQ(array.Append(array), 8);
    EXPECT_EQ(Contents<int>(array), (std::vector<int>{5, 6, 4, 5, 5, 6, 4, 5}));
    // Assigning an array to itself must not empty it before copying.
    EXPECT_EQ(array.Assign(array), 8);
    EXPECT_EQ(array.GetCount(), 8u);
    EXPECT_EQ(array.SetCount(10), 10);
    EXPECT_EQ(array[9], 0);
    EXPECT_EQ(array.RemoveAll(), QS_S_OK);
    EXPECT_EQ(array.GetCount(), 0u);
}

TEST(Arrays, IterateAndEditThroughTheInterface)
{
    {
        SCOPED_TRACE("Array");
        Array<int> array;
        CheckIterationAndEditing(array);
    }
    {
        SCOPED_TRACE("ArrayBuffer");
        ArrayBuffer<int> array;
        CheckIterationAndEditing(array);
    }
    {
        SCOPED_TRACE("ArrayBufferM");
        // The sequence crosses the four inline slots both ways: up to 8 elements, down to 3, up to
        // 10 and back to none.
        ArrayBufferM<4, int> array;
        CheckIterationAndEditing(array);
    }
}

TEST(Array, ValuesWithConstructors)
{
    Array<std::string> names;
    names.Add("a");
    EXPECT_EQ(names.InsertCount(1, 2), 3);
    // Array checks the index even when the count is zero. Insertion may go up to index 3 here,
    // removal only up to 2.
    EXPECT_EQ(names.InsertCount(4, 0), QS_E_INVALIDARG);
    EXPECT_EQ(names.RemoveCount(3, 0), QS_E_INVALIDARG);
    EXPECT_EQ(names[1], "");
    EXPECT_THROW(names.GetAt(3), std::out_of_range);
    EXPECT_EQ(names.GetBuffer(), &names[0]);

    Array<std::string> copy;
    copy.Add("x");
    EXPECT_EQ(copy.Assign(names), 3);
    EXPECT_EQ(copy[0], "a");
    EXPECT_EQ(Array<std::string>().GetBuffer(), nullptr);
}

TEST(ArrayBuffer, GrowsByGranulesAndKeepsItsSlack)
{
    // Granules of four 4-byte elements are 16 bytes. Capacity is in bytes: five elements need 20
    // and get 32.
    ArrayBuffer<uint32_t, 4, 1600> list;
    list.Add(1);
    EXPECT_EQ(list.GetCapacity(), 16u);
    for (uint32_t i = 0; i < 4; ++i)
        list.Add(i);
    EXPECT_EQ(list.GetCapacity(), 32u);
    // Emptying the list keeps its block, because 32 spare bytes are within the slack.
    EXPECT_EQ(list.SetCount(0), 0);
    EXPECT_EQ(list.GetCapacity(), 32u);
    EXPECT_EQ(list.GetBuffer(), list.GetTypedData());
}

TEST(ArrayBuffer, CountsThatDoNotFitFailCleanly)
{
    ArrayBuffer<uint32_t> array;
    array.Add(7);
    // 0x7FFFFFFF elements of 4 bytes pass 32 bits of bytes.
    EXPECT_EQ(array.SetCount(0x7FFFFFFF), 1);
    // This count does not fit a signed 32-bit number and gives an error code, while the one above
    // gives the unchanged count.
    EXPECT_EQ(array.SetCount(0x80000000), QS_E_FAIL);
    EXPECT_EQ(array.InsertCount(0, 0x7FFFFFFF), QS_E_FAIL);
    // One element more makes 0x40000001, or 0x100000004 bytes, which would wrap to 4 in 32 bits
    // and seem to fit the present block.
    EXPECT_EQ(array.InsertCount(0, 0x40000000), QS_E_FAIL);
    EXPECT_EQ(array.GetCount(), 1u);
    EXPECT_EQ(array[0], 7u);
}

TEST(ArrayBufferM, MovesBetweenInlineStoreAndBuffer)
{
    ArrayBufferM<4, signed char> array;
    // The address is remembered so that later checks can tell the inline store from a heap buffer.
    const void* inlineStore = array.GetBuffer();
    for (signed char v : {1, 2, 3, 4})
        array.Add(v);
    EXPECT_EQ(array.GetBuffer(), inlineStore);
    // Capacity counts the heap buffer alone, so it is 0 while the elements live inline.
    EXPECT_EQ(array.GetCapacity(), 0u);

    // The fifth element no longer fits inline, so all of them move to the heap.
    EXPECT_EQ(array.InsertAt(1, 9), 5);
    EXPECT_NE(array.GetBuffer(), inlineStore);
    EXPECT_EQ(array.GetCapacity(), 5u);
    EXPECT_EQ(Contents<signed char>(array), (std::vector<signed char>{1, 9, 2, 3, 4}));

    signed char removed = 0;
    // Back at four elements the contents return to the inline store and the heap buffer is given
    // up.
    EXPECT_EQ(array.RemoveItem(0, removed), 4);
    EXPECT_EQ(array.GetBuffer(), inlineStore);
    EXPECT_EQ(array.GetCapacity(), 0u);
    EXPECT_EQ(Contents<signed char>(array), (std::vector<signed char>{9, 2, 3, 4}));

    EXPECT_EQ(array.SetCount(7), 7);
    // {9, 2, 3, 4, 0, 0, 0} loses indices 1 to 5, which leaves the 9 and the last zero.
    EXPECT_EQ(array.RemoveCount(1, 5), 2);
    EXPECT_EQ(Contents<signed char>(array), (std::vector<signed char>{9, 0}));
    EXPECT_EQ(array.GetCapacity(), 0u);
}

// Pointer arrays: who holds which reference.
class PointerArray : public ::testing::Test {
protected:
    // The returned pointer is the item's only owner, so counts in the tests start from one.
    RCPtr<LItem> Make(int value) { return RCPtr<LItem>(new LItem(value)); }

    // A null slot reads as 0, so items need other values to be told from it.
    static std::vector<int> Values(const RCPtrArray<LItem>& array)
    {
        std::vector<int> values;
        for (const RCPtr<LItem>& item : array)
            values.push_back(item ? item->mValue : 0);
        return values;
    }
};

TEST_F(PointerArray, HoldsOneReferencePerSlot)
{
    RCPtr<LItem> a = Make(1);
    RCPtr<LItem> b = Make(2);
    {
        RCPtrArray<LItem> array;
        array.Add(a);
        array.Add(b);
        array.Add(a);
        // Two slots and the local pointer.
        EXPECT_EQ(a->GetRefCount(), 3);
        EXPECT_EQ(array.Swap(0, 1), QS_S_OK);
        EXPECT_EQ(a->GetRefCount(), 3);
        EXPECT_EQ(Values(array), (std::vector<int>{2, 1, 1}));

        array[0] = a; // overwriting releases what the slot held
        EXPECT_EQ(b->GetRefCount(), 1);
        EXPECT_EQ(array.SetCount(5), 5);
        EXPECT_EQ(Values(array), (std::vector<int>{1, 1, 1, 0, 0}));
        // Slots 1 and 2 release their references; slot 0 and the local pointer remain.
        EXPECT_EQ(array.SetCount(1), 1);
        EXPECT_EQ(a->GetRefCount(), 2);
        // Gives the array's destructor a reference to b to release as well.
        array.Add(b);
    }
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
}

TEST_F(PointerArray, RemovalHandsTheReferenceToTheCaller)
{
    RCPtrArray<LItem> array;
    array.Add(Make(1));
    array.Add(Make(2));
    array.Add(Make(3));

    RCPtr<LItem> previous = Make(7);
    // Both variables now share item 7. RemoveItem has to release that reference when it overwrites
    // one of them, which brings the count back to 1.
    RCPtr<LItem> removed = previous;
    EXPECT_EQ(array.RemoveItem(1, removed), 2);
    EXPECT_EQ(removed->mValue, 2);
    // The array has given up its reference, so the caller's is the only one.
    EXPECT_EQ(removed->GetRefCount(), 1);
    EXPECT_EQ(previous->GetRefCount(), 1);

    EXPECT_EQ(array.RemoveLast(removed), 1);
    EXPECT_EQ(removed->mValue, 3);
    EXPECT_EQ(removed->GetRefCount(), 1);

    RCPtrArray<LItem> empty;
    EXPECT_EQ(empty.RemoveLast(removed), QS_E_FAIL);
    // An empty array clears the variable, whereas a RemoveItem out of range leaves it alone.
    EXPECT_TRUE(removed.IsNull());

    EXPECT_EQ(array.RemoveCount(0, 2), QS_E_INVALIDARG);
    EXPECT_EQ(array.GetCount(), 1u);
}

TEST_F(PointerArray, RemoveItemFailureNamesTheArrayKind)
{
    RCPtrArray<LItem> array;
    array.Add(Make(1));
    RCPtr<LItem> removed;
    ConstRCPtr<LItem> constRemoved;
    try {
        array.RemoveItem(1, removed);
        // FAIL returns from the test rather than throwing, so the handler below does not swallow
        // it.
        FAIL();
    } catch (const OutOfRangeException& e) {
        std::string text = e.what();
        // Two fragments are searched for, which leaves open how the element type's qualifiers are
        // spelled between them.
        EXPECT_NE(text.find(" : QS::RCPtrArray<"), std::string::npos) << text;
        EXPECT_NE(text.find("LItem, 1, 0>::RemoveItem : "), std::string::npos) << text;
    }
    // Through the base reference the call reaches the const view's own RemoveItem, and the message
    // names that kind.
    ConstRCPtrArray<LItem>& asConst = array;
    try {
        asConst.RemoveItem(1, constRemoved);
        FAIL();
    } catch (const OutOfRangeException& e) {
        std::string text = e.what();
        EXPECT_NE(text.find(" : QS::ConstRCPtrArray<"), std::string::npos) << text;
        EXPECT_NE(text.find("LItem, 1, 0>::RemoveItem : "), std::string::npos) << text;
    }
    EXPECT_EQ(array.GetCount(), 1u);
}

TEST_F(PointerArray, InsertionShiftsAndLeavesNullSlots)
{
    RCPtrArray<LItem> array;
    array.Add(Make(1));
    array.Add(Make(2));
    EXPECT_EQ(array.InsertCount(1, 2), 4);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 0, 0, 2}));
    EXPECT_EQ(array.InsertAt(0, array[3]), 0); // an element of the array itself
    EXPECT_EQ(Values(array), (std::vector<int>{2, 1, 0, 0, 2}));
    // Slots 0 and 4 share the item.
    EXPECT_EQ(array[0]->GetRefCount(), 2);
    EXPECT_EQ(array.RemoveCount(1, 3), 2);
    EXPECT_EQ(Values(array), (std::vector<int>{2, 2}));
}

TEST_F(PointerArray, AttachingAnUnshareableObjectStoresACopy)
{
    class LCopyable : public LItem {
    public:
        using LItem::LItem;
        // Attaching a pointer to an unshareable object calls this to obtain the object that is
        // stored instead.
        ConstRCPtr<LRefCountedObject> CreateCopy() const override { return ConstRCPtr<LRefCountedObject>(new LCopyable(mValue)); }
    };
    RCPtr<LItem> item(new LCopyable(5));
    // Set after item has taken its reference; from here on attaching another pointer copies.
    item->SetUnshareable(true);
    RCPtrArray<LItem> array;
    array.Add(item);
    EXPECT_NE(array[0].Get(), item.Get());
    EXPECT_EQ(array[0]->mValue, 5);
    EXPECT_EQ(item->GetRefCount(), 1);
}

TEST_F(PointerArray, AppendAndAssignAcrossBothViews)
{
    RCPtrArray<LItem> array;
    array.Add(Make(1));
    array.Add(Make(2));
    EXPECT_EQ(array.Append(array), 4);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(array[0]->GetRefCount(), 2);

    ConstRCPtrArray<LItem> other;
    EXPECT_EQ(other.Assign(array), 4);
    // Two slots in each array refer to the item. Assigning the array to itself below must leave
    // that number as it is.
    EXPECT_EQ(array[0]->GetRefCount(), 4);
    EXPECT_EQ(array.Assign(array), 4);
    EXPECT_EQ(array[0]->GetRefCount(), 4);

    RCPtr<LRCPtrArray<LItem>> shared(new LRCPtrArray<LItem>);
    shared->Append(array);
    EXPECT_EQ(shared->GetCount(), 4u);
}

} // namespace ArrayTests
} // namespace QS
