// The application editor's tables: each column runs down to the bottom of its table's
// client area, as a single list fills its own, so the rows below the last item are the
// column's own empty rows and no strip of the table shows under the columns.
#include <string>

#include <gtest/gtest.h>

#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "tests/QSFramework/SkinEditor/AppEditDlgFixture.h"

namespace EditorTableColumnsTests {

using QS::RCPtr;

class EditorTableColumnsTest : public AppEditDlgFixture {};

TEST_F(EditorTableColumnsTest, ColumnsReachTheBottomOfTheirTable)
{
    ASSERT_TRUE(Open());
    for (const char16_t* path : {u"panelSkinAndFont/panelSkins/multiColumnListBox", u"panelAppChildren/multiColumnListBox",
                                 u"panelStringTable/listBox2ColumnSortableStringTable"}) {
        SCOPED_TRACE(std::string(path, path + std::char_traits<char16_t>::length(path)));
        const RCPtr<QS::LMultiColumnListBox> tableRCPtr = Child<QS::LMultiColumnListBox>(path);
        ASSERT_TRUE(tableRCPtr);
        ASSERT_GT(tableRCPtr->GetColumnCount(), 0u);
        const QS::DoubleRect client = tableRCPtr->GetLookClientRect(-1);
        for (uint32_t c = 0; c < tableRCPtr->GetColumnCount(); ++c) {
            const QS::DoubleRect& column = tableRCPtr->GetColumn(c)->GetRect();
            EXPECT_EQ(column.y + column.height, client.height) << "column " << c;
        }
    }
}

} // namespace EditorTableColumnsTests
