#pragma once
// The fonts installed on the machine, as the system's font configuration knows them
// (FONTCONFIG_FILE, when set, names the configuration). Paths and names are UTF-8.
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// The full names of the installed faces ("DejaVu Sans Bold"), in the order the system
// lists them. Empty when the system lists none.
std::vector<std::string> ListInstalledFontFullNames();

// The installed font files: those ending in ".ttf", then those ending in ".ttc", each
// group in byte order of the path, so that every run reads the same list. False, with
// `paths` empty, when the font configuration cannot be loaded; true with an empty list
// when it lists no such file.
bool ListInstalledFontFiles(std::vector<std::string>* paths);

// The system's default sans-serif face: its family, its size in points (10 when the
// configuration names none) and style bits 1 bold, 2 italic. False when the font
// configuration cannot be loaded or matches no face.
bool GetDefaultFontFace(std::string* family, float* sizePoints, int32_t* style);

// The face of the system's own texts (window captions, icon titles): the default face
// above, else "DejaVu Sans", 10 points, regular, so that a machine whose font
// configuration names nothing still has a face to start with.
void GetSystemFontFace(std::string* family, float* sizePoints, int32_t* style);

} // namespace Platform
