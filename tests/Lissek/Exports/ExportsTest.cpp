// The library as a host loads it: the exported functions with their refusals, the
// product filter, the device-list states, and output values filled through the host's
// own allocation; and the library file itself: the fourteen functions are all it
// exports, the network transport is inside it, kept local, and it loads without the
// DNS-SD library.
#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Lissek/ClientTestSupport.h"
#include "Lissek/Include/Lissek/Lissek.h"
#include "Platform/TempRoots.h"

namespace ExportsTests {

using namespace ClientTest;

// A host's value whose memory must come from the host: counts its own allocations.
class HostVariant : public QS::Variant {
public:
    // Cleared here and not left to the base destructor: by then the object is no longer a
    // HostVariant, and a virtual call would miss the FreeData below and its count.
    ~HostVariant() override { Clear(); }
    uint8_t* AllocateData(size_t bytes) override
    {
        ++allocations;
        return QS::Variant::AllocateData(bytes);
    }
    void FreeData(void* data) override
    {
        ++frees;
        QS::Variant::FreeData(data);
    }
    int allocations = 0;
    int frees = 0;
};

AADI_Guid GuidOf(const QS::GuidBytes& bytes)
{
    AADI_Guid guid;
    std::memcpy(guid.bytes, bytes.data(), 16);
    return guid;
}

class ExportsTest : public ::testing::Test {
protected:
    TestSupport::TempRoots mRoots;

    // The library keeps its device list between calls, and tests in one process share it.
    // Releasing before and after each test gives every test an empty list, which the not-listed
    // checks depend on.
    void SetUp() override { ASSERT_EQ(AADI_ReleaseAll(), 0); }
    void TearDown() override { AADI_ReleaseAll(); }

    static std::vector<uint16_t> Ordinals(const QS::Variant& list)
    {
        // Stops at the first index that GetArrayItem refuses. A value whose first item cannot be
        // read therefore gives an empty result, just as an empty array does, so the filter test
        // checks the type separately.
        std::vector<uint16_t> ordinals;
        QS::Variant item;
        for (uint32_t i = 0; list.GetArrayItem(i, item) == 0; ++i)
            ordinals.push_back(QS::DeviceIdentifier(item).GetInstanceIndex());
        return ordinals;
    }
};

TEST_F(ExportsTest, NullArgumentsAreRefused)
{
    const QS::DeviceIdentifier id = MixerIdentifier();
    QS::Variant out;
    AADI_DeviceInfo info;
    QS::ParamDescriptor descriptor(2);
    struct Case {
        const char* name;
        int32_t result;
    };
    // The calls run while this table is being built; the loop below only compares the stored
    // results.
    const Case cases[] = {
        {"FindDevices without output", AADI_FindDevices(nullptr, 0, nullptr)},
        {"FindDevices without filter", AADI_FindDevices(nullptr, 1, &out)},
        {"FindRemoteDevices without output", AADI_FindRemoteDevices(nullptr, 0, nullptr, false, 0, 0, 0, 0, 0)},
        {"GetDeviceInfo without identifier", AADI_GetDeviceInfo(nullptr, &info, false)},
        {"GetDeviceInfo without record", AADI_GetDeviceInfo(&id, nullptr, false)},
        {"ConnectDevice", AADI_ConnectDevice(nullptr, nullptr, nullptr)},
        {"DisconnectDevice", AADI_DisconnectDevice(nullptr)},
        {"IsDeviceConnected", AADI_IsDeviceConnected(nullptr, false, 0)},
        {"RequestParamRanges", AADI_RequestParamRanges(&id, nullptr)},
        {"RequestParamValues", AADI_RequestParamValues(&id, nullptr)},
        {"GetParamRanges", AADI_GetParamRanges(&id, nullptr, &out)},
        {"GetParamValues", AADI_GetParamValues(&id, nullptr, &out)},
        {"GetParamValue without output", AADI_GetParamValue(&id, &descriptor, nullptr)},
        {"SetParamValue without value", AADI_SetParamValue(&id, &descriptor, nullptr)},
        {"SetParamValues", AADI_SetParamValues(&id, nullptr)},
    };
    // A null filter is refused here because its count is 1. With a count of 0, as the other tests
    // pass it, null means no filter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, AADI_E_INVALIDARG);
    }
}

