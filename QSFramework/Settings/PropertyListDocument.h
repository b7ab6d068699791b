#pragma once
// The in-memory tree of a property-list document (the format of the panel's settings
// files): nodes of eight kinds, key-path look-up with optional creation, a writer over
// an abstract text sink, and a reader built on Expat.
//
//   std::unique_ptr<XNode> root = XNode::LoadFile(path, nullptr);
//   if (XNode* node = root->Find("1_0_0.RendererType", XNode::kFindCreate))
//       node->SetInteger(1);
//   int error = root->SaveFile(path, 0);     // 0, or an errno value
//
// A root is owned by whoever made it (a unique_ptr); every other node is held by the
// containers it sits in and leaves memory when the last one releases it. The code
// reports failure by its results and throws nothing of its own; reading catches an
// allocation failure and answers no document.
//
// Nesting is bounded: no node lies more than kMaxDepth - 1 levels below the root. The
// reader refuses a deeper document, the writer a deeper tree and look-ups create no
// deeper node, so whatever is written reads back.
//
// Threading: none. A tree is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QS {

class XNode {
public:
    enum Kind : uint32_t {
        kNone = 0,
        kString = 1,
        kBoolean = 2,
        kInteger = 3,
        kReal = 4,
        kDictionary = 5,
        kArray = 6,
        kData = 7,
    };

    // Flag bits beside the kind (bits 0-3).
    static constexpr uint32_t kKindMask = 0x0F;
    static constexpr uint32_t kDirty = 0x10;
    static constexpr uint32_t kVolatile = 0x20;
    static constexpr uint32_t kVisible = 0x40;
    static constexpr uint32_t kLocked = 0x80;

    // Find options.
    static constexpr uint32_t kFindCreate = 1;
    static constexpr uint32_t kFindCreateVolatile = 2;
    static constexpr uint32_t kFindRemove = 4;

    // Writer options.
    static constexpr uint16_t kWriteHeader = 1;      // XML declaration, DOCTYPE, plist element
    static constexpr uint16_t kWriteDiagnostics = 2; // volatile="true" and dirty="true" attributes
    static constexpr uint16_t kWriteVolatile = 4;    // volatile nodes too

    // Depth entries of the reader and writer; the root is at depth 0.
    static constexpr int kMaxDepth = 64;
    // Positions that one look-up or one SetItemCount may add to an array; a larger
    // index is refused rather than exhausting memory.
    static constexpr uint32_t kMaxNewItems = 1u << 20;
    // Files larger than this are not read: no settings file comes near it.
    static constexpr int64_t kMaxFileSize = 64 * 1024 * 1024;

    // A text sink for the writer. Write stores a negative or otherwise failing result in
    // `error`; the writer stops at the first error.
    class Output {
    public:
        virtual ~Output() = default;
        virtual void Write(const char* bytes, size_t length) = 0;
        void Print(std::string_view text) { Write(text.data(), text.size()); }
        // The text with & < > " ' as entities, a carriage return as a character
        // reference (so it survives the reader's line-end rule), and anything XML cannot
        // carry (C0 controls other than tab and line feed, ill-formed UTF-8, U+FFFE,
        // U+FFFF) as U+FFFD.
        void PrintEscaped(std::string_view text);

        uint16_t options = 0;
        const XNode* root = nullptr;
        int32_t error = 0;
    };

    // Collects the text in memory.
    class OutputString : public Output {
    public:
        void Write(const char* bytes, size_t length) override { text.append(bytes, length); }
        std::string text;
    };

    // An empty node of the kind; with a container given, it is appended to it and held
    // by it. Use CreateChild for nodes that a container holds, unique_ptr for a root.
    explicit XNode(XNode* parent = nullptr, Kind kind = kNone);
    XNode(const XNode&) = delete;
    XNode& operator=(const XNode&) = delete;
    ~XNode();

    // A new node held by the container (nullptr when `container` holds no children).
    static XNode* CreateChild(XNode& container, Kind kind);

    Kind GetKind() const { return static_cast<Kind>(mFlags & kKindMask); }
    uint32_t GetFlags() const { return mFlags; }
    bool IsContainer() const { return GetKind() == kDictionary || GetKind() == kArray; }
    bool IsVolatile() const { return (mFlags & kVolatile) != 0; }
    bool IsDirty() const { return (mFlags & kDirty) != 0; }
    void SetVolatile(bool on) { SetFlag(kVolatile, on); }
    void SetVisible(bool on) { SetFlag(kVisible, on); }
    void SetLocked(bool on) { SetFlag(kLocked, on); }
    int32_t GetRefCount() const { return mRefCount; }

