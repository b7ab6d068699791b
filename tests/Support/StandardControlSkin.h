#pragma once
// The standard controls' test skin and the scene every test of those controls runs in.
// The skin is the document tests/Fixtures/Skins/standard-controls.dsc, built into the
// test program as "::standard_controls.dsc"; its classes are the framework's own,
// registered by the program's registration of the "Framework." names. The scene is an
// application over a factory holding that skin, with one window on fake services whose
// root control is the skin's plain "root" (the window's size, look "clear"); each top-level
// descriptor a test asks for is made as a child of that root, at the root's origin. No
// control holds the focus until a test gives it (a click, SetFocus); the window itself
// is active and focused.
//
//   StandardControlScene scene;
//   RCPtr<LControl> viewRCPtr = scene.Create(QSW("view"));
//   RCPtr<LScrollbar> barRCPtr = scene.Find<LScrollbar>(viewRCPtr, "vBar");
//   scene.Play({Input::Move(190, 20), Input::Press(1, 190, 20), Input::Idle(400)});
//
// The skin, in short (sizes in pixels at 96 DPI; the document is the reference):
// - Looks "look0" ... "look13": a flat opaque client part of StandardLookColor(i)
//   pinned to all four edges, so the client rectangle is the whole control, and a label
//   text centred both ways in kStandardInkColor. Every button has the fourteen looks in
//   order and a "LABEL"; panels show look6 unless said otherwise; labels look0 (the
//   label "label" look0 ... look3). The skin's font is the kit's pinned DejaVu Sans, 9
//   points; unit tests measure text with the kit's fixed-advance measurer.
// - Focus: a control whose descriptor has no create-parameter table refuses the focus,
//   and so does everything inside it. The root, "buttons", "panels" and "session" and
//   every control placed in them (down to "group" and "inner", but not inside the
//   session's "view") have a table, empty where no parameter is needed, so their tab
//   stops decide; elsewhere (the bars, the views, "labels") nothing takes the focus.
// - "buttons" (Framework.Panel 320 x 120): buttons "push", "toggle", "radioA", "radioB",
//   "plain", "repeat", "passive", "clipped" (a caption far wider than it, and a tooltip
//   text), a Framework.Panel "group" holding the radio button "radioC", and
//   "paramUpper", "paramBlank", "paramFalse", "paramYes" (AUTO_VALUE_SET and IS_RADIO
//   "TRUE", " true", "false", "yes"). Auto-repeat and the passive flag are set by tests.
// - "vBar" (16 x 120) and "hBar" (120 x 16): Framework.ScrollBar of "dec", a
//   Framework.ScrollChannel "channel" (looks look10, look11, so the thumb's look0 shows
//   on it) holding the 16 x 16 button "thumb", and "inc"; the parts span the bar's
//   thickness, the channel its length less 16 at each end. The bar's own look, "clear"
//   (a fully transparent client part), lies under its parts: a control without a look
//   shows and hits no children.
// - "view" (Framework.ScrollView 200 x 150, look0): a Framework.Label "corner" (16 x 16,
//   look13) at the bottom right, "vBar" above it and "hBar" left of it, all docked on
//   both axes and sized by the corner (a bar's thickness is the corner's size on that
//   axis; its length runs up to the corner), and the undocked Framework.Panel "content"
//   (400 x 300 at (0, 0), look12) holding buttons "c1" at (8, 8) and "c2" at
//   (344, 268), 48 x 24. "viewNoCorner": the same bars 16 thick of their own size, no
//   corner. "viewNoBars": only the content. "autoView": AUTO_CLIENT_EXTENT_X and _Y
//   "true", the corner and bars of "view", buttons "autoA" (0, 0, 100, 50) and "autoB"
//   (120, 60, 80, 40) reaching (200, 100), and "autoDocked" docked on both axes at
//   (180, 110, 40, 40).
// - "panels" (Framework.Panel 300 x 200): "first" (tab 1), Framework.Panel "nestedA"
//   (tab 2: "a1", "a2"), Framework.Panel "nestedB" (tab 3: "b1", "hidden" (not
//   visible), "disabled", "b2" (local hot key F7 for NID_SIMULATE_CLICK), tabs 1 to 4)
//   and "last" (tab 4). A document cannot disable a control: tests disable "disabled"
//   themselves.
// - "labels" (Framework.Panel 300 x 100): Framework.Label "label" (120 x 20, tab stop 1,
//   "Plain" and the "LABEL.LOOK." keys 2, 3, x, 1, 01), "fitting" ("Fits", 120 wide)
//   and "clippedLabel" (a long text, 40 wide), both with tooltip texts.
// - Broken for the failure tests: "barNoChannel" (only "dec" and "inc"), "barNoThumb"
//   (a channel without thumb), "viewBadCorner" (the corner's x size refers to "parent"),
//   "viewCornerNoSibling" (its x size is "~WID~ghost").
// - "dialog" (Framework.Dialog 232 x 104, look6, caption "Dialog"): the standard
//   buttons "buttonOK", "buttonClose", "buttonCancel", "buttonAbort" along the top and
//   "buttonRetry", "buttonIgnore", "buttonYes", "buttonNo" below them (48 x 24, tab
//   stops 2 to 9) and a Framework.Button "field" (216 x 24, tab stop 1), which takes
//   the focus first. "dialogInPanel" (Framework.Panel 252 x 124, look4): such a dialog
//   as its child "dialog" at (10, 10).
// - "slider" (Framework.Slider 212 x 24, looks look10 ... look12; the markers
//   "thumbStart" and "thumbEnd", 12 x 12 buttons, at (0, 6) and (200, 6)),
//   "sliderVertical" (24 x 212, markers 16 x 12 at (4, 0) and (4, 200)) and
//   "sliderOblique" (90 x 110, markers at (10, 10) with x anchor 0.25, and (70, 90)).
//   Broken: "sliderNoStart", "sliderNoEnd", "sliderStartNotButton" (a label as the
//   start), "sliderSamePoint" (both markers at (100, 6)) and "sliderStartFromEnd" (the
//   start placed from the end marker). The slider tests keep this geometry in
//   tests/QSFramework/Controls/SliderFixture.h.
// - "toolTip" (Framework.ToolTip, the application's tooltip): a flat 0xFFE0E060 look
//   whose ink text, inset 4 pixels across and 2 down, sizes it.
// - "statusBar" (Framework.StatusBar 300 x 20 at (0, 460), look6, tab stop 1) with the
//   Framework.Label "label1" ("Ready"); "statusBarNoLabel" without it;
//   "statusBarButtonLabel" whose "label1" is a button ("Press").
// - "session" (Framework.Panel 480 x 320, look6): buttons "push", "toggle", "repeat",
//   "radioA", "radioB" along the top, a Framework.Label "title", a "view" as above at
//   (8, 40) but with the automatic extent on both axes, so its bars follow "content",
//   and a Framework.Panel "outer" (look4) holding "o1", a Framework.Panel
//   "inner" (look5: "i1", "i2", the label "caption") and "o2".
// - "listBox" (Framework.ListBox 160 x 142, looks "listBoxLook0" ... "listBoxLook2":
//   look0, look6 and look1 colours inset 1 pixel on every side, so the non-client
//   height is 2): "vBar" (16 wide, docked right, full height) and a Framework.ListBoxItem
//   "templateItem" (looks look0 ... look13, as wide as the client area, 14 high), so the
//   140-pixel client area shows 10 rows. "listBoxDropDown" is the same, for drop-down
//   tests. "listBoxItems" is the same with the texts "ITEM.0" ... "ITEM.4" ("Alpha",
//   "Bravo", "Charlie", "Delta", "Echo").
// - "listBoxExpand" (Framework.ListBox 60 x 142): as "listBox", but its template's font
//   expands horizontally and the template is 4 wide with an empty label.
// - "listBoxAdopted" (Framework.ListBox 160 x 142): "vBar" and three Framework.ListBoxItem
//   children "item1" ... "item3" ("One", "Two", "Three"; 14 high at y 0, 14, 28).
// - "listBoxEditable" (Framework.ListBox 160 x 142): as "listBox", but its template is
//   the row "listBoxEditableRow" describes. "listBoxEditableRow"
//   (Framework.EditableListBoxItem 140 x 14, looks look0 ... look13): an "editable" child
//   of the plain StandardControls.Root class (80 x 10 at (2, 2), look12, tab stop 1) and a
//   Framework.Button "mark" (8 x 8 at (120, 3), with a parameter table and tab stop 2).
//   "listBoxEditableRowPlain": a Framework.ListBoxItem 40 x 14 without children.
//   "listBoxEditableNumeric" (Framework.Panel 140 x 14): a row "row" whose "editable" is a
//   childless Framework.NumericUpDown, under the parameters LIST_ITEM_DECIMAL_PLACES 2,
//   _INCREMENT 0.25, _RANGE_MIN -10, _RANGE_MAX 10, _RANGE_TYPE 2, and the miscased
//   "list_item_DECIMAL_PLACES" 5 and "LIST_ITEM_decimal_places" 6.
// - "textBox" (Framework.TextBox 100 x 20, tab stop 1, dark looks "textBoxDark0Look" ...):
//   every look's flat client part is inset 3 across and 2 down (client (3, 2, 94, 16))
//   over a frame of the same fill covering the whole box, and its text box is the
//   client rectangle, aligned left and top, so the text origin is (3, 2). Looks 0 to 4, 6 #203040, #304860, #182028, #102030, #808080 (a mean of 128
//   exactly), #505050 with ink #F0F0F0; 9 the prompt (#182028, ink #909090); 10 and 11
//   the selection (#3070C0, #4080D0); 5, 7 and 8 repeat look 0. "textBoxLight": the
//   same with light looks #F0F0F0, #E0ECF8, #F8F8F8, #FFFFFF, #818080 (a mean just over
//   128), #C8C8C8, ink #101010, prompt ink #808080 on #F8F8F8, selection #A0C8F0,
//   #B0D0F8. "textBoxPrompt": "textBoxLight" with "LABEL" "Type here".
//   "textBoxShortLooks": light looks 0 to 8 only (no prompt, no selection overlay),
//   with "LABEL" "Type here". "textBoxWide": "textBox" 200 wide.
// - "listBoxEditableText" (140 x 14) and "listBoxEditableCombo" (140 x 20): rows as
//   "listBoxEditableRow" whose "editable" (80 wide at (2, 2)) is a Framework.TextBox
//   made as the combo's "textBox" (10 high), or a Framework.ComboBox made as "comboBox" (16 high).
// - "comboBox" (Framework.ComboBox 120 x 20, looks look0 ... look6, no label): a
//   "listBox" child made as "listBox" above (rows of 14, non-client height 2), as wide
//   as the combo, clip off, hidden, no skin maximum height. "comboBoxMax": the same
//   with a skin maximum height of 72 (five rows). "comboBoxItems": "comboBox" with the
//   texts "ITEM.0" ... "ITEM.5" ("Alpha" ... "Foxtrot") and INITIAL_SELECTED_INDEX 3.
//   "comboBoxEditable" (Framework.ComboTextBox): "comboBox" with a Framework.TextBox
//   "textBox" (100 x 20 at (0, 0), looks look0 ... look11, tab stop 1).
// - "numericUpDown" (Framework.NumericUpDown 80 x 20, look12): a Framework.TextBox "textBox"
//   made as "textBox" (66 x 20 at (0, 0), tab stop 1) and the Framework.Buttons "buttonUp"
//   ("+", 14 x 10 at (66, 0)) and "buttonDown" ("-", 14 x 10 at (66, 10)), tab stop 0.
//   "numericUpDownParams": the same with RANGE_MIN 5, RANGE_MAX 10, DECIMAL_PLACES 2 and
//   INCREMENT 0.5. "numericUpDownBare": a Framework.NumericUpDown 80 x 20 without children.
//   "numericUpDownParamsTyped": RANGE_MIN 5, RANGE_MAX 10, RANGE_TYPE 2.
//   "numericUpDownParamsLog": RANGE_MIN 1, RANGE_MAX 100, RANGE_TYPE 1.
//   "numericUpDownParamsLogZero": RANGE_MIN 0, RANGE_MAX 10, RANGE_TYPE 1, DECIMAL_PLACES -3.
// - "contextMenu" (Framework.PopupMenu 150 x 120, looks "listBoxLook0" ... "listBoxLook2",
//   clip off, hidden; the application's context menu): "vBar" as the list box's and a
//   Framework.MenuItem "templateItem" (looks look0 ... look13, as wide as the client area,
//   6 high with a font that grows it to its label, so a separator, which shows no label,
//   is 6 high) with a Framework.Button "checkBox" (12 x 12 at (2, 1); looks 0 to 6
//   "clear", 7 look9, 8 look7) and a Framework.Label "hotKeyLabel" (60 wide at the right
//   edge, full height, text right-aligned 2 pixels in, clear client part). Alternate
//   (submenu) rows show looks 3 to 5 and 10 to 12. "contextMenuPlain": the same popup
//   whose "templateItem" has no children.
//
// - "checkedListBox" (Framework.CheckedListBox 160 x 142, the looks and "vBar" of
//   "listBox"): a Framework.CheckedListBoxItem "templateItem" (looks look0 ... look13,
//   as wide as the client area, 14 high) holding a Framework.Button "checkBox" (the
//   fourteen button looks, 12 x 12 at (1, 1)).
// - "checkedListBoxIcons": "checkedListBox" with a fourth look "checkedListBoxIconsLook"
//   whose frame holds three 12 x 12 parts of flat fills #4040E0, #40B040, #E04040 in
//   that order (each a gradient of one colour, so it has a bitmap); never shown, it is
//   the icon set.
// - "checkedListBoxNoCheckBox": "checkedListBox" whose template has no "checkBox".
//
// Hold the scene in the test or its fixture; it lets go of its window, its controls and
// its application when it ends, and with them the whole tree.
//
// Threading: the test's thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/RootWindowSink.h"
#include "tests/Support/TestApplication.h"

