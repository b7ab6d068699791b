/*
 * Keeps registered property-list files in memory as node trees and serves reads and writes to them
 * by handle. A call looks up the record for its handle, puts the file's key prefix before the key
 * and lets the document find or create the node. A write changes that node and sets the record's
 * dirty flag; the disk is touched later, when the file is saved or all files are closed. The
 * public manager at the end only forwards to the proxy, which holds all the state.
 */
#include "QSFramework/Settings/IniFileManager.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/File.h"
#include "QSFramework/Settings/PropertyListDocument.h"

namespace QS {

namespace {

std::string Utf8(const WString& text)
{
    const NString utf8 = text.ToUtf8();
    return std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
}

WString Wide(const std::string& utf8)
{
    WString text;
    // Ill-formed text keeps what converted before the problem.
    text.AssignUtf8(utf8.data(), static_cast<int32_t>(utf8.size()));
    return text;
}

// A real read as an integer: truncated toward zero, saturated, NaN as 0.
int32_t TruncateReal(float value)
{
    // NaN compares false with both limits below and would reach the cast, whose result is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    // The constant has no float of its own and rounds to 2147483648, so the test catches exactly
    // the floats too large for the cast; the next one down, 2147483520, converts normally.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Whether a file that did not read as a document holds something worth keeping: bytes
// that failed to parse, or a file this process may not read. A missing or empty file
// holds nothing, and a folder in the file's place is never moved.
bool HoldsUnreadableSettings(const std::string& path)
{
    errno = 0;
    const int descriptor = Platform::OpenFile(path, {});
    if (descriptor < 0)
        return errno == EACCES || errno == EPERM;
    char first = 0;
    // An empty file gives 0 and a failed read a negative count; both mean there is nothing to
    // keep.
    const int64_t got = Platform::ReadFile(descriptor, &first, 1);
    Platform::CloseFile(descriptor);
    return got > 0;
}

// Handles are numbers, never addresses: a record freed by UnregisterFile may have its
// memory given to the next one, and the old handle must not reach it. Counted across
// managers, so a handle also never reaches another manager's file.
IniFileHandle NextHandle()
{
    // Incremented before use, so the first handle is 1 and not the null that means no file.
    static std::atomic<uintptr_t> last{0};
    return reinterpret_cast<IniFileHandle>(++last);
}

} // namespace

// The implementation behind LIniFileManager: the registered files in registration
// order, each with its document.
class CIniFileManagerProxy final : public IIniFileManager {
public:
    CIniFileManagerProxy() = default;
    // Records still registered are dropped unwritten.
    virtual ~CIniFileManagerProxy() = default;

    int32_t Reserved(const WString&) override { return 0; }

    // Takes the records off the list from the back and writes the changed ones. Each leaves the
    // list before it is written, so a write that returns an error neither stops the loop nor
    // leaves its file registered.
    int32_t CloseAll() override
    {
        bool failed = false;
        while (!mFiles.empty()) {
            std::unique_ptr<IniFileInfo> file = std::move(mFiles.back());
            mFiles.pop_back();
            if (!file->dirty)
                continue;
            if (const int32_t error = Write(*file); error != 0) {
                // Shut-down has no one to ask: the loss is reported here and in the result.
                std::fprintf(stderr, "%s: settings not written (error %d)\n", file->path.c_str(), error);
                failed = true;
            }
        }
        return failed ? -1 : 0;
    }

    // Answers the existing record when the path is known, otherwise loads the document or builds a
    // default one. The record joins the list only once its document exists, so the other methods
    // use the document without a null check.
    int32_t RegisterFile(const WString& path, const WString& keyPrefix, const WString& applicationName,
                         IniFileHandle& handle) override
    {
        handle = nullptr;
        const std::string utf8Path = Utf8(path);
        for (auto file = mFiles.rbegin(); file != mFiles.rend(); ++file) {
            if ((*file)->path == utf8Path) {
                handle = (*file)->handle;
                return 1;
            }
        }
        auto file = std::make_unique<IniFileInfo>();
        file->path = utf8Path;
        // Components are separated by '.', so the prefix keeps none of its own.
        file->keyPrefix = Utf8(keyPrefix);
        // A dot in the prefix would split it into nested dictionaries. "1.0.0" becomes "1_0_0."
        // here, so the key "Volume" is later looked up as "1_0_0.Volume", one dictionary below the
        // root.
        for (char& c : file->keyPrefix)
            if (c == '.')
                c = '_';
        file->keyPrefix += '.';
        // Null covers a missing file as well as one that cannot be read, is too large or does not
        // parse.
        file->document = XNode::LoadFile(file->path, nullptr);
        if (file->document == nullptr) {
            file->keepAside = HoldsUnreadableSettings(file->path);
            // The name is escaped, so any application name gives a usable default.
            XNode::OutputString name;
            name.PrintEscaped(Utf8(applicationName));
            const std::string text = "<dict><key>Application</key><string>" + name.text + "</string></dict>";
            // The default goes through the same parser as a file, so it has the same shape: a root
            // dictionary with one string child. The record is not marked dirty, so registering
            // alone writes nothing.
            file->document = XNode::ParseText(text, nullptr, nullptr);
            if (file->document == nullptr)
                return -1;
        }
        file->handle = NextHandle();
        handle = file->handle;
        mFiles.push_back(std::move(file));
        return 0;
    }

