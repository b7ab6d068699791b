/*
 * Reads property-list XML into a tree of typed nodes, finds and edits nodes by dotted path, and
 * writes the tree back as XML. Loading takes the file whole and hands it to Expat, whose callbacks
 * build the tree through a reader that tracks the current node at each depth. Nodes are
 * reference-counted: a container holds its children and each child lists its containers, so change
 * marks can travel upward. Reader, lookup and writer share one depth limit, so that a saved tree
 * can be read again.
 */
#include "QSFramework/Settings/PropertyListDocument.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

#include <expat.h>

#include "Platform/File.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

namespace {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view kFooter = "</plist>\n";

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// A digit's value in any base up to 16; past every base for a character that is none.
int DigitValue(char c)
{
    const int32_t value = Text::HexDigitValue(c);
    return value < 0 ? 99 : value;
}

// The C runtime's base-0 integer reading, saturated to 32 bits as on a system whose
// long is 32 bits, and independent of the process locale.
int32_t ParseCInteger(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // A leading 0 means octal and 0x hexadecimal: "010" reads as 8 and "0x1F" as 31. The 0x counts
    // only with a hex digit after it; a bare "0x" stays octal and reads as its leading 0.
    int base = 10;
    if (i < text.size() && text[i] == '0') {
        base = 8;
        if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2]) < 16) {
            base = 16;
            i += 2;
        }
    }
    int64_t magnitude = 0;
    constexpr int64_t kLimit = int64_t{1} << 32;
    // Held at 2^32, past both 32-bit limits, so a long run of digits cannot overflow the 64-bit
    // product while the clamp below still sees the excess: "3000000000" gives 2147483647. Reading
    // stops at the first character that is no digit of the base, so "12px" gives 12.
    for (; i < text.size() && DigitValue(text[i]) < base; ++i)
        magnitude = std::min(kLimit, magnitude * base + DigitValue(text[i]));
    const int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The C runtime's "%f" scan of a float, independent of the process locale: a value
// beyond the float range becomes an infinity, one below it a zero; no number gives 0.
float ParseCFloat(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::chars_format format = std::chars_format::general;
    // from_chars takes no leading space, plus sign or 0x, so these are consumed by hand and the
    // hex prefix selects the format.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        format = std::chars_format::hex;
        i += 2;
    }
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // from_chars accepts a minus of its own, so without this test "--5" would read as 5.
    if (first < last && (*first == '+' || *first == '-'))
        return 0.0f; // a second sign: no number
    float value = 0.0f;
    const std::from_chars_result result = std::from_chars(first, last, value, format);
    if (result.ec == std::errc::invalid_argument)
        return 0.0f;
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a float: the exponent's sign tells which.
        const std::string_view number(first, static_cast<size_t>(result.ptr - first));
        // from_chars leaves the value alone when it is out of range, so the result is chosen here:
        // "1e99" gives infinity and "1e-99" zero. Hex numbers mark the exponent with p, because e
        // is a digit there.
        const size_t exponent = number.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
        value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
    }
    return negative ? -value : value;
}

