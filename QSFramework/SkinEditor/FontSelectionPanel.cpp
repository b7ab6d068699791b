#include "QSFramework/SkinEditor/FontSelectionPanel.h"

namespace QS {

LFontSelectionPanel::LFontSelectionPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LFontSelectionPanel::~LFontSelectionPanel() = default;

} // namespace QS
