#pragma once
// Images for the skin editor's tests: PNG files of known sizes and colours written into
// the skin source folder's "Images" (the kit's temporary folder), and one file named like
// a PNG that is not one. The kit's factory is switched to the storage that lists that
// folder, so GetImageFileNames and GetImagePath answer these files while the kit keeps
// its application and current skin.
//
//   TestSupport::EditorKit kit;
//   TestSupport::SkinImageFolder images(kit);
//   RCPtr<LVisualPartDescriptor> partRCPtr = LVisualPartDescriptor::Create(
//       ..., ImageRef{WString(TestSupport::SkinImageFolder::kWideImage)}, ...);
//
// Every image is one opaque colour, so a painted check can tell which was drawn.
// Make it after the kit, and let it go before the kit finishes (the files are the kit's
// folder's and go with it).
//
// Threading: the test's thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace TestSupport {

class EditorKit;

class SkinImageFolder {
public:
    // The files, as the factory lists them (names in the folder, extension included).
    static constexpr const QS::WChar* kWideImage = QSW("Wide.png");         // 100 x 50
    static constexpr const QS::WChar* kSquareImage = QSW("Square.png");     // 16 x 16
    static constexpr const QS::WChar* kDotImage = QSW("Dot.png");           // 1 x 1
    static constexpr const QS::WChar* kNotAnImage = QSW("NotAnImage.png");  // text, not a PNG
    // Their colours, 0xAARRGGBB.
    static constexpr uint32_t kWideColor = 0xFF2040C0;
    static constexpr uint32_t kSquareColor = 0xFFC02020;
    static constexpr uint32_t kDotColor = 0xFF20A040;

    struct ImageFile {
        const QS::WChar* name;
        int32_t width;  // 0 for the file that is not an image
        int32_t height;
        uint32_t color;
    };
    // The four files in the order the factory lists them (by name).
    static const std::vector<ImageFile>& Files();

    // Writes the files (a failure of the test when it cannot) and switches the kit's
    // factory to the skin storage.
    explicit SkinImageFolder(EditorKit& kit);
    SkinImageFolder(const SkinImageFolder&) = delete;
    SkinImageFolder& operator=(const SkinImageFolder&) = delete;

    // The folder the files are in, and a file's full path there.
    const QS::WString& Folder() const { return mFolder; }
    QS::WString PathOf(const QS::WChar* name) const;

private:
    QS::WString mFolder;
};

} // namespace TestSupport
