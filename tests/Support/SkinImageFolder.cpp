#include "tests/Support/SkinImageFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/TestText.h"

namespace TestSupport {

using namespace QS;

namespace {

std::filesystem::path Native(const WString& path)
{
    return std::filesystem::path(std::u16string(path.GetString()));
}

using TestSupport::Utf8;

bool WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

} // namespace

const std::vector<SkinImageFolder::ImageFile>& SkinImageFolder::Files()
{
    static const std::vector<ImageFile> files = {
        {kDotImage, 1, 1, kDotColor},
        {kNotAnImage, 0, 0, 0},
        {kSquareImage, 16, 16, kSquareColor},
        {kWideImage, 100, 50, kWideColor},
    };
    return files;
}

SkinImageFolder::SkinImageFolder(EditorKit& kit) : mFolder(SkinUtils::GetImagesFolder())
{
    EXPECT_TRUE(SkinUtils::HasSourceFolder()) << "the images need the kit's skin source folder";
    std::error_code error;
    std::filesystem::create_directories(Native(mFolder), error);
    EXPECT_FALSE(error) << "cannot make " << Utf8(mFolder) << ": " << error.message();
    for (const ImageFile& file : Files()) {
        const std::string path = Utf8(PathOf(file.name));
        if (file.width == 0) {
            // Named like a PNG, but text: a load must fail cleanly.
            EXPECT_TRUE(WriteText(Native(PathOf(file.name)), "not a PNG image\n")) << "cannot write " << path;
            continue;
        }
        EXPECT_TRUE(WritePng(FilledImage(file.width, file.height, file.color), path)) << "cannot write " << path;
    }

    // Only the skin storage lists an images folder; the factory takes it on a load of an
    // application document. The document here is empty and lies outside the source tree;
    // the kit's application and current skin are put back at once, so only the listing
    // changes.
    const std::filesystem::path appFolder = Native(kit.SkinSourceFolder()).parent_path() / "image-folder-application";
    std::filesystem::create_directories(appFolder, error);
    EXPECT_TRUE(WriteText(appFolder / Utf8(WString(SkinDocumentNames::kApplicationDocument)).c_str(),
                          "{\"name\": \"ImageFolder\"}\n"));
    const RCPtr<LControlFactory>& factoryRCPtr = kit.Factory();
    const RCPtr<LApplicationDescriptor> applicationRCPtr = factoryRCPtr->GetApplicationDescriptor();
    const int32_t skinIndex = factoryRCPtr->GetCurrentSkinIndex();
    EXPECT_GE(factoryRCPtr->LoadSkins(WString(appFolder.u16string().c_str()), LStringTable::kEnglishLocale), 0);
    EXPECT_EQ(factoryRCPtr->GetBackendKind(), LControlFactory::kJsonBackend);
    factoryRCPtr->SetApplicationDescriptor(applicationRCPtr);
    factoryRCPtr->SetCurrentSkinIndex(skinIndex);
}

WString SkinImageFolder::PathOf(const WChar* name) const
{
    WString path;
    EXPECT_TRUE(SkinUtils::JoinDocumentName(mFolder, WString(name), path));
    return path;
}

} // namespace TestSupport
