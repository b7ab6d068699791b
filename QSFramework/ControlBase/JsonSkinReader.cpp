#include "QSFramework/ControlBase/JsonSkinReader.h"

#include <stdexcept>
#include <utility>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"

namespace QS {

JsonSkinReader::JsonSkinReader(const WString& storageFolder, const nlohmann::json& document,
                               SeparateSkinCache& separateSkinCache)
    : mStorageFolder(storageFolder), mDocument(document), mSeparateSkinCache(separateSkinCache)
{
}

RCPtr<LApplicationDescriptor> JsonSkinReader::ReadApplication() { throw std::logic_error("not read yet"); }
RCPtr<LAppSkin> JsonSkinReader::ReadAppSkinDocument(const WString&) { throw std::logic_error("not read yet"); }
RCPtr<LSkinDescriptor> JsonSkinReader::ReadControlSkinDocument(const WString&, const WString&)
{
    throw std::logic_error("not read yet");
}
ControlSkinMap JsonSkinReader::TakeControlSkinMap() { return std::move(mControlSkins); }

} // namespace QS
