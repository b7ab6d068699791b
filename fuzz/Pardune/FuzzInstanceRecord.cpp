// An instance record with arbitrary values, of any type and any bytes, as the server
// finds it at start. Loading must leave the record in a known state: "Version" 1 (of
// any integer type), and no parameter value left over from another version.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Lissek/Common/DeviceIdString.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Pardune/ServerApp/DeviceInstancePersistentStore.h"
#include "Platform/Paths.h"
#include "Platform/Registry.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace {

const char* const kNames[] = {
    "Version",    "Param00000", "Param00001", "Param00002", "Param00004", "Param00005", "Param00007",
    "Param00011", "ParamX",     "Param-1",    "Param99999999999",       "param00003", "LastPath",
    "Initialized", "",
};
constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

const QS::GuidBytes kProduct = QS::MakeProductGuid(0x2F6B, 0x0025);
const QS::GuidBytes kInstance = QS::MakeInstanceGuid(1);

std::string gFolder;

void RemovePrivateRoots()
{
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);
}

void UsePrivateRoots()
{
    if (!gFolder.empty())
        return;
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string folder = (base / "koldivant-fuzz-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr)
        std::abort();
    gFolder = folder;
    std::atexit(RemovePrivateRoots);
    ::setenv(Platform::kStateDirVariable, (folder + "/state").c_str(), 1);
    ::setenv(Platform::kRuntimeDirVariable, (folder + "/run").c_str(), 1);
}

std::u16string U16(const QS::WString& text)
{
    return std::u16string(text.GetString());
}

// "Version" is read as a number whatever integer type holds it, so a 1 of another
// integer type is the current version and stays as it is.
bool HoldsVersionOne(QS::LRegistryKey& record)
{
    QS::Variant version;
    return record.GetValue(QS::WString("Version"), version) == QS::QS_S_OK &&
           version.GetType() >= QS::VariantType::Int8 && version.GetType() <= QS::VariantType::UInt64 &&
           version.GetType() != QS::VariantType::Float && version.GetType() != QS::VariantType::Double &&
           version.ToInt32() == 1;
}

bool IsParamName(const QS::WString& name)
{
    return name.GetLength() >= 5 && name.Mid(0, 5).Compare(QS::WString("Param"), false) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UsePrivateRoots();
    QS::RegistryKeyRCPtr instances = Obrelle::RecordKey(Obrelle::InstancesKeyPath(kProduct));
    (void)instances->DeleteSubKey(QS::BytesToHex32(kInstance));
    QS::RegistryKeyRCPtr record = Obrelle::CreateInstanceKey(*instances, kInstance);
    if (record.IsNull())
        std::abort();

    // Entries: name selector, where (record, "Attached", "UserDefinedName"), type, length, bytes.
    Platform::RegistryKey raw[3];
    const QS::WString paths[3] = {record->GetPath(), record->GetPath() + QS::WString("\\Attached"),
                                  record->GetPath() + QS::WString("\\UserDefinedName")};
    for (int i = 0; i < 3; ++i)
        if (Platform::RegistryKey::Open(Platform::RegistryRoot::LocalMachine, U16(paths[i]), Platform::RegistryAccess::Write,
                                        raw[i]) != Platform::RegistryStatus::Ok)
            std::abort();
    size_t at = 0;
    while (at + 4 <= size) {
        const size_t nameIndex = data[at] % kNameCount;
        const int where = data[at + 1] % 3;
        static constexpr Platform::RegistryType kTypes[] = {Platform::RegistryType::String, Platform::RegistryType::Binary,
                                                            Platform::RegistryType::Dword, Platform::RegistryType::Qword,
                                                            Platform::RegistryType::MultiString};
        Platform::RegistryValue value;
        value.type = kTypes[data[at + 2] % 5];
        const size_t length = std::min<size_t>(data[at + 3], size - at - 4);
        value.data.assign(data + at + 4, data + at + 4 + length);
        at += 4 + length;
        const char* name = where == 0 ? kNames[nameIndex] : "";
        (void)raw[where].SetValue(U16(QS::WString(name)), value); // values the store cannot hold are refused
    }
    for (auto& key : raw)
        key.Close();

    // The readers of the service's part of the record.
    (void)Obrelle::ReadAttached(*record);
    (void)Obrelle::ReadFlag(*record, Obrelle::kInitializedValue);

    // One store for the process: it names the record by its path, so it loads each
    // input's record afresh, and its watch threads are not made and ended per input.
    static const QS::RCPtr<LDeviceInstancePersistentStore> store(
        new LDeviceInstancePersistentStore(QS::DeviceIdentifier::FromGuids(kProduct, kInstance)));
    const bool hadCurrentVersion = HoldsVersionOne(*record);
    store->LoadPersistedValues(1);
    QS::Variant name;
    (void)store->GetLocalParamValue(name);
    for (int32_t id = 0; id < 12; ++id) {
        QS::Variant value;
        if (store->Lookup(QS::ParamDescriptor(id), value) != 0)
            std::abort();
    }

    if (!HoldsVersionOne(*record))
        std::abort();
    if (!hadCurrentVersion) {
        QS::StringArrayT<QS::WChar, char> names;
        (void)record->GetValueNames(names);
        for (uint32_t i = 0; i < names.GetCount(); ++i)
            if (IsParamName(names[i]))
                std::abort();
    }
    return 0;
}
