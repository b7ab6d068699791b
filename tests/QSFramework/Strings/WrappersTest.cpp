/*
 * Checks two taggable wrappers, one that is itself a string and one that shows the text of another
 * object. Helper objects write their name into a log as they are destroyed. The tests read that
 * log after an inner scope has dropped its references, so it shows both that held objects were
 * released and in which order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ObjectBase/Wrappers.h"
#include "tests/QSFramework/Strings/StringTestSupport.h"

namespace QS {
namespace WrappersTests {

using StringTest::Ascii;

// Records its destruction, and has a text of its own.
class LNamed : public virtual LRefCountedObject {
public:
    // The log is borrowed and has to outlive the object, because the destructor still writes to
    // it.
    LNamed(std::string name, std::vector<std::string>* log) : mName(std::move(name)), mLog(log) {}
    ~LNamed() override { mLog->push_back(mName); }
    WString ToString() const override { return WString(mName.c_str()); }

private:
    std::string mName;
    std::vector<std::string>* mLog;
};

TEST(StringWrappers, TaggableStringIsItsOwnTextAndCarriesATag)
{
    std::vector<std::string> log;
    {
        RCPtr<LTaggableString> textRCPtr(new LTaggableString(WString(QSW("Deck A"))));
        EXPECT_EQ(Ascii(textRCPtr->ToString()), "Deck A");
        EXPECT_EQ(textRCPtr->GetLength(), 6); // the string's own operations stay usable
        textRCPtr->SetTag(ConstRCPtr<LRefCountedObject>(new LNamed("tag", &log)));
        // A second, const reference to the same object: its text must come through the virtual
        // ToString.
        ConstRCPtr<LRefCountedObject> asObjectRCPtr = textRCPtr;
        EXPECT_EQ(Ascii(asObjectRCPtr->ToString()), "Deck A");
    }
    EXPECT_EQ(log, std::vector<std::string>{"tag"});
}

TEST(StringWrappers, ConstWrapperShowsTheWrappedObjectsText)
{
    std::vector<std::string> log;
    {
        RCPtr<LTaggableConstWrapper> viewRCPtr(
            new LTaggableConstWrapper(ConstRCPtr<LRefCountedObject>(new LNamed("device", &log))));
        EXPECT_EQ(Ascii(viewRCPtr->ToString()), "device");
        viewRCPtr->SetTag(ConstRCPtr<LRefCountedObject>(new LNamed("tag", &log)));
        // The test kept no reference to either object, so an empty log shows that the wrapper
        // holds both.
        EXPECT_TRUE(log.empty());
    }
    // The wrapped object goes before the tag.
    EXPECT_EQ(log, (std::vector<std::string>{"device", "tag"}));

    // With nothing wrapped, the text is empty and asking for it must not fail.
    RCPtr<LTaggableConstWrapper> emptyRCPtr(new LTaggableConstWrapper);
    EXPECT_TRUE(emptyRCPtr->ToString().IsEmpty());
    EXPECT_TRUE(emptyRCPtr->GetObject().IsNull());
}

} // namespace WrappersTests
} // namespace QS
