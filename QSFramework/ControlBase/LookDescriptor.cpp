/*
 * Builds the descriptions from which a control's look is taken, in two layers. A base holds a
 * client part, an optional non-client list and an optional label text, and is kept in a registry
 * that works on names and on the order defined here. An entry points at one base and may override
 * its three components; the effective getters choose between override and base at the time of the
 * call. Equality and order run downwards from the base through the text descriptor to the text
 * rectangle, so a field added to one comparison must be added to its partner too.
 */
#include "QSFramework/ControlBase/LookDescriptor.h"

#include <bit>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Notification/NoDestructor.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace QS {

namespace {
using Registry = InterningRegistry<LLookDescriptorBase>;

// The order of two optional members of interned classes: an empty one sorts first, then
// the class's own order. Answers -1 (less), 1 (not less and decided) or 0 (go on).
template <class T>
int32_t CompareOptional(const T* first, const T* second)
{
    // Two missing members answer 0, so the caller goes on to its next member instead of deciding
    // here.
    if (first == nullptr)
        return second == nullptr ? 0 : -1;
    if (second == nullptr)
        return 1;
    // IsLess is asked first, so IsEqual only has to tell a tie, 0, from a greater first member, 1.
    if (first->IsLess(second))
        return -1;
    return first->IsEqual(second) ? 0 : 1;
}

template <class T>
bool EqualOptional(const T* first, const T* second)
{
    // With a null on either side the pointers themselves are compared, which is true only when
    // both are null; past this line both can be dereferenced.
    if (first == nullptr || second == nullptr)
        return first == second;
    return first->IsEqual(second);
}

// -1, 1 or 0 (equal) for one field of the text rectangle; unordered floats decide as
// not less.
template <class V>
int32_t CompareField(V first, V second)
{
    // With a NaN on either side both tests fail and the answer is 1, whichever way round the two
    // values are passed.
    if (first < second)
        return -1;
    return first == second ? 0 : 1;
}
} // namespace

// --- LookTextRect -----------------------------------------------------------------------

void LookTextRect::ToBytes(uint8_t (&bytes)[kByteCount]) const
{
    // The order of the words is the byte layout, and the floats go in by their bits, so nothing is
    // rounded. The loop below takes its bound from kByteCount and not from this array, so a new
    // field needs both changed. The word at index 3, xEndAbs, lands in bytes 12 to 15.
    const uint32_t words[] = {
        std::bit_cast<uint32_t>(xStartRel), static_cast<uint32_t>(xStartAbs), std::bit_cast<uint32_t>(xEndRel),
        static_cast<uint32_t>(xEndAbs),     std::bit_cast<uint32_t>(xAlignment), std::bit_cast<uint32_t>(yStartRel),
        static_cast<uint32_t>(yStartAbs),   std::bit_cast<uint32_t>(yEndRel),    static_cast<uint32_t>(yEndAbs),
        std::bit_cast<uint32_t>(yAlignment),
    };
    for (uint32_t index = 0; index < kByteCount / 4; ++index)
        StoreLE32(bytes + 4 * index, words[index]);
}

bool LookTextRect::IsEqual(const LookTextRect& other) const
{
    // Floats are compared by value and not by bits: 0.0 and -0.0 are equal here, although ToBytes
    // writes them differently.
    return xStartRel == other.xStartRel && xStartAbs == other.xStartAbs && xEndRel == other.xEndRel &&
           xEndAbs == other.xEndAbs && xAlignment == other.xAlignment && yStartRel == other.yStartRel &&
           yStartAbs == other.yStartAbs && yEndRel == other.yEndRel && yEndAbs == other.yEndAbs &&
           yAlignment == other.yAlignment;
}

