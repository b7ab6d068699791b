#pragma once
// The frame of a look: a named set of docked parts (corners, edges, an arrow), kept in
// the docked parts' order so that the order a document lists them in does not matter.
// Lists are immutable and interned like colorizers: equal parts (the same docked-part
// objects) share one list per name, anonymous lists are named "*" and their text form.
// EmptyList, with no name and no parts, stands for a look without a frame; it lives for
// the whole process outside the registry.
//
//   const RCPtr<LDockedPart> parts[] = {topLeftRCPtr, topRightRCPtr};
//   RCPtr<LNonClientList> frameRCPtr = LNonClientList::CreateNamed(QSW("Frame"), parts);
//
// Threading: the user-interface thread only; the registry has no lock.
#include <cstdint>
#include <span>
#include <vector>

#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/InterningRegistry.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LNonClientList : public virtual LRefCountedObject {
public:
    // The list registered under exactly that name when its parts are these; else an
    // anonymous list with these parts, which takes the name; else a new one, registered.
    // An empty name with no parts is EmptyList. Null, nothing registered, for a name
    // beginning with "*", an empty name with parts, or a name registered with other
    // parts. Null parts are left out.
    static RCPtr<LNonClientList> CreateNamed(const WString& name, std::span<const RCPtr<LDockedPart>> parts);
    // The registered list with these parts, whatever its name, else a new anonymous one.
    static RCPtr<LNonClientList> Create(std::span<const RCPtr<LDockedPart>> parts);
    static const RCPtr<LNonClientList>& EmptyList();

    // The list registered under exactly that name; else, when asked, the shared list
    // document of that name; else null.
    static RCPtr<LNonClientList> Find(const WString& name, bool loadShared);
    // Registered names (the "*" names only when asked) and the shared list documents'
    // names, each once, sorted by code unit. Returns the count.
    static uint32_t GetNames(Array<WString>& names, bool includeAnonymous);
    // QS_E_INVALIDARG for a new name that is empty, begins with "*" or is taken exactly;
    // QS_E_FAIL when no list has the old name; QS_S_OK once renamed.
    static Result Rename(const WString& oldName, const WString& newName);

    static uint32_t GetRegisteredCount();
    static uint32_t FindInsertPosition(const LNonClientList& list);

    const WString& GetName() const { return mName; }
    uint32_t GetPartCount() const { return static_cast<uint32_t>(mParts.size()); }
    const RCPtr<LDockedPart>& GetPart(uint32_t index) const { return mParts[index]; }

    // The comparisons answer false for a null other. HasSameValues: the same docked-part
    // objects in the same places; IsEqual adds the names ignoring case; IsLess orders by
    // part count, then part by part, then the names ignoring case.
    bool HasSameValues(const LNonClientList* other) const;
    bool IsEqual(const LNonClientList* other) const;
    bool IsLess(const LNonClientList* other) const;
    bool IsLessOrEqual(const LNonClientList* other) const;

    // The parts' texts sorted by code unit and joined without a separator.
    WString ToString() const override;
    Result ReleaseInternalReferences() override;

private:
    friend class InterningRegistry<LNonClientList>;

    LNonClientList(const WString& name, std::span<const RCPtr<LDockedPart>> parts);
    void SetName(const WString& name) { mName = name; }

    WString mName;
    std::vector<RCPtr<LDockedPart>> mParts;
};

using NonClientListRCPtr = RCPtr<LNonClientList>;

} // namespace QS