namespace TestSupport {

// The client colour of look i of the skin, 0xAARRGGBB, opaque; all fourteen differ.
// Black for an index past the looks.
uint32_t StandardLookColor(uint32_t lookIndex);
inline constexpr uint32_t kStandardLookCount = 14;
// The colour the looks draw their label text in.
inline constexpr uint32_t kStandardInkColor = 0xFF101010;

// The skin's application name and the resource the document is built in as.
inline constexpr const QS::WChar* kStandardControlsApplicationName = QSW("StandardControls");
inline constexpr const QS::WChar* kStandardControlsDocument = QSW("standard_controls.dsc");

class StandardControlScene {
public:
    struct Options {
        // A frame-buffer renderer for the window, so that PaintWindow gives pixels;
        // otherwise the kit's recording renderer.
        bool frameBuffer = false;
        uint32_t dpi = 96;
        QS::IntPoint clientSize{640, 480};
    };

    StandardControlScene() : StandardControlScene(Options()) {}
    explicit StandardControlScene(const Options& options);
    ~StandardControlScene();
    StandardControlScene(const StandardControlScene&) = delete;
    StandardControlScene& operator=(const StandardControlScene&) = delete;

    // The top-level descriptor of that name made under the root control, laid out and
    // initialised; null when the skin has no such descriptor. A control made earlier
    // from the same descriptor is destroyed first (siblings' names are unique).
    QS::RCPtr<QS::LControl> Create(const QS::WChar* descriptorName);

