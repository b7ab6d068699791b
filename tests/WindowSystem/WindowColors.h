#pragma once
// The colours the window program's controls paint, by control name, shared by the
// program and the tests that look at its screenshots. The controls' places are those
// of Skin/Application.dsc.
#include <cstdint>
#include <string_view>

namespace TestSupport {

inline constexpr uint32_t kMainColor = 0xFF204060;
inline constexpr uint32_t kLeftColor = 0xFFD03020;
inline constexpr uint32_t kRightColor = 0xFF20C040;
inline constexpr uint32_t kFieldColor = 0xFF3050E0;
inline constexpr uint32_t kDialogColor = 0xFFE0C020;
inline constexpr uint32_t kStandardDialogColor = 0xFF8040A0;
inline constexpr uint32_t kButtonOKColor = 0xFF40A0A0;
inline constexpr uint32_t kButtonCancelColor = 0xFFA0A040;
inline constexpr uint32_t kSupportLinkColor = 0xFFF0F0F0;

inline uint32_t WindowColorOf(std::string_view controlName)
{
    if (controlName == "left")
        return kLeftColor;
    if (controlName == "right")
        return kRightColor;
    if (controlName == "field")
        return kFieldColor;
    if (controlName == "dialogControl")
        return kDialogColor;
    if (controlName == "dialogStandard")
        return kStandardDialogColor;
    if (controlName == "buttonOK")
        return kButtonOKColor;
    if (controlName == "buttonCancel")
        return kButtonCancelColor;
    if (controlName == "supportLink")
        return kSupportLinkColor;
    return kMainColor;
}

// Client rectangles: x, y, width, height.
struct ControlPlace {
    std::string_view name;
    int32_t x, y, width, height;
};
inline constexpr int32_t kMainWidth = 320;
inline constexpr int32_t kMainHeight = 200;
inline constexpr ControlPlace kLeftPlace{"left", 20, 20, 120, 80};
inline constexpr ControlPlace kRightPlace{"right", 180, 20, 120, 80};
inline constexpr ControlPlace kFieldPlace{"field", 20, 120, 280, 60};
inline constexpr int32_t kDialogWidth = 160;
inline constexpr int32_t kDialogHeight = 100;
inline constexpr ControlPlace kSupportLinkPlace{"supportLink", 150, 24, 20, 14};
// The standard dialog's client area and its buttons' places in it.
inline constexpr int32_t kStandardDialogWidth = 200;
inline constexpr int32_t kStandardDialogHeight = 120;
inline constexpr ControlPlace kButtonOKPlace{"buttonOK", 20, 70, 70, 30};
inline constexpr ControlPlace kButtonCancelPlace{"buttonCancel", 110, 70, 70, 30};

} // namespace TestSupport
