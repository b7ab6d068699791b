#pragma once
// Opens one address (a web page, a message to write) with the desktop's own handler.
// The address is one element of the handler's argument list, never part of a command
// line or of shell text, so nothing in it can become a second argument or a command.
// Which addresses may be opened is the caller's decision; this only starts the handler.
//
//   if (!Platform::OpenAddressWithDesktop("https://example.org/"))
//       ... the handler could not be started
//
// Threading: any thread. The handler runs on its own; it is collected in the background
// when it ends, so the caller never waits for it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Starts the desktop's handler with the address as its one argument. True when the
// handler started, not when it managed to open the address: it tells the user itself.
// False, and nothing started, for an address that holds a NUL (no argument can carry
// one: the handler would see a shorter address).
bool OpenAddressWithDesktop(std::string_view utf8Address);

// The program that OpenAddressWithDesktop starts, as the first element of its arguments.
std::string_view DesktopOpenerProgram();

// Starts a program with exactly these arguments, the first naming the program; true when
// it started.
using AddressLauncher = std::function<bool(const std::vector<std::string>& arguments)>;

// Lets a test see the arguments in place of starting anything; an empty launcher gives
// the system's own back.
void SetAddressLauncherForTests(AddressLauncher launcher);

} // namespace Platform
