/*
 * Implements the descriptors from which controls are described, and keeps every constructed one in
 * a registry shared by the whole process. A descriptor's name, owner class and skin name live in
 * an identifier, while its children hang below its control skin, so the lookups walk from
 * application skin to top-level descriptor to control skin to children. Child lists are kept
 * sorted by layout order and name. The edit and rename functions walk a snapshot of the registry
 * and change the descriptors whose identifier, skin key or class name matches, so one edit reaches
 * copies anywhere. Registration in the constructor and removal in ReleaseInternalReferences must
 * stay paired.
 */
#include "QSFramework/ControlBase/ControlDescriptor.h"

#include <algorithm>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/NoDestructor.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "QSFramework/Utilities/Storage/ArrayUtils.h"

namespace QS {

namespace {
using Registry = std::vector<RCPtr<LControlDescriptor>>;

Registry& GetRegistry()
{
    // Never destroyed: holders in other static objects may release descriptors after
    // this function's statics would have gone, and the release looks the registry up.
    static Detail::NoDestructor<Registry> registry;
    return *registry;
}

// The application descriptor the factory holds; null without application or skins.
RCPtr<LApplicationDescriptor> CurrentApplicationDescriptor()
{
    LFrameworkApp* application = LFrameworkApp::GetInstance();
    if (application == nullptr || !application->GetControlFactory())
        return nullptr;
    return application->GetControlFactory()->GetApplicationDescriptor();
}

// Compares addresses, not contents: a clone of an excluded descriptor is still edited.
bool IsExcluded(const RCPtrArray<LControlDescriptor>& excluded, const LControlDescriptor* descriptor)
{
    for (uint32_t index = 0; index < excluded.GetCount(); ++index)
        if (excluded[index].Get() == descriptor)
            return true;
    return false;
}

bool CreateParamsAreEqual(const LCreateParamTable* first, const LCreateParamTable* second)
{
    // Two missing tables are equal, but a missing table and an empty one are not.
    if (first == nullptr || second == nullptr)
        return first == second;
    const LCreateParamTable::ParamMap& a = first->GetParams();
    const LCreateParamTable::ParamMap& b = second->GetParams();
    if (a.size() != b.size())
        return false;
    // Both maps are walked in step and compared entry by entry. Only the left end is tested, which
    // is enough because the sizes were found equal above.
    for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right)
        if (!left->first.Equals(right->first) || !left->second.first.Equals(right->second.first) ||
            !left->second.second.Equals(right->second.second))
            return false;
    return true;
}

// The children order: by layout lOrder, then by name in code units; children without
// layout after all others.
bool ChildLess(const LControlDescriptor* first, const LControlDescriptor* second)
{
    const LLayoutDescriptor* a = first != nullptr ? first->GetLayout().Get() : nullptr;
    const LLayoutDescriptor* b = second != nullptr ? second->GetLayout().Get() : nullptr;
    // Two children without layout are equivalent, so the result is false both ways round; a sort
    // needs that. The null entries of a list fall under the same rule and go to the end.
    if (a == nullptr || b == nullptr)
        return a != nullptr && b == nullptr;
    if (a->lOrder != b->lOrder)
        return a->lOrder < b->lOrder;
    return first->GetName().Compare(second->GetName(), true) < 0;
}

// A snapshot of the registry: the edits below create and release descriptors.
Registry RegisteredSnapshot()
{
    // The copied vector holds a reference to each descriptor, so one that an edit drops lives
    // until the walk ends, and one created meanwhile is not visited. Walking the registry itself
    // would break as soon as a new descriptor made the vector reallocate.
    return GetRegistry();
}
} // namespace

namespace Detail {
// Compares the tables by content: the same ids in the same listed order, and for each id the same
// help and the same set of texts. Two null tables are equal; a null and an empty one are not.
bool StringTablesAreEqual(const LStringTable* first, const LStringTable* second)
{
    if (first == nullptr || second == nullptr)
        return first == second;
    if (first == second)
        return true;
    Array<LStringTable::IdAndText> firstIds;
    Array<LStringTable::IdAndText> secondIds;
    first->GetAllStrings(firstIds);
    second->GetAllStrings(secondIds);
    if (firstIds.GetCount() != secondIds.GetCount())
        return false;
    for (uint32_t index = 0; index < firstIds.GetCount(); ++index) {
        const WString& id = firstIds[index].first;
        if (!id.Equals(secondIds[index].first))
            return false;
        // The listing is used for its ids only. The full entry is fetched because it holds the
        // help and all the texts of the id, where the listing pairs the id with one text.
        LStringTable::Entry a;
        LStringTable::Entry b;
        first->GetEntry(id.GetString(), a);
        second->GetEntry(id.GetString(), b);
        if (!a.help.Equals(b.help) || a.texts.size() != b.texts.size())
            return false;
        for (auto left = a.texts.begin(), right = b.texts.begin(); left != a.texts.end(); ++left, ++right)
            if (left->first != right->first || !left->second.Equals(right->second))
                return false;
    }
    return true;
}
} // namespace Detail

