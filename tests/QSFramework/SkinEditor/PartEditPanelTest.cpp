#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Imaging.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/SkinImageFolder.h"

namespace {

using TestSupport::SkinImageFolder;

std::string Narrow(const QS::WString& text)
{
    return text.ToUtf8().GetString();
}

// The ground of the image tests: the factory lists the folder's files, and each path
// reads back as the picture written (the non-image as nothing).
TEST(SkinImageFolderTest, FactoryListsTheImagesAndTheirPathsRead)
{
    TestSupport::EditorKit kit;
    {
        SkinImageFolder images(kit);
        QS::Array<QS::WString> names;
        kit.Factory()->GetImageFileNames(names);
        std::vector<std::string> listed;
        for (uint32_t i = 0; i < names.GetCount(); ++i)
            listed.push_back(Narrow(names[i]));
        EXPECT_EQ(listed, (std::vector<std::string>{"Dot.png", "NotAnImage.png", "Square.png", "Wide.png"}));
        for (const SkinImageFolder::ImageFile& file : SkinImageFolder::Files()) {
            SCOPED_TRACE(Narrow(QS::WString(file.name)));
            QS::WString path;
            kit.Factory()->GetImagePath(path, QS::WString(file.name));
            EXPECT_EQ(Narrow(path), Narrow(images.PathOf(file.name)));
            const std::optional<TestSupport::Image> image = TestSupport::ReadPng(Narrow(path));
            if (file.width == 0) {
                EXPECT_FALSE(image);
                continue;
            }
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width, file.width);
            EXPECT_EQ(image->height, file.height);
            EXPECT_EQ(image->At(file.width - 1, file.height - 1), file.color);
        }
        // The kit's application is still the one under edit.
        EXPECT_EQ(kit.Factory()->GetCurrentSkinIndex(), 0);
        EXPECT_EQ(Narrow(kit.Factory()->GetApplicationDescriptor()->GetName()), "EditorTest");
    }
    kit.Finish();
}

} // namespace
