#include "QSFramework/ControlBase/SkinDescriptor.h"

#include <algorithm>
#include <vector>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/Notification/NoDestructor.h"

namespace QS {

namespace {
using Registry = std::vector<RCPtr<LSkinDescriptor>>;

Registry& GetRegistry()
{
    // Never destroyed: holders in other static objects may release skins after this
    // function's statics would have gone, and the release looks the registry up.
    static Detail::NoDestructor<Registry> registry;
    return *registry;
}

// Inserts the name at its place in an ascending list that holds each name once.
void InsertSortedUnique(Array<WString>& names, const WString& name)
{
    if (name.IsEmpty())
        return;
    uint32_t low = 0;
    uint32_t high = names.GetCount();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (names[middle].Less(name))
            low = middle + 1;
        else
            high = middle;
    }
    if (low < names.GetCount() && names[low].Equals(name))
        return;
    names.InsertAt(low, name);
}
} // namespace

LSkinDescriptor::LSkinDescriptor(const WString& skinName, const WString& ownerName,
                                 const RCPtr<LControlIdentifier>& controlIdentifierRCPtr)
    : mSkinIdentifierRCPtr(LSkinIdentifier::Get(ownerName, skinName)),
      mControlIdentifierRCPtr(controlIdentifierRCPtr),
      mChildrenRCPtr(new ControlDescriptorList)
{
    // The registry's reference is counted before any outside holder takes the skin,
    // so the first outside release already finds one internal reference.
    GetRegistry().push_back(RCPtr<LSkinDescriptor>(this));
    AddInternalReference();
}

LSkinDescriptor::~LSkinDescriptor() = default;

RCPtr<LSkinDescriptor> CreateSkinDescriptor(const WString& skinName, const WString& ownerName,
                                            const WString& identifierOwner, const WString& identifierSkin,
                                            const WString& identifierName)
{
    RCPtr<LControlIdentifier> identifierRCPtr;
    if (!identifierSkin.IsEmpty())
        identifierRCPtr = LControlIdentifier::Get(identifierOwner, identifierSkin, identifierName);
    return RCPtr<LSkinDescriptor>(new LSkinDescriptor(skinName, ownerName, identifierRCPtr));
}

RCPtr<LSkinDescriptor> LSkinDescriptor::CopyAs(const WString& skinName, bool baseOnly) const
{
    RCPtr<LSkinDescriptor> copyRCPtr(
        new LSkinDescriptor(skinName.IsEmpty() ? GetSkinName() : skinName, GetOwnerName(), mControlIdentifierRCPtr));
    // A list of new entries, so the copy's overrides can be edited without touching this
    // skin's looks; the list keeps its name and each entry its base, named or anonymous.
    RCPtr<LookDescriptorList> looksRCPtr(new LookDescriptorList(mLooksRCPtr ? mLooksRCPtr->GetName() : WString()));
    if (mLooksRCPtr)
        for (const RCPtr<LLookDescriptor>& entryRCPtr : *mLooksRCPtr)
            looksRCPtr->Add(entryRCPtr ? entryRCPtr->Copy(!baseOnly) : RCPtr<LLookDescriptor>());
    copyRCPtr->mLooksRCPtr = looksRCPtr;
    copyRCPtr->mChildrenRCPtr = mChildrenRCPtr;
    // Where the skin is stored and the suffixes its document is found by go with it: a
    // copy saved without them would move into the application document, or under
    // another key.
    copyRCPtr->mStoredSeparately = mStoredSeparately;
    copyRCPtr->mIntegerSlot = mIntegerSlot;
    copyRCPtr->mStringList = mStringList;
    return copyRCPtr;
}

Result LSkinDescriptor::ReplaceLook(const ConstRCPtr<LookDescriptorList>& looksRCPtr)
{
    if (!looksRCPtr)
        return QS_E_INVALIDARG;
    if (!mLooksRCPtr)
        return QS_S_OK;
    const LookDescriptorList& given = *looksRCPtr;
    for (uint32_t index = 0; index < mLooksRCPtr->GetCount(); ++index) {
        const RCPtr<LLookDescriptor>& entryRCPtr = (*mLooksRCPtr)[index];
        if (!entryRCPtr)
            continue;
        if (index < given.GetCount() && given[index]) {
            const LLookDescriptor& source = *given[index];
            entryRCPtr->SetOverrides(source.GetClientPartOverride(), source.GetNonClientListOverride(),
                                     source.GetTextOverride());
        } else {
            entryRCPtr->SetOverrides(nullptr, nullptr, nullptr);
        }
    }
    return QS_S_OK;
}