// An empty skin name leaves the descriptor without an identifier, and the name and owner passed in
// are then dropped: GetName and GetOwnerName return empty strings.
LControlDescriptor::LControlDescriptor(const WString& className, const WString& name, const WString& ownerName,
                                       const WString& skinName)
    : mClassName(className), mFontRCPtr(LFontDescriptor::CreateDefault())
{
    if (!skinName.IsEmpty())
        mIdentifierRCPtr = LControlIdentifier::Get(ownerName, skinName, name);
    // A placed control clips its text unless its skin says otherwise.
    mFontRCPtr->SetXOverflow(LFontDescriptor::kOverflowClip);
    mFontRCPtr->SetYOverflow(LFontDescriptor::kOverflowClip);
    Register();
}

// The empty owner name marks a top-level descriptor, one that sits directly in an application
// skin. GetSkinKey and GetParentSkin tell the two kinds apart by it.
LControlDescriptor::LControlDescriptor(const WString& className, const WString& name,
                                       const AppSkinName& appSkinName)
    : LControlDescriptor(className, name, WString(), appSkinName.ToString())
{
}

LControlDescriptor::~LControlDescriptor() = default;

// Adds one vector entry and one internal reference, which ReleaseInternalReferences gives back
// together. A change to one side needs the same change on the other.
void LControlDescriptor::Register()
{
    // Counted before any outside holder takes the descriptor, so the first outside
    // release already finds the registry's internal reference.
    GetRegistry().push_back(RCPtr<LControlDescriptor>(this));
    AddInternalReference();
}

Result LControlDescriptor::ReleaseInternalReferences()
{
    Registry& registry = GetRegistry();
    // Searched from the end: the descriptors made last are the ones most often released.
    for (auto position = registry.rbegin(); position != registry.rend(); ++position) {
        if (position->Get() != this)
            continue;
        // Moved into a local first, so that erasing the slot does not release this object in the
        // middle of the vector operation. The base call at the end still uses the object, so it
        // must outlive the Reset below.
        RCPtr<LControlDescriptor> registered = std::move(*position);
        // A reverse iterator's base points one past its element, hence the step. With five entries
        // and a match on the last, position.base() is end(), and std::next(position).base() is the
        // fifth entry.
        registry.erase(std::next(position).base());
        RemoveInternalReference();
        registered.Reset();
        // The erase has invalidated the reverse iterators, so the loop must not go on; a
        // descriptor is registered once, so there is nothing more to find.
        break;
    }
    return LRefCountedObject::ReleaseInternalReferences();
}

uint32_t LControlDescriptor::GetRegisteredCount()
{
    return static_cast<uint32_t>(GetRegistry().size());
}

// Returns the live vector. Creating or releasing a descriptor while iterating over it invalidates
// the iterators, so take a copy before any such work.
const std::vector<RCPtr<LControlDescriptor>>& LControlDescriptor::GetRegistered()
{
    return GetRegistry();
}

// Name, owner and skin name are all read from the identifier. Without one, each of the three
// getters returns the shared empty string, which lets them return a reference in both cases.
const WString& LControlDescriptor::GetName() const
{
    return mIdentifierRCPtr ? mIdentifierRCPtr->GetName() : WString::Empty();
}

const WString& LControlDescriptor::GetOwnerName() const
{
    return mIdentifierRCPtr ? mIdentifierRCPtr->GetOwnerName() : WString::Empty();
}

const WString& LControlDescriptor::GetSkinName() const
{
    return mIdentifierRCPtr ? mIdentifierRCPtr->GetSkinName() : WString::Empty();
}

// A layout can be replaced here but not removed, since null is refused. When the new layout equals
// the old one, the old object stays in place and QS_S_FALSE reports that nothing changed. The
// layout is stored as passed, shared with the caller.
Result LControlDescriptor::SetLayout(const RCPtr<LLayoutDescriptor>& layoutRCPtr)
{
    if (!layoutRCPtr)
        return QS_E_INVALIDARG;
    if (mLayoutRCPtr && mLayoutRCPtr->IsEqual(*layoutRCPtr))
        return QS_S_FALSE;
    mLayoutRCPtr = layoutRCPtr;
    return QS_S_OK;
}

// Null selects a default font instead of clearing the member: ResolveFont and IsEqual dereference
// mFontRCPtr without a test.
void LControlDescriptor::SetFont(const RCPtr<LFontDescriptor>& fontRCPtr)
{
    mFontRCPtr = fontRCPtr ? fontRCPtr : LFontDescriptor::CreateDefault();
}

