#pragma once
// The main window's placement as it is kept between runs: the binary profile value "WP",
// a 44-byte little-endian record of the length (44), flags, show command, minimised and
// maximised positions and the restored rectangle (left, top, right, bottom), under
// HKCU\Software\<company>\<program name>\<main window class name>.
//
//   Platform::WindowPlacement placement;
//   if (QS::LoadWindowPlacement(QSW("Vosk"), QSW("VoskKoldivantMainWindowClass"), placement))
//       Platform::GetWindowSystem().SetPlacement(window, placement);
//
// The stored value is outside input: a value that is not exactly one well-formed record
// (length field 44, a show command the window system knows, a rectangle with a positive
// width and height) is treated as no value at all.
//
// Threading: any thread; the profile is the registry's, which keeps a value whole.
#include <array>
#include <cstdint>
#include <span>

#include "Platform/WindowSystem.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

inline constexpr size_t kWindowPlacementRecordSize = 44;
using WindowPlacementBytes = std::array<uint8_t, kWindowPlacementRecordSize>;

WindowPlacementBytes EncodeWindowPlacement(const Platform::WindowPlacement& placement);
// False, leaving `out` alone, for anything but one well-formed record.
bool DecodeWindowPlacement(std::span<const uint8_t> bytes, Platform::WindowPlacement& out);

// The profile key the value lives under: Software\<company>\<program file name without
// its extension>\<section>.
WString GetProfileSectionPath(const WString& companyName, const WString& section);
// Reads and checks the value; false when it is missing or not a well-formed record.
bool LoadWindowPlacement(const WString& companyName, const WString& section, Platform::WindowPlacement& out);
// Writes the value; false when the profile could not take it (not reported further).
bool SaveWindowPlacement(const WString& companyName, const WString& section,
                         const Platform::WindowPlacement& placement);

} // namespace QS