void AppendInteger(std::string& out, int64_t value)
{
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// "%f" of the float widened to double: six digits after the point.
void AppendReal(std::string& out, float value)
{
    // The largest float has 39 digits before the point; with sign, point and six decimals that
    // makes 47 characters, so the buffer suffices.
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

// Length of the well-formed UTF-8 sequence at the start, 0 when it is ill-formed; the
// code point goes to `codePoint`.
size_t DecodeUtf8(std::string_view text, uint32_t& codePoint)
{
    // The text must hold at least one byte, as the lead byte is read before the length is checked.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    size_t length;
    uint32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // C0 and C1 could only begin overlong forms, so they end up in the ill-formed case along with
    // stray continuation bytes. For C3 A9 the lead leaves 3 and the second byte 41, and 3 * 64 +
    // 41 is 233, U+00E9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // Rejects code points spelled with more bytes than they need, such as E0 80 80, and surrogate
    // halves, which UTF-8 may not carry.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

// Builds the escaped copy first and prints it in one call. What XML cannot carry is replaced
// rather than refused, so a bad byte costs one character and not the whole file, which Expat would
// reject on the next load.
void XNode::Output::PrintEscaped(std::string_view text)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string escaped;
    escaped.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        switch (c) {
        case '"': escaped += "&quot;"; ++i; continue;
        case '&': escaped += "&amp;"; ++i; continue;
        case '\'': escaped += "&apos;"; ++i; continue;
        case '<': escaped += "&lt;"; ++i; continue;
        case '>': escaped += "&gt;"; ++i; continue;
        // The reader turns a raw carriage return into a line feed.
        case '\r': escaped += "&#13;"; ++i; continue;
        default: break;
        }
        uint32_t codePoint = 0;
        const size_t length = DecodeUtf8(text.substr(i), codePoint);
        // Only one byte is skipped, so a damaged sequence does not swallow the valid characters
        // after it.
        if (length == 0) {
            escaped += kReplacement;
            ++i;
        } else if ((codePoint < 0x20 && codePoint != '\t' && codePoint != '\n') || codePoint == 0xFFFE ||
                   codePoint == 0xFFFF) {
            escaped += kReplacement;
            i += length;
        } else {
            escaped.append(text.substr(i, length));
            i += length;
        }
    }
    Print(escaped);
}

// Masking keeps just the kind, so a new node starts without flags. A parent that is no container
// refuses the child, which then still belongs to its creator.
XNode::XNode(XNode* parent, Kind kind) : mFlags(kind & kKindMask)
{
    if (parent != nullptr)
        parent->AddChild(this);
}

// A container takes itself off a child's parent list before releasing it, so a node deleted that
// way has no container left for ClearValue's change mark to climb to.
XNode::~XNode()
{
    ClearValue();
}

// The container is tested before the node is made, since a refused node would be left without an
// owner.
XNode* XNode::CreateChild(XNode& container, Kind kind)
{
    if (!container.IsContainer())
        return nullptr;
    auto* child = new XNode(nullptr, kind);
    container.AddChild(child);
    return child;
}

// Undoes the increments of AddChild and SetItem. The node may be gone afterwards, so callers read
// what they need from it first.
void XNode::Release(XNode* node)
{
    if (--node->mRefCount <= 0)
        delete node;
}

// Takes out one entry only: a node placed twice in the same container is listed twice, once for
// each hold.
void XNode::RemoveParent(XNode* container)
{
    const auto found = std::find(mParents.begin(), mParents.end(), container);
    if (found != mParents.end())
        mParents.erase(found);
}

// Climbs through all containers, since a node can be held by several. AddChild and SetItem use it
// to refuse cycles, which is also what lets this recursion end.
bool XNode::IsSelfOrAbove(const XNode* node) const
{
    if (node == this)
        return true;
    for (const XNode* parent : mParents)
        if (parent->IsSelfOrAbove(node))
            return true;
    return false;
}

// Answers whether the kind changed. The same kind keeps its value; a new one first drops the value
// and any children.
bool XNode::SetKind(Kind kind)
{
    if (GetKind() == kind)
        return false;
    ClearValue();
    SetKindBits(kind);
    return true;
}

void XNode::ClearValue()
{
    bool changedChildren = false;
    // All at once rather than first-by-first: a large array would take quadratic time.
    std::vector<XNode*> children;
    children.swap(mChildren);
    for (XNode* child : children) {
        if (child == nullptr)
            continue;
        // The parent entry and the volatile flag are dealt with before Release, which may delete
        // the child.
        child->RemoveParent(this);
        changedChildren |= !child->IsVolatile();
        Release(child);
    }
    mText.clear();
    mText.shrink_to_fit();
    mBoolean = false;
    mInteger = 0;
    mReal = 0.0f;
    SetKindBits(kNone);
    if (changedChildren)
        MarkDirty(true);
}

// Folds letter case by setting bit 0x20 and mixes in the previous character so that order counts:
// "ab" and "AB" give 9800, "ba" gives 9801. The folding must match the comparison in
// FindChildByKey, or equal keys would hash differently and be missed. Going through int8_t gives
// bytes above 0x7F the same hash whether char is signed or not.
int32_t XNode::HashKey(std::string_view key)
{
    uint32_t hash = 0;
    uint32_t previous = 0;
    for (const char c : key) {
        const uint32_t folded = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c))) | 0x20u;
        hash += (folded + 1) * (previous + 1);
        previous = folded;
    }
    return static_cast<int32_t>(hash);
}