    // Frees the old value when the kind differs; true when it changed.
    bool SetKind(Kind kind);
    // Frees a text, releases every child of a container; the node is then of kind none.
    void ClearValue();

    bool HasKey() const { return mHasKey; }
    const std::string& GetKey() const { return mKey; }
    int32_t GetKeyHash() const { return mKeyHash; }
    // An empty key removes key and hash.
    void SetKey(std::string_view key);
    static int32_t HashKey(std::string_view key);

    bool GetBoolean() const { return GetKind() == kBoolean && mBoolean; }
    int32_t GetInteger() const { return GetKind() == kInteger ? mInteger : 0; }
    float GetReal() const { return GetKind() == kReal ? mReal : 0.0f; }
    // The text of a string or data node, else the empty string.
    const std::string& GetText() const;

    // Nothing happens when the node holds that integer already.
    void SetInteger(int32_t value);
    void SetString(std::string_view utf8);
    // Applies document text by kind: a string appends it, a boolean is true when it
    // begins with "true" (any case), an integer reads it as the C runtime's base-0
    // conversion does (decimal, 0x hexadecimal, 0 octal; saturating to 32 bits), a real
    // as a float, data is replaced by it; kind none ignores it. Marks the node dirty.
    void SetValueFromText(std::string_view text);

    // Containers only; false when this node holds no children or `child` is this node.
    bool AddChild(XNode* child);
    // Releases the child (freed when no container holds it any more); false when this
    // container does not hold it.
    bool RemoveChild(XNode* child);
    // Arrays only: grows to index + 1 when needed and puts the node at the index,
    // releasing what was there.
    bool SetItem(uint32_t index, XNode* node);
    // Arrays only: new positions are empty (null); shrinking removes items from the end.
    bool SetItemCount(uint32_t count);
    // The child at the position of a dictionary or array, or nullptr (also for an empty
    // position).
    XNode* GetItem(uint32_t index) const;
    uint32_t GetItemCount() const { return static_cast<uint32_t>(mChildren.size()); }
    uint32_t CountChildren(bool includeVolatile) const;

    // Set: marks the node and every container above it (stops at a dirty or volatile
    // node). Clear: clears the bit on this node and everything below it.
    void MarkDirty(bool set);

    // Resolves a key path ("a.b[2].c"; components compared without regard to ASCII
    // case) from this node. An empty path is this node. Options kFind*; nullptr when
    // the path does not resolve, when creation is refused, and always with kFindRemove.
    XNode* Find(std::string_view path, uint32_t options);

    // Writes the tree; answers the output's error (0 when all went well; EOVERFLOW for
    // a tree nested deeper than the reader takes).
    int32_t Write(Output& output, uint16_t options) const;
    // Writes the document with the header (kWriteHeader added), every line ending in
    // CR LF, through Platform::ReplaceFileContents: a crash or a failed save leaves the
    // old file whole. 0, or an errno value (5 when none is set).
    int32_t SaveFile(std::string_view path, uint16_t options) const;

    // The root of the parsed document, or nullptr; lines may end in LF or CR LF. On a
    // parse error the error node, when given, becomes a string holding "XML Load Error
    // \"<message>\" line <n>", and "<file name or XML Load Error>:<line>: <message>" goes
    // to the standard error stream. Empty text counts as a parse error.
    static std::unique_ptr<XNode> ParseText(std::string_view text, const char* fileName, XNode* errorNode);
    // nullptr without a message when the file cannot be opened or read, or is larger
    // than kMaxFileSize; otherwise ParseText of its bytes with the path as file name.
    static std::unique_ptr<XNode> LoadFile(std::string_view path, XNode* errorNode);

private:
    void SetFlag(uint32_t flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }
    void SetKindBits(Kind kind) { mFlags = (mFlags & ~kKindMask) | kind; }
    // Drops one holder; frees the node when none is left.
    static void Release(XNode* node);
    void RemoveParent(XNode* container);
    // Whether `node` is this node or a container above it (adding it would make a cycle).
    bool IsSelfOrAbove(const XNode* node) const;
    XNode* FindChildByKey(std::string_view key, int32_t hash) const;

    int32_t mRefCount = 0;
    std::vector<XNode*> mParents;
    uint32_t mFlags = 0;
    bool mHasKey = false;
    std::string mKey;
    int32_t mKeyHash = 0;
    bool mBoolean = false;
    int32_t mInteger = 0;
    float mReal = 0.0f;
    std::string mText;
    // Positions of a container; an array may hold empty (null) positions.
    std::vector<XNode*> mChildren;
};

} // namespace QS
