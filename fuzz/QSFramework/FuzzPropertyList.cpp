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

namespace {

using QS::XNode;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool Written(const XNode* node)
{
    return node != nullptr && node->GetKind() != XNode::kNone;
}

// Equal as a document says it: nodes without kind and empty positions do not count,
// array items and the root carry no key, reals are equal as written.
bool Equivalent(const XNode& a, const XNode& b, bool keyed)
{
    if (a.GetKind() != b.GetKind() || (a.GetFlags() & (XNode::kVisible | XNode::kLocked)) !=
                                          (b.GetFlags() & (XNode::kVisible | XNode::kLocked)))
        return false;
    if (keyed && a.GetKey() != b.GetKey())
        return false;
    switch (a.GetKind()) {
    case XNode::kString:
    case XNode::kData: return a.GetText() == b.GetText();
    case XNode::kBoolean: return a.GetBoolean() == b.GetBoolean();
    case XNode::kInteger: return a.GetInteger() == b.GetInteger();
    case XNode::kReal: {
        XNode::OutputString textA, textB;
        a.Write(textA, 0);
        b.Write(textB, 0);
        // Keys may differ in the root; compare only the value element.
        return textA.text.substr(textA.text.rfind("<real")) == textB.text.substr(textB.text.rfind("<real"));
    }
    case XNode::kDictionary:
    case XNode::kArray: {
        const bool childKeyed = a.GetKind() == XNode::kDictionary;
        uint32_t i = 0;
        uint32_t j = 0;
        for (;;) {
            while (i < a.GetItemCount() && !Written(a.GetItem(i)))
                ++i;
            while (j < b.GetItemCount() && !Written(b.GetItem(j)))
                ++j;
            if (i == a.GetItemCount() || j == b.GetItemCount())
                return i == a.GetItemCount() && j == b.GetItemCount();
            if (!Equivalent(*a.GetItem(i), *b.GetItem(j), childKeyed))
                return false;
            ++i;
            ++j;
        }
    }
    default: return true;
    }
}

std::string WriteDocument(const XNode& root)
{
    XNode::OutputString output;
    Check(root.Write(output, XNode::kWriteHeader) == 0);
    return output.text;
}

void CheckRoundTrip(const XNode& root)
{
    const std::string first = WriteDocument(root);
    std::unique_ptr<XNode> again = XNode::ParseText(first, "round trip", nullptr);
    Check(again != nullptr);
    Check(!Written(&root) || Equivalent(root, *again, false));
    Check(WriteDocument(*again) == first);
}

} // namespace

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
