#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/SkinEditor/FontSelectionPanel.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"

namespace {

using TestSupport::EditorPanelHost;
using TestSupport::PanelClass;

constexpr std::u16string_view kPanelClass = u"Framework.ControlEditorDialog.LayoutEditPanel.FontEditPanel";

enum class Kind { Button, Combo, UpDown, Control };

struct ChildCase {
    std::u16string_view path;
    Kind kind;
};

// The children the panel binds, at their places (the two inherit buttons in their panel).
const ChildCase kChildren[] = {
    {u"buttonOverrideFontName", Kind::Button},
    {u"buttonOverrideFontStyle", Kind::Button},
    {u"buttonOverrideFontSize", Kind::Button},
    {u"inheritsFromPanel", Kind::Control},
    {u"inheritsFromPanel/buttonFromParent", Kind::Button},
    {u"inheritsFromPanel/buttonFromApp", Kind::Button},
    {u"buttonIsRelative", Kind::Button},
    {u"comboBoxFont", Kind::Combo},
    {u"comboBoxStyle", Kind::Combo},
    {u"comboBoxXTextOverflow", Kind::Combo},
    {u"comboBoxYTextOverflow", Kind::Combo},
    {u"buttonOverrideXTextOverflow", Kind::Button},
    {u"buttonOverrideYTextOverflow", Kind::Button},
    {u"numericUpDownFontSize", Kind::UpDown},
};

TEST(FontSelectionPanel, LayoutHoldsTheFourteenChildren)
{
    TestSupport::EditorKit kit;
    {
        EditorPanelHost host(kit, kPanelClass, PanelClass<QS::LFontSelectionPanel>());
        ASSERT_TRUE(host.Panel<QS::LFontSelectionPanel>());
        EXPECT_EQ(host.InitializeResult(), QS::QS_S_OK);
        for (const ChildCase& child : kChildren) {
            SCOPED_TRACE(std::string(child.path.begin(), child.path.end()));
            switch (child.kind) {
            case Kind::Button: EXPECT_TRUE(host.FindAs<QS::LButton>(child.path)); break;
            case Kind::Combo: EXPECT_TRUE(host.FindAs<QS::LComboBox>(child.path)); break;
            case Kind::UpDown: EXPECT_TRUE(host.FindAs<QS::LNumericUpDown>(child.path)); break;
            case Kind::Control: EXPECT_TRUE(host.Find(child.path)); break;
            }
        }
        EXPECT_EQ(host.ValueChanges(), 0);
    }
    kit.Finish();
}

} // namespace
