// The skin model under the editor's edits in any order: descriptors made, nested,
// copied, renamed, re-classed, re-sorted, assigned other control skins and released,
// with names drawn from a small set that mixes case, prefixes and code units above
// ASCII. After every edit each live descriptor's identifier must be the one interned
// object for its text (so the sorted registries stay searchable by bisection), a child
// just inserted must stand at its place in the children order, and once everything is
// released every registry of the model must be empty.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "fuzz/FuzzBytes.h"

namespace {

using namespace QS;

using FuzzSupport::Bytes;
using FuzzSupport::Check;

const WChar* const kNames[] = {QSW(""),  QSW("a"),  QSW("B"),      QSW("ab"),  QSW("A"),
                               QSW("b"), QSW("Main"), QSW("\u00e9"), QSW("\uffff"), QSW("a:b")};
constexpr uint8_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

WString Name(Bytes& bytes)
{
    return kNames[bytes.Byte() % kNameCount];
}

// Non-empty, as class names and skin names of control skins are.
WString NonEmptyName(Bytes& bytes)
{
    return kNames[1 + bytes.Byte() % (kNameCount - 1)];
}

// Whether a descriptor of the subtree is the target or uses the control skin: a new
// link from that skin or from the target into the subtree would close a cycle of
// counted references, which no skin document can express.
bool Reaches(const LControlDescriptor& descriptor, const LControlDescriptor* target, const LSkinDescriptor* skin)
{
    if (&descriptor == target || (skin != nullptr && descriptor.GetControlSkin().Get() == skin))
        return true;
    if (!descriptor.GetControlSkin())
        return false;
    for (const RCPtr<LControlDescriptor>& child : descriptor.GetControlSkin()->GetChildren())
        if (child && Reaches(*child, target, skin))
            return true;
    return false;
}

bool SkinReaches(const LSkinDescriptor& skin, const LControlDescriptor* target)
{
    for (const RCPtr<LControlDescriptor>& child : skin.GetChildren())
        if (child && Reaches(*child, target, &skin))
            return true;
    return false;
}

bool ChildLess(const LControlDescriptor& a, const LControlDescriptor& b)
{
    if (!a.GetLayout() || !b.GetLayout())
        return a.GetLayout() && !b.GetLayout();
    if (a.GetLayout()->lOrder != b.GetLayout()->lOrder)
        return a.GetLayout()->lOrder < b.GetLayout()->lOrder;
    return a.GetName().Compare(b.GetName(), true) < 0;
}

// The inserted child stands after every child it does not sort before, and before the
// next one unless it has no layout (then it went last).
void CheckInsertedAt(const LControlDescriptor& parent, int32_t position)
{
    const ControlDescriptorList& children = parent.GetControlSkin()->GetChildren();
    Check(position >= 0 && static_cast<uint32_t>(position) < children.GetCount());
    const LControlDescriptor& child = *children[static_cast<uint32_t>(position)];
    for (int32_t i = 0; i < position; ++i)
        Check(!ChildLess(child, *children[static_cast<uint32_t>(i)]));
    if (!child.GetLayout())
        Check(static_cast<uint32_t>(position) + 1 == children.GetCount());
    else if (static_cast<uint32_t>(position) + 1 < children.GetCount())
        Check(ChildLess(child, *children[static_cast<uint32_t>(position) + 1]));
}

void CheckIdentifiers(const std::vector<RCPtr<LControlDescriptor>>& pool)
{
    for (const RCPtr<LControlDescriptor>& descriptor : pool) {
        const RCPtr<LControlIdentifier>& identifierRCPtr = descriptor->GetIdentifier();
        if (!identifierRCPtr)
            continue;
        Check(LControlIdentifier::Get(identifierRCPtr->GetOwnerName(), identifierRCPtr->GetSkinName(),
                                      identifierRCPtr->GetName()) == identifierRCPtr);
        const RCPtr<LSkinIdentifier>& skinRCPtr = identifierRCPtr->GetSkinIdentifier();
        Check(LSkinIdentifier::Get(skinRCPtr->GetOwnerName(), skinRCPtr->GetSkinName()) == skinRCPtr);
        Check(identifierRCPtr->GetText().Equals(skinRCPtr->GetText() + WString(QSW(":")) + identifierRCPtr->GetName()));
        if (descriptor->GetControlSkin()) {
            const RCPtr<LSkinIdentifier>& keyRCPtr = descriptor->GetControlSkin()->GetSkinIdentifier();
            Check(LSkinIdentifier::Get(keyRCPtr->GetOwnerName(), keyRCPtr->GetSkinName()) == keyRCPtr);
        }
    }
}

void Run(Bytes& bytes)
{
    constexpr size_t kPoolSize = 8;
    std::vector<RCPtr<LControlDescriptor>> pool;
    auto pick = [&pool, &bytes]() -> RCPtr<LControlDescriptor> {
        return pool.empty() ? nullptr : pool[bytes.Byte() % pool.size()];
    };
    for (int step = 0; step < 96 && !bytes.AtEnd(); ++step) {
        const uint8_t operation = bytes.Byte() % 11;
        if (operation == 0 || pool.empty()) {
            if (pool.size() >= kPoolSize)
                pool.erase(pool.begin());
            const WString className = NonEmptyName(bytes);
            RCPtr<LControlDescriptor> descriptorRCPtr(
                new LControlDescriptor(className, Name(bytes), Name(bytes), Name(bytes)));
            const uint8_t shape = bytes.Byte();
            if (shape & 1)
                descriptorRCPtr->SetControlSkin(RCPtr<LSkinDescriptor>(
                    new LSkinDescriptor(NonEmptyName(bytes), className, descriptorRCPtr->GetIdentifier())));
            if (shape & 2) {
                RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
                layoutRCPtr->lOrder = static_cast<int8_t>(bytes.Byte()) / 32;
                descriptorRCPtr->SetLayout(layoutRCPtr);
            }
            pool.push_back(descriptorRCPtr);
            continue;
        }
        RCPtr<LControlDescriptor> targetRCPtr = pick();
        RCPtr<LControlDescriptor> otherRCPtr = pick();
        switch (operation) {
        case 1:
            if (!Reaches(*otherRCPtr, targetRCPtr.Get(), targetRCPtr->GetControlSkin().Get())) {
                const int32_t position = targetRCPtr->InsertChild(otherRCPtr);
                if (targetRCPtr->GetControlSkin())
                    CheckInsertedAt(*targetRCPtr, position);
                else
                    Check(position == QS_E_FAIL);
            }
            break;
        case 2:
            if (!Reaches(*otherRCPtr, targetRCPtr.Get(), targetRCPtr->GetControlSkin().Get())) {
                const int32_t position = targetRCPtr->AddChildCopy(*otherRCPtr);
                if (targetRCPtr->GetControlSkin() && position >= 0)
                    CheckInsertedAt(*targetRCPtr, position);
            }
            break;
        case 3:
            targetRCPtr->Rename(Name(bytes));
            break;
        case 4:
            targetRCPtr->SetClassName(Name(bytes));
            break;
        case 5: {
            const WString name = Name(bytes);
            const int8_t order = static_cast<int8_t>(bytes.Byte());
            targetRCPtr->SortChildren(name, order / 32, order % 5, order % 3);
            break;
        }
        case 6:
            if (targetRCPtr->GetControlSkin() && targetRCPtr->GetControlSkin()->GetChildren().GetCount() > 0) {
                RCPtr<LControlDescriptor> removed;
                targetRCPtr->RemoveChildAt(bytes.Byte() % targetRCPtr->GetControlSkin()->GetChildren().GetCount(),
                                           removed);
            }
            break;
        case 7:
            if (pool.size() < kPoolSize)
                pool.push_back(targetRCPtr->Clone(Name(bytes)));
            break;
        case 8:
            if (otherRCPtr->GetControlSkin() && !SkinReaches(*otherRCPtr->GetControlSkin(), targetRCPtr.Get()))
                targetRCPtr->Assign(otherRCPtr->GetControlSkin());
            break;
        case 9: {
            RCPtrArray<LControlDescriptor> excluded;
            if (bytes.Byte() & 1)
                excluded.Add(otherRCPtr);
            if (bytes.Byte() & 1)
                LControlDescriptor::RenameClassEverywhere(targetRCPtr->GetClassName(), Name(bytes), excluded);
            else if (targetRCPtr->GetControlSkin())
                LControlDescriptor::RenameSkinEverywhere(targetRCPtr->GetControlSkin()->GetSkinIdentifier().Get(),
                                                         NonEmptyName(bytes), excluded);
            break;
        }
        default:
            pool.erase(pool.begin() + bytes.Byte() % pool.size());
            break;
        }
        CheckIdentifiers(pool);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        Bytes bytes(data, size);
        Run(bytes);
    }
    Check(SkinModelRegistriesAreEmpty());
    return 0;
}
