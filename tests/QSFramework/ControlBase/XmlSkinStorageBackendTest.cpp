// The XML skin storage: string-table and skin documents written by hand, the value
// types of their attributes, what each element builds, the documents it refuses, and
// the elements that have nowhere to go.
#include "QSFramework/ControlBase/XmlSkinStorageBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/ControlBase/XmlSkinValues.h"
#include "tests/Support/ScopedSkinSourceFolder.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace XmlSkinStorageBackendTests {

using TestSupport::Utf8;

// A document of one skin "Main" holding the given body.
std::string SkinDocument(std::string_view body)
{
    // The body is inserted as it stands, without escaping, so it must be markup. The text added
    // here holds no line break, so line numbers reported by the parser count only the breaks
    // within the body.
    return "<Document><Skins><Skin Name=\"Main\">" + std::string(body) + "</Skin></Skins></Document>";
}

// Reads the children in stored order, which lets tests compare the order as well as the names. The
// control skin is used without a check, so pass only a descriptor that has one; for a SubControl
// that means one with a nested Skin.
std::vector<std::string> ChildNames(const LControlDescriptor& parent)
{
    std::vector<std::string> names;
    const ControlDescriptorList& children = parent.GetControlSkin()->GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        names.push_back(Utf8(children[i]->GetName()));
    return names;
}

// Gives each test its own folder on disk and its own backend. Parts, looks and colorizers are
// found through static functions that take no backend, so a name used in one test should not be
// reused with other values in another; that is why those names are so specific.
class XmlSkinBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty TMPDIR counts like an unset one; otherwise the pattern would begin at the file
        // system's root.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/xml-skins-XXXXXX";
        // mkdtemp writes the folder's real name over the six X characters in place. It therefore
        // needs the string's own writable buffer, and mRoot can be set only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        // The backend sits in an optional so that a test can call emplace again and start over
        // with an empty one, while the folder and its files stay.
        mBackend.emplace(QSW("TestApp"));
        mBackend->SetFolder(Folder());
    }

    void TearDown() override
    {
        // The backend goes first, so that it is gone before the folder it points at is deleted.
        mBackend.reset();
        // With an error code passed in, remove_all reports trouble there instead of throwing, so a
        // failed cleanup does not change a test's result.
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }

    WString Folder() const { return WString(mRoot.string().c_str()); }

    // Returns the full path of the written file, ready to be handed to a load function. Writing
    // the same name again replaces the earlier content.
    WString Write(const char* name, std::string_view text)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller can open the path. Binary mode keeps line breaks as given, which the
        // checks on error lines count on.
        std::ofstream(mRoot / name, std::ios::binary) << text;
        return WString((mRoot / name).string().c_str());
    }

    // Each call overwrites the same Skins.xml but uses the same backend, so a second call in one
    // test shows how loads add up.
    Result LoadSkins(std::string_view text) { return mBackend->LoadSkins(Write("Skins.xml", text)); }
    Result LoadStrings(std::string_view text) { return mBackend->LoadStringTableSource(Write("Strings.xml", text)); }

    // The skin of that index, whose control skin holds the top-level controls.
    const LControlDescriptor& Skin(uint32_t index) const { return *mBackend->GetSkins()[index]; }
    // The named child of a descriptor, or null.
    static RCPtr<LControlDescriptor> Child(const LControlDescriptor& parent, const WChar* name)
    {
        // A control without a control skin has no place for children, so the lookup answers null
        // just as it does for an unknown name. Tests that go on to use the result assert it first
        // where a miss is plausible.
        const RCPtr<LSkinDescriptor>& skinRCPtr = parent.GetControlSkin();
        if (!skinRCPtr)
            return nullptr;
        const ControlDescriptorList& children = skinRCPtr->GetChildren();
        for (uint32_t i = 0; i < children.GetCount(); ++i)
            if (children[i]->GetName().Equals(name))
                return children[i];
        return nullptr;
    }
    // The first top-level control of skin 0.
    const LControlDescriptor& First() const { return *Skin(0).GetControlSkin()->GetChildren()[0]; }

    std::filesystem::path mRoot;
    std::optional<XmlSkinStorageBackend> mBackend;
};

