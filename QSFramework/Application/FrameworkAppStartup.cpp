/*
 * Registers the framework's control classes with a control factory and runs the application's
 * start-up steps in a fixed order. A constant table pairs skin class names with creation
 * functions, and one loop feeds its rows to the factory, collecting source-code class names on the
 * way if asked to. Start-up calls that loop with the application's own factory and name list, then
 * loads the hot keys, initializes the clipboard and selects a skin last, once the class names are
 * registered. The factory, the hot key manager and the clipboard may each be absent without
 * stopping the other steps. A refused registration is thrown out of the loop and ends the start-up
 * with a failure result.
 */
#include "QSFramework/Application/FrameworkAppStartup.h"

#include <exception>

#include "QSFramework/Application/Clipboard.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/CenteredSlider.h"
#include "QSFramework/Controls/CheckedComboBox.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/CheckedListBoxItem.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ComboMenu.h"
#include "QSFramework/Controls/ComboSlider.h"
#include "QSFramework/Controls/ComboView.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/Dropper.h"
#include "QSFramework/Controls/FileDropper.h"
#include "QSFramework/Controls/Graph.h"
#include "QSFramework/Controls/Knob.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/LevelMeter.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/MainMenu.h"
#include "QSFramework/Controls/MenuListBoxItem.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Controls/MultiStateButton.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/ProgressBar.h"
#include "QSFramework/Controls/RadioButtonPanel.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/Scrollbar.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/Controls/Splitter.h"
#include "QSFramework/Controls/StatusBar.h"
#include "QSFramework/Controls/TabControl.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Controls/ToolTip.h"
#include "QSFramework/Controls/TreeView.h"
#include "QSFramework/Controls/TreeViewItem.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/SkinEditor/AddEditAppSkinDlg.h"
#include "QSFramework/SkinEditor/AddEditControlDlg.h"
#include "QSFramework/SkinEditor/AddEditCreateParamEntryDlg.h"
#include "QSFramework/SkinEditor/AddEditStringTableEntryDlg.h"
#include "QSFramework/SkinEditor/AppChildrenPanel.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "QSFramework/SkinEditor/AppSkinsPanel.h"
#include "QSFramework/SkinEditor/ColorizerColorSelectorPanel.h"
#include "QSFramework/SkinEditor/ColorizerEditPanel.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditStringPropertyPanel.h"
#include "QSFramework/SkinEditor/EditLookListDlg.h"
#include "QSFramework/SkinEditor/FontSelectionPanel.h"
#include "QSFramework/SkinEditor/LookEditPanel.h"
#include "QSFramework/SkinEditor/NonClientListEditPanel.h"
#include "QSFramework/SkinEditor/PartEditPanel.h"
#include "QSFramework/SkinEditor/RenameSkinDlg.h"
#include "QSFramework/SkinEditor/SizeOrPositionPanel.h"

