#pragma once
// A test that this machine cannot run (no network namespace, no locale compiler) skips
// with the reason; in CI (CI=true), whose machine is set up for every test, the same
// test fails instead, so a missing package or right never hides a behaviour there.
//
//   if (!locale.Active())
//       QS_SKIP_OR_FAIL_IN_CI("no locale compiler to make a comma-decimal locale with");
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace TestSupport {

inline bool InCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

} // namespace TestSupport

// The reason is anything GoogleTest's messages take ("the disk: " << why); returns from
// the test.
#define QS_SKIP_OR_FAIL_IN_CI(reason)                                                                                  \
    do {                                                                                                               \
        if (::TestSupport::InCi())                                                                                     \
            GTEST_FAIL() << "CI machines are set up for this test, yet: " << reason;                                   \
        else                                                                                                           \
            GTEST_SKIP() << reason;                                                                                    \
    } while (false)