TEST_F(ExportsTest, UnlistedAndUnconnectedDevicesAnswerTheirCodes)
{
    WriteInstance(QS::MakeInstanceGuid(1), true, 1, 0);
    const QS::DeviceIdentifier id = MixerIdentifier(1);
    QS::ParamDescriptor descriptor(2);
    QS::Variant value = Int32(256);
    // The instance has been written, but no FindDevices call has put it on the library's list yet,
    // so both calls answer that it is not listed.
    EXPECT_EQ(AADI_IsDeviceConnected(&id, true, 500), AADI_NOT_LISTED);
    EXPECT_EQ(AADI_SetParamValue(&id, &descriptor, &value), AADI_NOT_LISTED);
    QS::Variant devices;
    ASSERT_EQ(AADI_FindDevices(nullptr, 0, &devices), 0);
    // Now the device is listed but not connected: the query has a code of its own for this,
    // setting a value simply fails, and disconnecting counts as success.
    EXPECT_EQ(AADI_IsDeviceConnected(&id, true, 500), AADI_NOT_CONNECTED);
    EXPECT_EQ(AADI_SetParamValue(&id, &descriptor, &value), AADI_E_FAIL);
    EXPECT_EQ(AADI_DisconnectDevice(&id), 0);
    ASSERT_EQ(AADI_ReleaseAll(), 0);
    // ReleaseAll emptied the list, so the call that returned 0 a moment ago no longer finds the
    // device.
    EXPECT_EQ(AADI_DisconnectDevice(&id), AADI_NOT_LISTED);
}