    // The dirty flag falls only after a successful write, so a failed save can be repeated with
    // the same changes.
    int32_t SaveFile(IniFileHandle handle) override
    {
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        if (!file->dirty)
            return 0;
        if (Write(*file) != 0)
            return -1;
        file->dirty = false;
        return 0;
    }

    // Looks up without creating, so asking leaves the document unchanged. An empty key asks
    // whether the prefix dictionary exists.
    bool HasKey(IniFileHandle handle, const WString& key) override
    {
        IniFileInfo* file = Lookup(handle);
        return file != nullptr && Resolve(*file, key, 0) != nullptr;
    }

    int32_t UnregisterFile(IniFileHandle handle, bool save) override
    {
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        int32_t result = 0;
        if (save) {
            // An exception from the save must not skip the removal below, so it becomes the
            // ordinary failure result.
            try {
                result = SaveFile(handle);
            } catch (...) {
                result = -1;
            }
        }
        // Erasing destroys the record and its document, so the pointer found above must not be
        // used after this loop.
        for (auto entry = mFiles.begin(); entry != mFiles.end(); ++entry) {
            if (entry->get() == file) {
                mFiles.erase(entry);
                break;
            }
        }
        return result;
    }

    // The default applies when the handle or the key is missing. A key that exists but holds text
    // or a container gives 0, not the default, and the call still succeeds.
    int32_t GetInt(IniFileHandle handle, const WString& key, int32_t defaultValue, int32_t& value) override
    {
        value = defaultValue;
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        if (const XNode* node = Resolve(*file, key, 0)) {
            switch (node->GetKind()) {
            case XNode::kBoolean: value = node->GetBoolean() ? 1 : 0; break;
            case XNode::kInteger: value = node->GetInteger(); break;
            case XNode::kReal: value = TruncateReal(node->GetReal()); break;
            default: value = 0; break;
            }
        }
        return 0;
    }

    // Creates a missing key together with the dictionaries leading to it, and replaces a value of
    // another kind. If a child has to be created under a node that is not a dictionary, that node
    // becomes one and loses its value.
    int32_t SetInt(IniFileHandle handle, const WString& key, int32_t value) override
    {
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        XNode* node = Resolve(*file, key, XNode::kFindCreate);
        if (node == nullptr)
            return -1;
        node->SetKind(XNode::kInteger);
        node->SetInteger(value);
        // This flag, not the marks on the nodes, decides whether a save writes. It is raised even
        // when the new value equals the old one.
        file->dirty = true;
        return 0;
    }

    int32_t GetString(IniFileHandle handle, const WString& key, const WString& defaultValue, WString& value) override
    {
        value = defaultValue;
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        if (const XNode* node = Resolve(*file, key, 0))
            value = Wide(node->GetText());
        return 0;
    }

    int32_t SetString(IniFileHandle handle, const WString& key, const WString& value) override
    {
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        XNode* node = Resolve(*file, key, XNode::kFindCreate);
        if (node == nullptr)
            return -1;
        node->SetString(Utf8(value));
        file->dirty = true;
        return 0;
    }

    // A key that exists but is no container succeeds with a count of 0. Empty array positions are
    // not counted.
    int32_t GetChildCount(IniFileHandle handle, const WString& key, int32_t& count) override
    {
        count = 0;
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        const XNode* node = Resolve(*file, key, 0);
        if (node == nullptr)
            return -1;
        if (node->IsContainer())
            count = static_cast<int32_t>(node->CountChildren(true));
        return 0;
    }

    // The index is a position in the node's child list. A child without a key, such as an unnamed
    // array item, succeeds with the empty string.
    int32_t GetChildKey(IniFileHandle handle, const WString& key, int32_t index, WString& childKey) override
    {
        childKey.Clear();
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        const XNode* node = Resolve(*file, key, 0);
        // A negative index turns into a huge unsigned one, -1 into 4294967295, and falls outside
        // the list like any other bad index.
        const XNode* child = node != nullptr ? node->GetItem(static_cast<uint32_t>(index)) : nullptr;
        if (child == nullptr)
            return -1;
        childKey = Wide(child->GetKey());
        return 0;
    }

