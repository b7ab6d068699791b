#pragma once
// What a look is made of. A look base is a look as the skin document defines it: a name,
// the client part that fills the look's client area, the frame (a non-client list) and
// where and how the label is drawn (a text descriptor). A look-list entry is one look of a
// control skin: a base plus three overrides the editor may set.
//
//   RCPtr<LLookDescriptorBase> baseRCPtr = LLookDescriptorBase::CreateNamed(QSW("Button"), clientRCPtr, frameRCPtr, nullptr);
//   RCPtr<LLookDescriptor> entryRCPtr = LLookDescriptor::Create(baseRCPtr);
//   entryRCPtr->SetOverrides(nullptr, LNonClientList::EmptyList(), nullptr);
//   entryRCPtr->GetEffectiveNonClientList();   // null: this entry draws no frame
//
// Look bases are interned like colorizers and parts: one process-wide registry, equal
// values share one object, anonymous bases are named "*" and their text form, and a base
// leaves the registry when its last outside holder lets go. Entries and text descriptors
// are plain counted objects; text descriptors never change after construction.
//
// Threading: the user-interface thread only; the registry has no lock.
#include <cstdint>

#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/InterningRegistry.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// The label area of a look: each edge a fraction of the look's size plus pixels at
// display scale 1, and the alignment of the text in the area on each axis. Its 40-byte
// little-endian form appears in anonymous look names, so the field order is a format.
struct LookTextRect {
    static constexpr uint32_t kByteCount = 40;

    float xStartRel = 0.0f;
    int32_t xStartAbs = 0;
    float xEndRel = 0.0f;
    int32_t xEndAbs = 0;
    float xAlignment = 0.0f;
    float yStartRel = 0.0f;
    int32_t yStartAbs = 0;
    float yEndRel = 0.0f;
    int32_t yEndAbs = 0;
    float yAlignment = 0.0f;

    // The ten fields in order, four bytes each, little-endian.
    void ToBytes(uint8_t (&bytes)[kByteCount]) const;
    // Floats compared as floats, integers as signed integers, in field order.
    bool IsEqual(const LookTextRect& other) const;
    bool IsLess(const LookTextRect& other) const;
    // The 40 bytes in standard Base64: always 56 characters ending in "==".
    WString ToString() const;
};

// Where a look draws its label: the rectangle, the part whose fill colours the text (may
// be null) and the font (never null).
class LLookTextDescriptor : public virtual LRefCountedObject {
public:
    // Keeps a private copy of the font, or a new default font when none is given, so a
    // later change of the caller's font does not reach the look.
    LLookTextDescriptor(const LookTextRect& rect, const RCPtr<LVisualPartDescriptor>& partRCPtr,
                        const ConstRCPtr<LFontDescriptor>& fontRCPtr);
    ~LLookTextDescriptor() override;

    // The override that means "no label": an all-zero rectangle, no part and a default
    // font, made once and held for the life of the process.
    static const RCPtr<LLookTextDescriptor>& NoText();

    const LookTextRect& GetRect() const { return mRect; }
    const RCPtr<LVisualPartDescriptor>& GetPart() const { return mPartRCPtr; }
    const ConstRCPtr<LFontDescriptor>& GetFont() const;

    // "rect:part" with the default font, else "rect:part:font"; no part prints empty.
    WString ToString() const override;

    // False for null. Rectangles, then parts, then fonts; an empty one sorts first.
    bool IsEqual(const LLookTextDescriptor* other) const;
    bool IsLess(const LLookTextDescriptor* other) const;

private:
    LookTextRect mRect;
    RCPtr<LVisualPartDescriptor> mPartRCPtr;
    RCPtr<LFontDescriptor> mFontRCPtr;
};

class LLookDescriptorBase : public virtual LRefCountedObject {
public:
    // The registered base with that name and equal values, an equal anonymous base that
    // now takes the name, or a new registered one. Null, nothing registered, for an
    // empty name, a name beginning with "*", no client part, or a name registered with
    // other values.
    static RCPtr<LLookDescriptorBase> CreateNamed(const WString& name, const RCPtr<LDockedPart>& clientPartRCPtr,
                                                  const RCPtr<LNonClientList>& nonClientListRCPtr,
                                                  const RCPtr<LLookTextDescriptor>& textRCPtr);
    // The registered base with equal values, whatever its name, or a new anonymous one.
    // Null without a client part.
    static RCPtr<LLookDescriptorBase> Create(const RCPtr<LDockedPart>& clientPartRCPtr,
                                             const RCPtr<LNonClientList>& nonClientListRCPtr,
                                             const RCPtr<LLookTextDescriptor>& textRCPtr);
    // The registered base of exactly that name; when none and loadShared, the shared look
    // document of that name (null included); else null.
    static RCPtr<LLookDescriptorBase> Find(const WString& name, bool loadShared);
    // The registered names (without "*" names unless includeAnonymous) and the shared
    // documents' names, once each, ascending by code unit. Returns the count.
    static uint32_t GetNames(Array<WString>& names, bool includeAnonymous);
    // QS_E_INVALIDARG for a new name that is empty, begins with "*" or is taken;
    // QS_E_FAIL when no base has the old name; else QS_S_OK, the position kept.
    static Result Rename(const WString& oldName, const WString& newName);

    const WString& GetName() const { return mName; }
    // Never null for a registered base.
    const RCPtr<LDockedPart>& GetClientPart() const { return mClientPartRCPtr; }
    // Null: no frame.
    const RCPtr<LNonClientList>& GetNonClientList() const { return mNonClientListRCPtr; }
    // Null: no label.
    const RCPtr<LLookTextDescriptor>& GetText() const { return mTextRCPtr; }