// Runs the same texts through four number readers, because they differ on purpose in what they
// take as hexadecimal, where they stop and how they treat values too large. Changing one reader to
// match another would break rows of this table.
TEST(XmlSkinValues, NumbersWholesRealsFlagsAndLocales)
{
    // One input text and the result expected from ReadNumber, ReadWhole, ReadReal and
    // ReadLocaleId, in that order.
    struct Case {
        const char* text;
        int32_t number;
        int32_t whole;
        float real;
        int32_t locale;
    };
    // ReadNumber takes at most four digits after a lower-case 0x, so 0x12345 gives 0x1234, while
    // ReadLocaleId reads all of it and ReadReal gives 74565. ReadWhole knows no hexadecimal and
    // stops at the x, giving 0. ReadReal also accepts 0X. For 99999999999 the first two stop at
    // 2147483647, but the locale becomes 0. For 1e99 the real reader gives 0 and the others stop
    // at the e, giving 1.
    const Case cases[] = {
        {"0x10", 16, 0, 16.0f, 16},
        {"0x12345", 0x1234, 0, 74565.0f, 0x12345},
        {"0x", 0, 0, 0.0f, 0},
        {"0X10", 0, 0, 16.0f, 16},
        {"0xg", 0, 0, 0.0f, 0},
        {"12abc", 12, 12, 12.0f, 12},
        {"  -7", -7, -7, -7.0f, -7},
        {"1.5", 1, 1, 1.5f, 1},
        {"abc", 0, 0, 0.0f, 0},
        {"", 0, 0, 0.0f, 0},
        {"1033", 1033, 1033, 1033.0f, 1033},
        {"0x409", 0x409, 0, 1033.0f, 1033},
        {"0xFFFFFFFF", 0xFFFF, 0, 4294967296.0f, -1},
        {"0x100000000", 0x1000, 0, 4294967296.0f, 0},
        {"99999999999", 2147483647, 2147483647, 99999999999.0f, 0},
        {"nan", 0, 0, 0.0f, 0},
        {"1e99", 1, 1, 0.0f, 1},
    };
    for (const Case& c : cases) {
        // All rows share one loop body, so the trace is what tells which text a failure belongs
        // to.
        SCOPED_TRACE(c.text);
        const WString text(c.text);
        EXPECT_EQ(XmlSkin::ReadNumber(text), c.number);
        EXPECT_EQ(XmlSkin::ReadWhole(text), c.whole);
        // The comparison allows for float rounding: 0xFFFFFFFF is 4294967295, which a float can
        // only hold as 4294967296.
        EXPECT_FLOAT_EQ(XmlSkin::ReadReal(text), c.real);
        EXPECT_EQ(XmlSkin::ReadLocaleId(text), c.locale);
    }
    // The match is exact, including case: 1, true and TRUE all count as false. Attributes such as
    // IsVisible and ClipToParent depend on this.
    for (const auto& [text, flag] : {std::pair{"True", true}, {"true", false}, {"1", false}, {"TRUE", false}, {"", false}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(XmlSkin::ReadFlag(WString(text)), flag);
    }
}

// Follows string tables from the document into the map: how an id becomes a key, how texts of one
// locale are joined, and what a second load does to tables already there.
TEST_F(XmlSkinBackendTest, StringTablesByIdLocaleAndText)
{
    // LABEL gives its English text in two pieces under two spellings of one locale, since 0x409 is
    // 1033. Its third Locale has a nested element in the middle, so that text after an inner end
    // tag can be seen to be dropped.
    ASSERT_EQ(LoadStrings(R"(<Strings>
          <Application Name="Renamed"/>
          <StringTable ID="TestApp|mainControl">
            <String ID="LABEL"><Locale LCID="1033">Vol</Locale><Locale LCID="0x409">ume</Locale>
              <Locale LCID="7">de&amp;<b/>lost</Locale></String>
            <String ID="EMPTY"><Locale LCID="9"/></String>
          </StringTable>
          <StringTable ID="Framework.Dialog"><String ID="OK"><Locale LCID="9">OK</Locale></String></StringTable>
          <SubControl Class="x"/>
        </Strings>)"),
              QS_S_OK);
    EXPECT_EQ(Utf8(mBackend->GetApplicationName()), "Renamed");
    // This reference, and the iterator found below, are used again after the second load. They
    // show the new texts because that load extends the same map and the same table objects.
    const StringTableKeyMap& tables = mBackend->GetStringTables();
    ASSERT_EQ(tables.size(), 2u) << "a skin element means nothing in a string-table document";

    // The id is split at the bar: TestApp|mainControl becomes the pair TestApp and mainControl.
    const auto main = tables.find(StringTableKey{WString(QSW("TestApp")), WString(QSW("mainControl"))});
    ASSERT_NE(main, tables.end());
    LStringTable::Entry entry;
    ASSERT_TRUE(main->second->GetEntry(QSW("LABEL"), entry));
    EXPECT_EQ(Utf8(entry.texts[1033]), "Volume") << "1033 and 0x409 are one locale, its texts joined";
    EXPECT_EQ(Utf8(entry.texts[7]), "de&") << "every end element stops the collection";
    EXPECT_TRUE(entry.help.IsEmpty());
    ASSERT_TRUE(main->second->GetEntry(QSW("EMPTY"), entry));
    // The count has to come before the subscript below, since subscripting a map adds a missing
    // key and would hide that the entry was absent.
    ASSERT_EQ(entry.texts.count(9), 1u);
    EXPECT_TRUE(entry.texts[9].IsEmpty()) << "a locale without text still has its entry";

    const auto dialog = tables.find(StringTableKey{WString(QSW("Framework.Dialog")), WString()});
    ASSERT_NE(dialog, tables.end()) << "an id without a bar has an empty second field";
    WString ok;
    EXPECT_TRUE(dialog->second->GetString(QSW("OK"), ok));
    EXPECT_EQ(Utf8(ok), "OK");

    // A second load adds to the tables it finds.
    ASSERT_EQ(LoadStrings(R"(<S><StringTable ID="TestApp|mainControl"><String ID="LABEL">
          <Locale LCID="1033">!</Locale><Locale LCID="12">fr</Locale></String></StringTable></S>)"),
              QS_S_OK);
    EXPECT_EQ(tables.size(), 2u);
    // The new text is appended to the stored one, so Volume and ! give Volume!, and locale 12
    // joins the locales already there. Loading one document twice would double its texts in the
    // same way.
    ASSERT_TRUE(main->second->GetEntry(QSW("LABEL"), entry));
    EXPECT_EQ(Utf8(entry.texts[1033]), "Volume!");
    EXPECT_EQ(Utf8(entry.texts[12]), "fr");
}

// LoadStringTables takes the application's source first and the framework's second. The order
// decides what is left in the map when one of them cannot be read.
TEST_F(XmlSkinBackendTest, StringTablesStopAtTheFirstSourceThatFails)
{
    const WString good = Write("Good.xml", R"(<S><StringTable ID="A|b"/></S>)");
    const WString missing = WString((mRoot / "Missing.xml").string().c_str());
    EXPECT_LT(mBackend->LoadStringTables(missing, good), 0);
    EXPECT_TRUE(mBackend->GetStringTables().empty()) << "the framework source is not read after a failure";
    // A failure in the second source does not undo the first: the table A|b from the good file
    // remains.
    EXPECT_EQ(mBackend->LoadStringTables(good, missing), QS_E_FAIL);
    EXPECT_EQ(mBackend->GetStringTables().size(), 1u);
    EXPECT_EQ(mBackend->LoadStringTables(good, good), QS_S_OK);
}

TEST_F(XmlSkinBackendTest, TheRootElementIsSkippedWhateverItsName)
{
    // The root is itself a Skin with a name and a font, so if it were handled like any other
    // element there would be a second skin called Outer.
    ASSERT_EQ(LoadSkins(R"(<Skin Name="Outer" FontName="Never"><Skins><Skin Name="Main" FontName="Arial"
          FontSize="11.5" FontStyle="0x2"/></Skins></Skin>)"),
              QS_S_OK);
    ASSERT_EQ(mBackend->GetSkins().GetCount(), 1u);
    const LControlDescriptor& skin = Skin(0);
    EXPECT_EQ(Utf8(skin.GetControlSkin()->GetSkinName()), "Main");
    // A top-level skin is held in a control descriptor of its own, with neither class name nor
    // identifier. The skin's name is on the control skin inside it, and its font on the
    // descriptor.
    EXPECT_TRUE(skin.GetClassName().IsEmpty());
    EXPECT_FALSE(skin.GetIdentifier());
    EXPECT_EQ(Utf8(skin.GetFont()->GetFamily()), "Arial");
    EXPECT_FLOAT_EQ(skin.GetFont()->GetSize(), 11.5f);
    EXPECT_EQ(skin.GetFont()->GetStyle(), 2);
    // Loading a first skin leaves it as the current one, without a call to choose it.
    EXPECT_EQ(mBackend->GetSkinIndex(), 0);
}

// Sets nearly every layout attribute of one control, with values picked to show the conversions:
// flags in the wrong case, a hexadecimal order, a number with a unit behind it, and reserved words
// beside control names.
TEST_F(XmlSkinBackendTest, SubControlAttributesFillTheLayout)
{
    ASSERT_EQ(LoadSkins(SkinDocument(R"(<SubControl Class="Framework.Label" Name="label" ClipToParent="true"
          Z_Order="3" TabStop="4" LayoutOrder="0x10" IsVisible="1" XPlacementAnchor="0.5" YIsDocked="True"
          XPositionToControl="Screen" YPositionToControl="labelVersion" XPositionRel="0.25" YPositionAbs="12px"
          XSizeToControl="Active Window" YSizeToControl="Self" XSizeRel="1.5" YSizeAbs="-30"
          XMinSizeToControl="Children" YMinSizeToControl="Self" XMaxSizeToControl="knob" XMaxSizeAbs="200"
          YMaxSizeRel="0.75" TextDecoration="Underline" TextOverflowXType="Wrap" TextOverflowYType="Wrap"/>)")),
              QS_S_OK);
    const LControlDescriptor& label = First();
    EXPECT_EQ(Utf8(label.GetClassName()), "Framework.Label");
    EXPECT_EQ(Utf8(label.GetName()), "label");
    EXPECT_EQ(Utf8(label.GetSkinName()), "Main");
    // In the arrays of the layout, index 0 is the x axis and index 1 the y axis.
    const LLayoutDescriptor& layout = *label.GetLayout();
    EXPECT_FALSE(layout.clip) << "only True sets a flag";
    // IsVisible="1" is not True, so a control with a class becomes hidden. Leaving the attribute
    // out is a different case from giving it such a value.
    EXPECT_FALSE(layout.visible);
    EXPECT_EQ(layout.zOrder, 3);
    EXPECT_EQ(layout.tabStop, 4);
    EXPECT_EQ(layout.lOrder, 16);
    EXPECT_FLOAT_EQ(layout.position[0].anchor, 0.5f);
    EXPECT_FALSE(layout.docked[0]);
    EXPECT_TRUE(layout.docked[1]);
    EXPECT_EQ(layout.position[0].reference, PositionReference::Parent) << "Screen means the parent";
    // A word that is not reserved is taken as the name of a sibling and stored, so that it can be
    // resolved by name later.
    EXPECT_EQ(layout.position[1].reference, PositionReference::Sibling);
    EXPECT_EQ(Utf8(layout.position[1].name), "labelVersion");
    EXPECT_FLOAT_EQ(layout.position[0].relOffset, 0.25f);
    // Reading stops at the first character that is no digit, so 12px gives 12.
    EXPECT_EQ(layout.position[1].absOffset, 12.0);
    // Active Window stands for the client area in a size reference, just as Screen stands for the
    // parent in a position reference.
    EXPECT_EQ(layout.size[0].reference, SizeReference::Client);
    EXPECT_EQ(layout.size[1].reference, SizeReference::Self);
    EXPECT_FLOAT_EQ(layout.size[0].relOffset, 1.5f);
    EXPECT_EQ(layout.size[1].absOffset, -30.0);
    EXPECT_EQ(layout.size[0].absOffset, LLayoutDescriptor().size[0].absOffset) << "absent: the default stays";
    EXPECT_EQ(layout.minSize[0].reference, LimitReference::Child);
    // In the limits, Children gets no reference kind of its own: it is stored as a child reference
    // with that word as its name, exactly like the real child name knob below. Code that reads the
    // limits has to look at the name to tell them apart.
    EXPECT_EQ(Utf8(layout.minSize[0].name), "Children");
    EXPECT_EQ(layout.minSize[1].reference, LimitReference::Self);
    EXPECT_EQ(layout.maxSize[0].reference, LimitReference::Child);
    EXPECT_EQ(Utf8(layout.maxSize[0].name), "knob");
    EXPECT_EQ(layout.maxSize[0].absOffset, 200.0);
    EXPECT_FLOAT_EQ(layout.maxSize[1].relOffset, 0.75f);
    EXPECT_EQ(Utf8(label.GetFont()->GetSecondName()), "Underline");
    // Both axes ask for Wrap, but only the x axis takes it.
    EXPECT_EQ(label.GetFont()->GetXOverflow(), LFontDescriptor::kOverflowWrap);
    EXPECT_EQ(label.GetFont()->GetYOverflow(), LFontDescriptor::kOverflowClip) << "y has no wrap: left as it was";
}

// An empty Class is accepted, unlike a missing one, which ends the load. For such a control
// TabStop and IsVisible are passed over, so IsVisible="1", which hides a control with a class,
// leaves this one visible.
TEST_F(XmlSkinBackendTest, ClassLessControlsTakeNoTabStopOrVisibility)
{
    ASSERT_EQ(LoadSkins(SkinDocument(R"(<SubControl Class="" Name="spacer" TabStop="4" IsVisible="1"/>)")), QS_S_OK);
    EXPECT_EQ(First().GetLayout()->tabStop, LLayoutDescriptor().tabStop);
    EXPECT_TRUE(First().GetLayout()->visible);
}

// Children of a nested skin are sorted by LayoutOrder first and by name among equals, while the
// controls directly in a top-level skin are not sorted.
TEST_F(XmlSkinBackendTest, ChildrenSortByLayoutOrderThenName)
{
    ASSERT_EQ(LoadSkins(SkinDocument(R"(
          <SubControl Class="Framework.Panel" Name="panel"><Skin Name="Main">
            <SubControl Class="Framework.Button" Name="B" LayoutOrder="2"/>
            <SubControl Class="Framework.Button" Name="C" LayoutOrder="1"/>
            <SubControl Class="Framework.Button" Name="A" LayoutOrder="1"/>
            <SubControl Class="Framework.Button" Name="a" LayoutOrder="1"/>
          </Skin></SubControl>
          <SubControl Class="Framework.Label" Name="z" LayoutOrder="5"/>
          <SubControl Class="Framework.Label" Name="y" LayoutOrder="1"/>)")),
              QS_S_OK);
    EXPECT_EQ(ChildNames(Skin(0)), (std::vector<std::string>{"panel", "z", "y"}))
        << "a skin's top-level controls keep their document order";
    const RCPtr<LControlDescriptor> panel = Child(Skin(0), QSW("panel"));
    ASSERT_TRUE(panel);
    // A, C and a share order 1 and are sorted by name with capitals ahead of small letters; B
    // follows because its order is 2, although its name would put it second.
    EXPECT_EQ(ChildNames(*panel), (std::vector<std::string>{"A", "C", "a", "B"}));
    const RCPtr<LControlDescriptor> button = Child(*panel, QSW("B"));
    // The identifier joins the parent's class, the nested skin's name and the control's own name
    // with colons. The skin's identifier is the same text without the last field.
    EXPECT_EQ(Utf8(button->GetIdentifier()->ToString()), "Framework.Panel:Main:B");
    EXPECT_EQ(Utf8(panel->GetControlSkin()->GetSkinIdentifier()->ToString()), "Framework.Panel:Main");
}

// Follows one chain of names through the whole document: colorizer, part, look, look list,
// control. Beside each good element stand faulty ones, to show that a bad element is left out or
// simplified without failing the load.
TEST_F(XmlSkinBackendTest, ColorizersPartsLooksAndLookLists)
{
    ASSERT_EQ(LoadSkins(R"(<Document>
      <Colorizers>
        <Colorizer Name="XmlGradient" ColorType="LinearGradient" Color="FF102030" GradientEndColor="80405060"
                   GradientStartX="0" GradientStartY="0.5" GradientEndX="1" GradientEndY="0.25"/>
        <Colorizer Name="XmlHalfGradient" ColorType="RadialGradient" Color="FF102030" GradientEndColor="80405060"
                   GradientStartX="0" GradientStartY="0.5" GradientEndX="1"/>
        <Colorizer Name="XmlNoType" Color="FF000000"/>
      </Colorizers>
      <Parts>
        <Part Name="XmlFace" Width="20" Height="0x10" ResizeType="Tile" ImageFile="Knob.PNG" ImageLocX="2"
              ImageLocY="4" ColorizerName="XmlGradient" ColorizerAlphaMod="0.5" ColorizerMaskFile="Mask.png"
              MaskLocX="1" MaskLocY="1"/>
        <Part Name="XmlFill" Width="8" Height="8" ResizeType="Zoom" ColorizerName="XmlHalfGradient"/>
        <Part Name="XmlNothing" Width="8" Height="8" ResizeType="Stretch" ImageFile="" ImageLocX="0" ImageLocY="0"/>
        <Part Name="XmlNoLocation" Width="8" Height="8" ResizeType="Stretch" ImageFile="a.png" ImageLocX="0"/>
      </Parts>
      <Looks>
        <Look Name="XmlLook">
          <ClientPart Name="XmlFace" OffsetLeft="1" OffsetTop="2" OffsetRight="-3" OffsetBottom="-4"/>
          <TextProperties TextLeftRel="0.1" TextRightRel="0.9" TextHAlign="0.5" TextTopAbs="2" TextBottomAbs="-2"
                          TextForegroundPart="XmlFill"/>
          <NonClientParts Name="XmlFrame">
            <NonClientPart Name="XmlFill" OffsetLeft="0" OffsetTop="0" Width="4" Height="0"/>
            <NonClientPart Name="XmlNothing" OffsetLeft="0"/>
          </NonClientParts>
        </Look>
        <Look Name="XmlBroken"><ClientPart Name="XmlNothing" OffsetLeft="0" OffsetTop="0" OffsetRight="0"
              OffsetBottom="0"/></Look>
        <Look Name=""><ClientPart Name="XmlFace" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/></Look>
      </Looks>
      <LookLists>
        <LookList Name="XmlButtonLooks" NumLooks="3"><Look Name="XmlLook" Index="1"/><Look Name="XmlBroken" Index="0"/>
        </LookList>
      </LookLists>
      <Skins><Skin Name="Main">
        <SubControl Class="Framework.Button" Name="ok"><Skin Name="Main" LookList="XmlButtonLooks"/></SubControl>
        <SubControl Class="Framework.Button" Name="cancel"><Skin Name="Main">
          <LookList Name="XmlButtonLooks" NumLooks="9"><Look Name="XmlLook" Index="0"/></LookList></Skin>
        </SubControl>
      </Skin></Skins>
    </Document>)"),
              QS_S_OK);

    // Asks for the colorizer by name with the very values of the document. The pointer comparison
    // with the part's colorizer below then proves that the load registered this one object, and
    // that a new one was not made here.
    const RCPtr<LColorizer> gradient = LColorizer::CreateNamed(QSW("XmlGradient"), Color().SetFromARGB(0xFF102030),
                                                               LColorizer::kLinearGradient, Color().SetFromARGB(0x80405060),
                                                               0.0f, 0.5f, 1.0f, 0.25f);
    ASSERT_TRUE(gradient) << "registered with these values";
    const RCPtr<LVisualPartDescriptor> face = LVisualPartDescriptor::Find(QSW("XmlFace"), false);
    ASSERT_TRUE(face);
    // The part holds the registered colorizer itself, not a copy of its values.
    EXPECT_EQ(face->GetColorizer().Get(), gradient.Get());
    EXPECT_EQ(face->GetResizeType(), LVisualPartDescriptor::kTile);
    EXPECT_FLOAT_EQ(face->GetAlphaModifier(), 0.5f);
    EXPECT_EQ(Utf8(face->GetImage().file), Utf8(Folder()) + "/knob.png") << "names are lower-cased";
    EXPECT_EQ(face->GetImage().x, 2);
    EXPECT_EQ(face->GetImage().y, 4);
    // The image takes its size from the part's Width and Height, and Height="0x10" is read as 16.
    EXPECT_EQ(face->GetImage().width, 20);
    EXPECT_EQ(face->GetImage().height, 16);
    EXPECT_EQ(Utf8(face->GetMask().file), Utf8(Folder()) + "/mask.png");

    const RCPtr<LVisualPartDescriptor> fill = LVisualPartDescriptor::Find(QSW("XmlFill"), false);
    ASSERT_TRUE(fill);
    ASSERT_TRUE(fill->GetColorizer());
    // XmlHalfGradient has no GradientEndY. It is still made, as a solid fill in its first colour,
    // and its end colour stays at the default.
    EXPECT_EQ(fill->GetColorizer()->GetType(), LColorizer::kSolid) << "a gradient missing a value is solid";
    EXPECT_EQ(fill->GetColorizer()->GetEndColor(), Color());
    // The unknown resize type Zoom does not cost the part its place: it becomes stretching.
    EXPECT_EQ(fill->GetResizeType(), LVisualPartDescriptor::kStretch);
    EXPECT_TRUE(fill->GetImage().file.IsEmpty());
    EXPECT_FALSE(LVisualPartDescriptor::Find(QSW("XmlNothing"), false)) << "neither image nor colorizer";
    // ImageLocY is missing, and an image needs both coordinates. With no colorizer to fall back
    // on, nothing is left to draw and the part is not made.
    EXPECT_FALSE(LVisualPartDescriptor::Find(QSW("XmlNoLocation"), false));

    Array<WString> images;
    mBackend->GetImageNames(images);
    // The list holds bare file names without the folder, both for images and for colorizer masks.
    // The a.png of the part that was not made is absent.
    ASSERT_EQ(images.GetCount(), 2u);
    EXPECT_EQ(Utf8(images[0]), "knob.png");
    EXPECT_EQ(Utf8(images[1]), "mask.png");

    const RCPtr<LLookDescriptorBase> look = LLookDescriptorBase::Find(QSW("XmlLook"), false);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->GetClientPart()->GetPart().Get(), face.Get());
    // Each offset given marks its edge as docked. The client part has all four, so all four bits
    // are set and the sum is 15; the frame part further down has only the left and top ones.
    EXPECT_EQ(look->GetClientPart()->GetPlacement().edges, 15);
    EXPECT_EQ(look->GetClientPart()->GetPlacement().offsetBottom, -4);
    ASSERT_TRUE(look->GetText());
    EXPECT_EQ(look->GetText()->GetPart().Get(), fill.Get());
    EXPECT_FLOAT_EQ(look->GetText()->GetRect().xEndRel, 0.9f);
    EXPECT_FLOAT_EQ(look->GetText()->GetRect().xAlignment, 0.5f);
    EXPECT_EQ(look->GetText()->GetRect().yEndAbs, -2);
    ASSERT_TRUE(look->GetNonClientList());
    EXPECT_EQ(Utf8(look->GetNonClientList()->GetName()), "XmlFrame");
    ASSERT_EQ(look->GetNonClientList()->GetPartCount(), 1u) << "a part that was not made is skipped";
    const DockPlacement& frame = look->GetNonClientList()->GetPart(0)->GetPlacement();
    EXPECT_EQ(frame.edges, DockPlacement::kLeft | DockPlacement::kTop);
    EXPECT_TRUE(frame.hasWidth);
    // A width counts only when it is not 0, and the flag beside it says whether to use it.
    // Width="4" sets both.
    EXPECT_EQ(frame.width, 4);
    EXPECT_FALSE(frame.hasHeight) << "a height of 0 does not count";
    EXPECT_FALSE(LLookDescriptorBase::Find(QSW("XmlBroken"), false)) << "its client part was never made";

    const RCPtr<LControlDescriptor> ok = Child(Skin(0), QSW("ok"));
    const RCPtr<LControlDescriptor> cancel = Child(Skin(0), QSW("cancel"));
    ASSERT_TRUE(ok && cancel);
    const RCPtr<LookDescriptorList>& looks = ok->GetControlSkin()->GetLooks();
    ASSERT_TRUE(looks);
    // NumLooks fixes the length, and each Look inside only fills the slot of its Index. Slot 1
    // gets XmlLook, slot 0 stays null because XmlBroken does not exist, and slot 2 was never
    // named, so readers must expect null slots.
    ASSERT_EQ(looks->GetCount(), 3u);
    EXPECT_FALSE((*looks)[0]);
    ASSERT_TRUE((*looks)[1]);
    EXPECT_EQ((*looks)[1]->GetBase().Get(), look.Get());
    EXPECT_FALSE((*looks)[2]);
    // The second control repeats the list's name with NumLooks="9" and a look for slot 0. The name
    // decides, so both controls share one list object with its three slots.
    EXPECT_EQ(cancel->GetControlSkin()->GetLooks().Get(), looks.Get()) << "a known list is taken as it is";
    EXPECT_FALSE((*looks)[0]) << "and the looks given with it do not change it";
}

// Covers the font given on a SubControl, which reaches the descriptor through the nested Skin, and
// the translation of font names by locale.
TEST_F(XmlSkinBackendTest, NestedSkinsApplyTheSubControlsFont)
{
    // The strings must be loaded before the skins: their locale, 0x407 or 1031, selects which
    // FontLocale block of the skin document is read.
    ASSERT_EQ(LoadStrings(R"(<S><StringTable ID="a|b"><String ID="X"><Locale LCID="0x407">x</Locale></String>
          </StringTable></S>)"),
              QS_S_OK);
    ASSERT_EQ(LoadSkins(SkinDocument(R"(
          <FontLocale LCID="1031"><FontXLat Name="Sans" XLat="Deutsch Sans"/><FontXLat Name="Sans" XLat="Ignored"/></FontLocale>
          <FontLocale LCID="1033"><FontXLat Name="Serif" XLat="Never"/></FontLocale>
          <SubControl Class="Framework.Label" Name="translated" FontName="Sans" FontSize="1.25"
                      FontSizeIsRelative="True" FontStyle="3" FontInheritsFromParent="True"><Skin Name="Main"/></SubControl>
          <SubControl Class="Framework.Label" Name="relativeWithoutSize" FontName="Serif" FontSizeIsRelative="True">
            <Skin Name="Main"/></SubControl>
          <SubControl Class="Framework.Label" Name="noSkin" FontName="Sans" FontSize="20"/>)")),
              QS_S_OK);
    const RCPtr<LControlDescriptor> translated = Child(Skin(0), QSW("translated"));
    const LFontDescriptor& font = *translated->GetFont();
    // Two translations are given for Sans, and the later one does not replace the earlier. Create
    // parameters work the other way round.
    EXPECT_EQ(Utf8(font.GetFamily()), "Deutsch Sans") << "the first translation for the strings' locale";
    EXPECT_FLOAT_EQ(font.GetSize(), 1.25f);
    EXPECT_TRUE(font.GetSizeIsRelative());
    EXPECT_EQ(font.GetStyle(), 3);
    EXPECT_TRUE(translated->GetFontInheritsFromParent());

    const LFontDescriptor& serif = *Child(Skin(0), QSW("relativeWithoutSize"))->GetFont();
    EXPECT_EQ(Utf8(serif.GetFamily()), "Serif") << "translations of another locale are not read";
    EXPECT_FALSE(serif.GetSizeIsRelative()) << "no size: not relative either";
    // A style of -1 means that none was given, which keeps it apart from a style of 0.
    EXPECT_EQ(serif.GetStyle(), -1);
    EXPECT_FALSE(Child(Skin(0), QSW("relativeWithoutSize"))->GetFontInheritsFromParent());

    const LFontDescriptor& untouched = *Child(Skin(0), QSW("noSkin"))->GetFont();
    EXPECT_TRUE(untouched.GetFamily().IsEmpty()) << "a font takes effect only through a control skin";
}

// Five parameters are given but three are kept: the two named INITIAL_VALUE share one entry, and
// the one without an ID is dropped.
TEST_F(XmlSkinBackendTest, CreateParametersKeepTheLastValue)
{
    ASSERT_EQ(LoadSkins(SkinDocument(R"(<SubControl Class="Framework.Knob" Name="knob"><CreateParamList>
          <CreateParam ID="INITIAL_VALUE" Type="Integer">5</CreateParam>
          <CreateParam ID="INITIAL_VALUE" Type="Real">7.5</CreateParam>
          <CreateParam ID="NOT_FOCUSABLE" Type="Boolean">True</CreateParam>
          <CreateParam ID="ODD" Type="Colour">red</CreateParam>
          <CreateParam Type="String">no id</CreateParam>
        </CreateParamList></SubControl>)")),
              QS_S_OK);
    const RCPtr<LCreateParamTable>& params = First().GetCreateParams();
    ASSERT_TRUE(params);
    EXPECT_EQ(params->GetParams().size(), 3u);
    WString value;
    ASSERT_TRUE(params->GetParamText(QSW("INITIAL_VALUE"), value));
    EXPECT_EQ(Utf8(value), "7.5");
    // Each entry holds the text first and the type name second. The later element replaces both,
    // so the type changes from Integer to Real together with the value.
    EXPECT_EQ(Utf8(params->GetParams().find(WString(QSW("INITIAL_VALUE")))->second.second), "Real");
    EXPECT_EQ(Utf8(params->GetParams().find(WString(QSW("ODD")))->second.second), "String")
        << "a type the table does not know is kept as text";
}

// Puts well-formed elements where no parent can take them. The load succeeds all the same, unlike
// with a SubControl that lacks its class or name.
TEST_F(XmlSkinBackendTest, ElementsWithNowhereToGoAreIgnored)
{
    // The list XmlOrphanLooks stands in a control without a nested Skin, so that control cannot
    // hold it. It is still registered by name, and the control called user picks it up through its
    // LookList attribute.
    ASSERT_EQ(LoadSkins(R"(<Document>
      <Colorizers><Colorizer Name="XmlOrphanFill" ColorType="Solid" Color="FF000000"/></Colorizers>
      <Parts><Part Name="XmlOrphanPart" Width="1" Height="1" ResizeType="Stretch" ColorizerName="XmlOrphanFill"/></Parts>
      <Looks><Look Name="XmlOrphanLook"><ClientPart Name="XmlOrphanPart" OffsetLeft="0" OffsetTop="0" OffsetRight="0"
        OffsetBottom="0"/></Look></Looks>
      <SubControl Class="Framework.Label" Name="outside"><SubControl Class="Framework.Label" Name="inner"/>
        <Skin Name="NotASkin"/></SubControl>
      <Skins>
        <Skin><SubControl Class="Framework.Label" Name="inNamelessSkin"/></Skin>
        <Skin Name="Main">
          <SubControl Class="Framework.Panel" Name="skinless" LayoutOrder="1">
            <LookList Name="XmlOrphanLooks" NumLooks="2"><Look Name="XmlOrphanLook" Index="2"/>
              <Look Name="XmlOrphanLook" Index="-1"/><Look Name="XmlOrphanLook" Index="1"/></LookList>
            <SubControl Class="Framework.Label" Name="b"/><SubControl Class="Framework.Label" Name="a"/>
          </SubControl>
          <SubControl Class="Framework.Button" Name="user"><Skin Name="Main" LookList="XmlOrphanLooks"/></SubControl>
          <LookList Name="XmlHugeLooks" NumLooks="70000"/>
        </Skin>
      </Skins>
    </Document>)"),
              QS_S_OK);
    ASSERT_EQ(mBackend->GetSkins().GetCount(), 1u) << "a nameless skin is left out, and so is what lies outside a skin";
    EXPECT_EQ(ChildNames(Skin(0)), (std::vector<std::string>{"skinless", "user"}));
    // Without a nested Skin the control has no control skin, so its children b and a are dropped
    // while the control itself stays.
    EXPECT_FALSE(Child(Skin(0), QSW("skinless"))->GetControlSkin()) << "nothing gave it a place for children";
    EXPECT_FALSE(Skin(0).GetControlSkin()->GetLooks()) << "a look list too long is not made";

    const RCPtr<LControlDescriptor> user = Child(Skin(0), QSW("user"));
    const RCPtr<LookDescriptorList>& looks = user->GetControlSkin()->GetLooks();
    ASSERT_TRUE(looks);
    // With NumLooks="2" the valid indexes are 0 and 1. Index 2 and index -1 are passed over
    // without growing the list, and index 1 is filled.
    ASSERT_EQ(looks->GetCount(), 2u) << "indexes outside the list's entries name nothing";
    EXPECT_FALSE((*looks)[0]);
    ASSERT_TRUE((*looks)[1]);
    EXPECT_EQ((*looks)[1]->GetBase().Get(), LLookDescriptorBase::Find(QSW("XmlOrphanLook"), false).Get());
}

// Checks the text and line of parser errors, and that skins begun before the error are still there
// after it.
TEST_F(XmlSkinBackendTest, MalformedDocumentsFailAndKeepWhatWasBuilt)
{
    // A document, the error text and line it should report, and the number of skins left once it
    // has failed.
    struct Case {
        const char* name;
        const char* text;
        const char* error;
        int64_t line;
        uint32_t skins;
    };
    // In the unclosed case the skin was added when its start tag was read, so it counts although
    // the end tag never came. In the duplicate case the whole tag is refused, so no skin is made
    // from either name.
    const Case cases[] = {
        {"empty", "", "no element found", 1, 0},
        {"unclosed", "<Document>\n<Skins>\n<Skin Name=\"Main\">\n</Skins>", "mismatched tag", 4, 1},
        {"not XML", "\n\nplain text", "syntax error", 3, 0},
        {"junk after the document", "<a/>\n<b/>", "junk after document element", 2, 0},
        {"duplicate attribute", "<a>\n<Skin Name=\"x\" Name=\"y\"/></a>", "duplicate attribute", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads add to what a backend already holds, so each row needs a new one; otherwise the
        // skin from the unclosed row would be counted in the rows after it.
        mBackend.emplace(QSW("TestApp"));
        mBackend->SetFolder(Folder());
        EXPECT_EQ(LoadSkins(c.text), QS_E_FAIL);
        EXPECT_EQ(Utf8(mBackend->GetParseErrorText()), c.error);
        EXPECT_EQ(mBackend->GetParseErrorLine(), c.line);
        EXPECT_EQ(mBackend->GetSkins().GetCount(), c.skins);
    }
    // This uses the backend left by the last row, so the text compared below is that row's error.
    // Adding a row at the end of the table means changing it.
    EXPECT_EQ(mBackend->LoadSkins(WString((mRoot / "Missing.xml").string().c_str())), QS_E_FAIL);
    EXPECT_EQ(Utf8(mBackend->GetParseErrorText()), "duplicate attribute") << "a missing file is no parse";
}

// Each round leaves out one of the two required attributes. The load stops at that element, so the
// control called after is not built.
TEST_F(XmlSkinBackendTest, SubControlWithoutClassOrNameEndsTheLoad)
{
    for (const char* attributes : {R"(Class="Framework.Label")", R"(Name="x")"}) {
        SCOPED_TRACE(attributes);
        mBackend.emplace(QSW("TestApp"));
        mBackend->SetFolder(Folder());
        ASSERT_EQ(LoadSkins(SkinDocument(std::string("<SubControl Class=\"Framework.Label\" Name=\"kept\"/>\n\n") +
                                         "<SubControl " + attributes + "/><SubControl Class=\"A\" Name=\"after\"/>")),
                  QS_E_FAIL);
        const std::string error = Utf8(mBackend->GetParseErrorText());
        EXPECT_NE(error.find("Runtime Error"), std::string::npos) << error;
        EXPECT_NE(error.find("Bad Subcontrol Element"), std::string::npos) << error;
        // The error text includes the qualified name of the handler function, so renaming or
        // moving that function breaks this check.
        EXPECT_NE(error.find("QS::XmlSkinStorageBackend::XMLStartElement"), std::string::npos) << error;
        EXPECT_EQ(mBackend->GetParseErrorLine(), 3);
        ASSERT_EQ(mBackend->GetSkins().GetCount(), 1u);
        EXPECT_EQ(ChildNames(Skin(0)), std::vector<std::string>{"kept"}) << "what was built before stays";
    }
}

TEST_F(XmlSkinBackendTest, DeepNestingFailsTheLoad)
{
    std::string body;
    // The loop includes the limit itself, so it opens one control more than allowed. Each gets a
    // nested Skin, which makes the next one a true child.
    for (int i = 0; i <= XmlSkinStorageBackend::kMaxSubControlDepth; ++i)
        body += "<SubControl Class=\"Framework.Panel\" Name=\"p\"><Skin Name=\"Main\">";
    EXPECT_EQ(LoadSkins(SkinDocument(body)), QS_E_FAIL) << "not even well-formed, but the depth stops it first";
    EXPECT_NE(Utf8(mBackend->GetParseErrorText()).find("nested too deeply"), std::string::npos);
}

// Loads two documents into one backend and shows what is carried over: parts and skins stay, while
// the list of image names begins again.
TEST_F(XmlSkinBackendTest, LoadsAddToWhatEarlierLoadsKept)
{
    const char* first = R"(<D><Parts><Part Name="XmlKept" Width="1" Height="1" ResizeType="Stretch" ImageFile="one.png"
          ImageLocX="0" ImageLocY="0"/></Parts><Skins><Skin Name="One"/></Skins></D>)";
    ASSERT_EQ(LoadSkins(first), QS_S_OK);
    ASSERT_EQ(LoadSkins(R"(<D><LookLists><LookList Name="XmlUsesKept" NumLooks="1"/></LookLists>
          <Looks><Look Name="XmlSecondLook"><ClientPart Name="XmlKept" OffsetLeft="0" OffsetTop="0" OffsetRight="0"
          OffsetBottom="0"/></Look></Looks><Skins><Skin Name="Two"/></Skins></D>)"),
              QS_S_OK);
    ASSERT_EQ(mBackend->GetSkins().GetCount(), 2u);
    EXPECT_EQ(Utf8(Skin(1).GetControlSkin()->GetSkinName()), "Two");
    // A skin that arrives later does not become the current one.
    EXPECT_EQ(mBackend->GetSkinIndex(), 0);
    EXPECT_TRUE(LLookDescriptorBase::Find(QSW("XmlSecondLook"), false)) << "the first load's part is still known";
    Array<WString> images;
    mBackend->GetImageNames(images);
    EXPECT_EQ(images.GetCount(), 0u) << "the image names start afresh with every skin load";
}

// Covers the three ways an image name is turned into a path: from an ordinary folder, from the
// resource folder written as ::, and from a source tree.
TEST_F(XmlSkinBackendTest, ImagePaths)
{
    WString path;
    mBackend->GetImagePath(path, QSW("a.png"));
    EXPECT_EQ(Utf8(path), Utf8(Folder()) + "/a.png");
    // The backslash of the name comes out as a forward slash, so documents may use either.
    mBackend->GetImagePath(path, QSW("sub\\b.png"));
    EXPECT_EQ(Utf8(path), Utf8(Folder()) + "/sub/b.png");
    mBackend->GetImagePath(path, QSW("../escape.png"));
    EXPECT_TRUE(path.IsEmpty()) << "a name never leaves the folder";

    mBackend->SetFolder(QSW("::"));
    EXPECT_EQ(Utf8(mBackend->GetFolder()), "::");
    mBackend->GetImagePath(path, QSW("knob.png"));
    // With the resource folder the name follows directly, with no slash between.
    EXPECT_EQ(Utf8(path), "::knob.png");
    mBackend->SetFolder(QSW(":: "));
    EXPECT_EQ(Utf8(mBackend->GetFolder()), ":: /") << "only \"::\" itself is the resource folder";

    // With a skin source folder the source tree's images answer.
    std::filesystem::create_directories(mRoot / "Images");
    // The file has to exist, since names in the source tree are answered only when found there, as
    // missing.png shows below.
    std::ofstream(mRoot / "Images" / "c.png") << "x";
    // A named object, so that it lives until the end of the test and covers both lookups. The
    // backend's own folder is still the odd one set above, so the path found can only come from
    // the source tree.
    const TestSupport::ScopedSkinSourceFolder source(Folder());
    mBackend->GetImagePath(path, QSW("c.png"));
    EXPECT_EQ(Utf8(path), (mRoot / "Images" / "c.png").string());
    mBackend->GetImagePath(path, QSW("missing.png"));
    EXPECT_TRUE(path.IsEmpty());
}

// The factory falls back to the three documents of a folder when it finds no JSON
// application document there.
TEST_F(XmlSkinBackendTest, TheFactoryLoadsAFolderOfXmlDocuments)
{
    // The three file names used here are the ones the factory looks for in the folder, so they
    // cannot be chosen freely.
    Write("StringTables.xml", R"(<S><StringTable ID="XmlApp|main"><String ID="LABEL"><Locale LCID="9">Main window</Locale>
          </String></StringTable></S>)");
    Write("FrameworkStrings.xml", R"(<S><StringTable ID="Framework.Panel|ok"><String ID="LABEL">
          <Locale LCID="9">OK</Locale></String></StringTable></S>)");
    Write("Skins.xml", SkinDocument(R"(<SubControl Class="Framework.Panel" Name="main"><Skin Name="Main">
          <SubControl Class="Framework.Button" Name="ok"/></Skin></SubControl>)").c_str());
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("XmlApp"));
    // The 9 is the locale to load for, and matches the LCID of the texts in both string documents.
    ASSERT_EQ(factoryRCPtr->LoadSkins(Folder(), 9), QS_S_OK);
    EXPECT_EQ(factoryRCPtr->GetBackendKind(), LControlFactory::kXmlBackend);
    ASSERT_EQ(factoryRCPtr->GetSkinCount(), 1);
    const RCPtr<LControlDescriptor>& main = factoryRCPtr->FindControlDescriptor(QSW("main"), RCPtr<LAppSkin>());
    ASSERT_TRUE(main);
    WString label;
    // The table is found by application name and control name, XmlApp|main.
    ASSERT_TRUE(main->GetStringTable());
    EXPECT_TRUE(main->GetStringTable()->GetString(QSW("LABEL"), label));
    EXPECT_EQ(Utf8(label), "Main window");
    const RCPtr<LControlDescriptor> ok = Child(*main, QSW("ok"));
    ASSERT_TRUE(ok);
    // For a control nested in another, the table's key is the class of the control around it and
    // its own name, here Framework.Panel|ok. This one comes from the framework's document, so the
    // check also shows that both sources were read.
    ASSERT_TRUE(ok->GetStringTable());
    EXPECT_TRUE(ok->GetStringTable()->GetString(QSW("LABEL"), label));
    EXPECT_EQ(Utf8(label), "OK");
}

} // namespace XmlSkinStorageBackendTests
} // namespace QS