    // A descendant by a slash-separated path of control names ("view/vBar/channel/thumb"),
    // as a T; null when a step is missing or the control is of another class.
    template <class T = QS::LControl>
    QS::RCPtr<T> Find(const QS::RCPtr<QS::LControl>& from, const char* path) const
    {
        return QS::RCPtr<T>::Downcast(FindControl(from, path));
    }
    QS::RCPtr<QS::LControl> FindControl(const QS::RCPtr<QS::LControl>& from, const std::string& path) const;
    // The fourteen looks of the skin's push button ("buttons/push"), for a control a test
    // builds itself that should look like the skin's buttons.
    QS::RCPtr<QS::LookDescriptorList> ButtonLooks() const;

    TestApplication& App() { return *mAppRCPtr; }
    TestWindow& Window() { return *mWindow; }
    InputInjector& Injector() { return *mInjector; }
    RootWindowSink& Sink() { return *mSink; }
    const QS::RCPtr<QS::LControlFactory>& Factory() const { return mFactoryRCPtr; }
    const QS::RCPtr<QS::LControl>& Root() const;

    // Plays input into the root window: moves, presses, releases, keys and the wheel as
    // the OS window hands them over; an idle step advances the kit's clocks by its
    // milliseconds and runs one idle pass. Layouts are settled after every event. The
    // script is the injector's running one: a dialog window served by the injector
    // (ServeModalLoop) that an event runs modally plays the events after that one, and
    // a script that runs out while a dialog waits fails the test.
    void Play(const std::vector<InputEvent>& script);
    // Runs the layouts the root window has pending.
    void Settle();
    // Runs `check` on the control as made and again after its own descriptor is applied
    // once more, as a skin change does (which decides the focus from the tab stop anew).
    template <class Check>
    void AsMadeAndWithItsSkinAgain(const QS::RCPtr<QS::LControl>& controlRCPtr, Check check)
    {
        for (const bool again : {false, true}) {
            SCOPED_TRACE(again ? "after the skin again" : "as made");
            if (again) {
                ASSERT_EQ(controlRCPtr->ApplyDescriptor(controlRCPtr->GetDescriptor()), QS::QS_S_OK);
                Settle();
            }
            check();
        }
    }
    // Asks the control for the focus; whether the window's focus is on it then.
    bool TakesTheFocus(QS::LControl& control);
    // Advances the clocks and runs one idle pass whatever came before. Play's idle
    // steps send the idle notification only after other input, as a message loop
    // does once its queue is empty; a held button or a timer needs every pass.
    void IdlePass(uint32_t milliseconds);

    // The whole client area painted offscreen; only for a frame-buffer scene.
    Image PaintWindow();

private:
    QS::RCPtr<QS::LControlFactory> mFactoryRCPtr;
    QS::RCPtr<TestApplication> mAppRCPtr;
    TestWindow* mWindow = nullptr;
    QS::RCPtr<QS::LRenderer> mFrameRendererRCPtr;
    QS::ConstRCPtr<QS::LRenderContextInfo> mContextRCPtr;
    std::unique_ptr<InputInjector> mInjector;
    std::unique_ptr<RootWindowSink> mSink;
    Options mOptions;
};

} // namespace TestSupport