void XNode::SetKey(std::string_view key)
{
    mHasKey = !key.empty();
    mKey.assign(key);
    mKeyHash = mHasKey ? HashKey(key) : 0;
}

// Returns a reference, so the other kinds share one lasting empty string instead of a temporary.
const std::string& XNode::GetText() const
{
    static const std::string kEmpty;
    return (GetKind() == kString || GetKind() == kData) ? mText : kEmpty;
}

void XNode::SetInteger(int32_t value)
{
    if (GetKind() == kInteger && mInteger == value)
        return;
    SetKind(kInteger);
    mInteger = value;
    MarkDirty(true);
}

// The text must not be a view into this node's own string, which ClearValue empties before the
// copy.
void XNode::SetString(std::string_view utf8)
{
    ClearValue();
    SetKindBits(kString);
    mText.assign(utf8);
    MarkDirty(true);
}

// The kind must be set beforehand, as it decides how the text is read. A string grows by each
// piece, while the other kinds take the latest one. A boolean looks at the first four characters,
// so "TRUE" is true and "yes" and "1" are false.
void XNode::SetValueFromText(std::string_view text)
{
    switch (GetKind()) {
    case kString: mText.append(text); break;
    case kBoolean: mBoolean = text.size() >= 4 && EqualsIgnoringCase(text.substr(0, 4), "true"); break;
    case kInteger: mInteger = ParseCInteger(text); break;
    case kReal: mReal = ParseCFloat(text); break;
    case kData: mText.assign(text); break;
    default: break;
    }
    MarkDirty(true);
}

bool XNode::AddChild(XNode* child)
{
    // A node inside itself would never be freed and never stop being written.
    if (!IsContainer() || child == nullptr || IsSelfOrAbove(child))
        return false;
    ++child->mRefCount;
    child->mParents.push_back(this);
    mChildren.push_back(child);
    // A volatile child is left out of a normal save, so its arrival does not count as a change to
    // the container.
    if (!child->IsVolatile())
        MarkDirty(true);
    return true;
}

// Takes out the first position holding the child and closes the gap, so later children move down
// by one.
bool XNode::RemoveChild(XNode* child)
{
    if (!IsContainer() || child == nullptr)
        return false;
    const auto found = std::find(mChildren.begin(), mChildren.end(), child);
    if (found == mChildren.end())
        return false;
    mChildren.erase(found);
    child->RemoveParent(this);
    const bool isVolatile = child->IsVolatile();
    Release(child);
    if (!isVolatile)
        MarkDirty(true);
    return true;
}

// Puts a node at a position, growing the array as needed; null empties the position without moving
// the others. The largest index is refused because adding 1 to it would wrap to 0.
bool XNode::SetItem(uint32_t index, XNode* node)
{
    if (GetKind() != kArray || (node != nullptr && IsSelfOrAbove(node)) || index == UINT32_MAX)
        return false;
    if (index >= mChildren.size() && !SetItemCount(index + 1))
        return false;
    // Releasing the node before holding it again could free it.
    if (mChildren[index] == node)
        return true;
    if (XNode* old = std::exchange(mChildren[index], nullptr)) {
        old->RemoveParent(this);
        Release(old);
    }
    if (node != nullptr) {
        ++node->mRefCount;
        node->mParents.push_back(this);
        mChildren[index] = node;
        if (!node->IsVolatile())
            MarkDirty(true);
    }
    return true;
}

// Growing adds null positions, which hold no node until one is set. The limit applies to the
// growth in one call, not to the total. Shrinking releases items from the back.
bool XNode::SetItemCount(uint32_t count)
{
    if (GetKind() != kArray)
        return false;
    if (count > mChildren.size()) {
        if (count - mChildren.size() > kMaxNewItems)
            return false;
        mChildren.resize(count, nullptr);
        return true;
    }
    bool changed = false;
    while (mChildren.size() > count) {
        XNode* last = mChildren.back();
        mChildren.pop_back();
        if (last == nullptr)
            continue;
        last->RemoveParent(this);
        changed |= !last->IsVolatile();
        Release(last);
    }
    if (changed)
        MarkDirty(true);
    return true;
}

