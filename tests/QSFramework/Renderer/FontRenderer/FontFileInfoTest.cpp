// The font-file catalogue: families and style slots read from hand-made font files
// whose bytes are laid out here from the file layout (offset table, table records,
// 'name' table; collections), the fallback of a style to another file, and the scan of
// the installed DejaVu files.
#include "QSFramework/Renderer/FontRenderer/FontFileInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/Support/DejaVuFonts.h"

namespace QS {
namespace FontFileInfoTests {

using Bytes = std::vector<uint8_t>;

// Writes the high byte first, as font files store numbers: 0x0102 becomes 01 02. It overwrites in
// place, so both bytes must already exist, and bits above the lower 16 are dropped.
void Put16(Bytes& bytes, size_t at, uint32_t value)
{
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

// The high half goes first, so 0x00010000 becomes 00 01 00 00. Four bytes must already exist at
// this position.
void Put32(Bytes& bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, value >> 16);
    Put16(bytes, at + 2, value & 0xFFFF);
}

// Grows the buffer by two bytes first, because Put16 only writes into bytes that are already
// there.
void Append16(Bytes& bytes, uint32_t value)
{
    bytes.resize(bytes.size() + 2);
    Put16(bytes, bytes.size() - 2, value);
}

struct NameRecord {
    uint16_t platform, encoding, language, nameID;
    Bytes text;
    // Where the string claims to be, when not where the builder put it.
    std::optional<uint16_t> offset;
};

// A record of platform 1 with the text stored byte for byte. The cases below expect these bytes to
// be read as UTF-8.
NameRecord Mac(uint16_t nameID, const std::string& text, uint16_t language = 0)
{
    return {1, 0, language, nameID, Bytes(text.begin(), text.end()), {}};
}

// A record of platform 3 with the text stored as big-endian UTF-16, so "Fam" takes six bytes: 00
// 46 00 61 00 6D. Language 1033 is US English.
NameRecord Win(uint16_t nameID, const std::u16string& text, uint16_t language = 1033, uint16_t encoding = 1)
{
    Bytes bytes;
    for (char16_t unit : text)
        Append16(bytes, unit);
    return {3, encoding, language, nameID, bytes, {}};
}

// Lays out a six-byte header, twelve bytes for each record, then all the strings. A claimed count
// changes only the count field; the records and the storage offset still follow the real number.
Bytes NameTable(const std::vector<NameRecord>& records, std::optional<uint16_t> claimedCount = {})
{
    Bytes table;
    Append16(table, 0);
    Append16(table, claimedCount.value_or(static_cast<uint16_t>(records.size())));
    // Where the strings begin, counted from the start of the table. Two records give 6 + 24 = 30.
    Append16(table, static_cast<uint16_t>(6 + 12 * records.size()));
    Bytes storage;
    for (const NameRecord& record : records) {
        for (uint32_t field : {record.platform, record.encoding, record.language, record.nameID})
            Append16(table, field);
        Append16(table, static_cast<uint16_t>(record.text.size()));
        // String offsets count from the start of the storage, so the current storage size must be
        // read before the text is added. "Fam" followed by "Bold" gets offsets 0 and 3.
        Append16(table, record.offset.value_or(static_cast<uint16_t>(storage.size())));
        storage.insert(storage.end(), record.text.begin(), record.text.end());
    }
    table.insert(table.end(), storage.begin(), storage.end());
    return table;
}

struct Table {
    std::array<char, 4> tag;
    Bytes bytes;
    std::optional<uint32_t> offset; // claimed, when not where the builder put it
};

// One font's offset table, table records and tables, appended to `file` with offsets
// from the file's start (as in a collection).
void AppendFont(Bytes& file, const std::vector<Table>& tables, std::optional<uint16_t> claimedCount = {})
{
    // The file may already hold a collection header or other fonts, so the directory is addressed
    // from here and not from zero.
    const size_t start = file.size();
    // The whole directory is reserved before any table is added, so that the end of the file is
    // then the place of the first table. Fields not written below, such as the checksums, stay
    // zero.
    file.resize(start + 12 + 16 * tables.size());
    Put32(file, start, 0x00010000);
    Put16(file, start + 4, claimedCount.value_or(static_cast<uint16_t>(tables.size())));
    for (size_t i = 0; i < tables.size(); ++i) {
        const size_t record = start + 12 + 16 * i;
        for (size_t k = 0; k < 4; ++k)
            file[record + k] = static_cast<uint8_t>(tables[i].tag[k]);
        // Must be read before the table's bytes are appended. In a lone font with one table the
        // offset is 12 + 16 = 28. Tables follow each other without padding.
        Put32(file, record + 8, tables[i].offset.value_or(static_cast<uint32_t>(file.size())));
        Put32(file, record + 12, static_cast<uint32_t>(tables[i].bytes.size()));
        file.insert(file.end(), tables[i].bytes.begin(), tables[i].bytes.end());
    }
}

Bytes Font(const std::vector<Table>& tables, std::optional<uint16_t> claimedCount = {})
{
    Bytes file;
    AppendFont(file, tables, claimedCount);
    return file;
}

// The 'head' table comes first and holds only zeros, so a scan has to step over a foreign table to
// reach the names. The name table ends the file, which lets a test damage the last string by
// shortening the file.
Bytes NamedFont(const std::vector<NameRecord>& records)
{
    return Font({{{'h', 'e', 'a', 'd'}, Bytes(8, 0), {}}, {{'n', 'a', 'm', 'e'}, NameTable(records), {}}});
}

// Uses Macintosh records only, so the pair is registered once.
Bytes PairFont(const std::string& family, const std::string& subfamily)
{
    return NamedFont({Mac(1, family), Mac(2, subfamily)});
}

// A collection of the given fonts, version 1 or 2; `claimedCount` overrides the count.
Bytes Collection(uint32_t version, const std::vector<std::vector<Table>>& fonts,
                 std::optional<uint32_t> claimedCount = {})
{
    // Version 2 has twelve more header bytes after the font offsets, left at zero here. Two fonts
    // of version 2 therefore start at 12 + 8 + 12 = 32.
    Bytes file(12 + 4 * fonts.size() + (version == 0x00020000 ? 12 : 0), 0);
    // These four bytes spell "ttcf" in ASCII, the tag that marks a font collection.
    Put32(file, 0, 0x74746366);
    Put32(file, 4, version);
    Put32(file, 8, claimedCount.value_or(static_cast<uint32_t>(fonts.size())));
    for (size_t i = 0; i < fonts.size(); ++i) {
        // The offset is taken before the font is appended, while the file's size is still the
        // font's start.
        Put32(file, 12 + 4 * i, static_cast<uint32_t>(file.size()));
        AppendFont(file, fonts[i]);
    }
    return file;
}

// A font without the 'head' table, given as a table list because Collection lays out the directory
// itself.
std::vector<Table> NameOnly(const std::string& family, const std::string& subfamily)
{
    return {{{'n', 'a', 'm', 'e'}, NameTable({Mac(1, family), Mac(2, subfamily)}), {}}};
}

// The catalogue as text: "family:r,b,i,bi" per entry, each path as given.
std::string Describe()
{
    std::string text;
    for (uint32_t i = 0; i < LFontFileInfo::GetEntryCount(); ++i) {
        ConstRCPtr<LFontFileInfo> entry = LFontFileInfo::GetEntry(i);
        // An entry's index must equal its position, since file identifiers are built from it.
        EXPECT_EQ(entry->GetIndex(), static_cast<int32_t>(i));
        if (!text.empty())
            text += " | ";
        text += entry->GetFamily().ToUtf8().GetString();
        text += ":";
        // The slots are regular, bold, italic and bold italic. An empty slot leaves nothing
        // between its commas, so a family with only a bold file "f" reads "Fam:,f,,".
        for (int32_t slot = 0; slot < 4; ++slot)
            text += std::string(slot ? "," : "") + entry->GetPath(slot).ToUtf8().GetString();
    }
    return text;
}

// The catalogue is shared static state. Clearing it on both sides keeps entries from leaking into
// or out of a test.
class FontFileInfoTest : public ::testing::Test {
protected:
    void SetUp() override { LFontFileInfo::Clear(); }
    void TearDown() override { LFontFileInfo::Clear(); }
};

TEST_F(FontFileInfoTest, OneFileFillsTheSlotItsNameRecordsGive)
{
    // Shortened by two bytes, so the subfamily's record claims more text than the file holds. No
    // entry may come of it.
    Bytes truncated = PairFont("Cut", "Bold");
    truncated.resize(truncated.size() - 2); // the subfamily's last byte is gone
    // Nine bytes: four whole units that spell "Bold", then one stray zero that cannot form a unit.
    const Bytes oddUtf16 = NamedFont({Win(1, u"Odd"), {3, 1, 1033, 2, Bytes{0, 'B', 0, 'o', 0, 'l', 0, 'd', 0}, {}}});
    struct Case {
        const char* name;
        Bytes file;
        std::string catalogue;
    };
    // Every file is scanned under the path "f", so the expected text shows which slot was filled,
    // and an empty text means that no pair was found. The bounds cases need care with overflow: a
    // name table of 37 bytes claimed at 0xFFFFFFF0 would end at 21 in 32-bit arithmetic, which
    // looks like a place inside the 65-byte file.
    const Case cases[] = {
        {"macintosh and windows records register the same pair twice",
         NamedFont({Mac(1, "Fam"), Mac(2, "Bold"), Win(1, u"Fam"), Win(2, u"Bold")}), "Fam:,f,,"},
        {"differing platforms register both pairs", NamedFont({Mac(1, "Mac"), Mac(2, "Italic"), Win(1, u"Win"), Win(2, u"Bold Italic")}),
         "Mac:,,f, | Win:,,,f"},
        {"subfamily compared lower-cased", PairFont("Fam", "BOLD ITALIC"), "Fam:,,,f"},
        {"italic", PairFont("Fam", "Italic"), "Fam:,,f,"},
        {"bold oblique is no bold slot", PairFont("Fam", "Bold Oblique"), "Fam:f,,,"},
        {"light goes to regular", PairFont("Fam", "Light"), "Fam:f,,,"},
        {"a held family ignores the next one", NamedFont({Mac(1, "First"), Mac(1, "Second"), Mac(2, "Bold")}),
         "First:,f,,"},
        {"subfamily before family", NamedFont({Mac(2, "Italic"), Mac(1, "Fam")}), "Fam:,,f,"},
        {"a pair across platforms", NamedFont({Mac(1, "Fam"), Win(2, u"Bold")}), "Fam:,f,,"},
        {"records of other languages, platforms and name ids are ignored",
         NamedFont({Mac(1, "German", 2), Win(1, u"Deutsch", 1031), {0, 3, 0, 1, {0, 'U'}, {}}, Mac(4, "Full Name"),
                    Mac(1, "Fam"), Mac(2, "Bold")}),
         "Fam:,f,,"},
        {"the encoding id is not looked at", NamedFont({Win(1, u"Fam", 1033, 10), Win(2, u"Bold", 1033, 0)}), "Fam:,f,,"},
        {"empty names are not taken", NamedFont({Mac(1, ""), Mac(1, "Fam"), Mac(2, ""), Mac(2, "Bold")}), "Fam:,f,,"},
        {"invalid UTF-8 gives no name", NamedFont({Mac(1, "Bad\xC3("), Mac(1, "Good"), Mac(2, "Bold")}), "Good:,f,,"},
        {"UTF-16 names beyond ASCII", NamedFont({Win(1, u"Schrift \u00C4\u20AC"), Win(2, u"\u0411old")}),
         "Schrift \xC3\x84\xE2\x82\xAC:f,,,"},
        {"UTF-8 names beyond ASCII", NamedFont({Mac(1, "Caf\xC3\xA9"), Mac(2, "Italic")}), "Caf\xC3\xA9:,,f,"},
        {"an odd byte of a UTF-16 name is no unit", oddUtf16, "Odd:,f,,"},
        {"an upper-case tag is the name table",
         Font({{{'N', 'A', 'M', 'E'}, NameTable({Mac(1, "Fam"), Mac(2, "Bold")}), {}}}), "Fam:,f,,"},
        {"a tag beginning with a zero byte ends the search",
         Font({{{'\0', 'x', 'y', 'z'}, Bytes(4, 0), {}}, {{'n', 'a', 'm', 'e'}, NameTable({Mac(1, "Fam"), Mac(2, "Bold")}), {}}}),
         ""},
        {"no name table", Font({{{'h', 'e', 'a', 'd'}, Bytes(8, 0), {}}}), ""},
        {"the table count used up before the name table",
         Font({{{'h', 'e', 'a', 'd'}, Bytes(8, 0), {}}, {{'n', 'a', 'm', 'e'}, NameTable({Mac(1, "Fam"), Mac(2, "Bold")}), {}}}, 1),
         ""},
        {"a table count beyond the file", Font({{{'n', 'a', 'm', 'e'}, NameTable({Mac(1, "Fam"), Mac(2, "Bold")}), {}}}, 0xFFFF),
         "Fam:,f,,"},
        {"a name table past the end",
         Font({{{'n', 'a', 'm', 'e'}, NameTable({Mac(1, "Fam"), Mac(2, "Bold")}), 0xFFFFFFF0u}}), ""},
        {"a name record count beyond the file",
         Font({{{'n', 'a', 'm', 'e'}, NameTable({Mac(1, "Fam"), Mac(2, "Bold")}, 0xFFFF), {}}}), "Fam:,f,,"},
        {"a string past the end is skipped",
         NamedFont({{1, 0, 0, 1, Bytes{'X'}, 0xFFF0}, Mac(1, "Fam"), Mac(2, "Bold")}), "Fam:,f,,"},
        {"a truncated file", truncated, ""},
        {"fewer bytes than an offset table", Bytes{0, 1, 0, 0, 0, 1}, ""},
        {"no bytes", Bytes{}, ""},
        {"a collection, version 1", Collection(0x00010000, {NameOnly("A", "Bold"), NameOnly("B", "Regular")}),
         "A:,f,, | B:f,,,"},
        {"a collection, version 2", Collection(0x00020000, {NameOnly("A", "Italic"), NameOnly("A", "Bold")}), "A:,f,f,"},
        {"a collection claiming four billion fonts", Collection(0x00010000, {NameOnly("A", "Bold")}, 0xFFFFFFFFu),
         "A:,f,,"},
        {"a collection's font offset past the end",
         [] {
             Bytes file = Collection(0x00010000, {NameOnly("A", "Bold"), NameOnly("B", "Bold")});
             // Position 12 holds the offset of the first font, so A becomes unreachable. B must
             // still be found, which means that a bad offset skips one font and does not end the
             // collection.
             Put32(file, 12, 0x7FFFFFF0);
             return file;
         }(),
         "B:,f,,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects a catalogue of its own file alone.
        LFontFileInfo::Clear();
        // This overload takes the bytes directly and returns how many records it visited.
        const uint32_t visited = LFontFileInfo::ScanFontFile(QSW("f"), c.file);
        EXPECT_EQ(Describe(), c.catalogue);
        // The work is bounded by the real size and not by the claimed counts. A 65-byte file
        // allows 17 visits, and an empty one allows 1.
        EXPECT_LE(visited, c.file.size() / 4 + 1);
    }
}

// Fonts whose counts and offsets all point at the same bytes would make a scan that
// trusts them visit billions of records; the visits stay bounded by the file's size.
TEST_F(FontFileInfoTest, OverlappingRecordsCannotMultiplyTheWork)
{
    // 2000 fonts of a collection all start at one directory of 2000 tables, none of
    // them 'name': 4 million records for a scan that trusts the file, in 40 kB.
    const uint32_t fonts = 2000;
    // Room for 2001 offsets, one for the named font and 2000 for the shared directory. The header
    // takes 12 + 8004 = 8016 bytes.
    Bytes file(12 + 4 * (fonts + 1), 0);
    Put32(file, 0, 0x74746366);
    Put32(file, 4, 0x00010000);
    Put32(file, 8, fonts + 1);
    // The named font is first in the offset list, so its pair can be read before the shared
    // directories use up the visits.
    Put32(file, 12, static_cast<uint32_t>(file.size()));
    AppendFont(file, NameOnly("A", "Bold"));
    const uint32_t shared = static_cast<uint32_t>(file.size());
    // The tables are empty, so only the directory itself is added: 12 + 16 * 2000 = 32012 bytes.
    AppendFont(file, std::vector<Table>(2000, Table{{'a', 'a', 'a', 'a'}, {}, {}}));
    for (uint32_t i = 1; i <= fonts; ++i)
        Put32(file, 12 + 4 * i, shared);
    const uint32_t visited = LFontFileInfo::ScanFontFile(QSW("f"), file);
    // The file has 8016 + 63 + 32012 = 40091 bytes, which allows 10023 visits instead of four
    // million.
    EXPECT_LE(visited, file.size() / 4 + 1);
    EXPECT_EQ(Describe(), "A:,f,,");
}

TEST_F(FontFileInfoTest, LaterFilesReplaceEarlierOnesButNotTheUprightFace)
{
    // Only the path and the subfamily vary, since every file is registered under the family "Fam".
    struct File {
        const char* path;
        const char* subfamily;
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        std::string catalogue;
    };
    // Any subfamily without a slot of its own, such as Light or Bold Oblique, lands in the regular
    // slot. There Regular and Book replace whatever is held, while the others replace only one
    // another. So Oblique, Book, Light ends with Book: it displaces Oblique, and Light cannot
    // displace it.
    const Case cases[] = {
        {"a later file of the same slot replaces", {{"a", "Bold"}, {"b", "Bold"}}, "Fam:,b,,"},
        {"a later regular file replaces", {{"a", "Regular"}, {"b", "Book"}}, "Fam:b,,,"},
        {"oblique does not replace book", {{"a", "Book"}, {"b", "Oblique"}}, "Fam:a,,,"},
        {"bold oblique does not replace regular", {{"a", "Regular"}, {"b", "Bold Oblique"}}, "Fam:a,,,"},
        {"book replaces oblique", {{"b", "Oblique"}, {"a", "Book"}, {"c", "Light"}}, "Fam:a,,,"},
        {"without an upright face the last one holds", {{"b", "Oblique"}, {"c", "Light"}}, "Fam:c,,,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LFontFileInfo::Clear();
        // The order of the files matters, as each scan adds to the catalogue left by the one
        // before.
        for (const File& file : c.files)
            LFontFileInfo::ScanFontFile(WString(file.path), PairFont("Fam", file.subfamily));
        EXPECT_EQ(Describe(), c.catalogue);
    }
}

// Names that differ only in case give two entries, each with its own bold file.
TEST_F(FontFileInfoTest, FamiliesMatchCaseSensitively)
{
    LFontFileInfo::ScanFontFile(QSW("a"), PairFont("Fam", "Bold"));
    LFontFileInfo::ScanFontFile(QSW("b"), PairFont("fam", "Bold"));
    EXPECT_EQ(Describe(), "Fam:,a,, | fam:,b,,");
}

// An application whose system font is chosen by the test. The tests only construct it and never
// pass it to the lookup, which has to find the current application by itself.
class DefaultFontApp : public LFrameworkApp {
public:
    explicit DefaultFontApp(const char16_t* face) : mFace(face) {}
    Result GetSystemFont(WString& face, float& sizePoints, int32_t& style) const override
    {
        // A null face makes the query fail and leaves the output arguments as they were.
        if (mFace == nullptr)
            return QS_E_FAIL;
        face = WString(mFace);
        sizePoints = 9.0f;
        style = 0;
        return QS_S_OK;
    }

private:
    // Only the pointer is kept, so the text must outlive the application. The tests pass string
    // literals.
    const char16_t* mFace;
};

TEST_F(FontFileInfoTest, IdentifiersNameTheFileThatServesEachStyle)
{
    // Held to the end of the test, because the lookups of the missing faces need it for the
    // default family.
    RCPtr<DefaultFontApp> app(new DefaultFontApp(u"Default"));
    // The order of these scans fixes the entry numbers, on which the expected identifiers below
    // depend.
    LFontFileInfo::ScanFontFile(QSW("arial.ttf"), PairFont("Arial", "Regular"));         // entry 0
    LFontFileInfo::ScanFontFile(QSW("onlyregular.ttf"), PairFont("OnlyRegular", "Book")); // entry 1
    LFontFileInfo::ScanFontFile(QSW("bi.ttf"), PairFont("OnlyBoldItalic", "Bold Italic")); // entry 2
    LFontFileInfo::ScanFontFile(QSW("default.ttf"), PairFont("Default", "Regular"));    // entry 3
    // Joins entry 3 because the family exists already, so the next new family becomes entry 4.
    LFontFileInfo::ScanFontFile(QSW("default-i.ttf"), PairFont("Default", "Italic"));
    LFontFileInfo::ScanFontFile(QSW("four.ttc"), Collection(0x00010000, {NameOnly("Quad", "Regular"), NameOnly("Quad", "Bold"),
                                                                        NameOnly("Quad", "Italic"),
                                                                        NameOnly("Quad", "Bold Italic")})); // entry 4
    struct Case {
        const char16_t* face;
        int32_t style;
        int32_t id;
        const char* path;
    };
    // An identifier is the entry number shifted left by two, plus the slot: OnlyRegular in bold is
    // 1 * 4 + 1 = 5. The slot stays the one asked for even when another style's file stands in. A
    // family that exists serves the request from its own files before the default family is tried.
    // Style 5 is underline (4) plus bold (1), and only its low two bits choose the slot.
    const Case cases[] = {
        {u"OnlyRegular", 1, 1 << 2 | 1, "onlyregular.ttf"},
        {u"OnlyBoldItalic", 0, 2 << 2 | 0, "bi.ttf"},
        {u"OnlyBoldItalic", 1, 2 << 2 | 1, "bi.ttf"},
        {u"OnlyBoldItalic", 2, 2 << 2 | 2, "bi.ttf"},
        {u"OnlyBoldItalic", 3, 2 << 2 | 3, "bi.ttf"},
        {u"Nowhere", 0, 3 << 2 | 0, "default.ttf"},
        // Bold italic falls to bold first, then italic: the default family has italic.
        {u"Nowhere", 3, 3 << 2 | 3, "default-i.ttf"},
        {u"Arial", 0, 0 << 2 | 0, "arial.ttf"},
        // Another size: fonts are interned ignoring case, and this must be a font of its own.
        {u"arial", 0, 3 << 2 | 0, "default.ttf"},
        // Underline does not change the slot.
        {u"Arial", 5, 0 << 2 | 1, "arial.ttf"},
        {u"Quad", 0, 4 << 2 | 0, "four.ttc"},
        {u"Quad", 1, 4 << 2 | 1, "four.ttc"},
        {u"Quad", 2, 4 << 2 | 2, "four.ttc"},
        {u"Quad", 3, 4 << 2 | 3, "four.ttc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << WString(c.face).ToUtf8().GetString() << " style " << c.style);
        const bool lowerCase = c.face[0] == u'a';
        const RCPtr<LFont> font = LFont::Get(WString(c.face), lowerCase ? 11.5f : 11.0f, c.style);
        const int32_t id = LFontFileInfo::GetFileID(font);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(std::string(LFontFileInfo::GetFilePath(id).ToUtf8().GetString()), c.path);
        // The stand-in is written back into the slot, where the face cache reads it.
        EXPECT_EQ(std::string(LFontFileInfo::GetEntry(static_cast<uint32_t>(id >> 2))->GetPath(id & 3).ToUtf8().GetString()),
                  c.path);
        // By now the slot is filled, so this lookup takes the direct way and must agree with the
        // first.
        EXPECT_EQ(LFontFileInfo::GetFileID(font), id);
    }
    // Only slots that were asked for are filled. Arial's italic slots stay empty, and so does the
    // bold slot of Default, because its bold italic request took the italic file without touching
    // bold.
    EXPECT_EQ(Describe(), "Arial:arial.ttf,arial.ttf,, | OnlyRegular:onlyregular.ttf,onlyregular.ttf,, | "
                          "OnlyBoldItalic:bi.ttf,bi.ttf,bi.ttf,bi.ttf | Default:default.ttf,,default-i.ttf,default-i.ttf | "
                          "Quad:four.ttc,four.ttc,four.ttc,four.ttc");

    // With five entries the valid identifiers run from 0 to 19, so 20 is the first beyond them.
    // Negative and very large values must also give an empty path and not throw.
    for (int32_t id : {-1, -4, 5 << 2, 5 << 2 | 3, 0x7FFFFFFF})
        EXPECT_TRUE(LFontFileInfo::GetFilePath(id).IsEmpty()) << id;
}

TEST_F(FontFileInfoTest, WithoutTheFaceOrTheDefaultFaceThereIsNoFile)
{
    LFontFileInfo::ScanFontFile(QSW("a.ttf"), PairFont("Present", "Regular"));
    const RCPtr<LFont> font = LFont::Get(QSW("Absent"), 11.0f, 0);
    {
        // The application lives only inside this block. It answers with a face, but that face is
        // not in the catalogue either.
        RCPtr<DefaultFontApp> app(new DefaultFontApp(u"Also Absent"));
        EXPECT_THROW(LFontFileInfo::GetFileID(font), std::runtime_error);
    }
    {
        // Here the application exists, but its system font query fails.
        RCPtr<DefaultFontApp> app(new DefaultFontApp(nullptr));
        EXPECT_THROW(LFontFileInfo::GetFileID(font), std::runtime_error);
    }
    EXPECT_THROW(LFontFileInfo::GetFileID(font), std::runtime_error); // no application
    // A failed lookup leaves nothing behind: once the face is there, it is found.
    LFontFileInfo::ScanFontFile(QSW("b.ttf"), PairFont("Absent", "Regular"));
    // Present holds entry 0, so Absent becomes entry 1 and its regular slot has the identifier 4.
    // The font object is the one whose lookups failed before.
    EXPECT_EQ(LFontFileInfo::GetFileID(font), 1 << 2);
}

TEST_F(FontFileInfoTest, UnreadableFilesAreSkipped)
{
    // This overload reads the file from disk. A missing path and a directory must both count as
    // failures and add no entry.
    EXPECT_FALSE(LFontFileInfo::ScanFontFile(QSW("/nonexistent/folder/font.ttf")));
    EXPECT_FALSE(LFontFileInfo::ScanFontFile(QSW("/tmp")));
    EXPECT_EQ(LFontFileInfo::GetEntryCount(), 0u);
}

// The installed DejaVu files, scanned in sorted order. DejaVu Sans has no italic
// files (its slanted faces are "Oblique"), so those slots stay empty and its regular
// slot holds the upright "Book" file. The subfamilies were read from the files' name
// tables with a separate script.
TEST_F(FontFileInfoTest, ScansTheInstalledDejaVuFiles)
{
    // Must come before the scan, since the entry count at the end holds only when no other fonts
    // are found.
    ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts());
    ASSERT_EQ(LFontFileInfo::ScanSystemFonts(), QS_S_OK);
    const std::string dir = "/usr/share/fonts/truetype/dejavu/";
    struct Case {
        const char* family;
        std::array<const char*, 4> files;
    };
    const Case cases[] = {
        {"DejaVu Sans", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "", ""}},
        {"DejaVu Sans Condensed", {"DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf", "", ""}},
        {"DejaVu Sans Mono", {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "", ""}},
        {"DejaVu Sans Light", {"DejaVuSans-ExtraLight.ttf", "", "", ""}},
        {"DejaVu Serif",
         {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"}},
        {"DejaVu Math TeX Gyre", {"DejaVuMathTeXGyre.ttf", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        ConstRCPtr<LFontFileInfo> entry;
        // Entries are looked up by family, so the test does not depend on the order in which the
        // scan meets them.
        for (uint32_t i = 0; i < LFontFileInfo::GetEntryCount(); ++i)
            if (LFontFileInfo::GetEntry(i)->GetFamily().Equals(WString(c.family)))
                entry = LFontFileInfo::GetEntry(i);
        // Stops the test if the family is missing, before the null entry would be used below.
        ASSERT_FALSE(entry.IsNull());
        // An empty file name stands for an empty slot, so the directory is put in front only when
        // there is a name.
        for (int32_t slot = 0; slot < 4; ++slot)
            EXPECT_EQ(std::string(entry->GetPath(slot).ToUtf8().GetString()),
                      *c.files[slot] ? dir + c.files[slot] : std::string()) << "slot " << slot;
    }
    // The six families above and one more. An exact count also catches families that should not be
    // there.
    EXPECT_EQ(LFontFileInfo::GetEntryCount(), 7u); // and DejaVu Serif Condensed
}

} // namespace FontFileInfoTests
} // namespace QS