    int32_t GetArraySize(IniFileHandle handle, const WString& key, int32_t& count) override
    {
        count = 0;
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        const XNode* node = Resolve(*file, key, 0);
        if (node == nullptr || node->GetKind() != XNode::kArray)
            return -1;
        count = static_cast<int32_t>(node->GetItemCount());
        return 0;
    }

    int32_t SetArraySize(IniFileHandle handle, const WString& key, int32_t count) override
    {
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        // Refused before anything changes: a count no array of settings reaches would
        // only exhaust memory.
        if (count < 0 || static_cast<uint32_t>(count) > XNode::kMaxNewItems)
            return -1;
        XNode* node = Resolve(*file, key, XNode::kFindCreate);
        if (node == nullptr)
            return -1;
        // An array keeps the items it has; a node of another kind loses its value and becomes an
        // empty array.
        node->SetKind(XNode::kArray);
        node->SetItemCount(static_cast<uint32_t>(count));
        // Growing leaves the new positions null, and the writer passes over those. Without this
        // filling, an array enlarged from 2 to 5 would read back with 2 items.
        for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
            if (node->GetItem(i) != nullptr)
                continue;
            auto item = std::make_unique<XNode>(nullptr, XNode::kString);
            if (node->SetItem(i, item.get()))
                item.release(); // held by the array now
        }
        file->dirty = true;
        return 0;
    }

    // An item that is not text, such as an integer, succeeds with the empty string; a missing
    // array or position gives -1.
    int32_t GetArrayString(IniFileHandle handle, const WString& key, int32_t index, WString& value) override
    {
        value.Clear();
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        const XNode* node = Resolve(*file, key, 0);
        if (node == nullptr || node->GetKind() != XNode::kArray)
            return -1;
        const XNode* item = node->GetItem(static_cast<uint32_t>(index));
        if (item == nullptr)
            return -1;
        value = Wide(item->GetText());
        return 0;
    }

    int32_t SetArrayString(IniFileHandle handle, const WString& key, int32_t index, const WString& value) override
    {
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        // Checked first, so a refused index leaves the document as it was.
        if (index < 0 || static_cast<uint32_t>(index) >= XNode::kMaxNewItems)
            return -1;
        XNode* node = Resolve(*file, key, XNode::kFindCreate);
        if (node == nullptr)
            return -1;
        node->SetKind(XNode::kArray);
        // Grown through SetArraySize so that the gap is filled too: index 4 on a 2-item array asks
        // for 5 items, and positions 2 and 3 become empty strings. The limit on the index keeps
        // index + 1 within what SetArraySize accepts.
        if (static_cast<uint32_t>(index) >= node->GetItemCount()) {
            if (const int32_t result = SetArraySize(handle, key, index + 1); result != 0)
                return result;
        }
        XNode* item = node->GetItem(static_cast<uint32_t>(index));
        if (item == nullptr) {
            auto created = std::make_unique<XNode>(nullptr, XNode::kString);
            if (!node->SetItem(static_cast<uint32_t>(index), created.get()))
                return -1;
            item = created.release();
        }
        item->SetString(Utf8(value));
        file->dirty = true;
        return 0;
    }

    // Removal closes the gap: once item 1 of 3 is gone, the former item 2 answers to index 1. A
    // caller removing several must allow for that shift.
    int32_t RemoveArrayItem(IniFileHandle handle, const WString& key, int32_t index) override
    {
        IniFileInfo* file = Lookup(handle);
        if (file == nullptr)
            return -3;
        XNode* node = Resolve(*file, key, 0);
        if (node == nullptr || node->GetKind() != XNode::kArray || index < 0)
            return -1;
        XNode* item = node->GetItem(static_cast<uint32_t>(index));
        if (item == nullptr || !node->RemoveChild(item))
            return -1;
        file->dirty = true;
        return 0;
    }

private:
    // One registered file. Records are held by pointer, so their addresses stay the same while the
    // list grows or shrinks around them.
    struct IniFileInfo {
        IniFileHandle handle = nullptr;
        std::string path;      // UTF-8, as registered
        std::string keyPrefix; // UTF-8, ends in '.'
        // The whole tree, above the prefix dictionary: entries under other prefixes in the same
        // file are kept and saved with it.
        std::unique_ptr<XNode> document;
        bool dirty = false;
        // The file on disk did not read and still holds its bytes: they go aside before
        // the first save replaces them.
        bool keepAside = false;
    };

    // The record behind a handle, searched from the last registered; nullptr when the
    // handle is not registered.
    IniFileInfo* Lookup(IniFileHandle handle) const
    {
        if (handle == nullptr)
            return nullptr;
        for (auto file = mFiles.rbegin(); file != mFiles.rend(); ++file)
            if ((*file)->handle == handle)
                return file->get();
        return nullptr;
    }

