#pragma once
// A registry key named by a root and a path. It is a description rather than an open
// handle: each operation opens the key, does its work and closes it again, unless the
// owner opened it beforehand with Open, which keeps it open until Close (as a watch
// needs). Values travel as variants: a string as a text value, every other variant as
// a binary value holding its serialised form, so any variant round-trips.
//
//   RegistryKeyRCPtr keyRCPtr(new LRegistryKey(LRegistryKey::kLocalMachine, QSW("Software\\Vendor"), false));
//   Variant flag; flag.SetBool(true);
//   keyRCPtr->SetValue(QSW("Attached"), flag);
//
// Failures are result codes (QS_E_FAIL, QS_E_INVALIDARG) or null keys; nothing raises.
// Reading operations open the key read-only and fail when it does not exist; writing
// operations create it and its missing parents, even when the operation then fails.
//
// Threading: each key object has its own lock, held for the whole of an operation;
// two objects for one registry key are kept apart by the store itself.
#include <cstdint>

#include "Platform/Registry.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace QS {

class LRegistryKey : public virtual LRefCountedObject {
public:
    // Root ids.
    static constexpr int32_t kClassesRoot = 0;
    static constexpr int32_t kCurrentUser = 1;
    static constexpr int32_t kLocalMachine = 2;
    static constexpr int32_t kUsers = 3;

    // A closed key; the path (backslash-separated, below the root) is copied. With
    // `view64` a 32-bit program reaches the 64-bit registry view. Any other root id
    // names no key: every open fails.
    LRegistryKey(int32_t rootId, const WString& path, bool view64);
    ~LRegistryKey() override;

    // QS_S_OK, QS_S_FALSE when already open, QS_E_FAIL. Not read-only: created when
    // missing, and writable.
    Result Open(bool readOnly);
    // QS_S_OK, QS_S_FALSE when not open.
    Result Close();

    // QS_E_FAIL, and the variant unchanged, when the key or value is missing or the
    // value is neither text nor a serialised variant. The empty name is the default value.
    Result GetValue(const WString& name, Variant& value);
    // A failure to serialise the variant is passed on.
    Result SetValue(const WString& name, const Variant& value);
    // The same, with the store's account of a failure for a message that says why:
    // why the key could not be opened or the value written (BadData for a value that
    // cannot be stored), Ok after a write.
    Result SetValue(const WString& name, const Variant& value, Platform::RegistryStatus& outStatus);
    Result DeleteValue(const WString& name);
    // Deletes the subkey with everything below it; readers see all of it or none.
    Result DeleteSubKey(const WString& name);
    // Names in the store's order (alphabetical, without regard to case).
    Result GetSubKeyNames(StringArrayT<WChar, char>& names);
    Result GetValueNames(StringArrayT<WChar, char>& names);
    // A new, closed key for the subkey when a subkey of exactly that name (case
    // counts) exists; null otherwise.
    RCPtr<LRegistryKey> GetSubKey(const WString& name);
    // A new, closed key for path\name whether or not it exists; null when this key
    // cannot be opened or created.
    RCPtr<LRegistryKey> MakeSubKey(const WString& name);
    // One new, closed key per subkey; this key is created when missing unless readOnly.
    Result GetSubKeys(RCPtrArray<LRegistryKey>& keys, bool readOnly = false);
    // The last component of the path.
    WString GetName() const;
    // Where the store keeps the key, for a message that sends an administrator there:
    // its folder on Linux, or its root and path when it cannot be opened.
    NString GetLocation();
    // Copies this key's subkeys (recursively) and values into the destination, which
    // is created; existing values are overwritten, others kept. Every part is tried;
    // QS_E_FAIL when any failed, or when the destination lies within this key's tree.
    Result CopyTo(LRegistryKey& destination);
    Result CopyTo(int32_t rootId, const WString& path, bool view64);
    // Sets the event once, after the next change to this key's values or subkeys (or
    // anywhere below it with `watchSubtree`); call again to re-arm. The key must be held
    // open with Open; closing it cancels the watch. QS_E_INVALIDARG for a null event.
    Result NotifyChange(const RCPtr<LEvent>& eventRCPtr, bool watchSubtree);
    // Whether this is a 32-bit process on a 64-bit system. Linux runs every program in
    // its own width, so there never.
    static bool IsWow64();

    int32_t GetRootId() const { return mRootId; }
    const WString& GetPath() const { return mPath; }
    bool IsOpen() const { return mKey.IsOpen(); }

private:
    class OperationScope;

    bool IsAtOrBelow(const LRegistryKey& other) const;

    Platform::RegistryKey mKey;
    int32_t mRootId;
    WString mPath;
    bool mView64;
    Mutex mLock;
};

using RegistryKeyRCPtr = RCPtr<LRegistryKey>;
using ConstRegistryKeyRCPtr = ConstRCPtr<LRegistryKey>;

} // namespace QS