// Finds the application skin by comparing its name text with the skin name in the identifier; the
// first match wins. A descriptor with an owner belongs to another control's skin and gets null.
RCPtr<LAppSkin> LControlDescriptor::GetSkinKey() const
{
    if (!GetOwnerName().IsEmpty())
        return nullptr;
    RCPtr<LApplicationDescriptor> applicationRCPtr = CurrentApplicationDescriptor();
    if (!applicationRCPtr)
        return nullptr;
    const WString& skinName = GetSkinName();
    for (const RCPtr<LAppSkin>& skin : applicationRCPtr->GetSkins())
        if (skin && skin->GetNameText().Equals(skinName))
            return skin;
    return nullptr;
}

// The identifier's owner and skin name describe the parent: for owner "Panel" and skin "Dark" the
// result is the first descriptor of class "Panel" whose control skin is named "Dark". The match
// rests on those two names alone and does not check that this descriptor is among the children of
// the one found.
RCPtr<LControlDescriptor> LControlDescriptor::GetParentSkin() const
{
    const WString& ownerName = GetOwnerName();
    if (ownerName.IsEmpty())
        return nullptr;
    RCPtr<LApplicationDescriptor> applicationRCPtr = CurrentApplicationDescriptor();
    if (!applicationRCPtr)
        return nullptr;
    for (const RCPtr<LAppSkin>& skin : applicationRCPtr->GetSkins()) {
        if (!skin)
            continue;
        for (const RCPtr<LControlDescriptor>& topLevel : skin->GetDescriptors()) {
            if (!topLevel)
                continue;
            RCPtr<LControlDescriptor> foundRCPtr = topLevel->FindByClassAndSkin(ownerName, GetSkinName());
            if (foundRCPtr)
                return foundRCPtr;
        }
    }
    return nullptr;
}

// Searches depth first, testing a descriptor before its children. One without a control skin
// cannot match, even if its class does, because there is no skin name to compare.
RCPtr<LControlDescriptor> LControlDescriptor::FindByClassAndSkin(const WString& className, const WString& skinName)
{
    if (mClassName.Equals(className) && mControlSkinRCPtr && mControlSkinRCPtr->GetSkinName().Equals(skinName))
        return RCPtr<LControlDescriptor>(this);
    if (!mControlSkinRCPtr)
        return nullptr;
    for (const RCPtr<LControlDescriptor>& child : mControlSkinRCPtr->GetChildren()) {
        if (!child)
            continue;
        RCPtr<LControlDescriptor> foundRCPtr = child->FindByClassAndSkin(className, skinName);
        if (foundRCPtr)
            return foundRCPtr;
    }
    return nullptr;
}

// Identifiers are compared by address, so an equal identifier in another object does not match. A
// null argument matches the first descriptor that has no identifier.
RCPtr<LControlDescriptor> LControlDescriptor::FindByIdentifier(const LControlIdentifier* identifier)
{
    if (mIdentifierRCPtr.Get() == identifier)
        return RCPtr<LControlDescriptor>(this);
    if (!mControlSkinRCPtr)
        return nullptr;
    for (const RCPtr<LControlDescriptor>& child : mControlSkinRCPtr->GetChildren()) {
        if (!child)
            continue;
        RCPtr<LControlDescriptor> foundRCPtr = child->FindByIdentifier(identifier);
        if (foundRCPtr)
            return foundRCPtr;
    }
    return nullptr;
}

// The path is application skin, top-level descriptor, then one child name per level. For {"Main",
// "Window", "Bar", "ok"} three descriptors are appended, from "Window" down to "ok". The output is
// not cleared first, and when a later step fails it keeps the descriptors found up to there, so
// check the result before using it.
Result LControlDescriptor::ResolvePath(const Array<WString>& path, RCPtrArray<LControlDescriptor>& found)
{
    if (path.GetCount() < 2)
        return QS_E_INVALIDARG;
    RCPtr<LApplicationDescriptor> applicationRCPtr = CurrentApplicationDescriptor();
    if (!applicationRCPtr)
        return QS_E_FAIL;
    const RCPtrArray<LAppSkin>& skins = applicationRCPtr->GetSkins();
    RCPtr<LAppSkin> skinRCPtr;
    // Runs from the last skin to the first, so among skins of the same name the last one wins. The
    // test comes before the decrement: with three skins the body sees 2, 1, 0, and with none it
    // does not run.
    for (uint32_t index = skins.GetCount(); index-- > 0;) {
        if (skins[index] && skins[index]->GetNameText().Equals(path[0])) {
            skinRCPtr = skins[index];
            break;
        }
    }
    if (!skinRCPtr)
        return QS_E_FAIL;
    RCPtr<LControlDescriptor> currentRCPtr;
    for (const RCPtr<LControlDescriptor>& topLevel : skinRCPtr->GetDescriptors()) {
        if (topLevel && topLevel->GetName().Equals(path[1])) {
            currentRCPtr = topLevel;
            break;
        }
    }
    if (!currentRCPtr)
        return QS_E_FAIL;
    found.Add(currentRCPtr);
    for (uint32_t step = 2; step < path.GetCount(); ++step) {
        const RCPtr<LSkinDescriptor>& controlSkinRCPtr = currentRCPtr->GetControlSkin();
        // A descriptor without a control skin has no children, so it takes the same failure path
        // as an unknown name.
        const int32_t index = controlSkinRCPtr ? controlSkinRCPtr->FindChild(path[step]) : -1;
        if (index < 0)
            return QS_E_FAIL;
        currentRCPtr = controlSkinRCPtr->GetChildren()[static_cast<uint32_t>(index)];
        found.Add(currentRCPtr);
    }
    return QS_S_OK;
}

