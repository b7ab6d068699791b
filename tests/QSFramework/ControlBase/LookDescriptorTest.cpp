// Look descriptors: the label rectangle's bytes, text and order; text descriptors with
// their private font; look bases interned by value and name; look-list entries with
// their overrides and effective values; new look lists; the read-only taggable wrapper.
#include "QSFramework/ControlBase/LookDescriptor.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/QSFramework/ControlBase/LookTesting.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"

namespace QS {
namespace LookDescriptorTests {

using SkinModelTesting::MakeClientPart;
using SkinModelTesting::MakeFrame;
using SkinModelTesting::MakeLookBase;
using SkinModelTesting::MakePart;
using SkinModelTesting::MakeText;
using SkinModelTesting::Texts;
using SkinModelTesting::Utf8;

// A rectangle is ten 4-byte fields, so 40 bytes. Thirteen groups of three bytes give 52 characters
// and the one byte left over gives AA==, which makes 54 A's and two padding signs for a rectangle
// of zeros.
const std::string kZeroRectText = std::string(54, 'A') + "==";

// Several tests below compare the number of registered bases with an exact figure, so each must
// start with no base kept alive by an earlier test.
class LookDescriptorTest : public SkinModelTesting::SkinModelTest {};

TEST(LookTextRectTest, BytesAndText)
{
    // xStartAbs 7 is 07 00 00 00 at offset 4, xEndRel 1.0f is 00 00 80 3F at offset 8, the
    // rest zero. In groups of three bytes: 00 00 00 -> AAAA; 00 07 00 -> 000000 000000
    // 011100 000000 -> AAcA; 00 00 00 -> AAAA; 00 80 3F -> 000000 001000 000000 111111 ->
    // AIA/; nine zero groups -> 36 A; the last zero byte -> AA==.
    LookTextRect rect;
    // The two fields set here have different types and lie next to each other, so the bytes show
    // the field order, the low byte first in the integer, and the float stored as its bits.
    rect.xStartAbs = 7;
    rect.xEndRel = 1.0f;
    uint8_t bytes[LookTextRect::kByteCount];
    rect.ToBytes(bytes);
    const uint8_t expectedHead[12] = {0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0x80, 0x3F};
    // The table covers the first 12 bytes, up to the end of xEndRel. Each later byte must be
    // written as zero, since the array itself is not initialised.
    for (uint32_t i = 0; i < LookTextRect::kByteCount; ++i)
        EXPECT_EQ(bytes[i], i < 12 ? expectedHead[i] : 0) << "byte " << i;
    // The 12 bytes of the head fill exactly four groups, the 16 characters of the literal. The
    // other 28 bytes give 36 A's from nine groups and two more from the last single byte, hence
    // 38.
    EXPECT_EQ(Utf8(rect.ToString()), "AAAAAAcAAAAAAIA/" + std::string(38, 'A') + "==");
    EXPECT_EQ(Utf8(LookTextRect().ToString()), kZeroRectText);

    // A negative absolute offset is its two's complement: yEndAbs -1 is FF FF FF FF at
    // offset 32, so bytes 30..32 (00 00 FF) give AAD/ and bytes 33..35 (FF FF FF) ////.
    LookTextRect negative;
    negative.yEndAbs = -1;
    // The first 40 A's stand for bytes 0 to 29. After the two groups touched by yEndAbs come the
    // four zero bytes of yAlignment: one full group, AAAA, and a single byte, AA==.
    EXPECT_EQ(Utf8(negative.ToString()), std::string(40, 'A') + "AAD/////" + "AAAAAA==");
}

TEST(LookTextRectTest, EqualityAndOrderDecideAtTheFirstUnequalField)
{
    struct Case {
        const char* label;
        LookTextRect first;
        LookTextRect second;
        bool less;
        bool equal;
    };
    // Each row starts from a rectangle of zeros and names just the fields that matter to it, so
    // everything else is equal on both sides.
    auto with = [](auto change) {
        LookTextRect rect;
        change(rect);
        return rect;
    };
    // The later field is set to pull the other way where it matters. In the second row 0.1 against
    // 0.2 decides, although yAlignment 0 is greater than -1. In the third, xStartAbs 0 against 1
    // decides before xEndRel 1 against 0 is looked at. The signed row would turn round if -5 were
    // compared as an unsigned number.
    const Case cases[] = {
        {"equal", LookTextRect(), LookTextRect(), false, true},
        {"first field", with([](LookTextRect& r) { r.xStartRel = 0.1f; }),
         with([](LookTextRect& r) { r.xStartRel = 0.2f; r.yAlignment = -1.0f; }), true, false},
        {"an earlier field wins over a later one", with([](LookTextRect& r) { r.xEndRel = 1.0f; }),
         with([](LookTextRect& r) { r.xStartAbs = 1; }), true, false},
        {"signed integers", with([](LookTextRect& r) { r.yStartAbs = -5; }), LookTextRect(), true, false},
        {"last field", LookTextRect(), with([](LookTextRect& r) { r.yAlignment = 0.5f; }), true, false},
        {"greater", with([](LookTextRect& r) { r.xEndAbs = 2; }), with([](LookTextRect& r) { r.xEndAbs = 1; }),
         false, false},
        {"not a number is unequal and unordered",
         with([](LookTextRect& r) { r.xAlignment = std::numeric_limits<float>::quiet_NaN(); }), LookTextRect(), false,
         false},
    };
    // Equality has to hold the same way from both sides. The reverse order is checked just for
    // rows marked less, because in the row "greater" the second rectangle does come before the
    // first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.first.IsLess(c.second), c.less);
        EXPECT_EQ(c.first.IsEqual(c.second), c.equal);
        EXPECT_EQ(c.second.IsEqual(c.first), c.equal);
        if (c.less) {
            EXPECT_FALSE(c.second.IsLess(c.first));
        }
    }
}

TEST_F(LookDescriptorTest, TextDescriptorTextFormsAndFont)
{
    RCPtr<LVisualPartDescriptor> partRCPtr = MakePart(QSW("T"));
    RCPtr<LFontDescriptor> bigRCPtr = LFontDescriptor::CreateDefault();
    bigRCPtr->SetSize(12.0f);
    struct Case {
        const char* label;
        RCPtr<LFontDescriptor> font;
        std::string expected;
    };
    // The font is written just when it differs from the default one. A null font and an explicit
    // default font therefore give the same text, while size 12 adds the font's own text, which
    // contains colons itself.
    const Case cases[] = {
        {"no font: a default one, two fields", nullptr, kZeroRectText + ":T"},
        {"a default font given", LFontDescriptor::CreateDefault(), kZeroRectText + ":T"},
        {"another font: three fields", bigRCPtr, kZeroRectText + ":T::-1:12:0::-1:-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RCPtr<LLookTextDescriptor> textRCPtr(new LLookTextDescriptor(LookTextRect(), partRCPtr, c.font));
        // A null font given to the constructor is replaced by a default one, so users of GetFont
        // need no null check. The assertion guards the use of the font in ToString as well.
        ASSERT_TRUE(textRCPtr->GetFont());
        EXPECT_EQ(Utf8(textRCPtr->ToString()), c.expected);
        EXPECT_EQ(textRCPtr->GetPart(), partRCPtr);
    }

    // The font is the descriptor's own copy: a later change of the caller's font does
    // not reach it.
    RCPtr<LLookTextDescriptor> textRCPtr(new LLookTextDescriptor(LookTextRect(), partRCPtr, bigRCPtr));
    EXPECT_NE(textRCPtr->GetFont().Get(), bigRCPtr.Get());
    // Changing the caller's object after construction is what tells a copy from a shared font: the
    // descriptor must still answer the 12 it was built with.
    bigRCPtr->SetSize(20.0f);
    EXPECT_EQ(textRCPtr->GetFont()->GetSize(), 12.0f);

    // Without a part the part name is empty.
    RCPtr<LLookTextDescriptor> partlessRCPtr(new LLookTextDescriptor(LookTextRect(), nullptr, nullptr));
    // The separator stays although no name follows it, so the text still has its two fields and
    // ends in a colon.
    EXPECT_EQ(Utf8(partlessRCPtr->ToString()), kZeroRectText + ":");
}

TEST_F(LookDescriptorTest, TextDescriptorEqualityAndOrder)
{
    RCPtr<LVisualPartDescriptor> aRCPtr = MakePart(QSW("A"), 0.25f);
    RCPtr<LVisualPartDescriptor> bRCPtr = MakePart(QSW("B"), 0.75f);
    // The rows below take it for granted that A sorts before B. If the order of parts changed,
    // this stops the test here instead of letting the rows fail for a reason that has nothing to
    // do with labels.
    ASSERT_TRUE(aRCPtr->IsLess(bRCPtr.Get()));
    LookTextRect wide;
    wide.xEndRel = 1.0f;

    struct Case {
        const char* label;
        RCPtr<LLookTextDescriptor> first;
        RCPtr<LLookTextDescriptor> second;
        bool less;
        bool equal;
    };
    // The rows fix the order rectangle, part, font. A zero rectangle with part B comes before the
    // wide one with part A, so the part is not yet asked; A with size 10 comes before B with size
    // 9, so the font comes last. Sizes 9 and 10 also show a comparison by number, since as text
    // "10" would come before "9".
    const Case cases[] = {
        {"same values", MakeText(aRCPtr), MakeText(aRCPtr), false, true},
        {"font sizes 9 and 10 sort by the font order", MakeText(aRCPtr, 9.0f), MakeText(aRCPtr, 10.0f), true, false},
        {"the rectangle first", MakeText(bRCPtr),
         RCPtr<LLookTextDescriptor>(new LLookTextDescriptor(wide, aRCPtr, nullptr)), true, false},
        {"then the part", MakeText(aRCPtr, 10.0f), MakeText(bRCPtr, 9.0f), true, false},
        {"no part sorts first", MakeText(nullptr), MakeText(aRCPtr), true, false},
    };
    // No row has its second descriptor before its first, so the reverse order can be refused for
    // all of them, the equal pair included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.first->IsLess(c.second.Get()), c.less);
        EXPECT_FALSE(c.second->IsLess(c.first.Get()));
        EXPECT_EQ(c.first->IsEqual(c.second.Get()), c.equal);
        EXPECT_EQ(c.second->IsEqual(c.first.Get()), c.equal);
    }
    // Null is a permitted argument and answers false to both questions, so a descriptor is neither
    // before null nor equal to it.
    EXPECT_FALSE(MakeText(aRCPtr)->IsLess(nullptr));
    EXPECT_FALSE(MakeText(aRCPtr)->IsEqual(nullptr));
}

TEST_F(LookDescriptorTest, NoTextIsOneProcessWideEmptyLabel)
{
    const RCPtr<LLookTextDescriptor>& noTextRCPtr = LLookTextDescriptor::NoText();
    ASSERT_TRUE(noTextRCPtr);
    // The address must be the same on each call, because overrides use this object as a marker for
    // "no label" and not merely as an empty label.
    EXPECT_EQ(noTextRCPtr.Get(), LLookTextDescriptor::NoText().Get());
    EXPECT_TRUE(noTextRCPtr->GetRect().IsEqual(LookTextRect()));
    EXPECT_FALSE(noTextRCPtr->GetPart());
    const LFontDescriptor defaultFont;
    EXPECT_TRUE(noTextRCPtr->GetFont()->IsEqual(&defaultFont));
}

TEST_F(LookDescriptorTest, LookBaseTextAndAnonymousName)
{
    RCPtr<LVisualPartDescriptor> partRCPtr = MakePart(QSW("P"));
    RCPtr<LDockedPart> clientRCPtr = MakeClientPart(partRCPtr);
    RCPtr<LNonClientList> frameRCPtr = MakeFrame(QSW("Frame"), partRCPtr);
    RCPtr<LLookTextDescriptor> textRCPtr = MakeText(MakePart(QSW("T")));

    // The text of a base is that of its client part, then the list's name, then the label's text,
    // joined by colons. The name of an anonymous base is this text with a star in front, so it
    // follows from the values alone.
    RCPtr<LLookDescriptorBase> framedRCPtr = LLookDescriptorBase::Create(clientRCPtr, frameRCPtr, nullptr);
    ASSERT_TRUE(framedRCPtr);
    EXPECT_EQ(Utf8(framedRCPtr->ToString()), "15:0:0:0:0:P:Frame");
    EXPECT_EQ(Utf8(framedRCPtr->GetName()), "*15:0:0:0:0:P:Frame");

    RCPtr<LLookDescriptorBase> labelledRCPtr = LLookDescriptorBase::Create(clientRCPtr, nullptr, textRCPtr);
    // A component that is null leaves no empty field behind: the label's text follows the client
    // part directly when there is no list, and a base with neither ends after the part name.
    EXPECT_EQ(Utf8(labelledRCPtr->ToString()), "15:0:0:0:0:P:" + kZeroRectText + ":T");
    RCPtr<LLookDescriptorBase> plainRCPtr = LLookDescriptorBase::Create(clientRCPtr, nullptr, nullptr);
    EXPECT_EQ(Utf8(plainRCPtr->ToString()), "15:0:0:0:0:P");
    // All three bases still have a holder in this test. A base released earlier would have left
    // the registry and lowered the count.
    EXPECT_EQ(LLookDescriptorBase::GetRegisteredCount(), 3u);
}

TEST_F(LookDescriptorTest, LookBaseInterning)
{
    RCPtr<LDockedPart> cRCPtr = MakeClientPart(MakePart(QSW("C"), 0.25f));
    RCPtr<LDockedPart> otherRCPtr = MakeClientPart(MakePart(QSW("D"), 0.75f));

    // The same name and values twice: one object; the name with another client part:
    // refused, and the first keeps its part.
    RCPtr<LLookDescriptorBase> buttonRCPtr = LLookDescriptorBase::CreateNamed(QSW("Button"), cRCPtr, nullptr, nullptr);
    ASSERT_TRUE(buttonRCPtr);
    // Names and values are both looked up. An equal request returns the existing object, while a
    // known name with other values gives null instead of changing the base that others already
    // hold.
    EXPECT_EQ(LLookDescriptorBase::CreateNamed(QSW("Button"), cRCPtr, nullptr, nullptr), buttonRCPtr);
    EXPECT_FALSE(LLookDescriptorBase::CreateNamed(QSW("Button"), otherRCPtr, nullptr, nullptr));
    EXPECT_EQ(buttonRCPtr->GetClientPart(), cRCPtr);
    // An anonymous request finds the named base with the same values.
    EXPECT_EQ(LLookDescriptorBase::Create(cRCPtr, nullptr, nullptr), buttonRCPtr);
    // Four requests have been made so far, and they leave one entry: two matched the first base
    // and one was refused.
    EXPECT_EQ(LLookDescriptorBase::GetRegisteredCount(), 1u);

    // Create, then CreateNamed with the same values adopts the anonymous base.
    RCPtr<LLookDescriptorBase> anonymousRCPtr = LLookDescriptorBase::Create(otherRCPtr, nullptr, nullptr);
    ASSERT_TRUE(anonymousRCPtr);
    EXPECT_EQ(Utf8(anonymousRCPtr->GetName()), "*15:0:0:0:0:D");
    // Adoption renames the object in place, so whoever already held the anonymous base sees the
    // new name. No second base with the same values is added, and the count goes to two just for
    // this one.
    EXPECT_EQ(LLookDescriptorBase::CreateNamed(QSW("Plain"), otherRCPtr, nullptr, nullptr), anonymousRCPtr);
    EXPECT_EQ(Utf8(anonymousRCPtr->GetName()), "Plain");
    EXPECT_EQ(LLookDescriptorBase::GetRegisteredCount(), 2u);

    // Refusals register nothing.
    RCPtr<LNonClientList> frameRCPtr = MakeFrame(QSW("Frame"), MakePart(QSW("F"), 0.5f));
    RCPtr<LLookTextDescriptor> textRCPtr = MakeText(nullptr);
    struct Refusal {
        const char* label;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer. Each takes all three components and differs in the name it asks for, or in
        // asking for none.
        RCPtr<LLookDescriptorBase> (*request)(const RCPtr<LDockedPart>&, const RCPtr<LNonClientList>&,
                                              const RCPtr<LLookTextDescriptor>&);
        bool withClientPart;
    };
    const Refusal refusals[] = {
        {"empty name",
         [](const RCPtr<LDockedPart>& c, const RCPtr<LNonClientList>& l, const RCPtr<LLookTextDescriptor>& t) {
             return LLookDescriptorBase::CreateNamed(WString(), c, l, t);
         },
         true},
        {"anonymous name",
         [](const RCPtr<LDockedPart>& c, const RCPtr<LNonClientList>& l, const RCPtr<LLookTextDescriptor>& t) {
             // Names beginning with a star are kept for anonymous bases. If a caller could take
             // one, it could collide with a name built from the values of another base.
             return LLookDescriptorBase::CreateNamed(QSW("*Mine"), c, l, t);
         },
         true},
        {"named without client part",
         [](const RCPtr<LDockedPart>& c, const RCPtr<LNonClientList>& l, const RCPtr<LLookTextDescriptor>& t) {
             return LLookDescriptorBase::CreateNamed(QSW("Bare"), c, l, t);
         },
         false},
        {"anonymous without client part, even with a list and text",
         [](const RCPtr<LDockedPart>& c, const RCPtr<LNonClientList>& l, const RCPtr<LLookTextDescriptor>& t) {
             return LLookDescriptorBase::Create(c, l, t);
         },
         false},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.label);
        // The list and the label are given in every row, so a refusal comes from the name or the
        // absent client part and not from an otherwise empty request. The two registered at this
        // point are Button and Plain.
        EXPECT_FALSE(r.request(r.withClientPart ? cRCPtr : nullptr, frameRCPtr, textRCPtr));
        EXPECT_EQ(LLookDescriptorBase::GetRegisteredCount(), 2u);
    }