    // The client part's text, then ":" and the list's name, then ":" and the text
    // descriptor's text, each only when set. The name is not part of it.
    WString ToString() const override;

    // The comparisons answer false for null. Values only, names not compared.
    bool HasSameValues(const LLookDescriptorBase* other) const;
    // The same values and the same name (case-sensitive).
    bool IsEqual(const LLookDescriptorBase* other) const;
    // Client part, list, text, then the names (case-sensitive).
    bool IsLess(const LLookDescriptorBase* other) const;
    bool IsLessOrEqual(const LLookDescriptorBase* other) const;
    // The upper bound of the base in the registry by IsLessOrEqual.
    static uint32_t FindInsertPosition(const LLookDescriptorBase& base);

    // Leaves the registry when only the registry still holds the base.
    Result ReleaseInternalReferences() override;

    static uint32_t GetRegisteredCount();

    ~LLookDescriptorBase() override;

private:
    friend class InterningRegistry<LLookDescriptorBase>;

    LLookDescriptorBase(const WString& name, const RCPtr<LDockedPart>& clientPartRCPtr,
                        const RCPtr<LNonClientList>& nonClientListRCPtr, const RCPtr<LLookTextDescriptor>& textRCPtr);

    void SetName(const WString& name) { mName = name; }

    WString mName;
    RCPtr<LDockedPart> mClientPartRCPtr;
    RCPtr<LNonClientList> mNonClientListRCPtr;
    RCPtr<LLookTextDescriptor> mTextRCPtr;
};

class LControlDescriptor;
class LLookDescriptor;
class LSkinIdentifier;
using LookDescriptorList = LRCPtrArray<LLookDescriptor>;

// One look of a control skin's look list: a base and three overrides, each null when the
// base's value holds. LNonClientList::EmptyList() as the list override means no frame,
// LLookTextDescriptor::NoText() as the text override no label.
class LLookDescriptor : public LTaggableObject {
public:
    // A new entry on the base, without overrides. Null for a null base, and while the
    // skin reader has a look of its own under construction.
    static RCPtr<LLookDescriptor> Create(const RCPtr<LLookDescriptorBase>& baseRCPtr);

    // The skin reader marks the look it is building (null when done); entries are not
    // made meanwhile, so a look does not end up in a list before it is registered.
    static void SetLookUnderConstruction(const RCPtr<LLookDescriptor>& entryRCPtr);
    static const RCPtr<LLookDescriptor>& GetLookUnderConstruction();

    // A new entry on the same base; withOverrides also takes this entry's overrides.
    // Null while a look is under construction.
    RCPtr<LLookDescriptor> Copy(bool withOverrides) const;

    // The editor's look-list edit: every registered control descriptor whose control
    // skin has that skin identifier, and that is not excluded, takes a new look list for
    // it: new entries on the edited list's bases, each keeping the overrides of the old
    // list's entry at its index where there is one, else the edited entry's. Answers the
    // number changed. Defined with the descriptor registry it walks.
    static int32_t CreateFromEdit(const LSkinIdentifier* skinIdentifier,
                                  const ConstRCPtr<LookDescriptorList>& looksRCPtr,
                                  const RCPtrArray<LControlDescriptor>& excluded);

    // Replaces each override that differs. QS_S_OK.
    Result SetOverrides(const RCPtr<LDockedPart>& clientPartRCPtr, const RCPtr<LNonClientList>& nonClientListRCPtr,
                        const RCPtr<LLookTextDescriptor>& textRCPtr);

    const RCPtr<LLookDescriptorBase>& GetBase() const { return mBaseRCPtr; }
    // The base look's three components as the base holds them, overrides aside; the list
    // and the text are null where the base has no frame or no label.
    void GetBaseComponents(RCPtr<LDockedPart>& clientPartRCPtr, RCPtr<LNonClientList>& nonClientListRCPtr,
                           RCPtr<LLookTextDescriptor>& textRCPtr) const;
    const RCPtr<LDockedPart>& GetClientPartOverride() const { return mClientPartRCPtr; }
    const RCPtr<LNonClientList>& GetNonClientListOverride() const { return mNonClientListRCPtr; }
    const RCPtr<LLookTextDescriptor>& GetTextOverride() const { return mTextRCPtr; }

    // What the look draws: the override when set, else the base's; the list and the
    // text are null for EmptyList and NoText.
    RCPtr<LDockedPart> GetEffectiveClientPart() const;
    RCPtr<LNonClientList> GetEffectiveNonClientList() const;
    RCPtr<LLookTextDescriptor> GetEffectiveText() const;

    // The base's text form.
    WString ToString() const override;

    ~LLookDescriptor() override;

private:
    explicit LLookDescriptor(const RCPtr<LLookDescriptorBase>& baseRCPtr);

    RCPtr<LLookDescriptorBase> mBaseRCPtr;
    RCPtr<LDockedPart> mClientPartRCPtr;
    RCPtr<LNonClientList> mNonClientListRCPtr;
    RCPtr<LLookTextDescriptor> mTextRCPtr;
};

// A new look list of `size` empty entries. The capacity is reserved first and trimmed
// back to the size at once, so it leaves nothing behind: a list grows as entries come.
RCPtr<LookDescriptorList> CreateLookDescriptorList(uint32_t size, uint32_t capacity);

using LookDescriptorRCPtr = RCPtr<LLookDescriptor>;
using LookDescriptorBaseRCPtr = RCPtr<LLookDescriptorBase>;
using LookTextDescriptorRCPtr = RCPtr<LLookTextDescriptor>;

} // namespace QS