// Starts from the system font and lets the descriptor's font replace family, size and style one by
// one, each only where it is set.
RCPtr<LFont> LControlDescriptor::ResolveFont(const RCPtr<LRootWindow>& rootWindowRCPtr) const
{
    WString family;
    float size = 0.0f;
    int32_t style = 0;
    if (LFrameworkApp* application = LFrameworkApp::GetInstance())
        application->GetSystemFont(family, size, style);
    // Of the system font only family and style are kept. The base size is 9 whether or not an
    // application exists, and the scale is applied to that.
    size = 9.0f;
    // The root window asks its window services for the DPI once and keeps it; without
    // services the scale is 1, as at 96 DPI.
    if (rootWindowRCPtr)
        size *= rootWindowRCPtr->GetScale();
    const LFontDescriptor& font = *mFontRCPtr;
    if (!font.GetFamily().IsEmpty())
        family = font.GetFamily();
    // A size below 1 counts as not set, relative or not. At scale 1.5 the base is 9 * 1.5 = 13.5:
    // a relative size of 2 gives 27, an absolute 12 stays 12 without scaling, and 0 leaves 13.5.
    if (font.GetSize() >= 1.0f)
        size = font.GetSizeIsRelative() ? font.GetSize() * size : font.GetSize();
    // The unset mark is -1, not 0, so a style of 0 is a real choice and replaces the system style.
    if (font.GetStyle() != -1)
        style = font.GetStyle();
    return LFont::Get(family, size, style);
}

// A strict test, cheap checks first. A descriptor that lacks an identifier or a control skin
// equals nothing, not even itself.
bool LControlDescriptor::IsEqual(const LControlDescriptor* other) const
{
    if (other == nullptr || !mIdentifierRCPtr || !other->mIdentifierRCPtr || !mControlSkinRCPtr ||
        !other->mControlSkinRCPtr)
        return false;
    if (!mIdentifierRCPtr->IsSameAs(other->mIdentifierRCPtr.Get()) ||
        !mControlSkinRCPtr->GetSkinIdentifier()->IsSameAs(other->mControlSkinRCPtr->GetSkinIdentifier().Get()))
        return false;
    // Equal if both layouts are missing or both are present with the same contents; one missing
    // layout decides against equality.
    if (!mLayoutRCPtr || !other->mLayoutRCPtr) {
        if (mLayoutRCPtr || other->mLayoutRCPtr)
            return false;
    } else if (!mLayoutRCPtr->IsEqual(*other->mLayoutRCPtr)) {
        return false;
    }
    if (!CreateParamsAreEqual(mCreateParamsRCPtr.Get(), other->mCreateParamsRCPtr.Get()) ||
        !Detail::StringTablesAreEqual(mStringTableRCPtr.Get(), other->mStringTableRCPtr.Get()))
        return false;
    if (!mFontRCPtr->IsEqual(other->mFontRCPtr.Get()) || mFontInheritsFromParent != other->mFontInheritsFromParent)
        return false;
    const LSkinDescriptor& skin = *mControlSkinRCPtr;
    const LSkinDescriptor& otherSkin = *other->mControlSkinRCPtr;
    if (skin.GetLookCount() != otherSkin.GetLookCount())
        return false;
    for (uint32_t index = 0; index < skin.GetLookCount(); ++index) {
        const RCPtr<LLookDescriptor>& look = (*skin.GetLooks())[index];
        const RCPtr<LLookDescriptor>& otherLook = (*otherSkin.GetLooks())[index];
        // The condition of the ?: is the whole "!look || !otherLook". If either entry is null,
        // both must be; otherwise the bases must be the same object. Overrides on the looks are
        // not compared.
        if (!look || !otherLook ? look.Get() != otherLook.Get() : look->GetBase().Get() != otherLook->GetBase().Get())
            return false;
    }
    const ControlDescriptorList& children = skin.GetChildren();
    const ControlDescriptorList& otherChildren = otherSkin.GetChildren();
    if (children.GetCount() != otherChildren.GetCount())
        return false;
    // Children are compared by address and in order, without recursion, so two descriptors holding
    // separate clones of the same children are not equal.
    for (uint32_t index = 0; index < children.GetCount(); ++index)
        if (children[index].Get() != otherChildren[index].Get())
            return false;
    return true;
}