namespace QS {
namespace {

// One registration of a framework control class. The line is what a refused
// registration reports, so that a failure names its row whatever order the rows are
// edited in; the source-code class name, when given, goes into the framework class list
// right after the row (the skin editor's code generator tells framework bases from the
// application's own by it).
struct ControlClassRow {
    // Written by hand as part of the row, so a new row needs a value of its own: two rows sharing
    // one could not be told apart in a failure report. The values rise down the table from 94 to
    // 294, with gaps, and the registration loop uses them for nothing but the report. A refusal of
    // Framework.Label, for example, reports 135.
    int line;
    // The name the creation function is registered under. Several names may lead to one class, as
    // Framework.ListBox and Framework.listboxNoScroll both lead to LListBox, but each name stands
    // in the table once. The pointer refers to a string literal, which lives as long as the
    // program, so the row owns nothing and needs no cleanup.
    const WChar* skinClassName;
    // An instance of the LControl::Create template for the row's class; filling the table creates
    // no control. The template argument alone decides the class, so it need not resemble the skin
    // name: Framework.OverlayButton is created through LListBoxItem and Framework.ScrollChannel
    // through LPanel. Changing the argument changes what a skin using that name gets.
    LControlFactory::CreateFunction create;
    // Null when the row adds nothing to the list. A class with several rows carries its name on
    // just one of them, because the loop appends without looking for duplicates: LListBox is null
    // on row 100 and named on row 101, and LPanel is named on row 115 and null on its later rows.
    // The skin editor's dialogs and panels, such as LAppEditDlg, have null on their rows, so they
    // stay out of the list.
    const WChar* frameworkClassName;
};

// Names are exactly what the skins' "class" keys say, odd spellings included: shipped
// skins refer to them that way.
const ControlClassRow kControlClassRows[] = {
    {94, QSW("Framework.Button"), &LControl::Create<LButton>, QSW("LButton")},
    {98, QSW("Framework.OverlayButton"), &LControl::Create<LListBoxItem>, nullptr},
    {100, QSW("Framework.ListBox"), &LControl::Create<LListBox>, nullptr},
    {101, QSW("Framework.listboxNoScroll"), &LControl::Create<LListBox>, QSW("LListBox")},
    {103, QSW("Framework.ListBoxItem"), &LControl::Create<LListBoxItem>, QSW("LListBoxItem")},
    {105, QSW("Framework.CheckedListBox"), &LControl::Create<LCheckedListBox>, nullptr},
    {106, QSW("Framework.ListBoxWithIcons"), &LControl::Create<LCheckedListBox>, QSW("LCheckedListBox")},
    {108, QSW("Framework.CheckedListBoxItem"), &LControl::Create<LCheckedListBoxItem>, nullptr},
    {109, QSW("Framework.ListBoxItemWithIcons"), &LControl::Create<LCheckedListBoxItem>, QSW("LCheckedListBoxItem")},
    {111, QSW("Framework.listbox2ColumnSortable"), &LControl::Create<LMultiColumnListBox>, QSW("LMultiColumnListBox")},
    {113, QSW("Framework.ScrollBar"), &LControl::Create<LScrollbar>, QSW("LScrollbar")},
    {115, QSW("Framework.ScrollChannel"), &LControl::Create<LPanel>, QSW("LPanel")},
    {117, QSW("Framework.ComboBox"), &LControl::Create<LComboBox>, nullptr},
    {118, QSW("Framework.ComboTextBox"), &LControl::Create<LComboBox>, QSW("LComboBox")},
    {120, QSW("Framework.ComboView"), &LControl::Create<LComboView>, QSW("LComboView")},
    {122, QSW("Framework.CheckedComboBox"), &LControl::Create<LCheckedComboBox>, nullptr},
    {123, QSW("Framework.ComboBoxWithIcons"), &LControl::Create<LCheckedComboBox>, QSW("LCheckedComboBox")},
    {125, QSW("Framework.ComboSlider"), &LControl::Create<LComboSlider>, QSW("LComboSlider")},
    {127, QSW("Framework.Slider"), &LControl::Create<LSlider>, QSW("LSlider")},
    {129, QSW("Framework.CenteredSlider"), &LControl::Create<LCenteredSlider>, QSW("LCenteredSlider")},
    {131, QSW("Framework.Knob"), &LControl::Create<LKnob>, QSW("LKnob")},
    {133, QSW("Framework.TabControl"), &LControl::Create<LTabControl>, QSW("LTabControl")},
    {135, QSW("Framework.Label"), &LControl::Create<LLabel>, QSW("LLabel")},
    {137, QSW("Framework.TextBox"), &LControl::Create<LTextBox>, QSW("LTextBox")},
    {139, QSW("Framework.NumericUpDown"), &LControl::Create<LNumericUpDown>, QSW("LNumericUpDown")},
    {141, QSW("Framework.ToolTip"), &LControl::Create<LToolTip>, QSW("LToolTip")},
    {143, QSW("Framework.PopupMenu"), &LControl::Create<LPopupMenu>, QSW("LPopupMenu")},
    {145, QSW("Framework.MenuItem"), &LControl::Create<LMenuListBoxItem>, QSW("LMenuListBoxItem")},
    {147, QSW("Framework.ComboMenu"), &LControl::Create<LComboMenu>, QSW("LComboMenu")},
    {149, QSW("Framework.MainMenu"), &LControl::Create<LMainMenu>, QSW("LMainMenu")},
    {151, QSW("Framework.FileDropper"), &LControl::Create<LFileDropper>, QSW("LFileDropper")},
    {153, QSW("Framework.StatusBar"), &LControl::Create<LStatusBar>, QSW("LStatusBar")},
    {155, QSW("Framework.SplitterH"), &LControl::Create<LSplitterH>, QSW("LSplitterH")},
    {157, QSW("Framework.SplitterV"), &LControl::Create<LSplitterV>, QSW("LSplitterV")},
    {159, QSW("Framework.LevelMeter"), &LControl::Create<LLevelMeter>, QSW("LLevelMeter")},
    {161, QSW("Framework.ProgressBar"), &LControl::Create<LProgressBar>, QSW("LProgressBar")},
    {163, QSW("Framework.TreeView"), &LControl::Create<LTreeView>, QSW("LTreeView")},
    {165, QSW("Framework.TreeViewItem"), &LControl::Create<LTreeViewItem>, QSW("LTreeViewItem")},
    {167, QSW("Framework.Dropper"), &LControl::Create<LDropper>, QSW("LDropper")},
    {169, QSW("Framework.ScrollView"), &LControl::Create<LScrollView>, QSW("LScrollView")},
    {171, QSW("Framework.Dialog"), &LControl::Create<LDialog>, QSW("LDialog")},
    {173, QSW("Framework.Panel"), &LControl::Create<LPanel>, nullptr},
    {174, QSW("Framework.ComboSlider.DropDownPanel"), &LControl::Create<LPanel>, nullptr},
    {175, QSW("Framework.CenteredSliderBounds"), &LControl::Create<LPanel>, nullptr},
    {177, QSW("Framework.RadioButtonPanel"), &LControl::Create<LRadioButtonPanel>, QSW("LRadioButtonPanel")},
    {180, QSW("Framework.Graph"), &LControl::Create<LGraph>, QSW("LGraph")},
    {183, QSW("Framework.MultiStateButton"), &LControl::Create<LMultiStateButton>, QSW("LMultiStateButton")},
    {187, QSW("Framework.Skinning.DialogAppSkinEditor"), &LControl::Create<LAppEditDlg>, nullptr},
    {188, QSW("Framework.Skinning.ControlEditorDialog"), &LControl::Create<LControlEditDlg>, nullptr},
    {189, QSW("Framework.ControlEditorDialog.TabControl"), &LControl::Create<LTabControl>, nullptr},
    {190, QSW("Framework.ControlEditorDialog.TabControl.ButtonHolder"), &LControl::Create<LScrollView>, nullptr},
    {191, QSW("Framework.ControlEditorDialog.TabControl.PageHolder"), &LControl::Create<LScrollView>, nullptr},
    {194, QSW("Framework.ControlEditorDialog.LookListEditorPanel.TabControl"), &LControl::Create<LTabControl>, nullptr},
    {195, QSW("Framework.ControlEditorDialog.LookListEditorPanel.TabControl.ButtonHolder"), &LControl::Create<LScrollView>, nullptr},
    {196, QSW("Framework.ControlEditorDialog.LookListEditorPanel.TabControl.PageHolder"), &LControl::Create<LScrollView>, nullptr},
    {198, QSW("Framework.LookEditorPanel"), &LControl::Create<LLookEditPanel>, nullptr},
    {199, QSW("Framework.PartPanel"), &LControl::Create<LPartEditPanel>, nullptr},
    {200, QSW("Framework.NonClientListPanel"), &LControl::Create<LNonClientListEditPanel>, nullptr},
    {202, QSW("Framework.ControlEditorDialog.LayoutEditPanel.FontEditPanel"), &LControl::Create<LFontSelectionPanel>, nullptr},
    {204, QSW("Framework.ControlEditorDialog.LayoutEditPanel.MinMaxSizeToControlPanel"), &LControl::Create<LSizeOrPositionPanel>, nullptr},
    {205, QSW("Framework.ControlEditorDialog.LayoutEditPanel.PositionPanel"), &LControl::Create<LSizeOrPositionPanel>, nullptr},
    {206, QSW("Framework.ControlEditorDialog.LayoutEditPanel.SizeToControlPanel"), &LControl::Create<LSizeOrPositionPanel>, nullptr},
    {208, QSW("Framework.ListBox2ColumnSortableEditable"), &LControl::Create<LMultiColumnListBox>, nullptr},
    {209, QSW("Framework.ListBox.NoScrollEditableText"), &LControl::Create<LListBox>, nullptr},
    {211, QSW("Framework.EditableListBoxItem"), &LControl::Create<LListBoxItem>, nullptr},
    {212, QSW("Framework.listboxNoScrollEditable"), &LControl::Create<LListBox>, nullptr},
    {214, QSW("Framework.TextBoxEditableListBoxItem"), &LControl::Create<LListBoxItem>, nullptr},
    {216, QSW("Framework.ControlEditorDialog.LayoutEditPanel"), &LControl::Create<LScrollView>, nullptr},
    {217, QSW("Framework.ControlEditorDialog.LayoutEditPanel.AppearancePanel"), &LControl::Create<LPanel>, nullptr},
    {218, QSW("Framework.ControlEditorDialog.LayoutEditPanel.OrderPanel"), &LControl::Create<LPanel>, nullptr},
    {219, QSW("Framework.ControlEditorDialog.RelativeAbsolutePanel"), &LControl::Create<LPanel>, nullptr},
    {220, QSW("Framework.ControlEditorDialog.LayoutEditPanel.SizeToSibTypePanel"), &LControl::Create<LPanel>, nullptr},
    {221, QSW("Framework.ControlEditorDialog.LayoutEditPanel.SizeToControlsPanel"), &LControl::Create<LPanel>, nullptr},
    {223, QSW("Framework.ControlEditorDialog.LayoutEditPanel.FontEditPanel.InheritsFromPanel"), &LControl::Create<LPanel>, nullptr},
    {224, QSW("Framework.ControlEditorDialog.LookListEditorPanel"), &LControl::Create<LScrollView>, nullptr},
    {225, QSW("Framework.ControlEditorDialog.LookEditorPanel"), &LControl::Create<LLookEditPanel>, nullptr},
    {226, QSW("Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel"), &LControl::Create<LPanel>, nullptr},
    {227, QSW("Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel.SizePanelEdit"), &LControl::Create<LPanel>, nullptr},
    {228, QSW("Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel.ImageSettingsEditPanel.HeaderPanel"), &LControl::Create<LPanel>, nullptr},
    {229, QSW("Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel.ImageSettingsEditPanel.SettingsPanel"), &LControl::Create<LPanel>, nullptr},
    {230, QSW("Framework.ControlEditorDialog.LookEditorPanel.ClientPositionPanel"), &LControl::Create<LPanel>, nullptr},
    {231, QSW("Framework.ControlEditorDialog.LookEditorPanel.NonClientListEditorPanel"), &LControl::Create<LPanel>, nullptr},
    {232, QSW("Framework.ControlEditorDialog.LookEditorPanel.NonClientListEditorPanel.DockingPanel"), &LControl::Create<LPanel>, nullptr},
    {233, QSW("Framework.ControlEditorDialog.LookEditorPanel.TextDescriptorPanel"), &LControl::Create<LPanel>, nullptr},
    {234, QSW("Framework.ControlEditorDialog.OverrideLookEditorPanel"), &LControl::Create<LPanel>, nullptr},
    {236, QSW("Framework.ColorizorPanel"), &LControl::Create<LColorizerEditPanel>, nullptr},
    {237, QSW("Framework.ControlEditorDialog.ColorizorEditorPanel"), &LControl::Create<LPanel>, nullptr},
    {238, QSW("Framework.ControlEditorDialog.ColorizorEditorPanel.XYValuesPanel"), &LControl::Create<LPanel>, nullptr},
    {239, QSW("Framework.ControlEditorDialog.ColorizorEditorPanel.GardientEditPanel"), &LControl::Create<LPanel>, nullptr},
    {242, QSW("Framework.ControlEditorDialog.ColorSelectorPanel"), &LControl::Create<LColorizerColorSelectorPanel>, nullptr},
    {243, QSW("Framework.ControlEditorDialog.ColorSelectorPanel.HexPanel"), &LControl::Create<LPanel>, nullptr},
    {244, QSW("Framework.ControlEditorDialog.ColorSelectorPanel.RGBEditPanel"), &LControl::Create<LPanel>, nullptr},
    {246, QSW("Framework.ControlEditorDialog.ClassEditPanel"), &LControl::Create<LScrollView>, nullptr},
    {247, QSW("Framework.ControlEditorDialog.ChildViewPanel"), &LControl::Create<LControlEditStringPropertyPanel>, nullptr},
    {248, QSW("Framework.ControlEditorDialog.StringEditPanel"), &LControl::Create<LControlEditStringPropertyPanel>, nullptr},
    {249, QSW("Framework.ControlEditorDialog.CreateParamsEditPanel"), &LControl::Create<LControlEditStringPropertyPanel>, nullptr},
    {251, QSW("Framework.Skinning.DialogAddEditStringTableEntry"), &LControl::Create<LAddEditStringTableEntryDlg>, nullptr},
    {252, QSW("Framework.Skinning.DialogAddEditCreateParam"), &LControl::Create<LAddEditCreateParamEntryDlg>, nullptr},
    {253, QSW("Framework.Skinning.DialogAddEditChildControl"), &LControl::Create<LAddEditControlDlg>, nullptr},
    {255, QSW("Framework.ControlEditorDialog.ChildViewPanel.ChildViewMultiColumnListBox"), &LControl::Create<LMultiColumnListBox>, nullptr},
    {257, QSW("Framework.ControlEditorDialog.LookListEditorPanel.AddRemoveSelectLookPanel"), &LControl::Create<LPanel>, nullptr},
    {258, QSW("Framework.NonClientListPanel.DockedPartSelectionPanel"), &LControl::Create<LPanel>, nullptr},
    {259, QSW("Framework.TextDescriptorPanel"), &LControl::Create<LPanel>, nullptr},
    {260, QSW("Framework.ClientPositionPanel"), &LControl::Create<LPanel>, nullptr},
    {265, QSW("Framework.ColorizorPanel.HeaderPanel"), &LControl::Create<LPanel>, nullptr},
    {266, QSW("Framework.ControlEditorDialog.ColorizorEditorPanel.FillTypePanel"), &LControl::Create<LPanel>, nullptr},
    {268, QSW("Framework.PartPanel.HeaderPanel"), &LControl::Create<LPanel>, nullptr},
    {269, QSW("Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel.ResizeTypePanel"), &LControl::Create<LPanel>, nullptr},
    {270, QSW("Framework.NonClientListPanel.HeaderPanel"), &LControl::Create<LPanel>, nullptr},
    {272, QSW("Framework.TextDescriptorPanel.HeaderPanel"), &LControl::Create<LPanel>, nullptr},
    {273, QSW("Framework.PartPanel.NameAndCollapseButtonPanel"), &LControl::Create<LPanel>, nullptr},
    {274, QSW("Framework.NonClientListPanel.NameAndCollapseButtonPanel"), &LControl::Create<LPanel>, nullptr},
    {275, QSW("Framework.DiaplogAppSkinEditor.SkinsPanel"), &LControl::Create<LAppSkinsPanel>, nullptr},
    {276, QSW("Framework.AppChildrenPanel"), &LControl::Create<LAppChildrenPanel>, nullptr},
    {277, QSW("Framework.AppChildrenPanel.MultiColumnListBox2ndColumnTextBoxEditable"), &LControl::Create<LMultiColumnListBox>, nullptr},
    {278, QSW("Framework.Skinning.DialogAddEditSkin"), &LControl::Create<LAddEditAppSkinDlg>, nullptr},
    {279, QSW("Framework.DialogAppSkinEditor.PanelAppName"), &LControl::Create<LPanel>, nullptr},
    {281, QSW("Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel.AlphaMaskHeaderPanel"), &LControl::Create<LPanel>, nullptr},
    {282, QSW("Framework.ColorizorPanel.AlphaModPanel"), &LControl::Create<LPanel>, nullptr},
    {284, QSW("Framework.Skinning.DialogEditLookList"), &LControl::Create<LEditLookListDlg>, nullptr},
    {286, QSW("Framework.AppChildrenPanel.MultiColumnListBox2ndColumnComboBoxEditable"), &LControl::Create<LMultiColumnListBox>, nullptr},
    {287, QSW("Framework.ListBox.NoScrollEditableComboBox"), &LControl::Create<LListBox>, nullptr},
    {288, QSW("Framework.ComboBoxEditableListBoxItem"), &LControl::Create<LListBoxItem>, nullptr},
    {290, QSW("Framework.ControlEditorDialog.LookEditorPanel.ClientAreaDefinitionPanel"), &LControl::Create<LPanel>, nullptr},
    {291, QSW("Framework.ControlEditorDialog.LookEditorPanel.ClientAreaDefinitionPanel.HeaderPanel"), &LControl::Create<LPanel>, nullptr},
    {293, QSW("Framework.DialogAppSkinEditor.SkinAndFontPanel"), &LControl::Create<LPanel>, nullptr},
    {294, QSW("Framework.Skinning.DialogRenameSkin"), &LControl::Create<LRenameSkinDlg>, nullptr},
};

} // namespace

// Works through the table from the top and stops at the first refusal, without undoing the rows
// before it. If row 111 were refused, the nine rows above it would stay registered, and a given
// list would already have gained five names, from LButton to LCheckedListBoxItem. The list is
// appended to and not cleared first, so entries the caller put there remain. The factory must
// exist, as it is taken by reference, while the list may be null.
void RegisterFrameworkControlClasses(LControlFactory& factory, StringArrayT<WChar, char>* frameworkClassNames)
{
    // Table order is also the order in which names reach the class list, so moving a row that has
    // a framework class name moves its entry there too. The rows are read by reference and the
    // table is constant, so a later call starts from the same data.
    for (const ControlClassRow& row : kControlClassRows) {
        // The sign carries the outcome: a negative value is a refusal, while zero and positive
        // values count as accepted and are not looked at further. The result is kept in a variable
        // because the failure report below formats the same code into its text.
        const int32_t result = factory.RegisterControlClass(WString(row.skinClassName), row.create);
        // The function name and the source path come from the compiler, but the position comes
        // from the row. A __LINE__ at this spot would be the same number for each row and could
        // not tell which name was refused; with the row's own value, a refusal of Framework.Slider
        // reports 127. The exception leaves the loop, so the rows after the refused one are not
        // tried.
        if (result < 0)
            Detail::ThrowFailure(FailureKind::FailedResult, {}, FormatResultCode(result),
                                 Detail::ThrowSite{__PRETTY_FUNCTION__, Detail::SourcePath(__FILE__), row.line});
        // Runs only after the row's registration was accepted, so a refused row does not leave its
        // class name in the list. Both checks are needed: the list is null for a caller that wants
        // the registration alone, and the row's name is null for aliases and for the editor's
        // classes.
        if (frameworkClassNames != nullptr && row.frameworkClassName != nullptr)
            frameworkClassNames->Add(WString(row.frameworkClassName));
    }
}

// Performs the start-up steps on the application's own members and reports success or failure as a
// result code instead of letting a standard exception out. The order matters: the control classes
// are registered before SetSkin is called, because skins refer to them by name. The hot keys of
// the string table are bound before the application base adds its exit key, and as the binding map
// refuses a key that matches one already bound, an entry of the table holds its key against later
// additions.
Result LFrameworkApp::RunApplicationStartup()
{
    // One block covers all the steps, so an exception from any of them skips the rest: after a
    // refused registration no hot keys are loaded, the clipboard is not initialized and SetSkin is
    // not called. The handler takes exceptions derived from std::exception; one of another type
    // would pass through to the caller.
    try {
        LNotification::SetPoolingEnabled(true);

        // An application made without a factory (tests of other steps) has nothing to
        // register with and no skins.
        if (mControlFactoryRCPtr)
            RegisterFrameworkControlClasses(*mControlFactoryRCPtr, &mFrameworkClassNames);

        // Without a string table there are simply no application-wide keys beyond the
        // exit key the application base adds later.
        if (mHotKeyManagerRCPtr)
            mHotKeyManagerRCPtr->GetKeyBindingMap().LoadFromProperties(mApplicationStringTableRCPtr, QSW("GHK"));

        // Its result is not the start-up's: without the edit requests the program still
        // runs. Only a refused registration, thrown, stops the start-up.
        if (mClipboardRCPtr)
            mClipboardRCPtr->Initialize();

        // The remembered skin, unless the skins have shrunk since; a negative one is
        // passed on for SetSkin to judge.
        const int32_t last = (mControlFactoryRCPtr ? mControlFactoryRCPtr->GetSkinCount() : 0) - 1;
        // Kept as a signed value, like the last index above, because either can be negative: the
        // last index is -1 when there is no factory or the factory has no skins. With an unsigned
        // type, -1 would turn into a huge number and the comparison below would pick the wrong
        // side.
        const int32_t remembered = GetCurrentSkinIndex();
        // Passes on the smaller of the two indexes. With three skins the last index is 2, so a
        // remembered 1 stays 1, a remembered 5 becomes 2 and a remembered -1 stays -1. With no
        // skins at all, a remembered 0 becomes -1, so SetSkin is still called, but with a negative
        // index.
        SetSkin(last >= remembered ? remembered : last);
    } catch (const std::exception&) {
        // What was registered stays; the caller ends the start-up.
        return QS_E_FAIL;
    }
    // Reached when no step threw. It does not mean that each step did something: absent members
    // were skipped, and the result of loading the hot keys is dropped, so a missing string table,
    // which that call answers with QS_E_INVALIDARG, still ends here as success.
    return QS_S_OK;
}

} // namespace QS
