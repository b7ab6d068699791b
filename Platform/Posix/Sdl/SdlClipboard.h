#pragma once
// The system clipboard through SDL: its text (UTF-8 on X11 stands for both text
// formats), the sequence number that every clipboard change moves, and the private
// marker of a value only this program's cache holds (the clipboard claimed with no
// text). The window system forwards its clipboard calls here and reports each
// clipboard-change event.
//
//   SdlClipboard clipboard([&](WindowHandle window) { send kMessageDestroyClipboard; });
//   clipboard.Open(mainWindow); clipboard.Empty();
//   clipboard.SetData(kClipboardUnicodeText, &utf16); clipboard.Close();
//
// SDL reports only other programs' changes as clipboard-change events, not this
// program's own writes; so an event always means another program took the clipboard,
// and our own writes move the sequence number here, at once. Where the X server tells
// of every change of owner, the window system passes those notices on too, and the
// number then moves only on a change, also while another program holds the clipboard.
//
// Threading: the user-interface thread.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "Platform/WindowSystem.h"

namespace Platform {

class SdlClipboard {
public:
    // `sendDestroy` hands kMessageDestroyClipboard to a window at once.
    explicit SdlClipboard(std::function<void(WindowHandle)> sendDestroy);

    // Without the owner notices, while another program holds the clipboard every call
    // answers a new number: SDL tells of a change only when the clipboard is taken from
    // this program, not when one other program's copy replaces another's, so any read
    // may find new content.
    uint32_t GetSequenceNumber();
    bool IsFormatAvailable(uint32_t format);
    bool Open(WindowHandle owner);
    bool Close();
    bool Empty();
    bool SetData(uint32_t format, const std::vector<uint8_t>* data);
    bool GetData(uint32_t format, std::vector<uint8_t>& out);

    // An SDL clipboard-update event: another program changed the clipboard.
    void OnClipboardUpdate();
    // The window went: it owns nothing any more.
    void OnWindowDestroyed(WindowHandle window);

    // From now on every change of the clipboard's owner is told through OnOwnerChanged.
    // `ownerNow` reads the owner, so that the notices of our own writes are known as
    // ours.
    void FollowOwnerChanges(std::function<unsigned long()> ownerNow);
    // The clipboard has a new owner (an X window; 0 when the last one went).
    void OnOwnerChanged(unsigned long owner);

private:
    std::function<void(WindowHandle)> mSendDestroy;
    uint32_t mSequence = 1;
    bool mOpen = false;
    WindowHandle mOpenOwner = nullptr;
    WindowHandle mOwner = nullptr;
    // What this program put on the clipboard since it was last emptied, and whether it
    // was emptied in the current open (so that Close clears it when nothing was put).
    std::map<uint32_t, std::vector<uint8_t>> mPending;
    bool mEmptiedInOpen = false;
    // The private marker is on the clipboard: this program holds it with no text.
    bool mClaimed = false;
    // This program holds the clipboard: emptied by it and not taken since.
    bool mHeld = false;
    std::function<unsigned long()> mOwnerNow;
    // The X window that SDL owns the clipboard with, as seen after our last write.
    unsigned long mOwnOwner = 0;

    void NoteOwnWrite();
};

} // namespace Platform
