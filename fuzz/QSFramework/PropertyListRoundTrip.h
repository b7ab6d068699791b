#pragma once
// The round trip that the property-list fuzz targets hold a tree to: what is written
// reads back to an equal tree and writes out to the same text again. Any breach aborts.
#include <cstdlib>
#include <memory>
#include <string>

#include "QSFramework/Settings/PropertyListDocument.h"

namespace FuzzSupport {

using QS::XNode;

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

inline bool Written(const XNode* node)
{
    return node != nullptr && node->GetKind() != XNode::kNone && !node->IsVolatile();
}

// Equal as the written document says it: unwritten nodes (no kind, volatile) and empty
// positions do not count, array items and the root carry no key, reals are equal as
// written.
inline bool Equivalent(const XNode& a, const XNode& b, bool keyed)
{
    constexpr uint32_t kCarried = XNode::kVisible | XNode::kLocked;
    if (a.GetKind() != b.GetKind() || (a.GetFlags() & kCarried) != (b.GetFlags() & kCarried))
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

inline std::string WriteDocument(const XNode& root)
{
    XNode::OutputString output;
    Check(root.Write(output, XNode::kWriteHeader) == 0);
    return output.text;
}

inline void CheckRoundTrip(const XNode& root)
{
    const std::string first = WriteDocument(root);
    std::unique_ptr<XNode> again = XNode::ParseText(first, "round trip", nullptr);
    Check(again != nullptr);
    Check(!Written(&root) || Equivalent(root, *again, false));
    Check(WriteDocument(*again) == first);
}

} // namespace FuzzSupport
