#include "QSFramework/ControlBase/JsonSkinDocuments.h"

#include <stdexcept>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"

namespace QS {

bool ControlSkinKey::operator<(const ControlSkinKey&) const { return false; }
nlohmann::json ParseSkinDocument(std::span<const uint8_t> bytes)
{
    return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, true, false);
}
Result LoadApplicationDocument(RCPtr<LApplicationDescriptor>&, ControlSkinMap&, const WString&, const WString&)
{
    return QS_E_FAIL;
}
Result LoadAppSkinDocument(RCPtr<LAppSkin>&, const WString&, const WString&) { return QS_E_FAIL; }
Result LoadSeparateControlSkin(RCPtr<LSkinDescriptor>&, const WString&, const WString&, const WString&,
                               const Array<WString>&, SeparateSkinCache&)
{
    return QS_E_FAIL;
}
WString ResolveApplicationDocumentPath(const WString&, const WString&) { return WString(); }
WString ResolveAppSkinDocumentPath(const WString&, const WString&) { return WString(); }
WString ResolveImageDocumentPath(const WString&, const WString&) { return WString(); }
WString SkinDocumentStem(const WString&) { return WString(); }
std::vector<uint8_t> ReadFileBytes(const WString&) { throw std::runtime_error("failed to read file"); }
void ListFilesWithExtension(const WString&, const WString&, bool, Array<WString>& names) { names.RemoveAll(); }

} // namespace QS
