#include "QSFramework/Renderer/Shapes.h"

#include <atomic>

namespace QS::Detail {

uint64_t NextShapeID()
{
    // 64 bits: a process would need centuries of shapes to wrap.
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace QS::Detail
