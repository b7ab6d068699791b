#include "QSFramework/ControlBase/JsonSharedComponents.h"

#include <stdexcept>

#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"
#include "QSFramework/ControlBase/LookDescriptor.h"

namespace QS {

LookDocument ReadLookDocument(const JsonSkin::Json&) { throw std::logic_error("not read yet"); }
NonClientListDocument ReadNonClientListDocument(const JsonSkin::Json&) { throw std::logic_error("not read yet"); }
PartDocument ReadPartDocument(const JsonSkin::Json&) { throw std::logic_error("not read yet"); }

RCPtr<LLookDescriptorBase> JsonSkinStorageBackend::BuildSharedLook(const LookDocument&) { return nullptr; }
RCPtr<LNonClientList> JsonSkinStorageBackend::BuildSharedNonClientList(const NonClientListDocument&)
{
    return nullptr;
}
RCPtr<LVisualPartDescriptor> JsonSkinStorageBackend::BuildSharedPart(const PartDocument&) { return nullptr; }

} // namespace QS