XNode* XNode::GetItem(uint32_t index) const
{
    return IsContainer() && index < mChildren.size() ? mChildren[index] : nullptr;
}

uint32_t XNode::CountChildren(bool includeVolatile) const
{
    uint32_t count = 0;
    for (const XNode* child : mChildren)
        if (child != nullptr && (includeVolatile || !child->IsVolatile()))
            ++count;
    return count;
}

// Setting climbs to the containers and stops at a volatile node or at one already dirty, whose
// containers were marked along with it. Clearing goes the other way, down through the whole
// subtree.
void XNode::MarkDirty(bool set)
{
    if (set) {
        if (IsDirty() || IsVolatile())
            return;
        SetFlag(kDirty, true);
        for (XNode* parent : mParents)
            parent->MarkDirty(true);
        return;
    }
    std::vector<XNode*> pending{this};
    while (!pending.empty()) {
        XNode* node = pending.back();
        pending.pop_back();
        node->SetFlag(kDirty, false);
        for (XNode* child : node->mChildren)
            if (child != nullptr)
                pending.push_back(child);
    }
}

XNode* XNode::FindChildByKey(std::string_view key, int32_t hash) const
{
    for (XNode* child : mChildren) {
        // Hash and length rule out most other keys cheaply, and equal length keeps the comparison
        // below within both strings. Among keys that differ only in case, the first child wins.
        if (child == nullptr || child->mKeyHash != hash || child->mKey.size() != key.size())
            continue;
        if (std::equal(key.begin(), key.end(), child->mKey.begin(),
                       [](char a, char b) { return (a | 0x20) == (b | 0x20); }))
            return child;
    }
    return nullptr;
}

// Walks the path one step at a time: "Looks[2].Name" goes to the child Looks, its third item, then
// that item's child Name. Empty components are skipped, and an empty path answers this node.
// Without a create option the first missing step answers null; with one, missing nodes are made,
// and those made before a later refusal remain.
XNode* XNode::Find(std::string_view path, uint32_t options)
{
    const bool create = (options & (kFindCreate | kFindCreateVolatile)) != 0;
    const bool createVolatile = (options & kFindCreateVolatile) != 0;
    XNode* node = this;
    XNode* reachedFrom = nullptr;
    // Levels below this node; nothing is created deeper than the writer can write.
    int depth = 0;
    size_t position = 0;
    while (position < path.size()) {
        size_t end = path.find_first_of(".[", position);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(position, end - position);
        if (!component.empty()) {
            XNode* child = node->IsContainer() ? node->FindChildByKey(component, HashKey(component)) : nullptr;
            if (child == nullptr) {
                if (!create || depth + 1 >= kMaxDepth)
                    return nullptr;
                // A value in the way gives place: creating "A.B" where A is an integer turns A
                // into a dictionary and drops the number.
                if (node->GetKind() != kDictionary)
                    node->SetKind(kDictionary);
                // Made without a kind. The next step or the caller must give it one, as the writer
                // skips nodes that have none.
                child = new XNode(nullptr, kNone);
                child->SetKey(component);
                // Only the last component becomes volatile; dictionaries created on the way to it
                // are saved normally.
                child->SetVolatile(createVolatile && end == path.size());
                node->AddChild(child);
            }
            reachedFrom = node;
            node = child;
            ++depth;
        }
        position = end;
        if (position == path.size())
            break;
        if (path[position] == '.') {
            ++position;
            continue;
        }
        // '[': a decimal index, then an optional ']' and an optional '.'.
        ++position;
        uint64_t index = 0;
        while (position < path.size() && path[position] >= '0' && path[position] <= '9') {
            // Held at the 32-bit maximum so that a long index cannot wrap to a small valid one. No
            // digits at all, as in "[]", mean index 0.
            index = std::min<uint64_t>(index * 10 + static_cast<uint64_t>(path[position] - '0'), UINT32_MAX);
            ++position;
        }
        if (position < path.size() && path[position] == ']')
            ++position;
        if (position < path.size() && path[position] == '.')
            ++position;
        XNode* item = node->GetItem(static_cast<uint32_t>(index));
        if (item == nullptr) {
            if (!create || depth + 1 >= kMaxDepth)
                return nullptr;
            // An array or a filled dictionary keeps what it holds; anything else becomes an empty
            // array.
            const bool keepsKind =
                node->GetKind() == kArray || (node->GetKind() == kDictionary && node->CountChildren(true) > 0);
            if (!keepsKind)
                node->SetKind(kArray);
            const uint64_t count = node->GetItemCount();
            // A null position within the present length is not filled here. Otherwise index 4 on 2
            // items adds 4 - 2 + 1 = 3 dictionaries, and the last of them is the item wanted. The
            // first test also keeps the unsigned subtraction from wrapping.
            if (count > index || index - count + 1 > kMaxNewItems)
                return nullptr;
            for (uint64_t added = count; added <= index; ++added) {
                item = new XNode(nullptr, kDictionary);
                item->SetVolatile(createVolatile);
                node->AddChild(item);
            }
        }
        reachedFrom = node;
        node = item;
        ++depth;
    }
    // The container of the last step does the removing. An empty path has none, so this node
    // cannot remove itself. The answer is null whether or not something was removed.
    if ((options & kFindRemove) != 0) {
        if (reachedFrom != nullptr)
            reachedFrom->RemoveChild(node);
        return nullptr;
    }
    return node;
}

