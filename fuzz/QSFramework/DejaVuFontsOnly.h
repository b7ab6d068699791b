#pragma once
// The input-script targets see only the DejaVu fonts, as the tests do: the same faces on
// every machine, and the fonts library never parses the system's configuration, which
// loses a few hundred bytes for the process (fontconfig 2.14) that a leak check blamed on
// whichever input read it first. The configuration is a file of the tree, with no cache,
// so a run leaves nothing behind however it ends.
namespace FuzzSupport {

bool UseDejaVuFontsOnly();

} // namespace FuzzSupport
