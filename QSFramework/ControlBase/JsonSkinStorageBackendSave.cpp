#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"

namespace QS {

Result JsonSkinStorageBackend::SaveApplication(const RCPtr<LApplicationDescriptor>&, const WString&)
{
    return QS_E_FAIL;
}

} // namespace QS
