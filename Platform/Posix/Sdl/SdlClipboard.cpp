#include "Platform/Posix/Sdl/SdlClipboard.h"

#include <utility>

namespace Platform {

SdlClipboard::SdlClipboard(std::function<void(WindowHandle)> sendDestroy) : mSendDestroy(std::move(sendDestroy)) {}

uint32_t SdlClipboard::GetSequenceNumber() const { return mSequence; }
bool SdlClipboard::IsFormatAvailable(uint32_t /*format*/) { return false; }
bool SdlClipboard::Open(WindowHandle /*owner*/) { return false; }
bool SdlClipboard::Close() { return false; }
bool SdlClipboard::Empty() { return false; }
bool SdlClipboard::SetData(uint32_t /*format*/, const std::vector<uint8_t>* /*data*/) { return false; }
bool SdlClipboard::GetData(uint32_t /*format*/, std::vector<uint8_t>& /*out*/) { return false; }
void SdlClipboard::OnClipboardUpdate() {}
void SdlClipboard::OnWindowDestroyed(WindowHandle /*window*/) {}

} // namespace Platform