    // The last outside holder takes a base out of the registry.
    anonymousRCPtr.Reset();
    EXPECT_EQ(LLookDescriptorBase::GetRegisteredCount(), 1u);
    // The registry does not keep a base alive. Once the last holder is gone the name can no longer
    // be found.
    EXPECT_FALSE(LLookDescriptorBase::Find(QSW("Plain"), false));
}

TEST_F(LookDescriptorTest, LookBaseOrder)
{
    RCPtr<LDockedPart> lowRCPtr = MakeClientPart(MakePart(QSW("Low"), 0.25f));
    RCPtr<LDockedPart> highRCPtr = MakeClientPart(MakePart(QSW("High"), 0.75f));
    ASSERT_TRUE(lowRCPtr->IsLess(highRCPtr.Get()));
    RCPtr<LNonClientList> frameRCPtr = MakeFrame(QSW("Frame"), MakePart(QSW("F"), 0.5f));
    RCPtr<LLookTextDescriptor> textRCPtr = MakeText(nullptr);

    struct Case {
        const char* label;
        RCPtr<LLookDescriptorBase> first;
        RCPtr<LLookDescriptorBase> second;
        bool less;
    };
    // The names in the first three rows would sort the other way round, z after a, y after b and x
    // after c, so a row passes just when the values are compared before the names. In the last row
    // the capital B comes before the small a, which a comparison ignoring case would reverse. The
    // base named a appears in two rows with equal values and is one object.
    const Case cases[] = {
        {"client part first", LLookDescriptorBase::CreateNamed(QSW("z"), lowRCPtr, frameRCPtr, textRCPtr),
         LLookDescriptorBase::CreateNamed(QSW("a"), highRCPtr, nullptr, nullptr), true},
        {"no list before a list", LLookDescriptorBase::CreateNamed(QSW("y"), lowRCPtr, nullptr, textRCPtr),
         LLookDescriptorBase::CreateNamed(QSW("b"), lowRCPtr, frameRCPtr, nullptr), true},
        {"no text before a text", LLookDescriptorBase::CreateNamed(QSW("x"), lowRCPtr, frameRCPtr, nullptr),
         LLookDescriptorBase::CreateNamed(QSW("c"), lowRCPtr, frameRCPtr, textRCPtr), true},
        {"equal values: the names, case-sensitively", LLookDescriptorBase::CreateNamed(QSW("B"), highRCPtr, nullptr, nullptr),
         LLookDescriptorBase::CreateNamed(QSW("a"), highRCPtr, nullptr, nullptr), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(c.first && c.second);
        EXPECT_EQ(c.first->IsLess(c.second.Get()), c.less);
        EXPECT_FALSE(c.second->IsLess(c.first.Get()));
        // The expected answer is taken from the wording of the label. A new row whose two bases
        // have equal values needs a label beginning with "equal values", and renaming the existing
        // one would break this check.
        EXPECT_EQ(c.first->HasSameValues(c.second.Get()), std::string(c.label).starts_with("equal values"));
        EXPECT_TRUE(c.first->IsLessOrEqual(c.first.Get()));
        EXPECT_FALSE(c.first->IsLessOrEqual(nullptr));
    }
    // The registry stands in that order.
    for (uint32_t i = 1; i < InterningRegistry<LLookDescriptorBase>::GetCount(); ++i) {
        // Neighbours are compared backwards, so the check does not depend on the order in which
        // the rows registered their bases. By the rules above these come out as y, b, x, c, z, B,
        // a.
        const auto& entries = InterningRegistry<LLookDescriptorBase>::GetEntries();
        EXPECT_FALSE(entries[i]->IsLess(entries[i - 1].Get())) << i;
    }
}

TEST_F(LookDescriptorTest, LookBaseNameServices)
{
    RCPtr<LLookDescriptorBase> buttonRCPtr = MakeLookBase(QSW("Button"), 0.25f);
    RCPtr<LLookDescriptorBase> anonymousRCPtr =
        LLookDescriptorBase::Create(MakeClientPart(MakePart(QSW("Q"), 0.5f)), nullptr, nullptr);
    EXPECT_EQ(LLookDescriptorBase::Find(QSW("Button"), false), buttonRCPtr);
    // Upper and lower case make different names, so Button is not found under button. This is also
    // why the rename at the end of the test is a real change.
    EXPECT_FALSE(LLookDescriptorBase::Find(QSW("button"), true));

    Array<WString> names;
    EXPECT_EQ(LLookDescriptorBase::GetNames(names, false), 1u);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"Button"}));
    // The flag decides whether anonymous names are listed too. The array already holds Button from
    // the first call, and the exact comparison below shows that it is refilled and not appended
    // to.
    EXPECT_EQ(LLookDescriptorBase::GetNames(names, true), 2u);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"*15:0:0:0:0:Q", "Button"}));

    // The two failures have different codes: a new name with a star is an invalid argument, and an
    // unknown old name is a plain failure. Neither touches the base, so the third call still finds
    // it as Button.
    EXPECT_EQ(LLookDescriptorBase::Rename(QSW("Button"), QSW("*Button")), QS_E_INVALIDARG);
    EXPECT_EQ(LLookDescriptorBase::Rename(QSW("Missing"), QSW("Other")), QS_E_FAIL);
    EXPECT_EQ(LLookDescriptorBase::Rename(QSW("Button"), QSW("button")), QS_S_OK);
    EXPECT_EQ(Utf8(buttonRCPtr->GetName()), "button");
}

