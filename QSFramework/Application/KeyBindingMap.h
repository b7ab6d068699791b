#pragma once
// Ties key codes to notification ids: the hot keys of the application, of a root window
// and of a control. Each id keeps its keys in the order they were bound, and no two ids
// ever hold matching keys, so a key finds at most one id.
//
//   KeyBindingMap map;
//   map.LoadFromProperties(tableRCPtr, QSW("GHK"));      // "GHK.NID_APP_EXIT_REQ" = "Alt+VKEY_F4"
//   const WChar* id = map.FindIdForKey(keyParam.GetKeyCode());
//   if (*id != 0)
//       ...                                               // id is the interned NID_APP_EXIT_REQ
//
// Keys match on their code word alone (side bits and the previous state never count):
// a code with a virtual key, and the empty code, only matches an equal code; a
// character binding also fires with Ctrl or Shift held, but not with Alt.
//
// Threading: the user-interface thread only; the map has no lock.
#include <map>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class KeyBindingMap {
public:
    // Whether a key k fires a binding of the key bound.
    static bool Matches(uint32_t boundCode, uint32_t code);

    // QS_E_INVALIDARG, the map unchanged, when the key matches a key already bound to
    // any id (a key stays with the first id it was bound to) or the id is null or
    // empty; otherwise the key is appended to the id's keys and QS_S_OK.
    Result Bind(const KeyCode& key, const WChar* idText);

    // The interned id bound to a matching key, or an empty text (never null) when no
    // binding matches. Compare it with an interned id by pointer, or test `*id == 0`.
    const WChar* FindIdForKey(const KeyCode& key) const;
    // True when the id is not empty and has keys bound.
    bool IsBound(const WChar* idText) const;
    // A copy of the id's keys in binding order; empty for an empty or unbound id.
    Array<KeyCode> GetKeys(const WChar* idText) const;

    // Binds every entry of the table whose id begins with the prefix and a dot
    // (case-sensitive; "GHK" for global and window hot keys, "LHK" for a control's
    // own): the part of the entry's id after its last dot is the notification id, and
    // its text in the table's locale the key text. Entries are taken in id order and a
    // refused binding is skipped, so of two entries with matching keys the first wins.
    // QS_E_INVALIDARG for a null table, else QS_S_OK.
    Result LoadFromProperties(const ConstRCPtr<LStringTable>& tableRCPtr, const WChar* prefix);

    bool IsEmpty() const { return mBindings.empty(); }

    // Removes every binding, for a control tree that is about to be replaced.
    void Clear() { mBindings.clear(); }

private:
    // Keyed by the interned id pointer: the order is arbitrary but stable within a run,
    // and since no two ids hold matching keys, it decides nothing a caller can see.
    std::map<const WChar*, Array<KeyCode>> mBindings;
};

} // namespace QS