bool LookTextRect::IsLess(const LookTextRect& other) const
{
    // The first step that isn't 0 decides. With equal xStartRel and an xStartAbs of 4 against 6
    // the steps begin 0, -1, so the answer is true whatever the later fields hold. The list has to
    // cover the same fields as IsEqual, or two unequal rectangles could come out as neither less
    // nor greater.
    const int32_t steps[] = {
        CompareField(xStartRel, other.xStartRel), CompareField(xStartAbs, other.xStartAbs),
        CompareField(xEndRel, other.xEndRel),     CompareField(xEndAbs, other.xEndAbs),
        CompareField(xAlignment, other.xAlignment), CompareField(yStartRel, other.yStartRel),
        CompareField(yStartAbs, other.yStartAbs), CompareField(yEndRel, other.yEndRel),
        CompareField(yEndAbs, other.yEndAbs),     CompareField(yAlignment, other.yAlignment),
    };
    for (int32_t step : steps)
        if (step != 0)
            return step < 0;
    return false;
}

WString LookTextRect::ToString() const
{
    uint8_t bytes[kByteCount];
    // The text is made from the ToBytes layout, so reordering the words there changes the text of
    // rectangles that have not changed.
    ToBytes(bytes);
    const NString base64(1, bytes, static_cast<int32_t>(kByteCount));
    return WString(base64.GetString());
}

// --- LLookTextDescriptor ----------------------------------------------------------------

LLookTextDescriptor::LLookTextDescriptor(const LookTextRect& rect, const RCPtr<LVisualPartDescriptor>& partRCPtr,
                                         const ConstRCPtr<LFontDescriptor>& fontRCPtr)
    : mRect(rect),
      mPartRCPtr(partRCPtr),
      mFontRCPtr(fontRCPtr ? LFontDescriptor::CreateCopy(*fontRCPtr) : LFontDescriptor::CreateDefault())
{
}

LLookTextDescriptor::~LLookTextDescriptor() = default;

// A marker recognised by its address: GetEffectiveText compares pointers, so another descriptor
// with the same empty values does not count as "no text".
const RCPtr<LLookTextDescriptor>& LLookTextDescriptor::NoText()
{
    // Never destroyed: entries in other static objects may compare with it at exit.
    static Detail::NoDestructor<RCPtr<LLookTextDescriptor>> noText(
        new LLookTextDescriptor(LookTextRect(), nullptr, nullptr));
    return *noText;
}

const ConstRCPtr<LFontDescriptor>& LLookTextDescriptor::GetFont() const
{
    // The constructor puts a default font in place of a null one, which is why ToString uses the
    // font without a check.
    return mFontRCPtr;
}

WString LLookTextDescriptor::ToString() const
{
    const WString rectText = mRect.ToString();
    const WString partName = mPartRCPtr ? mPartRCPtr->GetName() : WString();
    const LFontDescriptor defaultFont;
    // The font is left out when it equals the default by value, so a font passed in that matches
    // the default gives the same text as none. A missing part leaves its field empty but keeps the
    // colon, as in "rect::font".
    if (mFontRCPtr->IsEqual(&defaultFont))
        return WString::Format(QSW("%s:%s"), rectText.GetString(), partName.GetString());
    const WString fontText = mFontRCPtr->ToString();
    return WString::Format(QSW("%s:%s:%s"), rectText.GetString(), partName.GetString(), fontText.GetString());
}

bool LLookTextDescriptor::IsEqual(const LLookTextDescriptor* other) const
{
    return other != nullptr && mRect.IsEqual(other->mRect) && EqualOptional(mPartRCPtr.Get(), other->mPartRCPtr.Get()) &&
           EqualOptional<LFontDescriptor>(mFontRCPtr.Get(), other->mFontRCPtr.Get());
}

