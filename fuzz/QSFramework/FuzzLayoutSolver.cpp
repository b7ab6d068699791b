// The layout solver fed skins as bad as a document can hold: any reference kinds,
// sibling and child names drawn from a small set so references are found, anchors
// outside 0..1, NaN, infinities, huge and negative offsets and scales. A parent with a
// few children is laid out as a layout pass would: each child placed in insertion order
// and then bent to its limits, and the parent bent to its children's extent. Every
// coordinate that leaves the solver must be finite, ComputeRect's whole, and a finite
// positive Self maximum must hold.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "fuzz/FuzzBytes.h"
#include "tests/Support/TestControl.h"

namespace {

using namespace QS;

using FuzzSupport::Check;

// The input read as layout values.
class Bytes : public FuzzSupport::Bytes {
public:
    using FuzzSupport::Bytes::Bytes;

    // Mostly the values that break arithmetic, else any bit pattern or a small number.
    double Double()
    {
        static const double kTroublesome[] = {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2.5, -2.5,
                                              1e-300, 4503599627370495.5, 9.3e18, -9.3e18, 1e300, -1e300,
                                              std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity()};
        constexpr uint8_t kCount = sizeof(kTroublesome) / sizeof(kTroublesome[0]);
        const uint8_t choice = Byte();
        if (choice < kCount)
            return kTroublesome[choice];
        if (choice < 128) {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits |= static_cast<uint64_t>(Byte()) << (8 * i);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        return static_cast<int8_t>(Byte()) * (choice & 0x0F) * 0.25;
    }

    // A double out of a float's range becomes an infinity without an overflowing cast.
    float Float()
    {
        const double value = Double();
        if (std::fabs(value) > std::numeric_limits<float>::max())
            return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return static_cast<float>(value);
    }

    const WChar* Name()
    {
        static const WChar* const kNames[] = {QSW("a"), QSW("b"), QSW("c"), QSW("Children"), QSW("nobody")};
        return kNames[Byte() % 5];
    }
};

using PlacedControl = TestSupport::LTestControl;

RCPtr<LLayoutDescriptor> ReadLayout(Bytes& in)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor());
    LLayoutDescriptor& l = *layoutRCPtr;
    const uint8_t flags = in.Byte();
    l.clip = (flags & 1) == 0;
    l.docked[0] = (flags & 2) != 0;
    l.docked[1] = (flags & 4) != 0;
    for (int axis = 0; axis < 2; ++axis) {
        l.position[axis] = {in.Float(), static_cast<PositionReference>(in.Byte() % 3), WString(in.Name()), in.Float(),
                            in.Double()};
        l.size[axis] = {static_cast<SizeReference>(in.Byte() % 6), WString(in.Name()), in.Float(), in.Double()};
        l.minSize[axis] = {static_cast<LimitReference>(in.Byte() % 2), WString(in.Name()), in.Float(), in.Double()};
        l.maxSize[axis] = {static_cast<LimitReference>(in.Byte() % 2), WString(in.Name()), in.Float(), in.Double()};
    }
    return layoutRCPtr;
}

DoubleRect ReadRect(Bytes& in)
{
    return {in.Double(), in.Double(), in.Double(), in.Double()};
}

bool IsWholeAndFinite(double value)
{
    return std::isfinite(value) && std::trunc(value) == value;
}

// Minimum, then maximum, as a layout pass applies them to a solved rectangle.
void ApplyLimits(LControl& control, DoubleRect rect)
{
    DoublePoint position{rect.x, rect.y};
    DoublePoint size{rect.width, rect.height};
    const bool finiteBefore = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                              std::isfinite(rect.height);
    LLayoutDescriptor::ComputeMinSize(control, position, size);
    LLayoutDescriptor::ComputeMaxSize(control, position, size);
    if (!finiteBefore)
        return;
    Check(std::isfinite(position.x) && std::isfinite(position.y));
    Check(std::isfinite(size.x) && std::isfinite(size.y));
    const LLayoutDescriptor& layout = *control.GetLayout();
    const double scale = control.GetScale();
    for (int axis = 0; axis < 2; ++axis) {
        const double maximum = layout.maxSize[axis].absOffset * scale;
        // A maximum of 0 or below is none.
        if (layout.maxSize[axis].reference == LimitReference::Self && std::isfinite(maximum) && maximum > 0)
            Check((axis == 0 ? size.x : size.y) <= maximum);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    const double scale = in.Double();

    RCPtr<PlacedControl> parentRCPtr(new PlacedControl(QSW("parent")));
    parentRCPtr->Place(ReadLayout(in), ReadRect(in));
    parentRCPtr->SetTestScrollOffset({in.Double(), in.Double()});

    std::vector<RCPtr<PlacedControl>> children;
    const int count = 1 + in.Byte() % 3;
    static const WChar* const kChildNames[] = {QSW("a"), QSW("b"), QSW("c")};
    for (int i = 0; i < count; ++i) {
        RCPtr<PlacedControl> childRCPtr(new PlacedControl(kChildNames[i]));
        childRCPtr->Place(ReadLayout(in), ReadRect(in));
        childRCPtr->SetParent(parentRCPtr);
        children.push_back(childRCPtr);
    }

    for (const RCPtr<PlacedControl>& childRCPtr : children) {
        DoubleRect out;
        Check(LLayoutDescriptor::ComputeRect(childRCPtr->GetLayout(), parentRCPtr, {}, {}, {}, scale, out) == QS_S_OK);
        for (double coordinate : {out.x, out.y, out.width, out.height})
            Check(IsWholeAndFinite(coordinate));
        ApplyLimits(*childRCPtr, out);
        childRCPtr->SetTestRect(out);
    }

    // The window layer's call: no parent, a frame, a client extent and a pointer.
    DoubleRect top;
    Check(LLayoutDescriptor::ComputeRect(parentRCPtr->GetLayout(), nullptr, ReadRect(in), {in.Double(), in.Double()},
                                         {in.Double(), in.Double()}, scale, top) == QS_S_OK);
    for (double coordinate : {top.x, top.y, top.width, top.height})
        Check(IsWholeAndFinite(coordinate));
    ApplyLimits(*parentRCPtr, top);
    return 0;
}
