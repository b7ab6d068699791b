#pragma once
// Tests that draw or measure text see only the DejaVu fonts (fonts-dejavu-core), so
// names, faces and metrics are the same on every machine: the first call writes a font
// configuration listing that folder alone, with its cache beside it, points
// FONTCONFIG_FILE at it for the rest of the process, and removes it at exit.
//
//     void SetUp() override { TestSupport::UseDejaVuOnlyFonts(); }
//
// False when the configuration could not be written (the test should fail).
namespace TestSupport {

bool UseDejaVuOnlyFonts();

} // namespace TestSupport