// Each pass of the loop writes one node or one closing tag and then picks what comes next. For a
// dictionary holding one integer, the first pass prints the opening tag and descends, the second
// prints the integer and finds no sibling, and the third prints the closing tag and ends with no
// levels left. An error recorded in the output stops the walk and is returned.
int32_t XNode::Write(Output& output, uint16_t options) const
{
    output.options = options;
    output.root = this;
    output.error = 0;
    if ((options & kWriteHeader) != 0)
        output.Print(kHeader);

    const bool includeVolatile = (options & kWriteVolatile) != 0;
    // A node of kind none has no element, so it is not written (not even its
    // indentation) and does not count toward a container's children: the text then
    // reads back to the same tree.
    const auto written = [includeVolatile](const XNode* node) {
        return node != nullptr && node->GetKind() != kNone && (includeVolatile || !node->IsVolatile());
    };
    const auto hasWrittenChildren = [&](const XNode* node) {
        return std::any_of(node->mChildren.begin(), node->mChildren.end(), written);
    };

    struct Level {
        const XNode* container;
        size_t next;
    };
    std::vector<Level> levels; // levels[d] holds the container whose children are at depth d + 1
    const XNode* node = this;
    bool closing = false;
    std::string line;
    while (output.error == 0) {
        const size_t depth = levels.size();
        line.assign(depth, '\t');
        bool descend = false;
        if (closing) {
            line += node->GetKind() == kDictionary ? "</dict>\n" : "</array>\n";
            output.Print(line);
        } else if (written(node)) {
            std::string attributes;
            if ((node->mFlags & kVisible) != 0)
                attributes += " visible=\"true\"";
            if ((node->mFlags & kLocked) != 0)
                attributes += " locked=\"true\"";
            // The reader acts on visible and locked but ignores these two, so they do not survive
            // a reload.
            if ((options & kWriteDiagnostics) != 0 && node->IsVolatile())
                attributes += " volatile=\"true\"";
            if ((options & kWriteDiagnostics) != 0 && node->IsDirty())
                attributes += " dirty=\"true\"";
            const bool inArray = depth > 0 && levels.back().container->GetKind() == kArray;
            // Keys belong to dictionary entries: an array item's key is left out, and the top
            // node's is written only when there is no header.
            if (node->mHasKey && ((depth > 0 && !inArray) || (depth == 0 && (options & kWriteHeader) == 0))) {
                line += "<key>";
                output.Print(line);
                output.PrintEscaped(node->mKey);
                line = "</key>";
            }
            switch (node->GetKind()) {
            case kString:
            case kData: {
                const char* name = node->GetKind() == kString ? "string" : "data";
                line.append("<").append(name).append(attributes).append(">");
                output.Print(line);
                output.PrintEscaped(node->mText);
                line.assign("</").append(name).append(">\n");
                break;
            }
            case kBoolean:
                line.append(node->mBoolean ? "<true" : "<false").append(attributes).append("/>\n");
                break;
            case kInteger:
                line.append("<integer").append(attributes).append(">");
                AppendInteger(line, node->mInteger);
                line += "</integer>\n";
                break;
            case kReal:
                line.append("<real").append(attributes).append(">");
                AppendReal(line, node->mReal);
                line += "</real>\n";
                break;
            case kDictionary:
            case kArray: {
                const char* name = node->GetKind() == kDictionary ? "<dict" : "<array";
                // A container whose children are all skipped closes in its own tag, so no closing
                // pass follows.
                descend = hasWrittenChildren(node);
                line.append(name).append(attributes).append(descend ? ">\n" : "/>\n");
                break;
            }
            default: break;
            }
            output.Print(line);
        }
        if (output.error != 0)
            break;
        if (descend) {
            // The reader keeps kMaxDepth levels: a deeper tree would write a file that
            // does not read back.
            if (depth + 1 >= static_cast<size_t>(kMaxDepth)) {
                // SaveFile collects the text in memory first, so this refusal leaves the file on
                // disk alone.
                output.error = EOVERFLOW;
                break;
            }
            levels.push_back({node, 0});
        }
        if (levels.empty())
            break;
        // The next child that is written; empty positions and skipped nodes are passed
        // over rather than ending the container.
        Level& level = levels.back();
        const XNode* next = nullptr;
        while (level.next < level.container->mChildren.size() && next == nullptr) {
            const XNode* candidate = level.container->mChildren[level.next++];
            if (written(candidate))
                next = candidate;
        }
        if (next != nullptr) {
            node = next;
            closing = false;
        } else {
            node = level.container;
            // Popped before the closing pass, so the closing tag gets the same indentation as the
            // container's opening tag.
            levels.pop_back();
            closing = true;
        }
    }
    if (output.error == 0 && (options & kWriteHeader) != 0)
        output.Print(kFooter);
    return output.error;
}

