// What the suite's installer leaves in the machine's registry, written into the state
// root in force for the demonstration:
//   koldivant-demo-setup <installation folder>
// The folder holds the server and the client library. The service and the client
// library start the server from there, the panel's binding loads the library from
// there, and the panel's device view shows the package's version from the drivers
// key's product code and that product's uninstall record.
#include <cstdio>
#include <string>

#include "Obrelle/Common/ProgramLaunches.h"
#include "Platform/Process.h"
#include "tools/demo/InstallerRecords.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: koldivant-demo-setup <installation folder>\n");
        return 2;
    }
    const QS::WString drivers = Demo::DriversKeyPath();
    const bool written =
        Demo::SetMachineText(drivers, QS::LissekInterface::kSoftwarePathValue, argv[1]) &&
        Demo::SetMachineText(drivers, QSW("DriverInterface"),
                             std::string(Obrelle::kServerProgramName) + Platform::kProgramFileSuffix) &&
        Demo::SetMachineText(drivers, QS::LissekInterface::kLibraryNameValue, "libLissek.so") &&
        Demo::WriteVersionRecords();
    if (!written)
        std::fprintf(stderr, "koldivant-demo-setup: cannot write the installation's records\n");
    return written ? 0 : 1;
}