TEST_F(LookDescriptorTest, EntryCreation)
{
    RCPtr<LLookDescriptorBase> baseRCPtr = MakeLookBase(QSW("Button"), 0.25f);
    EXPECT_FALSE(LLookDescriptor::Create(nullptr));
    RCPtr<LLookDescriptor> entryRCPtr = LLookDescriptor::Create(baseRCPtr);
    ASSERT_TRUE(entryRCPtr);
    EXPECT_EQ(entryRCPtr->GetBase(), baseRCPtr);
    EXPECT_EQ(entryRCPtr->ToString(), baseRCPtr->ToString());
    // Entries are not interned as bases are. Each call makes a new one, because every entry
    // carries overrides of its own.
    EXPECT_EQ(LLookDescriptor::Create(baseRCPtr) == entryRCPtr, false);

    // While the skin reader builds a look of its own, no entry is made, copies neither.
    LLookDescriptor::SetLookUnderConstruction(entryRCPtr);
    EXPECT_FALSE(LLookDescriptor::Create(baseRCPtr));
    EXPECT_FALSE(entryRCPtr->Copy(true));
    // The mark is shared by all callers of Create, not kept per entry. It must be cleared again,
    // or no later code in the process could make an entry.
    LLookDescriptor::SetLookUnderConstruction(nullptr);
    EXPECT_TRUE(LLookDescriptor::Create(baseRCPtr));
}