// Expects a list already in ChildLess order, as it stops at the first child that sorts after the
// new one. With children of lOrder 1, 2, 2, 5, all of one name, a new child with lOrder 2 and that
// name gets position 3. A child with a layout lands before those without.
int32_t LControlDescriptor::FindInsertPosition(const ControlDescriptorList& children, const LControlDescriptor& child)
{
    const uint32_t count = children.GetCount();
    if (!child.GetLayout())
        return static_cast<int32_t>(count);
    // After every child that does not sort after the new one: equal keys keep their
    // insertion order.
    uint32_t position = count;
    for (uint32_t index = 0; index < count; ++index) {
        if (ChildLess(&child, children[index].Get())) {
            position = index;
            break;
        }
    }
    return static_cast<int32_t>(position);
}

int32_t LControlDescriptor::InsertChild(const RCPtr<LControlDescriptor>& childRCPtr)
{
    if (!childRCPtr)
        return QS_E_INVALIDARG;
    if (!mControlSkinRCPtr)
        return QS_E_FAIL;
    ControlDescriptorList& children = mControlSkinRCPtr->MutableChildren();
    const int32_t position = FindInsertPosition(children, *childRCPtr);
    return children.InsertAt(static_cast<uint32_t>(position), childRCPtr);
}

// Clone keeps the child's old key, so the copy is re-keyed to this class and this control skin's
// name. A child "ok" keyed to "Dialog" and "Light", added to a "Panel" with skin "Dark", becomes
// "ok" of "Panel" and "Dark", which is what GetParentSkin searches by. The original child is left
// alone.
int32_t LControlDescriptor::AddChildCopy(const LControlDescriptor& child)
{
    if (!mControlSkinRCPtr)
        return QS_E_FAIL;
    RCPtr<LControlDescriptor> copyRCPtr = child.Clone(WString());
    RCPtr<LControlIdentifier> identifierRCPtr =
        LControlIdentifier::Get(mClassName, mControlSkinRCPtr->GetSkinName(), child.GetName());
    if (identifierRCPtr)
        copyRCPtr->SetIdentifier(identifierRCPtr);
    return InsertChild(copyRCPtr);
}

int32_t LControlDescriptor::RemoveChildAt(uint32_t index, RCPtr<LControlDescriptor>& removed)
{
    if (!mControlSkinRCPtr)
        return QS_E_FAIL;
    return mControlSkinRCPtr->MutableChildren().RemoveItem(index, removed);
}

// Gives the named child new order values and sorts the list again. Only lOrder affects the sort;
// tabStop and zOrder are just stored in the layout.
Result LControlDescriptor::SortChildren(const WString& name, int32_t lOrder, int32_t tabStop, int32_t zOrder)
{
    if (!mControlSkinRCPtr)
        return QS_E_FAIL;
    const int32_t index = mControlSkinRCPtr->FindChild(name);
    if (index < 0)
        return QS_E_FAIL;
    ControlDescriptorList& children = mControlSkinRCPtr->MutableChildren();
    // Refers to the descriptor itself, not to its slot in the list.
    LControlDescriptor& child = *children[static_cast<uint32_t>(index)];
    // A layout is shared with other descriptors and with controls: change a copy.
    RCPtr<LLayoutDescriptor> layoutRCPtr =
        child.mLayoutRCPtr ? LLayoutDescriptor::CreateCopy(*child.mLayoutRCPtr) : RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
    layoutRCPtr->lOrder = lOrder;
    layoutRCPtr->tabStop = tabStop;
    layoutRCPtr->zOrder = zOrder;
    // Only this child moves to the new layout; other holders of the old one keep their values.
    child.mLayoutRCPtr = layoutRCPtr;
    ArrayUtils::Sort(static_cast<IArray<RCPtr<LControlDescriptor>>&>(children), children.GetCount(),
                     [](const RCPtr<LControlDescriptor>& a, const RCPtr<LControlDescriptor>& b) {
                         return ChildLess(a.Get(), b.Get());
                     });
    return QS_S_OK;
}

