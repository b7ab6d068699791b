/*
 * Checks sorting of the first elements of an array by a less-than function, either moving the
 * elements or writing their order as indices into a second array. Values copies a result into a
 * vector for comparison. A count larger than a non-empty array raises OutOfRangeException in both
 * forms.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/ArrayBuffer.h"
#include "QSFramework/Utilities/Storage/ArrayUtils.h"

namespace QS {
namespace ArrayUtilsTests {

std::vector<int> Values(const IConstIterable<int>& array)
{
    return std::vector<int>(array.begin(), array.end());
}

std::vector<uint32_t> Values(const IConstIterable<uint32_t>& array)
{
    return std::vector<uint32_t>(array.begin(), array.end());
}

bool Less(int a, int b)
{
    return a < b;
}

TEST(ArrayUtils, SortOrdersOnlyTheFirstCountElements)
{
    ArrayBuffer<int> values;
    for (int v : {5, 4, 3, 2, 1})
        values.Add(v);
    ArrayUtils::Sort(values, 3, Less);
    // Only 5, 4 and 3 are ordered; the tail 2, 1 stays although it is smaller.
    EXPECT_EQ(Values(values), (std::vector<int>{3, 4, 5, 2, 1}));
    ArrayUtils::Sort(values, 5, Less);
    EXPECT_EQ(Values(values), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ArrayUtils, CountsBeyondTheArrayRaiseOutOfRange)
{
    Array<int> values;
    values.Add(1);
    EXPECT_THROW(ArrayUtils::Sort(values, 2, Less), OutOfRangeException);
    ArrayBuffer<uint32_t> order;
    EXPECT_THROW(ArrayUtils::SortIndecies(values, 2, order, Less), OutOfRangeException);

    // Nothing to sort: no check.
    Array<int> empty;
    EXPECT_NO_THROW(ArrayUtils::Sort(empty, 1, Less));
}

TEST(ArrayUtils, SortIndeciesLeavesTheElementsInPlace)
{
    Array<std::string> names;
    for (const char* name : {"delta", "alpha", "charlie", "bravo"})
        names.Add(name);
    ArrayBuffer<uint32_t> order;
    order.Add(77); // replaced, not appended to
    ArrayUtils::SortIndecies(names, 4, order, [](const std::string& a, const std::string& b) { return a < b; });
    // Each entry is an index into names: 1 is alpha, 3 bravo, 2 charlie, 0 delta.
    EXPECT_EQ(Values(order), (std::vector<uint32_t>{1, 3, 2, 0}));
    EXPECT_EQ(names[0], "delta");

    int comparisons = 0;
    // A single element needs no comparison, and the four earlier indices are replaced by one.
    ArrayUtils::SortIndecies(names, 1, order, [&](const std::string&, const std::string&) {
        ++comparisons;
        return false;
    });
    EXPECT_EQ(Values(order), (std::vector<uint32_t>{0}));
    EXPECT_EQ(comparisons, 0);
}

} // namespace ArrayUtilsTests
} // namespace QS