TEST_F(ExportsTest, TheProductFilterKeepsOnlyExactGuids)
{
    WriteInstance(QS::MakeInstanceGuid(1), true, 2, 0);
    WriteInstance(QS::MakeInstanceGuid(2), true, 1, 0);
    const AADI_Guid mixer = GuidOf(QS::MakeProductGuid(0x2F6B, 0x0025));
    AADI_Guid almost = mixer;
    // Flips one bit in the last byte. The first 15 bytes still match, so a filter that compared
    // only part of the GUID would let the devices through.
    almost.bytes[15] ^= 1;
    // The matching GUID comes second, so a filter that looked only at its first entry would return
    // no devices.
    const AADI_Guid both[] = {almost, mixer};
    struct Case {
        const char* name;
        const AADI_Guid* filter;
        uint32_t count;
        std::vector<uint16_t> ordinals;
    };
    const Case cases[] = {
        {"no filter", nullptr, 0, {1, 2}},
        {"the mixer", &mixer, 1, {1, 2}},
        {"one byte off", &almost, 1, {}},
        {"either", both, 2, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::Variant devices;
        EXPECT_EQ(AADI_FindDevices(c.filter, c.count, &devices), 0);
        // The output is an array even when the filter keeps nothing, not an empty value.
        EXPECT_EQ(devices.GetType(), QS::VariantType::Array);
        EXPECT_EQ(Ordinals(devices), c.ordinals);
    }

    // No network search: the caller's list stays, and is only filtered.
    QS::Variant devices;
    ASSERT_EQ(AADI_FindDevices(nullptr, 0, &devices), 0);
    const QS::Variant before = devices;
    EXPECT_EQ(AADI_FindRemoteDevices(nullptr, 0, &devices, true, 0, 1, 2, 3, 4), AADI_NOT_AVAILABLE);
    EXPECT_TRUE(devices.Equals(before));
    // The result code is the same as without a filter, yet the list has been changed in place: no
    // device has this GUID, so an array of size 0 remains.
    EXPECT_EQ(AADI_FindRemoteDevices(&almost, 1, &devices, true, 0, 1, 2, 3, 4), AADI_NOT_AVAILABLE);
    EXPECT_EQ(devices.GetType(), QS::VariantType::Array);
    EXPECT_EQ(devices.GetSize(), 0u);
}

TEST_F(ExportsTest, OutputValuesAreFilledThroughTheHostsOwnAllocation)
{
    WriteInstance(QS::MakeInstanceGuid(1), true, 1, 0);
    HostVariant devices;
    // Gives the value some content first, so that the library has an old block to free. The count
    // is read after this, which keeps this allocation out of the comparison.
    devices.SetBlock("old", 3);
    const int allocationsBefore = devices.allocations;
    ASSERT_EQ(AADI_FindDevices(nullptr, 0, &devices), 0);
    EXPECT_GT(devices.allocations, allocationsBefore);
    EXPECT_EQ(devices.frees, 1) << "the old content went back through the host";
    EXPECT_EQ(Ordinals(devices), std::vector<uint16_t>{1});
}

TEST_F(ExportsTest, DeviceInfoOfAListedDevice)
{
    WriteInstance(QS::MakeInstanceGuid(1), true, 1, 0, "Booth");
    QS::Variant devices;
    ASSERT_EQ(AADI_FindDevices(nullptr, 0, &devices), 0);
    const QS::DeviceIdentifier id = MixerIdentifier(1);
    AADI_DeviceInfo info{};
    EXPECT_EQ(AADI_GetDeviceInfo(&id, &info, true), AADI_OK);
    EXPECT_STREQ(info.name, "Booth");
    EXPECT_EQ(info.instanceIndex, 1);
    EXPECT_FALSE(info.isRemote);
    const QS::DeviceIdentifier other = MixerIdentifier(2);
    // The record still holds "Booth" from the call above, so the empty name below shows that the
    // failing call cleared it.
    EXPECT_EQ(AADI_GetDeviceInfo(&other, &info, true), AADI_DEVICE_UNLISTED);
    EXPECT_STREQ(info.name, "");
}

// The symbols of an ELF shared object's two tables: the dynamic one (what a host can
// bind) and the full one (everything the link kept, local symbols included).
struct LibrarySymbols {
    std::set<std::string> exported;    // defined and global or weak in the dynamic table
    std::set<std::string> localsFound; // the looked-for parts that some local symbol's name holds
    // Set only when the whole file has been walked. After an early return it stays false, and the
    // sets may be partly filled.
    bool readable = false;
    bool hasFullTable = false;
};

// Reads the whole file into memory, finds the symbol tables through the section headers and
// resolves each name in the string table that belongs to it. Offsets and sizes come from the file,
// so each range is checked against the buffer before it is read.
LibrarySymbols ReadSymbols(const char* path, const std::vector<std::string>& localParts)
{
    LibrarySymbols symbols;
    // Opened at the end so that tellg gives the file size; the seek below goes back to the start
    // before reading.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return symbols;
    std::vector<char> bytes(static_cast<size_t>(file.tellg()));
    file.seekg(0);
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return symbols;
    // Subtracts instead of adding offset and size, because the sum could wrap around. With 100
    // bytes, offset 90 and size 20, the test is 20 <= 10, which fails.
    const auto fits = [&](uint64_t offset, uint64_t size) {
        return offset <= bytes.size() && size <= bytes.size() - offset;
    };
    Elf64_Ehdr header;
    if (!fits(0, sizeof header))
        return symbols;
    // Copied out rather than read through a cast pointer, since a position in a char buffer need
    // not be aligned for the ELF structures.
    std::memcpy(&header, bytes.data(), sizeof header);
    // The entry size must equal Elf64_Shdr because the headers are copied below as one array. The
    // table size is multiplied in 64 bits.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) || !fits(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr)))
        return symbols;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_DYNSYM && section.sh_type != SHT_SYMTAB)
            continue;
        // In a symbol table section, sh_link is the index of the section that holds its names.
        if (section.sh_link >= sections.size() || !fits(section.sh_offset, section.sh_size))
            return symbols;
        const Elf64_Shdr& names = sections[section.sh_link];
        if (!fits(names.sh_offset, names.sh_size))
            return symbols;
        const char* nameBase = bytes.data() + names.sh_offset;
        // Takes whole entries only. An entry is 24 bytes, so a section of 60 bytes gives those at
        // 0 and 24, and the last 12 bytes are left alone.
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + section.sh_offset + at, sizeof symbol);
            if (symbol.st_name >= names.sh_size)
                continue;
            // The length is limited to what remains of the string table, so a last name without a
            // terminator does not run past it.
            const std::string_view name(nameBase + symbol.st_name,
                                        strnlen(nameBase + symbol.st_name, names.sh_size - symbol.st_name));
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            if (section.sh_type == SHT_DYNSYM) {
                // Undefined entries are symbols the library imports from elsewhere, so they are
                // not exports.
                if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                    symbols.exported.emplace(name);
            } else if (binding == STB_LOCAL) {
                // Searches within the name because C++ names are mangled: a class name is only a
                // part of the symbol. One match is enough for each part.
                for (const std::string& part : localParts) {
                    if (name.find(part) != std::string_view::npos)
                        symbols.localsFound.insert(part);
                }
            }
        }
        if (section.sh_type == SHT_SYMTAB)
            symbols.hasFullTable = true;
    }
    symbols.readable = true;
    return symbols;
}

