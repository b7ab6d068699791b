// Key paths through Find, as the settings manager resolves them, against a settings
// document. Input: the document's text up to the first NUL (an empty dictionary when it
// does not read), then records of one option byte and a key path up to the next NUL.
// Each path is resolved with creation, with volatile creation or with removal; after
// each, a second look-up of a created path finds the same node, a removed node no
// longer answers its path, and the tree writes out to text that reads back to an equal
// tree and writes out to the same text again.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "QSFramework/Settings/PropertyListDocument.h"
#include "fuzz/QSFramework/PropertyListRoundTrip.h"

namespace {

using QS::XNode;
using namespace FuzzSupport;

// Printable keys only, as the program's own, and indexes of at most three digits, so
// one input cannot fill memory with array positions.
bool Acceptable(std::string_view path)
{
    if (path.size() > 200)
        return false;
    size_t digits = 0;
    for (const char c : path) {
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (c < 0x20 || c > 0x7E || digits > 3)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    std::unique_ptr<XNode> root = XNode::ParseText(input.substr(0, split), nullptr, nullptr);
    if (root == nullptr)
        root = XNode::ParseText("<dict/>", nullptr, nullptr);
    Check(root != nullptr);
    if (split == std::string_view::npos)
        return 0;
    input.remove_prefix(split + 1);

    static constexpr uint32_t kOptions[] = {XNode::kFindCreate, XNode::kFindCreateVolatile, XNode::kFindRemove};
    for (int record = 0; record < 16 && !input.empty(); ++record) {
        const uint32_t options = kOptions[static_cast<uint8_t>(input[0]) % 3];
        input.remove_prefix(1);
        const size_t end = input.find('\0');
        const std::string path(input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (!Acceptable(path))
            return 0;

        if (options == XNode::kFindRemove) {
            const XNode* before = root->Find(path, 0);
            Check(root->Find(path, options) == nullptr);
            // Only the address is compared: a removed node may be freed. Another node of
            // the same key or a later item moved into the index may answer instead.
            if (before != nullptr && before != root.get())
                Check(root->Find(path, 0) != before);
        } else if (XNode* node = root->Find(path, options)) {
            Check(root->Find(path, 0) == node);
            // A new component has no kind yet: give it a value, so it is written.
            if (node->GetKind() == XNode::kNone)
                node->SetInteger(static_cast<int32_t>(record));
            Check(root->Find(path, 0) == node);
        }
        CheckRoundTrip(*root);
    }
    return 0;
}