// Always adds the header. The text is finished in memory before the disk is touched, so a writer
// error or lack of memory leaves the old file in place.
int32_t XNode::SaveFile(std::string_view path, uint16_t options) const
{
    std::string bytes;
    try {
        OutputString text;
        if (const int32_t error = Write(text, static_cast<uint16_t>(options | kWriteHeader)); error != 0)
            return error;
        // The file's lines end as they always did on the system the files come from;
        // the reader takes either ending.
        bytes.reserve(text.text.size() + text.text.size() / 16);
        for (const char c : text.text) {
            if (c == '\n')
                bytes += '\r';
            bytes += c;
        }
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    // A crash or a full disk leaves the old settings or the new ones, never a mix.
    return Platform::ReplaceFileContents(path, bytes);
}

namespace {

// The reader's state: per depth the current node and whether text there is ignored.
// Character data is gathered and applied as one piece at the next element boundary, so
// a key, a number or data split by the parser (at line breaks and references) is read
// whole.
struct PlistReader {
    // Created and freed by ParseText; the reader needs it only to stop the parse.
    XML_Parser parser = nullptr;
    std::unique_ptr<XNode> root;
    // Nodes the document has beside its first top-level value: freed with the reader.
    std::vector<std::unique_ptr<XNode>> strays;
    // One entry more than nodes may lie deep: an empty container at the deepest level
    // still goes one level down.
    int depth = 0;
    // The node being read at each depth; null means the next element there starts a new one.
    std::array<XNode*, XNode::kMaxDepth + 1> current{};
    std::array<bool, XNode::kMaxDepth + 1> ignoreText{};
    std::string pendingText;
    bool failed = false;
    std::string failure;

    // Keeps the first message. Expat may still deliver callbacks after being stopped; Guarded
    // turns them away by the failed flag.
    void Fail(const char* message)
    {
        if (!failed) {
            failed = true;
            failure = message;
            XML_StopParser(parser, XML_FALSE);
        }
    }

    void FlushText()
    {
        if (pendingText.empty())
            return;
        if (XNode* node = current[depth]) {
            // A node without a kind is still waiting for its value, so the text is its key; once
            // it has a kind, the text is its value.
            if (node->GetKind() == XNode::kNone)
                node->SetKey(pendingText);
            else
                node->SetValueFromText(pendingText);
        }
        pendingText.clear();
    }

    // A key element and the value after it share one node. For key A followed by integer 5, the
    // key element creates the node and its text becomes the key; the integer element finds the
    // same node, still without a kind, and gives it one, so that 5 becomes its value.
    void Start(std::string_view name, const XML_Char** attributes)
    {
        // Gathered text belongs to the node as it stands. Flushed after the kind is set, a key
        // would be taken for a value.
        FlushText();
        // The writer refuses a node this deep, so the reader does too.
        if (depth >= XNode::kMaxDepth) {
            Fail("containers nested too deeply");
            return;
        }
        XNode*& node = current[depth];
        if (node == nullptr) {
            // The plist element makes a node too; having no kind yet, it is then filled by the top
            // value inside it.
            auto created = std::make_unique<XNode>(nullptr, XNode::kNone);
            node = created.get();
            if (depth == 0 && root == nullptr)
                root = std::move(created);
            else if (depth > 0 && current[depth - 1] != nullptr && current[depth - 1]->AddChild(node))
                created.release(); // now held by its container
            else
                strays.push_back(std::move(created));
            ignoreText[depth] = true;
        }
        for (size_t i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
            const bool on = EqualsIgnoringCase(attributes[i + 1], "true");
            if (EqualsIgnoringCase(attributes[i], "visible"))
                node->SetVisible(on);
            else if (EqualsIgnoringCase(attributes[i], "locked"))
                node->SetLocked(on);
        }
        const auto is = [name](std::string_view element) { return EqualsIgnoringCase(name, element); };
        if (is("plist")) {
            ignoreText[depth] = true;
        } else if (is("key")) {
            ignoreText[depth] = false;
        } else if (is("dict") || is("array")) {
            node->SetKind(is("dict") ? XNode::kDictionary : XNode::kArray);
            // The container stays in its slot while its children use the next one down, which
            // starts empty so that the first child gets a new node.
            ++depth;
            current[depth] = nullptr;
            ignoreText[depth] = true;
        } else if (is("integer") || is("real") || is("string") || is("data")) {
            node->SetKind(is("integer") ? XNode::kInteger
                          : is("real")  ? XNode::kReal
                          : is("string") ? XNode::kString
                                         : XNode::kData);
            ignoreText[depth] = false;
        } else if (is("true")) {
            node->SetKind(XNode::kBoolean);
            node->SetValueFromText("true");
        } else if (is("false")) {
            if (node->SetKind(XNode::kBoolean))
                node->SetValueFromText("false");
        }
    }

    void End(std::string_view name)
    {
        FlushText();
        if ((EqualsIgnoringCase(name, "plist") || EqualsIgnoringCase(name, "dict") ||
             EqualsIgnoringCase(name, "array")) &&
            depth > 0)
            --depth;
        ignoreText[depth] = true;
        // After a value the slot is emptied, so the next element makes a sibling. After a key the
        // node has no kind yet and stays for its value.
        if (current[depth] != nullptr && current[depth]->GetKind() != XNode::kNone)
            current[depth] = nullptr;
    }

    void Text(std::string_view text)
    {
        if (current[depth] != nullptr && !ignoreText[depth])
            pendingText.append(text);
    }
};

// Expat is C: nothing may unwind through it, so an allocation failure stops the parse.
template <class F>
void Guarded(void* user, F&& action)
{
    auto* reader = static_cast<PlistReader*>(user);
    if (reader->failed)
        return;
    try {
        action(*reader);
    } catch (const std::bad_alloc&) {
        reader->Fail("out of memory");
    }
}

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    Guarded(user, [&](PlistReader& reader) { reader.Start(name, attributes); });
}

void XMLCALL OnEnd(void* user, const XML_Char* name)
{
    Guarded(user, [&](PlistReader& reader) { reader.End(name); });
}

// Expat passes character data without a terminator, so the length has to go along.
void XMLCALL OnText(void* user, const XML_Char* text, int length)
{
    Guarded(user, [&](PlistReader& reader) { reader.Text(std::string_view(text, static_cast<size_t>(length))); });
}

} // namespace

