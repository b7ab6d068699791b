#pragma once
// Tests that draw or measure text see only the DejaVu fonts (fonts-dejavu-core), so
// names, faces and metrics are the same on every machine: the first call writes a font
// configuration listing that folder alone, with its cache beside it, points
// FONTCONFIG_FILE at it for the rest of the process (dropping a FONTCONFIG_SYSROOT the
// caller's environment may set, which would move that folder elsewhere), and removes it
// at exit.
//
//     void SetUp() override { TestSupport::UseDejaVuOnlyFonts(); }
//
// False when the configuration could not be written or does not list DejaVu Sans (the
// test should fail: a picture drawn without its font must not pass, or become a golden).
namespace TestSupport {

bool UseDejaVuOnlyFonts();

} // namespace TestSupport