// Only the control skin is copied. Layout, parameters, string table and font are shared with the
// original, so changing one of them in place, as SetLocale does with the string table, shows in
// both. The clone is registered by its constructor and so is reached by later edits.
RCPtr<LControlDescriptor> LControlDescriptor::Clone(const WString& skinName) const
{
    // A top-level descriptor keyed by its application skin's name text gets the same
    // identifier from the plain constructor, so one constructor serves both.
    RCPtr<LControlDescriptor> cloneRCPtr(new LControlDescriptor(mClassName, GetName(), GetOwnerName(), GetSkinName()));
    if (mControlSkinRCPtr) {
        RCPtr<LSkinDescriptor> skinRCPtr = mControlSkinRCPtr->CopyAs(skinName, false);
        if (cloneRCPtr->mIdentifierRCPtr)
            skinRCPtr->SetControlIdentifier(cloneRCPtr->mIdentifierRCPtr);
        cloneRCPtr->mControlSkinRCPtr = skinRCPtr;
    }
    cloneRCPtr->mLayoutRCPtr = mLayoutRCPtr;
    cloneRCPtr->mCreateParamsRCPtr = mCreateParamsRCPtr;
    cloneRCPtr->mStringTableRCPtr = mStringTableRCPtr;
    cloneRCPtr->mCreateFunction = mCreateFunction;
    cloneRCPtr->mFontRCPtr = mFontRCPtr;
    cloneRCPtr->mFontInheritsFromParent = mFontInheritsFromParent;
    return cloneRCPtr;
}

// Takes over a control skin in one of three ways: as a copy with re-keyed children, as a copy
// under this descriptor's identifier, or as the same shared object when no key has to change.
Result LControlDescriptor::Assign(const RCPtr<LSkinDescriptor>& controlSkinRCPtr)
{
    if (!controlSkinRCPtr)
        return QS_E_INVALIDARG;
    // Held here: the steps below may drop this descriptor's last other reference to it.
    RCPtr<LSkinDescriptor> sourceRCPtr = controlSkinRCPtr;
    // Must come before the children are placed, because AddChildCopy builds their keys from
    // mClassName.
    if (!mClassName.Equals(sourceRCPtr->GetOwnerName()))
        mClassName = sourceRCPtr->GetOwnerName();
    const ControlDescriptorList& sourceChildren = sourceRCPtr->GetChildren();
    bool childrenKeyedElsewhere = false;
    // The first child stands for all of them. The test is made only if there is already a control
    // skin to compare with, and a first child without an identifier gives an empty text, which
    // differs from any non-empty key.
    if (mControlSkinRCPtr && sourceChildren.GetCount() > 0) {
        const RCPtr<LControlDescriptor>& firstChild = sourceChildren[0];
        const LControlIdentifier* firstIdentifier = firstChild ? firstChild->GetIdentifier().Get() : nullptr;
        const WString firstSkinText =
            firstIdentifier != nullptr ? firstIdentifier->GetSkinIdentifier()->GetText() : WString();
        childrenKeyedElsewhere = !firstSkinText.Equals(mControlSkinRCPtr->GetSkinIdentifier()->GetText());
    }
    if (childrenKeyedElsewhere) {
        // The source's children are keyed to another class or skin: this descriptor
        // places copies keyed to its own.
        std::vector<RCPtr<LControlDescriptor>> children;
        // The children are held here before the copy's list is emptied, so they survive whatever
        // that list shares with the source.
        for (uint32_t index = 0; index < sourceChildren.GetCount(); ++index)
            children.push_back(sourceChildren[index]);
        // The copy is the same control skin re-keyed: it stays where the source is stored.
        RCPtr<LSkinDescriptor> copyRCPtr = sourceRCPtr->CopyAs(WString(), false);
        copyRCPtr->MutableChildren().RemoveAll();
        if (mIdentifierRCPtr)
            copyRCPtr->SetControlIdentifier(mIdentifierRCPtr);
        // Has to be in place before the loop: AddChildCopy inserts into mControlSkinRCPtr and
        // takes the skin name for the new keys from it.
        mControlSkinRCPtr = copyRCPtr;
        for (const RCPtr<LControlDescriptor>& child : children)
            if (child)
                AddChildCopy(*child);
    } else if (mIdentifierRCPtr && mIdentifierRCPtr != sourceRCPtr->GetControlIdentifier()) {
        // SetControlIdentifier changes the skin object, so it is called on a copy; the source
        // keeps the identifier it has for its other holders.
        RCPtr<LSkinDescriptor> copyRCPtr = sourceRCPtr->CopyAs(sourceRCPtr->GetSkinName(), false);
        copyRCPtr->SetControlIdentifier(mIdentifierRCPtr);
        mControlSkinRCPtr = copyRCPtr;
    } else {
        mControlSkinRCPtr = sourceRCPtr;
    }
    return QS_S_OK;
}

// Keeps the descriptor and its control skin under the same identifier. Setting mIdentifierRCPtr
// alone would leave the skin with the old one.
Result LControlDescriptor::SetIdentifier(const RCPtr<LControlIdentifier>& identifierRCPtr)
{
    if (!identifierRCPtr)
        return QS_E_INVALIDARG;
    mIdentifierRCPtr = identifierRCPtr;
    if (mControlSkinRCPtr)
        mControlSkinRCPtr->SetControlIdentifier(identifierRCPtr);
    return QS_S_OK;
}