TEST_F(LookDescriptorTest, NewLookListsHoldTheirSizeInEmptyEntriesAndNoSpareRoom)
{
    struct Case {
        uint32_t size;
        uint32_t capacity;
    };
    // The pairs cover a capacity below, equal to and above the size. The list measures its
    // capacity in bytes: {2, 5} must end with room for two pointers, 16 bytes where a pointer has
    // 8, and {4, 1} must still hold four entries.
    const Case cases[] = {{0, 0}, {1, 0}, {0, 1}, {2, 5}, {3, 3}, {4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " of " + std::to_string(c.capacity));
        RCPtr<LookDescriptorList> listRCPtr = CreateLookDescriptorList(c.size, c.capacity);
        ASSERT_TRUE(listRCPtr);
        ASSERT_EQ(listRCPtr->GetCount(), c.size);
        for (uint32_t index = 0; index < c.size; ++index)
            EXPECT_FALSE((*listRCPtr)[index]) << index;
        // A larger capacity was given back at once.
        EXPECT_EQ(listRCPtr->GetCapacity(), c.size * sizeof(void*));
        EXPECT_TRUE(listRCPtr->GetName().IsEmpty());
        // The pointer returned is the sole holder, so releasing it frees the list.
        EXPECT_EQ(listRCPtr->GetRefCount(), 1);
    }
}

