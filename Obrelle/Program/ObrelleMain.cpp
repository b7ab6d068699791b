// The monitor service's program: run by the service manager without arguments, or by
// an administrator with "/install" or "/uninstall".
#include <memory>
#include <string>

#include "Obrelle/Common/Obrelle.h"
#include "Platform/DebugOutput.h"

int main(int argc, char** argv)
{
    std::unique_ptr<Obrelle::Obrelle> service;
    try {
        service = std::make_unique<Obrelle::Obrelle>();
    } catch (...) {
        Platform::WriteDebugOutput("Error: Failed to create Obrelle singleton!\n");
        return 8;
    }
    // The argument text as one line, so it splits the same way wherever it came from.
    std::string arguments;
    for (int i = 1; i < argc; ++i)
        arguments += (i > 1 ? " " : "") + std::string(argv[i]);
    try {
        return Obrelle::RunServiceProgram(*service, argc > 1, arguments);
    } catch (...) {
        Platform::WriteDebugOutput("Error: the service ended on an unexpected failure\n");
        return static_cast<int>(Obrelle::kErrorInvalidFunction);
    }
}
