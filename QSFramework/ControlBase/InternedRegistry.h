#pragma once
// The process-wide register of one interned class of the skin model: one object per
// text, kept sorted by text so that a lookup is a bisection. Each registered object
// counts the registry's reference as internal, so it leaves the registry, and dies,
// when its last outside holder lets go.
//
//   RCPtr<LSkinIdentifier> idRCPtr = InternedRegistry<LSkinIdentifier>::Intern(candidateRCPtr);
//
// T has GetText() and names InternedRegistry<T> a friend, which raises and lowers its
// internal count. The registry holds plain pointers, each with the reference it took:
// a new text moves the sorted tail along by one, and pointers move as one block where
// counted pointers would be moved one by one, which for a registry of thousands was
// most of the cost of a miss. Threading: the user-interface thread only; there is no lock.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "QSFramework/Notification/NoDestructor.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

template <class T>
class InternedRegistry {
public:
    // The registered object with the candidate's text, or else the candidate, now
    // registered.
    static RCPtr<T> Intern(const RCPtr<T>& candidateRCPtr)
    {
        Entries& entries = GetEntries();
        auto position = LowerBound(entries, candidateRCPtr->GetText());
        if (position != entries.end() && (*position)->GetText().Equals(candidateRCPtr->GetText()))
            return RCPtr<T>(*position);
        entries.insert(position, candidateRCPtr.Get());
        candidateRCPtr->AddRef(); // the registry's own, given back in Withdraw
        candidateRCPtr->AddInternalReference();
        return candidateRCPtr;
    }

    // Takes the object out; its ReleaseInternalReferences calls this.
    static void Withdraw(T& object)
    {
        Entries& entries = GetEntries();
        auto position = LowerBound(entries, object.GetText());
        // Equal texts never stand twice, but compare the object: only this one may leave.
        if (position == entries.end() || *position != &object)
            return;
        // Out of the registry before the reference drops, so the registry is consistent
        // while the release runs.
        entries.erase(position);
        object.RemoveInternalReference();
        object.Release();
    }

    static uint32_t GetCount() { return static_cast<uint32_t>(GetEntries().size()); }

    using Entries = std::vector<T*>;
    // The registered objects in registry order, for the tests of that order.
    static const Entries& GetRegistered() { return GetEntries(); }

private:

    static Entries& GetEntries()
    {
        // Never destroyed: holders in other static objects may release objects after
        // this function's statics would have gone, and the release looks the registry up.
        static Detail::NoDestructor<Entries> entries;
        return *entries;
    }

    static typename Entries::iterator LowerBound(Entries& entries, const WString& text)
    {
        return std::lower_bound(entries.begin(), entries.end(), text,
                                [](const T* entry, const WString& probe) { return entry->GetText().Less(probe); });
    }
};

} // namespace QS
