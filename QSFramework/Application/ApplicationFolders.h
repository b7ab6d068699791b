#pragma once
// The application's folders by id, as its GetFolder answers them:
//   0 the program's folder (no trailing separator)
//   1 "::", the name of the program's embedded resources
//   2 the machine's shared application data, then the company, then the application's
//     own folder (GetApplicationDataFolder)
//   3 the same under the user's own application data
//   4 the user's documents folder
// Paths are native; a folder the system cannot give is the empty string, which the
// caller judges.
//
//   WString settingsFolder = QS::GetApplicationDataFolder(2, QS::Version().GetString("CompanyName"));
//
// Threading: any thread.
#include <cstdint>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// The folder every application's data lives in below the company's.
inline constexpr const WChar* kApplicationDataFolderName = QSW("{6e9aac96-aeda-4f9a-b222-13ea83facee8}");

// The folders the platform application answers: ids 0, 1 and 4, and for 2 and 3 the
// base data folders alone (the application answers those ids itself with
// GetApplicationDataFolder). Out of Range "Unknown Path ID." for any other id.
WString GetFrameworkFolder(uint32_t id);

// Ids 2 and 3: the base data folder, then the company name made a valid file name, then
// the application's folder; both levels are made when missing (a failure to make them
// is not reported: using the folder will fail). Empty when the system gives no base
// folder. Out of Range "Unknown Path ID." for any other id.
WString GetApplicationDataFolder(uint32_t id, const WString& companyName);

// Whether this user may keep the file `name` in `folder`: the folder is there and takes
// new files from them, and the file, when it is there already, may be changed by them.
// The machine's shared folder is the service's to write, so a desktop user's settings
// go elsewhere when this answers false.
bool MayKeepFileIn(const WString& folder, const WString& name);

} // namespace QS
