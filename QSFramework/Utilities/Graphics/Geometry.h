#pragma once
// The point and rectangle shapes the drawing interface takes, and the one rounding rule
// every conversion from floating point to integer uses. Rectangles are x, y, width,
// height; integer ones hold 32-bit fields on every host.
//
// Conversions clamp before they convert: a value far out of range, or NaN, never
// reaches an integer cast (NaN gives 0).
#include <cmath>
#include <cstdint>
#include <limits>

namespace QS {

// Rounds half away from zero and limits the result to Int's range; NaN gives 0.
template <class Int>
constexpr Int RoundHalfAway(double value)
{
    if (value != value)
        return 0;
    const double rounded = value < 0 ? value - 0.5 : value + 0.5;
    constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::lowest());
    // The largest double below max + 1, so the cast below is always defined.
    constexpr double above = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
    if (rounded <= lowest)
        return std::numeric_limits<Int>::lowest();
    if (rounded >= above)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(rounded);
}

// Rounds half away from zero to a whole number without leaving floating point, so a
// value beyond every integer type stays defined: add 0.5 toward the value's sign, then
// truncate. A magnitude of 2^52 or more is whole already and is returned as it is, as
// are NaN and the infinities. A zero result is +0, as an integer's would be.
inline double RoundHalfAwayToWhole(double value)
{
    constexpr double kWholeAlready = 4503599627370496.0; // 2^52
    if (!(std::fabs(value) < kWholeAlready))
        return value;
    return std::trunc(value < 0 ? value - 0.5 : value + 0.5) + 0.0;
}

// Truncates toward zero and limits the result to Int's range; NaN gives 0.
template <class Int>
constexpr Int TruncateClamped(double value)
{
    if (value != value)
        return 0;
    constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::lowest());
    constexpr double above = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
    if (value <= lowest)
        return std::numeric_limits<Int>::lowest();
    if (value >= above)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

// A coordinate of a control's rectangle as a whole pixel: rounded half away from zero
// and saturated to int32. NaN gives INT_MIN, so a broken coordinate lands far outside
// anything drawn rather than at the origin.
constexpr int32_t LCoordToInt(double value)
{
    if (value != value || value < -2147483648.0)
        return std::numeric_limits<int32_t>::lowest();
    if (value > 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    // Within range the rounded value still fits: 2147483647.0 + 0.5 truncates to max.
    return static_cast<int32_t>(value < 0 ? value - 0.5 : value + 0.5);
}

template <class T>
struct PointT {
    T x{};
    T y{};
    bool operator==(const PointT&) const = default;
};

template <class T>
struct RectT {
    T x{};
    T y{};
    T width{};
    T height{};
    bool operator==(const RectT&) const = default;

    // Width and height as whole pixels: through double, rounded half away from zero and
    // limited to the 32-bit range.
    PointT<int32_t> GetSize() const
    {
        return {RoundHalfAway<int32_t>(static_cast<double>(width)), RoundHalfAway<int32_t>(static_cast<double>(height))};
    }
};

using IntPoint = PointT<int32_t>;
using FloatPoint = PointT<float>;
using DoublePoint = PointT<double>;
using IntRect = RectT<int32_t>;
using FloatRect = RectT<float>;
using DoubleRect = RectT<double>;

// A control's rectangle (doubles) in whole pixels, each field by LCoordToInt.
constexpr IntRect LRectToIntRect(const DoubleRect& rect)
{
    return {LCoordToInt(rect.x), LCoordToInt(rect.y), LCoordToInt(rect.width), LCoordToInt(rect.height)};
}

// An integer rectangle as a control's rectangle; every int32 is exact in a double.
constexpr DoubleRect IntRectToLRect(const IntRect& rect)
{
    return {static_cast<double>(rect.x), static_cast<double>(rect.y), static_cast<double>(rect.width),
            static_cast<double>(rect.height)};
}

} // namespace QS
