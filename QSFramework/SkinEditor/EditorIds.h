#pragma once
// Values the skin editor's dialogs and panels share: the notifications they hear from
// their children, the message-box styles they ask for and the answers they compare with
// (the Windows system's values), and the two directions a panel animates in.
#include <cstdint>

#include "QSFramework/ObjectBase/WideChar.h"

namespace QS::EditorIds {

inline constexpr const WChar* kValueChange = QSW("NID_VALUE_CHANGE");
inline constexpr const WChar* kSelectionChange = QSW("NID_SELECTION_CHANGE");
inline constexpr const WChar* kLeftClick = QSW("NID_LEFT_CLICK");
inline constexpr const WChar* kItemRightClick = QSW("NID_ITEM_RIGHT_CLICK");
inline constexpr const WChar* kGotoChild = QSW("NID_MENU_GOTO_CHILD");

inline constexpr uint32_t kMessageBoxYesNoCancel = 3;
inline constexpr uint32_t kMessageBoxYesNo = 4;
inline constexpr uint32_t kMessageBoxError = 16;
inline constexpr int32_t kAnswerCancel = 2;
inline constexpr int32_t kAnswerYes = 6;
inline constexpr int32_t kAnswerNo = 7;

inline constexpr uint32_t kHorizontal = 0;
inline constexpr uint32_t kVertical = 1;

} // namespace QS::EditorIds
