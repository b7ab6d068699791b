// Hashed lists and the identity map of counted objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "QSFramework/Utilities/Storage/HashedList.h"
#include "tests/Support/TestText.h"

namespace HashedListTests {

// The key lives inside the value: GetUniqueID hands the list the code, and width is the payload
// that shows which copy is stored.
struct Glyph {
    int32_t code = 0;
    int32_t width = 0;
    static int32_t GetUniqueID(const Glyph& glyph) { return glyph.code; }
};

using GlyphList = QS::HashedList<Glyph, int32_t, &Glyph::GetUniqueID, 8, &QS::GetBits<8, 4, int32_t>>;

using TestSupport::Utf8;

TEST(HashedList, AddReplacesAnExistingKey)
{
    GlyphList glyphs;
    EXPECT_TRUE(glyphs.Add({65, 7}));
    EXPECT_TRUE(glyphs.Add({66, 8}));
    EXPECT_EQ(glyphs.GetCount(), 2);
    // False means the key was already there. The new value still takes its place, so the width
    // goes from 7 to 9 and the count stays 2.
    EXPECT_FALSE(glyphs.Add({65, 9}));
    EXPECT_EQ(glyphs.GetCount(), 2);
    ASSERT_NE(glyphs.Find(65, nullptr), nullptr);
    EXPECT_EQ(glyphs.Find(65, nullptr)->width, 9);

    Glyph fallback{0, -1};
    // A miss returns the caller's own fallback pointer, not a copy of it.
    EXPECT_EQ(glyphs.Find(67, &fallback), &fallback);
    EXPECT_FALSE(glyphs.Remove(67));
    EXPECT_TRUE(glyphs.Remove(65));
    EXPECT_EQ(glyphs.Find(65, nullptr), nullptr);
    EXPECT_EQ(glyphs.GetCount(), 1);

    glyphs.RemoveAll();
    EXPECT_EQ(glyphs.GetCount(), 0);
    EXPECT_EQ(glyphs.Find(66, nullptr), nullptr);
}

TEST(HashedList, KeysSharingABucketStayApart)
{
    // Bits 4-11 pick the bucket: 0x10, 0x11 and 0x1010 all land in bucket 1.
    EXPECT_EQ((QS::GetBits<8, 4, int32_t>(0x10)), 1u);
    // 0x11 >> 4 is 1, and 0x1010 >> 4 is 0x101, whose low eight bits are also 1.
    EXPECT_EQ((QS::GetBits<8, 4, int32_t>(0x11)), 1u);
    EXPECT_EQ((QS::GetBits<8, 4, int32_t>(0x1010)), 1u);
    // The first argument is the number of bits kept and the second the shift: 0x1FF loses its
    // ninth bit.
    EXPECT_EQ((QS::GetBits<8, 0, int32_t>(0x1FF)), 0xFFu);

    GlyphList glyphs;
    for (int32_t code : {0x10, 0x11, 0x1010})
        glyphs.Add({code, code * 2});
    // Takes out the second of three keys in one bucket; the ones added before and after it must
    // both stay reachable.
    EXPECT_TRUE(glyphs.Remove(0x11));
    ASSERT_NE(glyphs.Find(0x10, nullptr), nullptr);
    EXPECT_EQ(glyphs.Find(0x10, nullptr)->width, 0x20);
    ASSERT_NE(glyphs.Find(0x1010, nullptr), nullptr);
    EXPECT_EQ(glyphs.Find(0x1010, nullptr)->width, 0x2020);
    EXPECT_EQ(glyphs.Find(0x11, nullptr), nullptr);
}

class Named : public virtual QS::LRefCountedObject {
public:
    // Keeps the pointer and not the characters, so the text must outlive the object; the tests
    // pass literals.
    explicit Named(const char* name) : mName(name) {}
    QS::WString ToString() const override { return QS::WString(mName); }

private:
    const char* mName;
};

using NameMap = QS::RCPtrMap<Named, Named, 8>;

TEST(RCPtrMap, KeysObjectsByIdentity)
{
    NameMap map;
    QS::RCPtr<Named> font(new Named("font"));
    QS::RCPtr<Named> twin(new Named("font"));
    QS::RCPtr<Named> file(new Named("font.ttf"));
    QS::RCPtr<Named> other(new Named("other.ttf"));

    EXPECT_FALSE(map.Get(font)); // never set: the null pointer
    EXPECT_TRUE(map.Set(font, file));
    EXPECT_TRUE(map.Set(twin, other)); // equal text, another object
    EXPECT_EQ(map.Get(font).Get(), file.Get());
    // As with the list's Add, false reports that an existing key got a new value.
    EXPECT_FALSE(map.Set(font, other));
    EXPECT_EQ(map.Get(font).Get(), other.Get());
    EXPECT_EQ(map.GetCount(), 2);

    const uintptr_t key = QS::GetIdentityKey(QS::ConstRCPtr<Named>(font));
    // A miss yields a pointer to an empty RCPtr, not a null pointer, which is why the lookups
    // below dereference the result directly.
    const QS::RCPtr<NameMap::MapPair>* pair = map.FindByKey(key);
    ASSERT_TRUE(*pair);
    EXPECT_EQ(Utf8((*pair)->ToString()), "font"); // a pair's text is its key object's
    // With an address that fits in 32 bits the cast would change nothing and the lookup would
    // rightly succeed, so the check is made for larger ones only.
    if (key > UINT32_MAX) { // the whole pointer is the key, not its low half
        EXPECT_FALSE(*map.FindByKey(static_cast<uint32_t>(key)));
    }
    EXPECT_TRUE(map.RemoveByKey(key));
    EXPECT_FALSE(map.RemoveByKey(key));
    EXPECT_FALSE(map.Get(font));
    EXPECT_FALSE(*map.FindByKey(key));
}

TEST(Pair, TextComesFromTheFirstElement)
{
    using Counted = QS::LPair<int32_t, int32_t, &QS::KeyToString<int32_t>>;
    // For an integer key the text is the name of its type, not its value, so the 1 doesn't show.
    EXPECT_EQ(Utf8(Counted(1, 2).ToString()), "int");
    EXPECT_EQ(Utf8(QS::ToString(QS::ConstRCPtr<Named>())), "");
}

} // namespace HashedListTests
