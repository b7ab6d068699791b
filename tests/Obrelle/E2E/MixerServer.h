#pragma once
// Whether the first mixer's server listens yet, for the service's end-to-end tests.
#include <filesystem>
#include <string>

#include "Lissek/ClientTestSupport.h"
#include "Lissek/Common/DeviceIdString.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Platform/NamedPipe.h"

namespace TestSupport {

// Whether the first mixer's server has made its command pipe. A client that comes before
// it may start a server of its own (the library does when it finds none), so a test that
// counts servers waits for this first.
inline bool MixerServerListens()
{
    const QS::WString id = ClientTest::MixerIdentifier(1).GetDeviceIdString();
    std::string path;
    return Platform::PipePath(QS::CommandPipeName(QS::SanitizeDeviceId(id)).GetString(), path) &&
           std::filesystem::exists(path);
}

} // namespace TestSupport
