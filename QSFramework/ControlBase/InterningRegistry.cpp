/*
 * Reaches the running application's control factory and, through a getter given by the caller, its
 * shared document names.
 */
#include "QSFramework/ControlBase/InterningRegistry.h"

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlFactory.h"

namespace QS::Interning {

LControlFactory* CurrentControlFactory()
{
    LFrameworkApp* application = LFrameworkApp::GetInstance();
    if (application == nullptr)
        return nullptr;
    return application->GetControlFactory().Get();
}

void GetSharedNames(SharedNamesGetter getter, Array<WString>& names)
{
    // Emptied first, so names from an earlier call don't survive when there is no factory.
    names.RemoveAll();
    if (LControlFactory* factory = CurrentControlFactory())
        (factory->*getter)(names);
}

} // namespace QS::Interning