// Answers the tree, or null with the reason on stderr and, unless memory ran out, in the error
// node when one is given. Nodes the reader still holds at the end, strays included, are freed with
// it.
std::unique_ptr<XNode> XNode::ParseText(std::string_view text, const char* fileName, XNode* errorNode)
{
    PlistReader reader;
    std::string message;
    long line = 0;
    try {
        reader.parser = XML_ParserCreate(nullptr);
        if (reader.parser == nullptr)
            return nullptr;
        XML_SetUserData(reader.parser, &reader);
        XML_SetElementHandler(reader.parser, OnStart, OnEnd);
        XML_SetCharacterDataHandler(reader.parser, OnText);
        if (text.size() > static_cast<size_t>(kMaxFileSize)) {
            message = "document too large";
            line = 1;
        } else if (XML_Parse(reader.parser, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK ||
                   reader.failed) {
            // The reader's own message comes first, since Expat would only report that parsing was
            // aborted.
            message = reader.failed ? reader.failure : XML_ErrorString(XML_GetErrorCode(reader.parser));
            line = static_cast<long>(XML_GetCurrentLineNumber(reader.parser));
        } else if (reader.root == nullptr) {
            message = "no element found";
            line = static_cast<long>(XML_GetCurrentLineNumber(reader.parser));
        }
        XML_ParserFree(reader.parser);
        // Cleared so that the handler below does not free the parser again if building the report
        // runs out of memory.
        reader.parser = nullptr;
        if (message.empty()) {
            // Building the tree marked its nodes as changed; a document just read starts out
            // unchanged.
            reader.root->MarkDirty(false);
            return std::move(reader.root);
        }
        if (errorNode != nullptr) {
            errorNode->SetKind(kString);
            std::string report = "XML Load Error \"" + message + "\" line ";
            AppendInteger(report, line);
            // Appends, so an error node that was already a string keeps its earlier text before
            // the report.
            errorNode->SetValueFromText(report);
        }
    } catch (const std::bad_alloc&) {
        if (reader.parser != nullptr)
            XML_ParserFree(reader.parser);
        message = "out of memory";
    }
    std::fprintf(stderr, "%s:%ld: %s\n", fileName != nullptr ? fileName : "XML Load Error", line, message.c_str());
    return nullptr;
}

// Null for a file that cannot be opened or read, is over the size limit or does not parse. Only
// the parse reports a reason; the earlier failures are silent.
std::unique_ptr<XNode> XNode::LoadFile(std::string_view path, XNode* errorNode)
{
    const int descriptor = Platform::OpenFile(path, {});
    if (descriptor < 0)
        return nullptr;
    std::string bytes;
    bool complete = false;
    const int64_t size = Platform::GetFileSize(descriptor);
    if (size >= 0 && size <= kMaxFileSize) {
        try {
            bytes.resize(static_cast<size_t>(size));
            size_t done = 0;
            // Starts above 0, so an empty file passes the loop without counting as a failed read;
            // the parser then rejects it for having no element.
            int64_t got = 1;
            // A read may bring fewer bytes than asked for, so it repeats until all have come, the
            // file ends or a read fails.
            while (done < bytes.size() && got > 0) {
                got = Platform::ReadFile(descriptor, bytes.data() + done, bytes.size() - done);
                if (got > 0)
                    done += static_cast<size_t>(got);
            }
            // A file that shrank while being read holds what was read.
            bytes.resize(done);
            complete = got >= 0;
        } catch (const std::bad_alloc&) {
            complete = false;
        }
    }
    Platform::CloseFile(descriptor);
    if (!complete)
        return nullptr;
    const std::string fileName(path);
    return ParseText(bytes, fileName.c_str(), errorNode);
}

} // namespace QS