bool LLookTextDescriptor::IsLess(const LLookTextDescriptor* other) const
{
    // Nothing is less than null, which agrees with CompareOptional putting a missing member first.
    if (other == nullptr)
        return false;
    if (mRect.IsLess(other->mRect))
        return true;
    // Reached when the rectangle is not less; if it is not equal either, it is greater, and part
    // and font must not be asked.
    if (!mRect.IsEqual(other->mRect))
        return false;
    if (const int32_t part = CompareOptional(mPartRCPtr.Get(), other->mPartRCPtr.Get()); part != 0)
        return part < 0;
    return CompareOptional<LFontDescriptor>(mFontRCPtr.Get(), other->mFontRCPtr.Get()) < 0;
}

// --- LLookDescriptorBase ----------------------------------------------------------------

LLookDescriptorBase::LLookDescriptorBase(const WString& name, const RCPtr<LDockedPart>& clientPartRCPtr,
                                         const RCPtr<LNonClientList>& nonClientListRCPtr,
                                         const RCPtr<LLookTextDescriptor>& textRCPtr)
    : mName(name), mClientPartRCPtr(clientPartRCPtr), mNonClientListRCPtr(nonClientListRCPtr), mTextRCPtr(textRCPtr)
{
}

LLookDescriptorBase::~LLookDescriptorBase() = default;

RCPtr<LLookDescriptorBase> LLookDescriptorBase::CreateNamed(const WString& name,
                                                            const RCPtr<LDockedPart>& clientPartRCPtr,
                                                            const RCPtr<LNonClientList>& nonClientListRCPtr,
                                                            const RCPtr<LLookTextDescriptor>& textRCPtr)
{
    // A named base needs a name outside the anonymous form and a client part; the list and the
    // text may be null. Callers must expect null back.
    if (name.IsEmpty() || !clientPartRCPtr || Interning::IsAnonymousName(name))
        return nullptr;
    return Registry::InternNamed(
        RCPtr<LLookDescriptorBase>(new LLookDescriptorBase(name, clientPartRCPtr, nonClientListRCPtr, textRCPtr)));
}

RCPtr<LLookDescriptorBase> LLookDescriptorBase::Create(const RCPtr<LDockedPart>& clientPartRCPtr,
                                                       const RCPtr<LNonClientList>& nonClientListRCPtr,
                                                       const RCPtr<LLookTextDescriptor>& textRCPtr)
{
    if (!clientPartRCPtr)
        return nullptr;
    // The object goes in with an empty name, and the caller gets the pointer the registry hands
    // back.
    return Registry::InternAnonymous(
        RCPtr<LLookDescriptorBase>(new LLookDescriptorBase(WString(), clientPartRCPtr, nonClientListRCPtr, textRCPtr)));
}

RCPtr<LLookDescriptorBase> LLookDescriptorBase::Find(const WString& name, bool loadShared)
{
    // A registered look wins over the factory, which is asked only on a miss and only when
    // loadShared is set. Without a current factory the answer is null.
    if (RCPtr<LLookDescriptorBase> foundRCPtr = Registry::FindByName(name))
        return foundRCPtr;
    if (!loadShared)
        return nullptr;
    LControlFactory* factory = Interning::CurrentControlFactory();
    return factory != nullptr ? factory->LoadSharedLook(name) : nullptr;
}

uint32_t LLookDescriptorBase::GetNames(Array<WString>& names, bool includeAnonymous)
{
    // The shared-name function is passed uncalled, here and in Rename, so whether it runs is up to
    // the registry.
    return Registry::GetNames(names, includeAnonymous, &LControlFactory::GetSharedLookNames);
}

Result LLookDescriptorBase::Rename(const WString& oldName, const WString& newName)
{
    return Registry::Rename(oldName, newName, &LControlFactory::GetSharedLookNames);
}

WString LLookDescriptorBase::ToString() const
{
    WString text = mClientPartRCPtr ? mClientPartRCPtr->ToString() : WString();
    // A missing list or text adds no colon. Client part P with text T gives P:T, and with list N
    // it gives P:N:T. The base's own name is not part of the result.
    if (mNonClientListRCPtr) {
        text.AppendChar(QSW(':'));
        text.Append(mNonClientListRCPtr->GetName());
    }
    if (mTextRCPtr) {
        text.AppendChar(QSW(':'));
        text.Append(mTextRCPtr->ToString());
    }
    return text;
}

