#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"

namespace QS {

Result JsonSkinStorageBackend::GenerateStringTablesHeader(const RCPtr<LApplicationDescriptor>&)
{
    return QS_E_FAIL;
}

} // namespace QS
