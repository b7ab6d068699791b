#pragma once
// A locale whose decimal point is a comma, for the numeric category only, made for the
// test with the system's locale compiler (present wherever the C library is) in a folder
// the test owns; the variables and the process's locale are given back when this goes.
// Active() is false where no locale compiler could make it (tools/run installs the
// locale sources it needs): the test then skips, and fails in CI.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/Platform/ScopedVariables.h"

namespace TestSupport {

class CommaDecimalLocale {
public:
    explicit CommaDecimalLocale(const std::filesystem::path& folder)
    {
        const std::filesystem::path source = folder / "comma-source";
        std::ofstream(source, std::ios::binary) << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                                                   "grouping 3;3\nEND LC_NUMERIC\n";
        // -c: the other categories are missing on purpose, which the compiler warns of.
        const std::string command = "localedef -c -i '" + source.string() + "' '" + (folder / "comma").string() +
                                    "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1 || !std::filesystem::exists(folder / "comma" / "LC_NUMERIC"))
            return;
        mVariables.Set("LOCPATH", folder.string());
        mPrevious = std::setlocale(LC_NUMERIC, nullptr);
        mActive = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    }
    ~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, mPrevious.c_str()); }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool Active() const { return mActive; }

private:
    ScopedVariables mVariables;
    std::string mPrevious = "C";
    bool mActive = false;
};

} // namespace TestSupport
