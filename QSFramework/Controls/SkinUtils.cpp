#include "QSFramework/Controls/SkinUtils.h"

#include "QSFramework/Notification/NoDestructor.h"

namespace QS {

namespace {
WString& SourceFolder()
{
    // Never destroyed: read from other statics' teardown too.
    static Detail::NoDestructor<WString> folder;
    return *folder;
}
} // namespace

WString SkinUtils::GetSourceFolder()
{
    return SourceFolder();
}

} // namespace QS
