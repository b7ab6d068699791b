#pragma once
// Points the skin source folder at a test's tree for the life of this object and gives
// back what it held before, so no other test sees the tree.
//
//   TestSupport::ScopedSkinSourceFolder source(fixtureRoot);
//   backend.LoadSharedLook(QSW("knob"));   // read from fixtureRoot/SharedComponents/Looks
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace TestSupport {

class ScopedSkinSourceFolder {
public:
    explicit ScopedSkinSourceFolder(const QS::WString& folder) : mPrevious(QS::SkinUtils::GetSourceFolder())
    {
        QS::SkinUtils::SetSourceFolderForTests(folder);
    }
    ~ScopedSkinSourceFolder() { QS::SkinUtils::SetSourceFolderForTests(mPrevious); }
    ScopedSkinSourceFolder(const ScopedSkinSourceFolder&) = delete;
    ScopedSkinSourceFolder& operator=(const ScopedSkinSourceFolder&) = delete;

private:
    QS::WString mPrevious;
};

} // namespace TestSupport
