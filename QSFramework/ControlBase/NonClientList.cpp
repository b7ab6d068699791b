/*
 * Builds immutable lists of docked parts and shares them through an interning registry. Both
 * creation paths construct a complete candidate first and pass it to the registry, so the object a
 * caller gets back may be an earlier list instead of the candidate. The constructor puts the parts
 * in order, and the comparisons then work place by place on that order. The list without name or
 * parts is kept apart from the registry, and lookups that miss there can fall back to the current
 * control factory.
 */
#include "QSFramework/ControlBase/NonClientList.h"

#include <algorithm>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Notification/NoDestructor.h"

namespace QS {

namespace {

using ListRegistry = InterningRegistry<LNonClientList>;

RCPtr<LNonClientList> LoadSharedNonClientList(const WString& name)
{
    // Without a current factory there is nowhere to load from, so the lookup ends in null.
    LControlFactory* factory = Interning::CurrentControlFactory();
    return factory != nullptr ? factory->LoadSharedNonClientList(name) : nullptr;
}

} // namespace

LNonClientList::LNonClientList(const WString& name, std::span<const RCPtr<LDockedPart>> parts) : mName(name)
{
    for (const RCPtr<LDockedPart>& partRCPtr : parts) {
        // IsLess and ToString dereference each stored part without a check, so no null may get
        // into mParts.
        if (!partRCPtr)
            continue;
        // The search relies on mParts being in order already, which holds because each part goes
        // in at its sorted place. A part given twice is stored twice: {A, A} has two entries and
        // differs from {A}.
        const uint32_t position =
            Interning::UpperBound(mParts, static_cast<uint32_t>(mParts.size()), *partRCPtr);
        mParts.insert(mParts.begin() + position, partRCPtr);
    }
}

const RCPtr<LNonClientList>& LNonClientList::EmptyList()
{
    // Held for the whole process and never destroyed: looks in other static objects
    // may still refer to it while the process ends.
    static Detail::NoDestructor<RCPtr<LNonClientList>> emptyList(
        RCPtr<LNonClientList>(new LNonClientList(WString(), {})));
    return *emptyList;
}

RCPtr<LNonClientList> LNonClientList::CreateNamed(const WString& name, std::span<const RCPtr<LDockedPart>> parts)
{
    if (Interning::IsAnonymousName(name))
        return nullptr;
    RCPtr<LNonClientList> candidateRCPtr(new LNonClientList(name, parts));
    if (name.IsEmpty()) {
        // The empty name belongs to EmptyList alone, so nothing is registered under it.
        const RCPtr<LNonClientList>& emptyRCPtr = EmptyList();
        // Nulls are gone from the candidate by now, so a span holding nothing but nulls also
        // yields EmptyList.
        if (candidateRCPtr->HasSameValues(emptyRCPtr.Get()) && name.Compare(emptyRCPtr->GetName(), false) == 0)
            return emptyRCPtr;
        return nullptr;
    }
    return ListRegistry::InternNamed(candidateRCPtr);
}

RCPtr<LNonClientList> LNonClientList::Create(std::span<const RCPtr<LDockedPart>> parts)
{
    return ListRegistry::InternAnonymous(RCPtr<LNonClientList>(new LNonClientList(WString(), parts)));
}

RCPtr<LNonClientList> LNonClientList::Find(const WString& name, bool loadShared)
{
    RCPtr<LNonClientList> listRCPtr = ListRegistry::FindByName(name);
    if (!listRCPtr && loadShared)
        return LoadSharedNonClientList(name);
    return listRCPtr;
}

uint32_t LNonClientList::GetNames(Array<WString>& names, bool includeAnonymous)
{
    return ListRegistry::GetNames(names, includeAnonymous, &LControlFactory::GetSharedNonClientListNames);
}

Result LNonClientList::Rename(const WString& oldName, const WString& newName)
{
    return ListRegistry::Rename(oldName, newName, &LControlFactory::GetSharedNonClientListNames);
}

uint32_t LNonClientList::GetRegisteredCount()
{
    return ListRegistry::GetCount();
}

uint32_t LNonClientList::FindInsertPosition(const LNonClientList& list)
{
    return ListRegistry::FindInsertPosition(list);
}

bool LNonClientList::HasSameValues(const LNonClientList* other) const
{
    if (other == nullptr || mParts.size() != other->mParts.size())
        return false;
    // Parts are compared by address: two separate part objects with the same content make the
    // lists different.
    for (size_t i = 0; i < mParts.size(); ++i)
        if (mParts[i].Get() != other->mParts[i].Get())
            return false;
    return true;
}

bool LNonClientList::IsEqual(const LNonClientList* other) const
{
    return HasSameValues(other) && mName.Compare(other->mName, false) == 0;
}

bool LNonClientList::IsLess(const LNonClientList* other) const
{
    if (other == nullptr)
        return false;
    // The count outranks the content: any list of two parts comes before any list of three.
    if (mParts.size() != other->mParts.size())
        return mParts.size() < other->mParts.size();
    for (size_t i = 0; i < mParts.size(); ++i) {
        if (mParts[i]->IsLess(other->mParts[i].Get()))
            return true;
        // Only the same object in both lists lets the loop go on; the first differing place
        // decides. With B before C, {A, C} against {A, B} passes A, finds C not less than B, and
        // answers false.
        if (mParts[i].Get() != other->mParts[i].Get())
            return false;
    }
    return mName.Compare(other->mName, false) < 0;
}

bool LNonClientList::IsLessOrEqual(const LNonClientList* other) const
{
    return IsEqual(other) || IsLess(other);
}

WString LNonClientList::ToString() const
{
    std::vector<WString> texts;
    texts.reserve(mParts.size());
    for (const RCPtr<LDockedPart>& partRCPtr : mParts)
        texts.push_back(partRCPtr->ToString());
    // Sorting makes the result independent of the stored order: texts "b" and "a" give "ab".
    std::stable_sort(texts.begin(), texts.end(), [](const WString& a, const WString& b) { return a.Less(b); });
    WString joined;
    for (const WString& text : texts)
        joined.Append(text);
    return joined;
}

Result LNonClientList::ReleaseInternalReferences()
{
    // The registry lets go of the list first, while its name and parts are still intact, and the
    // base class then does its own release.
    ListRegistry::Withdraw(*this);
    return LRefCountedObject::ReleaseInternalReferences();
}

} // namespace QS
