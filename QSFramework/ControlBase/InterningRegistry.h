#pragma once
// The process-wide registry of one interned class of skin resources (colorizers, part
// descriptors, docked parts, non-client lists, look bases) and the protocol that keeps
// equal values one object. The entries stand in the order of T::IsLessOrEqual; a
// request either returns a registered object or registers the candidate it was given.
// Each slot's reference counts as an internal reference of its object, so the object
// leaves the registry, and dies, when its last outside holder lets go.
//
//   RCPtr<LColorizer> candidateRCPtr(new LColorizer(name, ...));   // after the refusals
//   return InterningRegistry<LColorizer>::InternNamed(candidateRCPtr);
//
// The class keeps its own refusals, order, equality and name rules, and gives the
// registry: GetName(), SetName(const WString&) (may be private), ToString(),
// HasSameValues, IsEqual, IsLess and IsLessOrEqual (each taking const T*), and names
// InterningRegistry<T> a friend so that it may raise and lower the internal count. Its
// ReleaseInternalReferences calls Withdraw. Name lookups and name checks here are exact
// (case-sensitive) whatever case rule the class's equality has.
//
// Threading: the user-interface thread only; there is no lock.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "QSFramework/Notification/NoDestructor.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LControlFactory;

namespace Interning {

// True for the names of anonymous objects, which named requests and renames refuse.
inline bool IsAnonymousName(const WString& name)
{
    return name.GetLength() > 0 && name.GetString()[0] == QSW('*');
}

// The control factory of the running application; null without one.
LControlFactory* CurrentControlFactory();

// The names of the shared documents of one kind, from the factory's getter; empty
// without an application or factory.
using SharedNamesGetter = void (LControlFactory::*)(Array<WString>&) const;
void GetSharedNames(SharedNamesGetter getter, Array<WString>& names);

// The upper bound of `candidate` among the first `count` entries of a sorted sequence,
// by IsLessOrEqual. The orders are not all strict weak ones (colours that pack alike are
// unordered), so the search keeps to these exact steps: another bisection could land
// elsewhere and find other neighbours.
template <class T, class Sequence>
uint32_t UpperBound(const Sequence& entries, uint32_t count, const T& candidate)
{
    if (count == 0 || !entries[0]->IsLessOrEqual(&candidate))
        return 0;
    if (count == 1)
        return 1;
    if (entries[count - 1]->IsLessOrEqual(&candidate))
        return count;
    if (count == 2)
        return 1;
    uint32_t low = 1;
    uint32_t high = count - 1;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (entries[middle]->IsLessOrEqual(&candidate))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace Interning

template <class T>
class InterningRegistry {
public:
    using Entries = std::vector<RCPtr<T>>;

    // The registered objects in registry order.
    static const Entries& GetEntries() { return Mutable(); }
    static uint32_t GetCount() { return static_cast<uint32_t>(Mutable().size()); }

    static uint32_t FindInsertPosition(const T& candidate)
    {
        return Interning::UpperBound(Mutable(), GetCount(), candidate);
    }

    // The first registered object with exactly that name; null when none.
    static RCPtr<T> FindByName(const WString& name)
    {
        for (const RCPtr<T>& entry : Mutable())
            if (entry->GetName().Equals(name))
                return entry;
        return nullptr;
    }

    // A named request after the class's refusals: the object registered under the
    // candidate's name when its values are the same (null when they differ); else an
    // anonymous neighbour with the same values, which takes the name where it stands;
    // else the candidate, registered.
    static RCPtr<T> InternNamed(const RCPtr<T>& candidateRCPtr)
    {
        if (RCPtr<T> namedRCPtr = FindByName(candidateRCPtr->GetName()))
            return namedRCPtr->HasSameValues(candidateRCPtr.Get()) ? namedRCPtr : nullptr;
        Entries& entries = Mutable();
        const uint32_t position = FindInsertPosition(*candidateRCPtr);
        for (uint32_t neighbour : {position - 1, position}) {
            // position - 1 wraps to a large number at 0 and is skipped.
            if (neighbour >= entries.size())
                continue;
            const RCPtr<T>& entryRCPtr = entries[neighbour];
            if (Interning::IsAnonymousName(entryRCPtr->GetName()) && entryRCPtr->HasSameValues(candidateRCPtr.Get())) {
                entryRCPtr->SetName(candidateRCPtr->GetName());
                return entryRCPtr;
            }
        }
        Insert(candidateRCPtr, position);
        return candidateRCPtr;
    }

    // An anonymous request: a neighbour of the insert position with the same values,
    // whatever its name; else the candidate, named "*" and its text form, registered.
    static RCPtr<T> InternAnonymous(const RCPtr<T>& candidateRCPtr)
    {
        Entries& entries = Mutable();
        const uint32_t position = FindInsertPosition(*candidateRCPtr);
        if (position > 0 && entries[position - 1]->HasSameValues(candidateRCPtr.Get()))
            return entries[position - 1];
        if (position < entries.size() && entries[position]->HasSameValues(candidateRCPtr.Get()))
            return entries[position];
        candidateRCPtr->SetName(WString(QSW("*")) + candidateRCPtr->ToString());
        Insert(candidateRCPtr, position);
        return candidateRCPtr;
    }

    // A request for a class without names: the registry is walked from the start while
    // its entries are less than the candidate, and an equal entry found on the way is
    // returned; else the candidate, registered.
    static RCPtr<T> InternByWalk(const RCPtr<T>& candidateRCPtr)
    {
        for (const RCPtr<T>& entryRCPtr : Mutable()) {
            if (entryRCPtr->IsEqual(candidateRCPtr.Get()))
                return entryRCPtr;
            if (!entryRCPtr->IsLess(candidateRCPtr.Get()))
                break;
        }
        Insert(candidateRCPtr, FindInsertPosition(*candidateRCPtr));
        return candidateRCPtr;
    }

    // Registers an object built outside the protocol at its insert position.
    static void Insert(const RCPtr<T>& objectRCPtr, uint32_t position)
    {
        Entries& entries = Mutable();
        entries.insert(entries.begin() + position, objectRCPtr);
        objectRCPtr->AddInternalReference();
    }

    // Takes the object out (by identity) and drops the registry's reference; false when
    // it was not registered. Its ReleaseInternalReferences calls this.
    static bool Withdraw(T& object)
    {
        Entries& entries = Mutable();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->Get() != &object)
                continue;
            // Out of the registry before the reference drops, so the registry is
            // consistent while the release runs.
            RCPtr<T> registeredRCPtr = std::move(*it);
            entries.erase(it);
            object.RemoveInternalReference();
            registeredRCPtr.Reset();
            return true;
        }
        return false;
    }