// Moves the descriptor to the top level of the given application skin: the name stays and the
// owner becomes empty. Null changes nothing.
void LControlDescriptor::SetAppSkin(const LAppSkin* appSkin)
{
    if (appSkin == nullptr)
        return;
    SetIdentifier(LControlIdentifier::Get(WString(), appSkin->GetNameText(), GetName()));
}

// The class name is also the owner part of the control skin's key, so that key is rebuilt with the
// skin name unchanged. The children's identifiers are not touched here; RenameClassEverywhere
// re-keys those.
Result LControlDescriptor::SetClassName(const WString& className)
{
    if (className.IsEmpty())
        return QS_E_INVALIDARG;
    if (mClassName.Equals(className))
        return QS_S_FALSE;
    mClassName = className;
    if (mControlSkinRCPtr)
        mControlSkinRCPtr->SetSkinIdentifier(LSkinIdentifier::Get(className, mControlSkinRCPtr->GetSkinName()));
    return QS_S_OK;
}

// Builds a new identifier with the same owner and skin name instead of altering the present one,
// which other descriptors may hold.
Result LControlDescriptor::Rename(const WString& name)
{
    if (name.IsEmpty())
        return QS_E_INVALIDARG;
    if (GetName().Equals(name))
        return QS_S_FALSE;
    return SetIdentifier(LControlIdentifier::Get(GetOwnerName(), GetSkinName(), name));
}

// Applies the locales to the whole subtree. A descriptor without a string table still passes them
// on to its children.
void LControlDescriptor::SetLocale(uint32_t currentLocale, uint32_t fallbackLocale)
{
    if (mControlSkinRCPtr)
        for (const RCPtr<LControlDescriptor>& child : mControlSkinRCPtr->GetChildren())
            if (child)
                child->SetLocale(currentLocale, fallbackLocale);
    if (mStringTableRCPtr) {
        mStringTableRCPtr->SetCurrentLocale(currentLocale);
        mStringTableRCPtr->SetFallbackLocale(fallbackLocale);
    }
}

// Writes edited values to every registered descriptor that has exactly this identifier object,
// except the excluded ones, and returns how many were changed.
int32_t LControlDescriptor::CreateFromEdit(const LControlIdentifier* identifier,
                                           const ConstRCPtr<LStringTable>& tableRCPtr,
                                           const ConstRCPtr<LCreateParamTable>& paramsRCPtr,
                                           const ConstRCPtr<LSkinDescriptor>& controlSkinRCPtr,
                                           const RCPtr<LLayoutDescriptor>& layoutRCPtr,
                                           const RCPtr<LFontDescriptor>& fontRCPtr,
                                           const RCPtrArray<LControlDescriptor>& excluded)
{
    if (identifier == nullptr)
        return 0;
    // One copy is made for all matching descriptors: they share it among themselves, but not with
    // the caller's table, which can be edited further.
    RCPtr<LStringTable> tableCopyRCPtr(tableRCPtr ? new LStringTable(*tableRCPtr) : nullptr);
    RCPtr<LCreateParamTable> paramsCopyRCPtr(paramsRCPtr ? new LCreateParamTable(*paramsRCPtr) : nullptr);
    RCPtr<LSkinDescriptor> skinCopyRCPtr = controlSkinRCPtr ? controlSkinRCPtr->CopyAs(WString(), false) : nullptr;
    int32_t changed = 0;
    for (const RCPtr<LControlDescriptor>& descriptor : RegisteredSnapshot()) {
        if (descriptor->mIdentifierRCPtr.Get() != identifier || IsExcluded(excluded, descriptor.Get()))
            continue;
        // Null arguments differ in meaning: a null string table or parameter table clears the old
        // one, a null font selects the default, and a null layout or control skin leaves the
        // present one.
        descriptor->mStringTableRCPtr = tableCopyRCPtr;
        descriptor->mCreateParamsRCPtr = paramsCopyRCPtr;
        if (layoutRCPtr)
            descriptor->SetLayout(layoutRCPtr);
        descriptor->SetFont(fontRCPtr);
        // Assign may clone children, which registers new descriptors during this loop; the loop
        // runs over a snapshot for that reason.
        if (skinCopyRCPtr)
            descriptor->Assign(skinCopyRCPtr);
        ++changed;
    }
    return changed;
}

