#pragma once
// The registration of the framework's own control classes, apart from the rest of the
// start-up so that a program or a test that loads skins of its own registers the very
// same "Framework." names, with the same classes, as the application does.
//
//   RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
//   RegisterFrameworkControlClasses(*factoryRCPtr, nullptr);
//
// Threading: the user-interface thread only, like the factory.
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

// Every "Framework." skin class name with the function that creates its class; the
// source-code class names of the framework's bases are appended to the list when one is
// given. A refused registration raises a failed-result exception naming its row.
void RegisterFrameworkControlClasses(LControlFactory& factory, StringArrayT<WChar, char>* frameworkClassNames);

} // namespace QS
