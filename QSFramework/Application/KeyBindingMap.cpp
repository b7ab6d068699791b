/*
 * Keeps lists of keys under interned notification ids and finds the id for a pressed key by
 * scanning them. Loading from a string table parses each suitable entry and passes it to Bind,
 * which looks the key up first and refuses one that already matches; that check keeps lookups
 * unambiguous. Ids are interned before they are used as map keys, since the map compares pointers
 * and not text.
 */
#include "QSFramework/Application/KeyBindingMap.h"

#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

bool IsEmptyText(const WChar* text)
{
    return text == nullptr || *text == 0;
}

// -1 when the text has no dot.
int32_t LastDot(const WString& text)
{
    for (int32_t i = text.GetLength() - 1; i >= 0; --i) {
        if (text.GetString()[i] == u'.')
            return i;
    }
    return -1;
}

} // namespace

bool KeyBindingMap::Matches(uint32_t boundCode, uint32_t code)
{
    constexpr uint32_t kExactOnly = KeyCode::kVirtualKeyMask | KeyCode::kNone;
    if (((boundCode | code) & kExactOnly) != 0)
        return boundCode == code;
    // A typed character may come with Ctrl or Shift held; the binding fires either way.
    constexpr uint32_t kIgnored = KeyCode::kCtrl | KeyCode::kShift;
    // Alt and the remaining bits still count: a bound "A" fires for Ctrl with the same character,
    // but not for Alt with it.
    return (boundCode & ~kIgnored) == (code & ~kIgnored);
}

Result KeyBindingMap::Bind(const KeyCode& key, const WChar* idText)
{
    if (*FindIdForKey(key) != 0)
        return QS_E_INVALIDARG;
    if (IsEmptyText(idText))
        return QS_E_INVALIDARG;
    // The only place a list is created, and a key goes in at once, so no id has an empty list;
    // IsBound relies on this.
    mBindings[InternNotificationId(idText)].Add(key);
    return QS_S_OK;
}

const WChar* KeyBindingMap::FindIdForKey(const KeyCode& key) const
{
    for (const auto& [id, keys] : mBindings) {
        // The latest binding first.
        for (uint32_t i = keys.GetCount(); i > 0; --i) {
            if (Matches(keys[i - 1].code, key.code))
                return id;
        }
    }
    return QSW("");
}

bool KeyBindingMap::IsBound(const WChar* idText) const
{
    if (IsEmptyText(idText))
        return false;
    return mBindings.contains(InternNotificationId(idText));
}

Array<KeyCode> KeyBindingMap::GetKeys(const WChar* idText) const
{
    if (IsEmptyText(idText))
        return {};
    const auto found = mBindings.find(InternNotificationId(idText));
    return found == mBindings.end() ? Array<KeyCode>() : found->second;
}

Result KeyBindingMap::LoadFromProperties(const ConstRCPtr<LStringTable>& tableRCPtr, const WChar* prefix)
{
    if (!tableRCPtr)
        return QS_E_INVALIDARG;
    WString pattern(prefix == nullptr ? QSW("") : prefix);
    pattern.AppendChar(u'.');
    Array<LStringTable::IdAndText> strings;
    tableRCPtr->GetAllStrings(strings);
    for (uint32_t i = 0; i < strings.GetCount(); ++i) {
        const WString& entryId = strings[i].first;
        if (!entryId.StartsWith(pattern))
            continue;
        // With the prefix GHK, "GHK.Main.NID_X" yields "NID_X": parts between the prefix and the
        // last dot are dropped.
        const WString id = entryId.MidFrom(LastDot(entryId) + 1);
        const KeyCode key = KeyCode::Parse(strings[i].second);
        if ((key.code & KeyCode::kNone) == 0)
            (void)Bind(key, id.GetString()); // a refused key stays with the entry that came first
    }
    return QS_S_OK;
}

} // namespace QS
