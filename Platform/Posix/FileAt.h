#pragma once
// The atomic replacement of File.h for a backend that holds a file's folder open itself
// (and locked, as the registry store does), so the folder cannot be swapped between the
// look-up and the write. Symbolic links are never followed; `name` is one entry of the
// folder, not a path. Nothing is swept: such a caller sweeps its own leftovers.
#include <string_view>

#include "Platform/File.h"

namespace Platform {

// 0, or the errno value of the step that failed (EIO when it set none).
int ReplaceFileContentsAt(int folderDescriptor, std::string_view name, std::string_view bytes,
                          const ReplaceFileOptions& options = {});

} // namespace Platform
