#pragma once
// A copy of the device-instance records that a program outside the suite (an
// installer, say) may leave beside them. At every start, before anything else, the
// service copies it back over the live records and deletes it.
//
//   Software\Trevoxa\Audio\Drivers\SettingsBackup_{6e9aac96-...}\<product digits>\Instances\...
//
// Only each product's "Instances" tree is restored; values are copied as stored (type
// and bytes), so values the suite does not know survive the round trip unchanged.
// Live values the backup lacks stay; live values it holds are overwritten.
#include "QSFramework/ObjectBase/Result.h"

namespace Obrelle {

// QS_S_FALSE when there was no backup; QS_E_FAIL when a copy failed or the backup could
// not be deleted (it is then restored again at the next start).
QS::Result RestoreSettingsBackup();

} // namespace Obrelle
