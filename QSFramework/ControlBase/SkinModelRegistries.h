#pragma once
// One question over every process-wide registry of the skin model: does any of them
// still hold an entry? Each interned or self-registering class of the model leaves its
// registry when the last outside reference goes, so after a test has dropped everything
// it made, every registry must be empty. Tests ask this in their fixtures' TearDown;
// each new registry of the model is added to the check.
//
//   EXPECT_TRUE(QS::SkinModelRegistriesAreEmpty()) << QS::DescribeSkinModelRegistries();
//
// Threading: the user-interface thread only.
#include <string>

namespace QS {

bool SkinModelRegistriesAreEmpty();
// The registries that still hold entries, with their counts, for a failure message;
// empty when all are empty.
std::string DescribeSkinModelRegistries();

} // namespace QS
