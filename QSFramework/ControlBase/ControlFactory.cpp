#include "QSFramework/ControlBase/ControlFactory.h"

namespace QS {

LControlFactory::LControlFactory(const WString& applicationName) : mApplicationName(applicationName) {}

LControlFactory::~LControlFactory() = default;

RCPtr<LControlFactory> LControlFactory::Create(const WString& applicationName)
{
    return RCPtr<LControlFactory>(new LControlFactory(applicationName));
}

int32_t LControlFactory::RegisterControlClass(const WString& className, CreateFunction createFunction)
{
    mClassRegistry.emplace(className, createFunction);
    return 0;
}

int32_t LControlFactory::GetControlCreateFunction(const WString& className, CreateFunction& createFunction) const
{
    const auto found = mClassRegistry.find(className);
    if (found == mClassRegistry.end())
        QS_THROW(RuntimeError, "");
    createFunction = found->second;
    return 0;
}

} // namespace QS
