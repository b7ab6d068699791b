// Application documents through the reader, the writer and the reader again: whatever
// the reader accepts is written, and the written documents read back into an equal
// descriptor that writes the same bytes again. The folder holds an image and a
// separately stored control skin the documents may name; what a save writes is removed
// before the next input.
//
// The writer may refuse only a document holding a number whose float is not finite
// (the reader keeps it; no document text can carry it back).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinReader.h"
#include "QSFramework/ControlBase/JsonSkinWriter.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "tests/Support/DescriptorCompare.h"
#include "fuzz/FuzzRoots.h"

namespace {

using namespace QS;
namespace fs = std::filesystem;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

const fs::path& Folder()
{
    static const fs::path folder = [] {
        const fs::path root = FuzzSupport::ProcessRoot("koldivant-fuzz-writer");
        WriteFile(root / "Images/knob.png", "png");
        WriteFile(root / "SharedComponents/Skins/Test.Knob/Main.skn",
                  R"({"colorizers":[{"name":"Ink","type":"solid","color":"#102030FF"}],)"
                  R"("parts":[{"name":"Face","width":4,"height":4,"resize":"stretch","colorizer":"Ink"}],)"
                  R"("looks":[{"name":"Knob","clientPart":{"name":"Face","offsetLeft":0,"offsetTop":0,)"
                  R"("offsetRight":0,"offsetBottom":0}}],"lookList":["Knob",null]})");
        SkinUtils::SetSourceFolderForTests(WString(root.c_str()));
        return root;
    }();
    return folder;
}

// What the last save left goes, so the next input reads only the fixed tree.
void RemoveSaved()
{
    std::error_code ignored;
    fs::remove_all(Folder() / "AppSkins", ignored);
    fs::remove(Folder() / "SharedComponents/Skins/Framework.Skinning.appskin", ignored);
}

bool HoldsNumberBeyondFloat(const nlohmann::json& value)
{
    if (value.is_number_float() || value.is_number_integer() || value.is_number_unsigned()) {
        const double number = value.get<double>();
        return std::fabs(number) > static_cast<double>(FLT_MAX);
    }
    if (value.is_object() || value.is_array())
        for (const nlohmann::json& element : value)
            if (HoldsNumberBeyondFloat(element))
                return true;
    return false;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsSkinningSkin(const LAppSkin& skin)
{
    return skin.GetSkinName().name.Equals(SkinDocumentNames::kFrameworkSkinningSkin);
}

// The skin tools' skin is written to a document of its own and read back last; several
// of that name share the one document, so the last one written is the one read.
void CheckEqual(const LApplicationDescriptor& original, const LApplicationDescriptor& loaded)
{
    Check(original.GetName().Equals(loaded.GetName()));
    Check(original.GetLocales().GetCount() == loaded.GetLocales().GetCount());
    for (uint32_t i = 0; i < original.GetLocales().GetCount(); ++i)
        Check(original.GetLocales()[i] == loaded.GetLocales()[i]);
    const RCPtrArray<LAppSkin>& before = original.GetSkins();
    const RCPtrArray<LAppSkin>& after = loaded.GetSkins();
    uint32_t next = 0;
    const LAppSkin* skinning = nullptr;
    for (uint32_t i = 0; i < before.GetCount(); ++i) {
        if (IsSkinningSkin(*before[i])) {
            skinning = before[i].Get();
            continue;
        }
        Check(next < after.GetCount());
        Check(TestSupport::DescriptorDifference(*before[i], *after[next]).empty());
        ++next;
    }
    if (skinning != nullptr) {
        Check(next + 1 == after.GetCount());
        Check(TestSupport::DescriptorDifference(*skinning, *after[next]).empty());
    } else {
        Check(next == after.GetCount());
    }
}

void RoundTrip(const nlohmann::json& document)
{
    const WString folder(Folder().c_str());
    RCPtr<LApplicationDescriptor> originalRCPtr;
    try {
        SeparateSkinCache cache;
        JsonSkinReader reader(folder, document, cache);
        originalRCPtr = reader.ReadApplication();
    } catch (const nlohmann::json::exception&) {
        return;
    }
    const Result saved = SaveApplicationDocument(originalRCPtr, folder, QSW("Application.dsc"), true);
    if (saved < 0) {
        Check(HoldsNumberBeyondFloat(document));
        return;
    }
    const std::string text = ReadText(Folder() / "AppSkins/Application.dsc");

    RCPtr<LApplicationDescriptor> loadedRCPtr;
    ControlSkinMap controlSkins;
    Check(LoadApplicationDocument(loadedRCPtr, controlSkins, folder, QSW("Application.dsc")) >= 0);
    CheckEqual(*originalRCPtr, *loadedRCPtr);

    Check(SaveApplicationDocument(loadedRCPtr, folder, QSW("Application.dsc"), true) >= 0);
    Check(ReadText(Folder() / "AppSkins/Application.dsc") == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RemoveSaved();
    try {
        const nlohmann::json document = ParseSkinDocument(std::span(data, size));
        RoundTrip(document);
    } catch (const nlohmann::json::exception&) {
        // Not a document at all.
    }
    RemoveSaved();
    Check(SkinModelRegistriesAreEmpty());
    return 0;
}
