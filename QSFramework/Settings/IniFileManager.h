#pragma once
// The settings-file manager: registers property-list settings files, keeps each as a
// document in memory, answers typed reads and writes addressed by dotted key paths
// under the file's key prefix, and writes the changed files back.
//
//   RCPtr<LIniFileManager> managerRCPtr = LIniFileManager::Create();
//   IniFileHandle file = nullptr;
//   managerRCPtr->RegisterFile(folder + QSW("\\UserSettings.ini"), QSW("1_0_0"), productName, file);
//   int32_t index = 0;
//   managerRCPtr->GetInt(file, QSW("CurrentSkinIndex"), 0, index);
//   managerRCPtr->SetInt(file, QSW("CurrentSkinIndex"), 2);   // in memory only
//   managerRCPtr->CloseAll();                                  // now on disk
//
// Results are plain integers: 0 done, 1 already so (RegisterFile), -1 failed, -3 the
// handle is not registered (also a null handle). A handle stays valid until
// UnregisterFile or CloseAll, and is never given again. Reads store the default in the out value first, so a
// missing key, file or handle answers the default; a key of another kind answers 0 or
// the empty string. A missing, unreadable or malformed file is replaced in memory by a
// default document holding the application name, and is not touched on disk until a
// written change is saved; then its bytes are kept aside under the path with
// ".unreadable" added. Files are written whole to a temporary file and renamed, so a
// crash or a failed save leaves the old file as it was. The manager makes no folders.
//
// Threading: none; every caller runs on the user-interface thread.
#include <cstdint>
#include <memory>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// The address of a registered file's record; nullptr means none.
using IniFileHandle = void*;

class IIniFileManager {
public:
    // Does nothing; 0.
    virtual int32_t Reserved(const WString& text) = 0;
    // Writes every changed file (last registered first) and unregisters all. 0, or -1
    // when a changed file could not be written (every file is unregistered either way).
    virtual int32_t CloseAll() = 0;
    // 0 registered, 1 the path (compared byte for byte) was registered already: the
    // existing handle, the other arguments ignored; -1 failed, handle null. The prefix
    // has every '.' replaced by '_'.
    virtual int32_t RegisterFile(const WString& path, const WString& keyPrefix, const WString& applicationName,
                                 IniFileHandle& handle) = 0;
    // 0 written or nothing to write; -1 the file could not be written (it stays changed).
    virtual int32_t SaveFile(IniFileHandle handle) = 0;
    virtual bool HasKey(IniFileHandle handle, const WString& key) = 0;
    // Saves first when asked; unregisters either way and answers the save's result.
    virtual int32_t UnregisterFile(IniFileHandle handle, bool save) = 0;
    // A boolean reads as 0 or 1, a real truncated toward zero (saturating), other kinds 0.
    virtual int32_t GetInt(IniFileHandle handle, const WString& key, int32_t defaultValue, int32_t& value) = 0;
    virtual int32_t SetInt(IniFileHandle handle, const WString& key, int32_t value) = 0;
    virtual int32_t GetString(IniFileHandle handle, const WString& key, const WString& defaultValue,
                              WString& value) = 0;
    virtual int32_t SetString(IniFileHandle handle, const WString& key, const WString& value) = 0;
    // An empty key counts the prefix dictionary's children. -1 when the key is missing.
    virtual int32_t GetChildCount(IniFileHandle handle, const WString& key, int32_t& count) = 0;
    virtual int32_t GetChildKey(IniFileHandle handle, const WString& key, int32_t index, WString& childKey) = 0;
    // -1 for anything but an array.
    virtual int32_t GetArraySize(IniFileHandle handle, const WString& key, int32_t& count) = 0;
    // Makes the key an array of exactly `count` items, empty positions filled with empty
    // strings; -1 for a negative or too large count.
    virtual int32_t SetArraySize(IniFileHandle handle, const WString& key, int32_t count) = 0;
    virtual int32_t GetArrayString(IniFileHandle handle, const WString& key, int32_t index, WString& value) = 0;
    // Grows the array to index + 1 when needed.
    virtual int32_t SetArrayString(IniFileHandle handle, const WString& key, int32_t index,
                                   const WString& value) = 0;
    virtual int32_t RemoveArrayItem(IniFileHandle handle, const WString& key, int32_t index) = 0;

protected:
    ~IIniFileManager() = default;
};

class CIniFileManagerProxy;

// The reference-counted manager the application holds; every operation goes to the
// proxy that does the work. Released with files still registered, it drops them
// unwritten: the application calls CloseAll first.
class LIniFileManager : public IIniFileManager, public virtual LRefCountedObject {
public:
    static RCPtr<LIniFileManager> Create();
    LIniFileManager();
    ~LIniFileManager() override;

    int32_t Reserved(const WString& text) override;
    int32_t CloseAll() override;
    int32_t RegisterFile(const WString& path, const WString& keyPrefix, const WString& applicationName,
                         IniFileHandle& handle) override;
    int32_t SaveFile(IniFileHandle handle) override;
    bool HasKey(IniFileHandle handle, const WString& key) override;
    int32_t UnregisterFile(IniFileHandle handle, bool save) override;
    int32_t GetInt(IniFileHandle handle, const WString& key, int32_t defaultValue, int32_t& value) override;
    int32_t SetInt(IniFileHandle handle, const WString& key, int32_t value) override;
    int32_t GetString(IniFileHandle handle, const WString& key, const WString& defaultValue,
                      WString& value) override;
    int32_t SetString(IniFileHandle handle, const WString& key, const WString& value) override;
    int32_t GetChildCount(IniFileHandle handle, const WString& key, int32_t& count) override;
    int32_t GetChildKey(IniFileHandle handle, const WString& key, int32_t index, WString& childKey) override;
    int32_t GetArraySize(IniFileHandle handle, const WString& key, int32_t& count) override;
    int32_t SetArraySize(IniFileHandle handle, const WString& key, int32_t count) override;
    int32_t GetArrayString(IniFileHandle handle, const WString& key, int32_t index, WString& value) override;
    int32_t SetArrayString(IniFileHandle handle, const WString& key, int32_t index, const WString& value) override;
    int32_t RemoveArrayItem(IniFileHandle handle, const WString& key, int32_t index) override;

private:
    std::unique_ptr<CIniFileManagerProxy> mProxy;
};

} // namespace QS