bool LLookDescriptorBase::HasSameValues(const LLookDescriptorBase* other) const
{
    // The name is left out on purpose of this comparison; IsEqual adds it, so two bases can have
    // the same values and still be unequal.
    return other != nullptr && EqualOptional(mClientPartRCPtr.Get(), other->mClientPartRCPtr.Get()) &&
           EqualOptional(mNonClientListRCPtr.Get(), other->mNonClientListRCPtr.Get()) &&
           EqualOptional(mTextRCPtr.Get(), other->mTextRCPtr.Get());
}

bool LLookDescriptorBase::IsEqual(const LLookDescriptorBase* other) const
{
    return HasSameValues(other) && mName.Equals(other->mName);
}

bool LLookDescriptorBase::IsLess(const LLookDescriptorBase* other) const
{
    if (other == nullptr)
        return false;
    if (const int32_t step = CompareOptional(mClientPartRCPtr.Get(), other->mClientPartRCPtr.Get()); step != 0)
        return step < 0;
    if (const int32_t step = CompareOptional(mNonClientListRCPtr.Get(), other->mNonClientListRCPtr.Get()); step != 0)
        return step < 0;
    if (const int32_t step = CompareOptional(mTextRCPtr.Get(), other->mTextRCPtr.Get()); step != 0)
        return step < 0;
    // The name comes last, so bases with the same values stand together in the order, sorted by
    // name.
    return mName.Less(other->mName);
}

bool LLookDescriptorBase::IsLessOrEqual(const LLookDescriptorBase* other) const
{
    // Against null both calls answer false, so the result is false as well.
    return IsEqual(other) || IsLess(other);
}

uint32_t LLookDescriptorBase::FindInsertPosition(const LLookDescriptorBase& base)
{
    return Registry::FindInsertPosition(base);
}

Result LLookDescriptorBase::ReleaseInternalReferences()
{
    // The registry lets go while this object is still whole; the base class's release follows.
    Registry::Withdraw(*this);
    return LRefCountedObject::ReleaseInternalReferences();
}

uint32_t LLookDescriptorBase::GetRegisteredCount()
{
    return Registry::GetCount();
}

// --- LLookDescriptor --------------------------------------------------------------------

namespace {
// One slot for the whole program, empty at first. The reference is writable, and
// SetLookUnderConstruction assigns through it.
RCPtr<LLookDescriptor>& LookUnderConstruction()
{
    static Detail::NoDestructor<RCPtr<LLookDescriptor>> entry;
    return *entry;
}
} // namespace

LLookDescriptor::LLookDescriptor(const RCPtr<LLookDescriptorBase>& baseRCPtr) : mBaseRCPtr(baseRCPtr) {}

LLookDescriptor::~LLookDescriptor() = default;

RCPtr<LLookDescriptor> LLookDescriptor::Create(const RCPtr<LLookDescriptorBase>& baseRCPtr)
{
    // While an entry is under construction no other can be created. A null base is refused because
    // the getters and ToString dereference mBaseRCPtr without a check.
    if (!baseRCPtr || LookUnderConstruction())
        return nullptr;
    return RCPtr<LLookDescriptor>(new LLookDescriptor(baseRCPtr));
}

RCPtr<LookDescriptorList> CreateLookDescriptorList(uint32_t size, uint32_t capacity)
{
    RCPtr<LookDescriptorList> listRCPtr(new LookDescriptorList);
    // The count goes up to the capacity first and then down to the size: size 2 with capacity 8
    // calls SetCount(8), then SetCount(2). A capacity no larger than the size is ignored.
    if (capacity > size)
        listRCPtr->SetCount(capacity);
    listRCPtr->SetCount(size);
    return listRCPtr;
}