void LSkinDescriptor::SetSkinIdentifier(const RCPtr<LSkinIdentifier>& skinIdentifierRCPtr)
{
    if (skinIdentifierRCPtr)
        mSkinIdentifierRCPtr = skinIdentifierRCPtr;
}

Result LSkinDescriptor::SetControlIdentifier(const RCPtr<LControlIdentifier>& controlIdentifierRCPtr)
{
    if (!controlIdentifierRCPtr)
        return QS_E_INVALIDARG;
    mControlIdentifierRCPtr = controlIdentifierRCPtr;
    return QS_S_OK;
}

ControlDescriptorList& LSkinDescriptor::MutableChildren()
{
    if (mChildrenRCPtr->GetRefCount() > 1) {
        RCPtr<ControlDescriptorList> ownRCPtr(new ControlDescriptorList);
        ownRCPtr->Assign(*mChildrenRCPtr);
        mChildrenRCPtr = ownRCPtr;
    }
    return *mChildrenRCPtr;
}

Result LSkinDescriptor::SetChildren(const RCPtrArray<LControlDescriptor>& children)
{
    // Taken before the list is cleared: the given list may be this skin's own.
    std::vector<RCPtr<LControlDescriptor>> entries;
    entries.reserve(children.GetCount());
    for (uint32_t index = 0; index < children.GetCount(); ++index)
        entries.push_back(children[index]);
    ControlDescriptorList& own = MutableChildren();
    own.RemoveAll();
    for (const RCPtr<LControlDescriptor>& entry : entries)
        own.Add(entry);
    return QS_S_OK;
}

int32_t LSkinDescriptor::FindChild(const WString& name) const
{
    const ControlDescriptorList& children = *mChildrenRCPtr;
    for (uint32_t index = children.GetCount(); index-- > 0;) {
        const RCPtr<LControlDescriptor>& child = children[index];
        if (child && child->GetIdentifier() && child->GetIdentifier()->GetName().Equals(name))
            return static_cast<int32_t>(index);
    }
    return -1;
}

Result LSkinDescriptor::GetChildBounds(int32_t& lOrder, int32_t& tabStop, int32_t& zOrder) const
{
    lOrder = 0;
    tabStop = 0;
    zOrder = 0;
    bool first = true;
    for (const RCPtr<LControlDescriptor>& child : *mChildrenRCPtr) {
        if (!child || !child->GetLayout())
            continue;
        const LLayoutDescriptor& layout = *child->GetLayout();
        if (first) {
            lOrder = layout.lOrder;
            zOrder = layout.zOrder;
            tabStop = std::max(layout.tabStop, 0);
            first = false;
            continue;
        }
        lOrder = std::max(lOrder, layout.lOrder);
        zOrder = std::max(zOrder, layout.zOrder);
        tabStop = std::max(tabStop, layout.tabStop);
    }
    return QS_S_OK;
}

RCPtr<LSkinDescriptor> LSkinDescriptor::FindByKey(const LSkinIdentifier* skinIdentifier)
{
    for (const RCPtr<LSkinDescriptor>& skin : GetRegistry())
        if (skin->mSkinIdentifierRCPtr.Get() == skinIdentifier)
            return skin;
    return nullptr;
}

void LSkinDescriptor::GetAllNames(Array<WString>& names)
{
    names.RemoveAll();
    for (const RCPtr<LControlDescriptor>& descriptor : LControlDescriptor::GetRegistered())
        InsertSortedUnique(names, descriptor->GetClassName());
}

void LSkinDescriptor::GetNamesForClass(const WString& className, Array<WString>& names)
{
    names.RemoveAll();
    for (const RCPtr<LSkinDescriptor>& skin : GetRegistry())
        if (skin->GetOwnerName().Equals(className))
            InsertSortedUnique(names, skin->GetSkinName());
}

Result LSkinDescriptor::ReleaseInternalReferences()
{
    Registry& registry = GetRegistry();
    // Searched from the end: the skins made last are the ones most often released.
    for (auto position = registry.rbegin(); position != registry.rend(); ++position) {
        if (position->Get() != this)
            continue;
        RCPtr<LSkinDescriptor> registered = std::move(*position);
        registry.erase(std::next(position).base());
        RemoveInternalReference();
        registered.Reset();
        break;
    }
    return LRefCountedObject::ReleaseInternalReferences();
}

uint32_t LSkinDescriptor::GetRegisteredCount()
{
    return static_cast<uint32_t>(GetRegistry().size());
}

} // namespace QS
