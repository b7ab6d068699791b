#pragma once
// The window system on the display: SDL2 drives the windows, the input, the cursors,
// message boxes, the clipboard and dropped files, on the user-interface thread only.
// The loop waits on the X connection and a wake-up counter that posts from any thread
// bump; timers bound the wait.
//
//   std::string why;
//   std::unique_ptr<Platform::IWindowSystem> system = Platform::CreateSdlWindowSystem("MainWindowClass", why);
//   if (!system) { report why; }
//   Platform::InstallWindowSystem(system.get());
//   ... run the program ...
//   Platform::InstallWindowSystem(nullptr);
//
// The X11 class hint of every window is `className`, the main window class name.
//
// Threading: the thread that creates it owns it; PostWindowMessage and PostQuit may be
// called from any thread.
#include <memory>
#include <string>

#include "Platform/WindowSystem.h"

namespace Platform {

// Null when no display can be opened; `error` then says why.
std::unique_ptr<IWindowSystem> CreateSdlWindowSystem(const std::string& className, std::string& error);

} // namespace Platform
