#pragma once
// A log of text entries that several threads append to, read as a whole by the test.
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

class EntryLog {
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mEntries.push_back(entry);
    }
    std::vector<std::string> Entries() const
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mEntries;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(mLock);
        mEntries.clear();
    }

private:
    mutable std::mutex mLock;
    std::vector<std::string> mEntries;
};

} // namespace TestSupport