// Replaces the looks of each control skin with this key by copies of the edited list, while
// overrides already made on the old looks are kept. Returns the number of descriptors handled.
int32_t LLookDescriptor::CreateFromEdit(const LSkinIdentifier* skinIdentifier,
                                        const ConstRCPtr<LookDescriptorList>& looksRCPtr,
                                        const RCPtrArray<LControlDescriptor>& excluded)
{
    if (skinIdentifier == nullptr || !looksRCPtr)
        return 0;
    int32_t changed = 0;
    for (const RCPtr<LControlDescriptor>& descriptor : RegisteredSnapshot()) {
        const RCPtr<LSkinDescriptor>& skinRCPtr = descriptor->GetControlSkin();
        if (!skinRCPtr || skinRCPtr->GetSkinIdentifier().Get() != skinIdentifier ||
            IsExcluded(excluded, descriptor.Get()))
            continue;
        // Each descriptor gets entries of its own, so one control's overrides never
        // reach another's.
        const RCPtr<LookDescriptorList>& oldLooksRCPtr = skinRCPtr->GetLooks();
        RCPtr<LookDescriptorList> newLooksRCPtr(new LookDescriptorList);
        for (uint32_t index = 0; index < looksRCPtr->GetCount(); ++index) {
            const RCPtr<LLookDescriptor>& editedRCPtr = (*looksRCPtr)[index];
            RCPtr<LLookDescriptor> entryRCPtr = editedRCPtr ? editedRCPtr->Copy(true) : RCPtr<LLookDescriptor>();
            // Overrides are carried over by position. With two old looks and three edited ones,
            // entries 0 and 1 take the old overrides and entry 2 stays as copied.
            if (entryRCPtr && oldLooksRCPtr && index < oldLooksRCPtr->GetCount() && (*oldLooksRCPtr)[index]) {
                const LLookDescriptor& old = *(*oldLooksRCPtr)[index];
                entryRCPtr->SetOverrides(old.GetClientPartOverride(), old.GetNonClientListOverride(),
                                         old.GetTextOverride());
            }
            // A null entry is added too, so that later looks keep their index.
            newLooksRCPtr->Add(entryRCPtr);
        }
        // Set only after the loop, which still reads the overrides from the old list.
        skinRCPtr->SetLooks(newLooksRCPtr);
        ++changed;
    }
    return changed;
}

// The result counts the descriptors of the old class, excluded ones included; those that only had
// their owner name changed are not in it.
int32_t LControlDescriptor::RenameClassEverywhere(const WString& oldClassName, const WString& newClassName,
                                                  const RCPtrArray<LControlDescriptor>& excluded)
{
    int32_t count = 0;
    for (const RCPtr<LControlDescriptor>& descriptor : RegisteredSnapshot()) {
        const bool isExcluded = IsExcluded(excluded, descriptor.Get());
        if (descriptor->mClassName.Equals(oldClassName)) {
            ++count;
            if (!isExcluded && !newClassName.IsEmpty())
                descriptor->SetClassName(newClassName);
            continue;
        }
        if (isExcluded || !descriptor->mIdentifierRCPtr || !descriptor->GetOwnerName().Equals(oldClassName))
            continue;
        // Children are keyed by their owner's class, so their identifiers must follow the rename,
        // or GetParentSkin would search for a class name no longer in use.
        descriptor->SetIdentifier(
            LControlIdentifier::Get(newClassName, descriptor->GetSkinName(), descriptor->GetName()));
    }
    return count;
}

// Works in two passes over one snapshot: first the control skins that carry the key, then the
// identifiers of the descriptors keyed to it. The result counts the first pass only.
int32_t LControlDescriptor::RenameSkinEverywhere(const LSkinIdentifier* skinIdentifier, const WString& newSkinName,
                                                 const RCPtrArray<LControlDescriptor>& excluded)
{
    if (skinIdentifier == nullptr)
        return 0;
    // Held for the walk: re-keying may drop every other reference to the old key.
    ConstRCPtr<LSkinIdentifier> oldRCPtr(skinIdentifier);
    RCPtr<LSkinIdentifier> newRCPtr = LSkinIdentifier::Get(skinIdentifier->GetOwnerName(), newSkinName);
    const Registry descriptors = RegisteredSnapshot();
    int32_t count = 0;
    for (const RCPtr<LControlDescriptor>& descriptor : descriptors) {
        const RCPtr<LSkinDescriptor>& skinRCPtr = descriptor->mControlSkinRCPtr;
        if (!skinRCPtr || skinRCPtr->GetSkinIdentifier().Get() != skinIdentifier ||
            IsExcluded(excluded, descriptor.Get()))
            continue;
        // With a changed name, a control skin shared by several descriptors is counted once: after
        // this call it no longer carries the old key, so the next descriptor holding it is passed
        // over.
        skinRCPtr->SetSkinIdentifier(newRCPtr);
        ++count;
    }
    for (const RCPtr<LControlDescriptor>& descriptor : descriptors) {
        const RCPtr<LControlIdentifier>& identifierRCPtr = descriptor->mIdentifierRCPtr;
        if (!identifierRCPtr || identifierRCPtr->GetSkinIdentifier().Get() != skinIdentifier ||
            IsExcluded(excluded, descriptor.Get()))
            continue;
        descriptor->SetIdentifier(
            LControlIdentifier::Get(descriptor->GetOwnerName(), newSkinName, descriptor->GetName()));
    }
    return count;
}

} // namespace QS
