#pragma once
// Sorting of framework arrays with the caller's "less" comparison: in place, or as an
// index array that leaves the elements where they are.
//
//   ArrayUtils::Sort(values, values.GetCount(), [](double a, double b) { return a < b; });
//   ArrayBuffer<uint32_t> order;
//   ArrayUtils::SortIndecies(names, names.GetCount(), order, CompareNames);
#include <algorithm>

#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Utilities/Storage/IArray.h"

namespace QS {

class ArrayUtils {
public:
    // Sorts the first `count` elements (unstable). Raises Out of Range when the array
    // holds fewer than `count` elements and there is more than one to sort.
    template <class T, class Less>
    static void Sort(IArray<T>& array, uint32_t count, Less less)
    {
        if (count <= 1)
            return;
        if (array.GetCount() < count)
            QS_THROW(OutOfRange, "");
        T* elements = array.GetBuffer();
        std::sort(elements, elements + count, less);
    }

    // Makes `indices` 0 … count − 1 ordered by the elements they name. Raises Out of Range
    // when the array holds fewer than `count` elements, Bad Allocation when the index
    // array cannot hold them.
    template <class T, class Less>
    static void SortIndecies(const IArray<T>& array, uint32_t count, IArray<uint32_t>& indices, Less less)
    {
        if (array.GetCount() < count)
            QS_THROW(OutOfRange, "");
        if (indices.SetCount(count) != static_cast<int32_t>(count))
            QS_THROW(BadAlloc, "");
        uint32_t* order = indices.GetBuffer();
        for (uint32_t i = 0; i < count; ++i)
            order[i] = i;
        if (count <= 1)
            return;
        const T* elements = array.GetBuffer();
        std::sort(order, order + count, [&](uint32_t a, uint32_t b) { return less(elements[a], elements[b]); });
    }
};

} // namespace QS
