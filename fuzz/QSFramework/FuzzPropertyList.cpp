// Settings files as the property-list reader takes them, arbitrary bytes up to the first
// NUL; after it, a key path. Whatever reads must write out to a document that reads back
// to an equal tree and writes out to the same bytes again; then the key path is
// resolved with creation and given a value, as the settings manager does, and the
// changed tree must round-trip too.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "QSFramework/Settings/PropertyListDocument.h"
#include "fuzz/QSFramework/PropertyListRoundTrip.h"

using QS::XNode;
using namespace FuzzSupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view text = input.substr(0, split);
    std::unique_ptr<XNode> root = XNode::ParseText(text, nullptr, nullptr);
    if (root == nullptr)
        return 0;
    CheckRoundTrip(*root);
    if (split == std::string_view::npos)
        return 0;

    // Printable keys only (what the program's own keys are), and small indexes, so one
    // input cannot fill memory with array positions.
    std::string path;
    size_t digits = 0;
    for (const char c : input.substr(split + 1, 200)) {
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (c < 0x20 || c > 0x7E || digits > 3)
            return 0;
        path += c;
    }
    if (XNode* node = root->Find(path, XNode::kFindCreate)) {
        if (!node->IsContainer())
            node->SetInteger(static_cast<int32_t>(size));
        CheckRoundTrip(*root);
    }
    return 0;
}