void LLookDescriptor::SetLookUnderConstruction(const RCPtr<LLookDescriptor>& entryRCPtr)
{
    // The slot holds a reference until it is set again. Pass null when construction ends, or
    // Create and Copy keep returning null.
    LookUnderConstruction() = entryRCPtr;
}

const RCPtr<LLookDescriptor>& LLookDescriptor::GetLookUnderConstruction()
{
    return LookUnderConstruction();
}

RCPtr<LLookDescriptor> LLookDescriptor::Copy(bool withOverrides) const
{
    // The copy shares the base and, if asked for, the override objects; nothing is cloned. Null
    // comes back while an entry is under construction.
    RCPtr<LLookDescriptor> copyRCPtr = Create(mBaseRCPtr);
    if (copyRCPtr && withOverrides)
        copyRCPtr->SetOverrides(mClientPartRCPtr, mNonClientListRCPtr, mTextRCPtr);
    return copyRCPtr;
}

Result LLookDescriptor::SetOverrides(const RCPtr<LDockedPart>& clientPartRCPtr,
                                     const RCPtr<LNonClientList>& nonClientListRCPtr,
                                     const RCPtr<LLookTextDescriptor>& textRCPtr)
{
    // All three overrides are replaced at once, and null means "use the base's". To change only
    // the text, pass the current client part and list again. The tests compare pointers, so an
    // equal but distinct object still replaces the one held.
    if (mClientPartRCPtr.Get() != clientPartRCPtr.Get())
        mClientPartRCPtr = clientPartRCPtr;
    if (mNonClientListRCPtr.Get() != nonClientListRCPtr.Get())
        mNonClientListRCPtr = nonClientListRCPtr;
    if (mTextRCPtr.Get() != textRCPtr.Get())
        mTextRCPtr = textRCPtr;
    return QS_S_OK;
}

void LLookDescriptor::GetBaseComponents(RCPtr<LDockedPart>& clientPartRCPtr,
                                        RCPtr<LNonClientList>& nonClientListRCPtr,
                                        RCPtr<LLookTextDescriptor>& textRCPtr) const
{
    // Overrides are ignored here and the arguments overwritten; the list and the text may come
    // back null.
    clientPartRCPtr = mBaseRCPtr->GetClientPart();
    nonClientListRCPtr = mBaseRCPtr->GetNonClientList();
    textRCPtr = mBaseRCPtr->GetText();
}

RCPtr<LDockedPart> LLookDescriptor::GetEffectiveClientPart() const
{
    // There is no marker for "none" as with the list and the text, since a base cannot be created
    // without a client part.
    return mClientPartRCPtr ? mClientPartRCPtr : mBaseRCPtr->GetClientPart();
}

RCPtr<LNonClientList> LLookDescriptor::GetEffectiveNonClientList() const
{
    // The override has three states. Over a base with list N, null gives N, the shared empty list
    // gives null and another list M gives M. The marker is tested first because it is not null and
    // would otherwise be returned as a list.
    if (mNonClientListRCPtr.Get() == LNonClientList::EmptyList().Get())
        return nullptr;
    return mNonClientListRCPtr ? mNonClientListRCPtr : mBaseRCPtr->GetNonClientList();
}

RCPtr<LLookTextDescriptor> LLookDescriptor::GetEffectiveText() const
{
    // The same three states as for the list. Without this test a look would receive the marker as
    // a real text instead of null.
    if (mTextRCPtr.Get() == LLookTextDescriptor::NoText().Get())
        return nullptr;
    return mTextRCPtr ? mTextRCPtr : mBaseRCPtr->GetText();
}

WString LLookDescriptor::ToString() const
{
    // This is the base's text alone, so entries that differ only in their overrides read the same.
    return mBaseRCPtr->ToString();
}

} // namespace QS
