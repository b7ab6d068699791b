// A list whose every item is hidden keeps item 0 as its first shown item, whichever
// item was hidden last and whether it was the top. (Found by the list operations fuzz
// target: hiding the only item left the top at the item count.)
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "QSFramework/Controls/ListBox.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace ListBoxAllHiddenTests {

using TestSupport::StandardControlScene;

TEST(ListBoxAllHiddenTest, TheTopStaysAtItemZero)
{
    struct Case {
        const char* name;
        uint32_t items;
        std::vector<uint32_t> hideInOrder;
    };
    const Case kCases[] = {
        {"the only item", 1, {0}},
        {"two items, the top first", 2, {0, 1}},
        {"two items, the top last", 2, {1, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StandardControlScene scene;
        const RCPtr<LListBox> listRCPtr = RCPtr<LListBox>::Downcast(scene.Create(QSW("listBox")));
        ASSERT_TRUE(listRCPtr);
        StringArrayT<WChar, char> texts;
        for (uint32_t i = 0; i < c.items; ++i)
            texts.Add(WString(QSW("Item")));
        ASSERT_EQ(listRCPtr->SetItemTexts(texts), QS_S_OK);
        for (uint32_t index : c.hideInOrder)
            ASSERT_EQ(listRCPtr->SetItemHidden(index, true), QS_S_OK);
        EXPECT_EQ(listRCPtr->GetFirstShownItem(), 0);
    }
}

} // namespace ListBoxAllHiddenTests
} // namespace QS
