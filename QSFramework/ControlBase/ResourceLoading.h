#pragma once
// Skin documents and images are named by a location: "::" and a name for a resource
// built into the program, anything else a file path. A resource location names the
// resource whose name is the rest upper-cased per UTF-16 unit with every '.' and ' '
// turned into '_': "::buttonOn.png" is BUTTONON_PNG. Images are of type "GDIPLUS",
// documents "QSJSON" or "QSXML". The upper-casing is the framework's own, so a name
// maps the same under every locale.
//
// Files are read through the standard library with error codes: a missing file, one
// that cannot be asked about (a folder on the way that may not be searched) or read
// gives QS_E_FAIL; no file-system exception leaves these functions.
//
//   GlobalMemoryBlock block;
//   if (LoadBytesToHGlobal(QSW("::background.png"), QSW("GDIPLUS"), block) == QS_S_OK)
//       Decode(block.GetData(), block.GetSize());
//
// Threading: no state; called on the user-interface thread while loading.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// The caller's block of loaded bytes. Giving it new bytes releases the ones it held.
class GlobalMemoryBlock {
public:
    GlobalMemoryBlock() = default;
    GlobalMemoryBlock(const GlobalMemoryBlock&) = delete;
    GlobalMemoryBlock& operator=(const GlobalMemoryBlock&) = delete;
    GlobalMemoryBlock(GlobalMemoryBlock&&) noexcept = default;
    GlobalMemoryBlock& operator=(GlobalMemoryBlock&&) noexcept = default;

    void Assign(std::vector<uint8_t>&& bytes) { mBytes = std::move(bytes); }

    const uint8_t* GetData() const { return mBytes.data(); }
    uint8_t* GetData() { return mBytes.data(); }
    size_t GetSize() const { return mBytes.size(); }

private:
    std::vector<uint8_t> mBytes;
};

// The largest file the loaders read; sizes are 32-bit where the bytes go next.
inline constexpr int64_t kMaxLoadedFileBytes = INT32_MAX;

// The resource's read-only bytes, valid while the program runs. QS_E_FAIL, the outputs
// untouched, when there is no resource of that name and type or it is empty.
Result FindResourceBytes(const WString& name, const WString& type, const uint8_t** data, int32_t* size);

// The bytes of a resource or file location into the vector, which then holds exactly
// them. QS_E_FAIL, the vector untouched, for a missing resource or file, one whose status
// cannot be asked, a file that cannot be read whole or is larger than
// kMaxLoadedFileBytes, or when the memory for the bytes cannot be had.
Result LoadBytes(const WString& location, const WString& type, std::vector<uint8_t>& bytes);

// The same bytes into the block, with the same failures, the block untouched.
Result LoadBytesToHGlobal(const WString& location, const WString& type, GlobalMemoryBlock& block);

} // namespace QS