    // Writes the document; 0, or an errno value. A file that did not read is first
    // renamed to the path with ".unreadable" added, so settings someone edited by hand
    // and got wrong are not lost with the default document's first save.
    static int32_t Write(IniFileInfo& file)
    {
        if (file.keepAside) {
            errno = 0;
            // ENOENT means the file has vanished since registration, so there is nothing to keep
            // and the write goes on. Any other failure stops here, before the unread bytes are
            // replaced. The fixed code stands in when errno is 0, so that the failure is not taken
            // for success.
            if (!Platform::ReplaceFile(file.path, file.path + ".unreadable") && errno != ENOENT)
                return errno != 0 ? errno : 5;
            // Cleared once the bytes are aside, so that later saves do not move newly written
            // settings over them.
            file.keepAside = false;
        }
        return file.document->SaveFile(file.path, 0);
    }

    // The key under the file's prefix; the empty key is the prefix dictionary itself.
    static XNode* Resolve(IniFileInfo& file, const WString& key, uint32_t options)
    {
        // With the prefix "1_0_0.", the key "Looks[2].Name" becomes "1_0_0.Looks[2].Name" and the
        // empty key "1_0_0". An empty prefix is stored as a lone ".", which the lookup skips, so
        // keys then start at the root.
        std::string path = file.keyPrefix;
        if (key.IsEmpty())
            path.pop_back();
        else
            path += Utf8(key);
        return file.document->Find(path, options);
    }

    std::vector<std::unique_ptr<IniFileInfo>> mFiles;
};

RCPtr<LIniFileManager> LIniFileManager::Create()
{
    return RCPtr<LIniFileManager>(new LIniFileManager);
}

// The proxy is made with the manager and is not replaced later, so the forwarding methods need no
// null check.
LIniFileManager::LIniFileManager() : mProxy(std::make_unique<CIniFileManagerProxy>()) {}

// Defined here because destroying the unique_ptr needs the complete proxy type, which the header
// only declares.
LIniFileManager::~LIniFileManager() = default;

int32_t LIniFileManager::Reserved(const WString& text)
{
    return mProxy->Reserved(text);
}

int32_t LIniFileManager::CloseAll()
{
    return mProxy->CloseAll();
}

int32_t LIniFileManager::RegisterFile(const WString& path, const WString& keyPrefix, const WString& applicationName,
                                      IniFileHandle& handle)
{
    return mProxy->RegisterFile(path, keyPrefix, applicationName, handle);
}

int32_t LIniFileManager::SaveFile(IniFileHandle handle)
{
    return mProxy->SaveFile(handle);
}

bool LIniFileManager::HasKey(IniFileHandle handle, const WString& key)
{
    return mProxy->HasKey(handle, key);
}

int32_t LIniFileManager::UnregisterFile(IniFileHandle handle, bool save)
{
    return mProxy->UnregisterFile(handle, save);
}

int32_t LIniFileManager::GetInt(IniFileHandle handle, const WString& key, int32_t defaultValue, int32_t& value)
{
    return mProxy->GetInt(handle, key, defaultValue, value);
}

int32_t LIniFileManager::SetInt(IniFileHandle handle, const WString& key, int32_t value)
{
    return mProxy->SetInt(handle, key, value);
}

int32_t LIniFileManager::GetString(IniFileHandle handle, const WString& key, const WString& defaultValue,
                                   WString& value)
{
    return mProxy->GetString(handle, key, defaultValue, value);
}

int32_t LIniFileManager::SetString(IniFileHandle handle, const WString& key, const WString& value)
{
    return mProxy->SetString(handle, key, value);
}

int32_t LIniFileManager::GetChildCount(IniFileHandle handle, const WString& key, int32_t& count)
{
    return mProxy->GetChildCount(handle, key, count);
}

int32_t LIniFileManager::GetChildKey(IniFileHandle handle, const WString& key, int32_t index, WString& childKey)
{
    return mProxy->GetChildKey(handle, key, index, childKey);
}

int32_t LIniFileManager::GetArraySize(IniFileHandle handle, const WString& key, int32_t& count)
{
    return mProxy->GetArraySize(handle, key, count);
}

int32_t LIniFileManager::SetArraySize(IniFileHandle handle, const WString& key, int32_t count)
{
    return mProxy->SetArraySize(handle, key, count);
}

int32_t LIniFileManager::GetArrayString(IniFileHandle handle, const WString& key, int32_t index, WString& value)
{
    return mProxy->GetArrayString(handle, key, index, value);
}

int32_t LIniFileManager::SetArrayString(IniFileHandle handle, const WString& key, int32_t index,
                                        const WString& value)
{
    return mProxy->SetArrayString(handle, key, index, value);
}

int32_t LIniFileManager::RemoveArrayItem(IniFileHandle handle, const WString& key, int32_t index)
{
    return mProxy->RemoveArrayItem(handle, key, index);
}

} // namespace QS