    // Every registered name (without the "*" names unless asked), then each shared
    // document name not yet listed, sorted by code unit. Returns the count.
    static uint32_t GetNames(Array<WString>& names, bool includeAnonymous, const Array<WString>& sharedNames)
    {
        std::vector<WString> collected;
        for (const RCPtr<T>& entry : Mutable())
            if (includeAnonymous || !Interning::IsAnonymousName(entry->GetName()))
                collected.push_back(entry->GetName());
        for (uint32_t i = 0; i < sharedNames.GetCount(); ++i) {
            const WString& shared = sharedNames[i];
            if (std::none_of(collected.begin(), collected.end(),
                             [&shared](const WString& name) { return name.Equals(shared); }))
                collected.push_back(shared);
        }
        std::stable_sort(collected.begin(), collected.end(),
                         [](const WString& a, const WString& b) { return a.Less(b); });
        names.RemoveAll();
        for (const WString& name : collected)
            names.Add(name);
        return names.GetCount();
    }

    // QS_E_INVALIDARG for a new name that is empty, anonymous or taken exactly (by a
    // registered object or a shared document); QS_E_FAIL when the old name is not
    // registered; else the object takes the new name where it stands.
    static Result Rename(const WString& oldName, const WString& newName, const Array<WString>& sharedNames)
    {
        Array<WString> taken;
        GetNames(taken, false, sharedNames);
        if (newName.IsEmpty() || Interning::IsAnonymousName(newName))
            return QS_E_INVALIDARG;
        for (uint32_t i = 0; i < taken.GetCount(); ++i)
            if (taken[i].Equals(newName))
                return QS_E_INVALIDARG;
        RCPtr<T> objectRCPtr = FindByName(oldName);
        if (!objectRCPtr)
            return QS_E_FAIL;
        objectRCPtr->SetName(newName);
        return QS_S_OK;
    }

    // The same two with the shared document names read from the running application's
    // control factory.
    static uint32_t GetNames(Array<WString>& names, bool includeAnonymous, Interning::SharedNamesGetter getter)
    {
        Array<WString> sharedNames;
        Interning::GetSharedNames(getter, sharedNames);
        return GetNames(names, includeAnonymous, sharedNames);
    }
    static Result Rename(const WString& oldName, const WString& newName, Interning::SharedNamesGetter getter)
    {
        Array<WString> sharedNames;
        Interning::GetSharedNames(getter, sharedNames);
        return Rename(oldName, newName, sharedNames);
    }

private:
    static Entries& Mutable()
    {
        // Never destroyed: holders in other static objects may release objects after
        // this function's statics would have gone, and the release looks the registry up.
        static Detail::NoDestructor<Entries> entries;
        return *entries;
    }
};

} // namespace QS
