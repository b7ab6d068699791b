#pragma once
// The notifications that several standard controls send or hear from their parts, named
// once for all of them.
#include "QSFramework/ObjectBase/WideChar.h"

namespace QS::ControlNotificationIds {

inline constexpr const WChar* kLeftClickId = QSW("NID_LEFT_CLICK");
inline constexpr const WChar* kValueChangeId = QSW("NID_VALUE_CHANGE");
inline constexpr const WChar* kSelectionChangeId = QSW("NID_SELECTION_CHANGE");
inline constexpr const WChar* kHoverChangeId = QSW("NID_HOVER_CONDITION_CHANGE");
inline constexpr const WChar* kLeftDragChangeId = QSW("NID_LEFT_DRAG_CONDITION_CHANGE");
inline constexpr const WChar* kMouseMoveId = QSW("NID_MOUSE_MOVE");
inline constexpr const WChar* kItemActivatedId = QSW("NID_ITEM_ACTIVATED");
inline constexpr const WChar* kItemEditedId = QSW("NID_ITEM_EDITED");

} // namespace QS::ControlNotificationIds