TEST_F(LookDescriptorTest, EntryEffectiveValues)
{
    RCPtr<LVisualPartDescriptor> partRCPtr = MakePart(QSW("P"), 0.25f);
    RCPtr<LDockedPart> baseClientRCPtr = MakeClientPart(partRCPtr);
    RCPtr<LNonClientList> baseFrameRCPtr = MakeFrame(QSW("Frame"), partRCPtr);
    RCPtr<LLookTextDescriptor> baseTextRCPtr = MakeText(partRCPtr);
    RCPtr<LLookDescriptorBase> baseRCPtr =
        LLookDescriptorBase::CreateNamed(QSW("Framed"), baseClientRCPtr, baseFrameRCPtr, baseTextRCPtr);
    RCPtr<LVisualPartDescriptor> otherPartRCPtr = MakePart(QSW("O"), 0.75f);
    RCPtr<LDockedPart> otherClientRCPtr = MakeClientPart(otherPartRCPtr);
    RCPtr<LNonClientList> otherFrameRCPtr = MakeFrame(QSW("Other"), otherPartRCPtr);
    RCPtr<LLookTextDescriptor> otherTextRCPtr = MakeText(otherPartRCPtr);

    struct Case {
        const char* label;
        RCPtr<LDockedPart> client;
        RCPtr<LNonClientList> frame;
        RCPtr<LLookTextDescriptor> text;
        // The expected results are plain pointers that own nothing. The objects are kept alive by
        // the named pointers above and, for the null rows, there is nothing to keep.
        const LDockedPart* expectedClient;
        const LNonClientList* expectedFrame;
        const LLookTextDescriptor* expectedText;
    };
    // A null override means "take the base's", so it cannot also mean "none". EmptyList and NoText
    // stand for that: they are stored like other overrides, and the effective getters turn them
    // into null.
    const Case cases[] = {
        {"no overrides: the base's", nullptr, nullptr, nullptr, baseClientRCPtr.Get(), baseFrameRCPtr.Get(),
         baseTextRCPtr.Get()},
        {"overrides", otherClientRCPtr, otherFrameRCPtr, otherTextRCPtr, otherClientRCPtr.Get(), otherFrameRCPtr.Get(),
         otherTextRCPtr.Get()},
        {"EmptyList and NoText: no frame, no label", nullptr, LNonClientList::EmptyList(), LLookTextDescriptor::NoText(),
         baseClientRCPtr.Get(), nullptr, nullptr},
    };
    // One entry serves all rows, which shows that SetOverrides replaces all three values at once:
    // the null client part in the last row must clear the override left by the row before.
    RCPtr<LLookDescriptor> entryRCPtr = LLookDescriptor::Create(baseRCPtr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(entryRCPtr->SetOverrides(c.client, c.frame, c.text), QS_S_OK);
        EXPECT_EQ(entryRCPtr->GetClientPartOverride(), c.client);
        EXPECT_EQ(entryRCPtr->GetNonClientListOverride(), c.frame);
        EXPECT_EQ(entryRCPtr->GetTextOverride(), c.text);
        EXPECT_EQ(entryRCPtr->GetEffectiveClientPart().Get(), c.expectedClient);
        EXPECT_EQ(entryRCPtr->GetEffectiveNonClientList().Get(), c.expectedFrame);
        EXPECT_EQ(entryRCPtr->GetEffectiveText().Get(), c.expectedText);
        // The base's components stand whatever the overrides.
        RCPtr<LDockedPart> clientRCPtr;
        RCPtr<LNonClientList> frameRCPtr;
        RCPtr<LLookTextDescriptor> textRCPtr;
        entryRCPtr->GetBaseComponents(clientRCPtr, frameRCPtr, textRCPtr);
        EXPECT_EQ(clientRCPtr, baseClientRCPtr);
        EXPECT_EQ(frameRCPtr, baseFrameRCPtr);
        EXPECT_EQ(textRCPtr, baseTextRCPtr);
    }

    // A base without frame and label gives null for both, replacing what the caller held.
    RCPtr<LLookDescriptor> bareRCPtr =
        LLookDescriptor::Create(LLookDescriptorBase::CreateNamed(QSW("Bare"), otherClientRCPtr, nullptr, nullptr));
    ASSERT_TRUE(bareRCPtr);
    // The overrides are set on purpose although the base has neither component. They must not leak
    // into the answer of GetBaseComponents.
    bareRCPtr->SetOverrides(nullptr, otherFrameRCPtr, otherTextRCPtr);
    RCPtr<LDockedPart> clientRCPtr;
    RCPtr<LNonClientList> frameRCPtr = baseFrameRCPtr;
    RCPtr<LLookTextDescriptor> textRCPtr = baseTextRCPtr;
    bareRCPtr->GetBaseComponents(clientRCPtr, frameRCPtr, textRCPtr);
    EXPECT_EQ(clientRCPtr, otherClientRCPtr);
    EXPECT_FALSE(frameRCPtr);
    EXPECT_FALSE(textRCPtr);

    // Copies: a new entry on the same base, with or without the overrides.
    entryRCPtr->SetOverrides(otherClientRCPtr, LNonClientList::EmptyList(), nullptr);
    RCPtr<LLookDescriptor> withRCPtr = entryRCPtr->Copy(true);
    RCPtr<LLookDescriptor> withoutRCPtr = entryRCPtr->Copy(false);
    ASSERT_TRUE(withRCPtr && withoutRCPtr);
    EXPECT_NE(withRCPtr.Get(), entryRCPtr.Get());
    EXPECT_EQ(withRCPtr->GetBase(), baseRCPtr);
    EXPECT_EQ(withRCPtr->GetClientPartOverride(), otherClientRCPtr);
    EXPECT_EQ(withRCPtr->GetNonClientListOverride(), LNonClientList::EmptyList());
    EXPECT_EQ(withoutRCPtr->GetBase(), baseRCPtr);
    EXPECT_FALSE(withoutRCPtr->GetClientPartOverride());
    EXPECT_FALSE(withoutRCPtr->GetNonClientListOverride());
}

TEST(TaggableConstWrapperTest, TextOfTheHeldObject)
{
    RCPtr<LFontDescriptor> fontRCPtr = LFontDescriptor::CreateDefault();
    RCPtr<LTaggableConstWrapper> wrapperRCPtr(new LTaggableConstWrapper(fontRCPtr));
    EXPECT_EQ(wrapperRCPtr->ToString(), fontRCPtr->ToString());
    EXPECT_EQ(wrapperRCPtr->GetObject(), fontRCPtr);
    // A wrapper around null is allowed and has an empty text, so callers can print it without
    // asking first.
    EXPECT_TRUE(LTaggableConstWrapper(nullptr).ToString().IsEmpty());
}

} // namespace LookDescriptorTests
} // namespace QS