TEST(LibraryFile, ExportsTheFourteenFunctionsAndKeepsTheNetworkTransportInsideAndLocal)
{
    // No exported function reaches the transport, so only its local symbols show that
    // the link kept it: the device, the connection, the socket and the discovery.
    const std::vector<std::string> transport = {"LDeviceNetwork", "LNetworkConnection", "LNetworkSocket",
                                                "LNetworkDiscoveryClient", "LNetworkDiscoveryCore"};
    const LibrarySymbols symbols = ReadSymbols(LISSEK_LIBRARY_FILE, transport);
    ASSERT_TRUE(symbols.readable) << LISSEK_LIBRARY_FILE;
    const std::set<std::string> fourteen = {
        "AADI_ConnectDevice",     "AADI_DisconnectDevice",   "AADI_FindDevices",        "AADI_FindRemoteDevices",
        "AADI_GetDeviceInfo",     "AADI_GetParamRanges",     "AADI_GetParamValue",      "AADI_GetParamValues",
        "AADI_IsDeviceConnected", "AADI_ReleaseAll",         "AADI_RequestParamRanges", "AADI_RequestParamValues",
        "AADI_SetParamValue",     "AADI_SetParamValues",
    };
    // Compares whole sets, so an extra export fails the test just as a missing one does.
    EXPECT_EQ(symbols.exported, fourteen);

    ASSERT_TRUE(symbols.hasFullTable) << "the library was stripped; its local symbols cannot be read";
    EXPECT_EQ(symbols.localsFound, std::set<std::string>(transport.begin(), transport.end()));
}

// The library links no DNS-SD library: the discovery loads it when it starts, so a host
// loads the library, and calls it, on a machine without one. This program links the
// library and nothing else that would bring one in.
TEST(LibraryFile, LoadsAndRunsWithoutTheDnsSdLibrary)
{
    // Calls into the library before the list of loaded objects is taken, so anything this call
    // loaded would appear in it.
    ASSERT_EQ(AADI_ReleaseAll(), 0);
    std::vector<std::string> loaded;
    ::dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) {
            // Called once for each loaded object. Returning 0 continues the walk; another value
            // would end it early. The vector comes through the data pointer because a lambda
            // passed as a C callback cannot capture.
            if (info->dlpi_name != nullptr)
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &loaded);
    const auto named = [&](std::string_view part) {
        return std::count_if(loaded.begin(), loaded.end(),
                             [&](const std::string& name) { return name.find(part) != std::string::npos; });
    };
    // Finding the library itself exactly once shows that the walk and the name search work, which
    // gives the two zero counts below their meaning.
    EXPECT_EQ(named(std::filesystem::path(LISSEK_LIBRARY_FILE).filename().string()), 1);
    EXPECT_EQ(named("libdns_sd"), 0);
    EXPECT_EQ(named("libavahi"), 0);
}

} // namespace ExportsTests
