/*
 * Shows a font descriptor in a set of child editors and reads the edited one back. Initialize
 * binds the children and fills the lists, SetFont stores a copy of the given font and writes its
 * values to the editors, and OnValueChangeNotification keeps editors and override buttons in step,
 * marks the changed property in mTouched and tells the host. GetFont starts from the stored copy
 * and replaces just the marked properties with what the editors show. mUpdating is set while
 * Initialize and SetFont write to the children, so that those writes are neither marked nor told.
 * SetFont may run before Initialize or after a failed one: the font is then kept and handed back
 * without any editor.
 */
#include "QSFramework/SkinEditor/FontSelectionPanel.h"

#include <algorithm>
#include <stdexcept>

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/Utilities/Graphics/Font.h"

namespace QS {

namespace {

// A font may lie outside this range. With a given size of 120 the entry cannot show the value, yet
// GetFont still answers 120 as long as kSize is not marked, because it then takes the size from
// the stored copy.
constexpr double kMinimumSize = -10.0;
constexpr double kMaximumSize = 96.0;
constexpr int32_t kSizeDecimalPlaces = 2;
constexpr double kSizeStep = 0.5;

// The families the editor offers, in this order; only the installed ones are listed.
constexpr const WChar* kFamilyNames[] = {
    QSW("Avenir Medium"), QSW("Abadi MT Condensed Light"), QSW("Aharoni"), QSW("Aharoni Bold"), QSW("Aldhabi"),
    QSW("AlternateGothic2 BT"), QSW("Andale Mono"), QSW("Andalus"), QSW("Angsana New"), QSW("AngsanaUPC"),
    QSW("Aparajita"), QSW("Apple Chancery"), QSW("Arabic Typesetting"), QSW("Arial"), QSW("Arial Black"),
    QSW("Arial narrow"), QSW("Arial Nova"), QSW("Arial Rounded MT Bold"), QSW("Arnoldboecklin"), QSW("Avanta Garde"),
    QSW("Bahnschrift"), QSW("Bahnschrift Light"), QSW("Bahnschrift SemiBold"), QSW("Bahnschrift SemiLight"),
    QSW("Baskerville"), QSW("Batang"), QSW("BatangChe"), QSW("Big Caslon"), QSW("BIZ UDGothic"),
    QSW("BIZ UDMincho Medium"), QSW("Blippo"), QSW("Bodoni MT"), QSW("Book Antiqua"), QSW("Bookman"),
    QSW("Bradley Hand"), QSW("Browallia New"), QSW("BrowalliaUPC"), QSW("Brush Script MT"), QSW("Brush Script Std"),
    QSW("Brushstroke"), QSW("Calibri"), QSW("Calibri Light"), QSW("Calisto MT"), QSW("Cambodian"), QSW("Cambria"),
    QSW("Cambria Math"), QSW("Candara"), QSW("Century Gothic"), QSW("Chalkduster"), QSW("Cherokee"),
    QSW("Comic Sans"), QSW("Comic Sans MS"), QSW("Consolas"), QSW("Constantia"), QSW("Copperplate"),
    QSW("Copperplate Gothic Light"), QSW("Copperplate Gothic Bold"), QSW("Corbel"), QSW("Cordia New"),
    QSW("CordiaUPC"), QSW("Coronetscript"), QSW("Courier"), QSW("Courier New"), QSW("DaunPenh"), QSW("David"),
    QSW("DengXian"), QSW("DFKai-SB"), QSW("Didot"), QSW("DilleniaUPC"), QSW("DokChampa"), QSW("Dotum"),
    QSW("DotumChe"), QSW("Ebrima"), QSW("Estrangelo Edessa"), QSW("EucrosiaUPC"), QSW("Euphemia"), QSW("FangSong"),
    QSW("Florence"), QSW("Franklin Gothic Medium"), QSW("FrankRuehl"), QSW("FreesiaUPC"), QSW("Futara"),
    QSW("Gabriola"), QSW("Gadugi"), QSW("Garamond"), QSW("Gautami"), QSW("Geneva"), QSW("Georgia"),
    QSW("Georgia Pro"), QSW("Gill Sans"), QSW("Gill Sans Nova"), QSW("Gisha"), QSW("Goudy Old Style"), QSW("Gulim"),
    QSW("GulimChe"), QSW("Gungsuh"), QSW("GungsuhChe"), QSW("Hebrew"), QSW("Hoefler Text"),
    QSW("HoloLens MDL2 Assets"), QSW("Impact"), QSW("Ink Free"), QSW("IrisUPC"), QSW("Iskoola Pota"),
    QSW("Japanese"), QSW("JasmineUPC"), QSW("Javanese Text"), QSW("Jazz LET"), QSW("KaiTi"), QSW("Kalinga"),
    QSW("Kartika"), QSW("Khmer UI"), QSW("KodchiangUPC"), QSW("Kokila"), QSW("Korean"), QSW("Lao"), QSW("Lao UI"),
    QSW("Latha"), QSW("Leelawadee"), QSW("Leelawadee UI"), QSW("Leelawadee UI Semilight"), QSW("Levenim MT"),
    QSW("LilyUPC"), QSW("Lucida Bright"), QSW("Lucida Console"), QSW("Lucida Handwriting"), QSW("Lucida Sans"),
    QSW("Lucida Sans Typewriter"), QSW("Lucida Sans Unicode"), QSW("Lucidatypewriter"), QSW("Luminari"),
    QSW("Malgun Gothic"), QSW("Malgun Gothic Semilight"), QSW("Mangal"), QSW("Marker Felt"), QSW("Marlett"),
    QSW("Meiryo"), QSW("Meiryo UI"), QSW("Microsoft Himalaya"), QSW("Microsoft JhengHei"),
    QSW("Microsoft JhengHei UI"), QSW("Microsoft New Tai Lue"), QSW("Microsoft PhagsPa"),
    QSW("Microsoft Sans Serif"), QSW("Microsoft Tai Le"), QSW("Microsoft Uighur"), QSW("Microsoft YaHei"),
    QSW("Microsoft YaHei UI"), QSW("Microsoft Yi Baiti"), QSW("MingLiU"), QSW("MingLiU_HKSCS"),
    QSW("MingLiU_HKSCS-ExtB"), QSW("MingLiU-ExtB"), QSW("Miriam"), QSW("Monaco"), QSW("Mongolian Baiti"),
    QSW("Montserrat"), QSW("Montserrat Medium"), QSW("MoolBoran"), QSW("MS Gothic"), QSW("MS Mincho"),
    QSW("MS PGothic"), QSW("MS PMincho"), QSW("MS UI Gothic"), QSW("MV Boli"), QSW("Myanmar Text"), QSW("Narkisim"),
    QSW("Neue Haas Grotesk Text Pro"), QSW("New Century Schoolbook"), QSW("News Gothic MT"), QSW("Nirmala UI"),
    QSW("No automatic language associations"), QSW("Noto"), QSW("NSimSun"), QSW("Nyala"), QSW("Oldtown"),
    QSW("Optima"), QSW("Palatino"), QSW("Palatino Linotype"), QSW("papyrus"), QSW("Parkavenue"), QSW("Perpetua"),
    QSW("Plantagenet Cherokee"), QSW("PMingLiU"), QSW("Raavi"), QSW("Rockwell"), QSW("Rockwell Extra Bold"),
    QSW("Rockwell Nova"), QSW("Rockwell Nova Cond"), QSW("Rockwell Nova Extra Bold"), QSW("Rod"),
    QSW("Sakkal Majalla"), QSW("Sanskrit Text"), QSW("Segoe MDL2 Assets"), QSW("Segoe Print"), QSW("Segoe Script"),
    QSW("Segoe UI"), QSW("Segoe UI Emoji"), QSW("Segoe UI Historic"), QSW("Segoe UI Symbol"), QSW("Shonar Bangla"),
    QSW("Shruti"), QSW("SimHei"), QSW("SimKai"), QSW("Simplified Arabic"), QSW("Simplified Chinese"), QSW("SimSun"),
    QSW("SimSun-ExtB"), QSW("Sitka"), QSW("Snell Roundhan"), QSW("Stencil Std"), QSW("Sylfaen"), QSW("Symbol"),
    QSW("Tahoma"), QSW("Thai"), QSW("Times New Roman"), QSW("Traditional Arabic"), QSW("Traditional Chinese"),
    QSW("Trattatello"), QSW("Trebuchet MS"), QSW("Tunga"), QSW("UD Digi Kyokasho"), QSW("UD Digi KyoKasho NK-R"),
    QSW("UD Digi KyoKasho NP-R"), QSW("UD Digi KyoKasho N-R"), QSW("Urdu Typesetting"), QSW("URW Chancery"),
    QSW("Utsaah"), QSW("Vani"), QSW("Verdana"), QSW("Verdana Pro"), QSW("Vijaya"), QSW("Vrinda"), QSW("Webdings"),
    QSW("Westminster"), QSW("Wingdings"), QSW("Yu Gothic"), QSW("Yu Gothic UI"), QSW("Yu Mincho"),
    QSW("Zapf Chancery"),
};

// Indexed by the style's bit set: 1 bold, 2 italic, 4 underline, 8 strikeout.
constexpr const WChar* kStyleNames[] = {
    QSW("REGULAR"),
    QSW("BOLD"),
    QSW("ITALIC"),
    QSW("BOLD_ITALIC"),
    QSW("UNDERLINE"),
    QSW("UNDERLINE_BOLD"),
    QSW("UNDERLINE_ITALIC"),
    QSW("UNDERLINE_BOLD_ITALIC"),
    QSW("STRIKEOUT"),
    QSW("STRIKEOUT_BOLD"),
    QSW("STRIKEOUT_ITALIC"),
    QSW("STRIKEOUT_BOLD_ITALIC"),
    QSW("STRIKEOUT_UNDERLINE"),
    QSW("STRIKEOUT_UNDERLINE_BOLD"),
    QSW("STRIKEOUT_UNDERLINE_ITALIC"),
    QSW("STRIKEOUT_UNDERLINE_BOLD_ITALIC"),
};

// The position in these lists is the overflow value itself: SetFont selects by the value and
// GetFont stores the selected index, so 0 is "Clip", 1 "Expand" and 2 "Wrap". Reordering the names
// would change the meaning of the values read back.
constexpr const WChar* kHorizontalOverflowNames[] = {QSW("Clip"), QSW("Expand"), QSW("Wrap")};
constexpr const WChar* kVerticalOverflowNames[] = {QSW("Clip"), QSW("Expand")};

// The application edit dialog, where the override buttons name the application's default font.
constexpr const WChar* kApplicationEditorName = QSW("dialogAppSkinEditor");

// A child that is missing and one of another class both come back as null, so IsComplete has just
// the pointers to test.
template <class T>
RCPtr<T> ChildAs(const LControl& parent, const WChar* name)
{
    return RCPtr<T>::Downcast(parent.GetChild(WString(name)));
}

// The item count is set first so that the items exist when their texts are written. Item i gets
// names[i], which keeps a combo's index equal to the position in the list.
void FillCombo(LComboBox& combo, const StringArrayT<WChar, char>& names)
{
    combo.SetItemCount(names.GetCount());
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        combo.SetItemText(i, names[i]);
}

// Both sides are compared as distributor pointers, the type in which a notification names its
// sender. A child that is not bound matches no source, not even a null one.
bool IsSource(const LNotificationDistributor* source, const RCPtr<LControl>& childRCPtr)
{
    return childRCPtr && source == static_cast<const LNotificationDistributor*>(childRCPtr.Get());
}

} // namespace

LFontSelectionPanel::LFontSelectionPanel(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name)
{
}

// Defined here and not in the header because the header merely declares LButton, LComboBox and
// LNumericUpDown, and releasing the pointers to them needs the full classes.
LFontSelectionPanel::~LFontSelectionPanel() = default;

void LFontSelectionPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                              const ConstNotificationRCPtr& notificationRCPtr)
{
    // LPanel gets the notification when the handler answers NH_FORWARD_TO_BASE, and also while the
    // panel is not initialised or has no handler yet. Any other answer ends the matter here.
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LFontSelectionPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // The handler is null until Initialize has made it, and a detach can come before that. The
    // answer returned is the base's.
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

bool LFontSelectionPanel::IsComplete() const
{
    // Thirteen pointers cover fourteen children: the container "inheritsFromPanel" has no pointer
    // of its own, but without it mFromParentRCPtr and mFromAppRCPtr stay null. The methods that
    // test this first may then use the children without further null checks.
    return mOverrideNameRCPtr && mOverrideStyleRCPtr && mOverrideSizeRCPtr && mFromParentRCPtr && mFromAppRCPtr &&
           mIsRelativeRCPtr && mFontComboRCPtr && mStyleComboRCPtr && mXOverflowComboRCPtr && mYOverflowComboRCPtr &&
           mOverrideXOverflowRCPtr && mOverrideYOverflowRCPtr && mSizeRCPtr;
}

Result LFontSelectionPanel::Initialize()
{
    // Runs before anything of this class is set up, so a negative answer of the base leaves the
    // handler and the child pointers unset.
    const Result result = LPanel::Initialize();
    if (result < 0)
        return result;
    try {
        // Must exist before the listen calls below, which register through it.
        mHandlerRCPtr = new LNotificationHandler<LFontSelectionPanel>(this);
        // Holds until the try block is left, by return or by exception, so that filling the lists
        // sends the host no value change and marks no property.
        LFlagScope updating(mUpdating);

        mOverrideNameRCPtr = ChildAs<LButton>(*this, QSW("buttonOverrideFontName"));
        mOverrideStyleRCPtr = ChildAs<LButton>(*this, QSW("buttonOverrideFontStyle"));
        mOverrideSizeRCPtr = ChildAs<LButton>(*this, QSW("buttonOverrideFontSize"));
        // The two inheritance buttons sit one level deeper than the other children, so they are
        // looked up in their container and not in the panel.
        if (const RCPtr<LControl> inheritsRCPtr = GetChild(WString(QSW("inheritsFromPanel")))) {
            mFromParentRCPtr = ChildAs<LButton>(*inheritsRCPtr, QSW("buttonFromParent"));
            mFromAppRCPtr = ChildAs<LButton>(*inheritsRCPtr, QSW("buttonFromApp"));
        }
        mIsRelativeRCPtr = ChildAs<LButton>(*this, QSW("buttonIsRelative"));
        mFontComboRCPtr = ChildAs<LComboBox>(*this, QSW("comboBoxFont"));
        mStyleComboRCPtr = ChildAs<LComboBox>(*this, QSW("comboBoxStyle"));
        mXOverflowComboRCPtr = ChildAs<LComboBox>(*this, QSW("comboBoxXTextOverflow"));
        mYOverflowComboRCPtr = ChildAs<LComboBox>(*this, QSW("comboBoxYTextOverflow"));
        mOverrideXOverflowRCPtr = ChildAs<LButton>(*this, QSW("buttonOverrideXTextOverflow"));
        mOverrideYOverflowRCPtr = ChildAs<LButton>(*this, QSW("buttonOverrideYTextOverflow"));
        mSizeRCPtr = ChildAs<LNumericUpDown>(*this, QSW("numericUpDownFontSize"));
        // A layout without one of them would leave a property with no editor.
        if (!IsComplete())
            return QS_E_FAIL;

        StringArrayT<WChar, char> names;
        GetTextOverflowNames(0, names);
        FillCombo(*mXOverflowComboRCPtr, names);
        // GetTextOverflowNames appends. Without this the vertical combo would list five items, the
        // three horizontal names followed by its own two.
        names.RemoveAll();
        GetTextOverflowNames(1, names);
        FillCombo(*mYOverflowComboRCPtr, names);

        mSizeRCPtr->SetValueRange(kMinimumSize, kMaximumSize, 0);
        mSizeRCPtr->SetDecimalPlaces(kSizeDecimalPlaces);
        mSizeRCPtr->SetIncrement(kSizeStep);

        // "buttonFromApp" is left out: it and "buttonFromParent" change together, and
        // one notice per change is enough.
        const WChar* valueChange = QSW("NID_VALUE_CHANGE");
        // Combos report a selection change, buttons and the size entry a value change. Both lead
        // to the same handler, which tells the children apart by the sender and not by the id.
        const WChar* selectionChange = QSW("NID_SELECTION_CHANGE");
        auto listen = [this](const NotificationDistributorRCPtr& childRCPtr, const WChar* id) {
            // A child that cannot be heard still shows and reads back its value.
            mHandlerRCPtr->RegisterForNotification(&LFontSelectionPanel::OnValueChangeNotification, childRCPtr, id, 0);
        };
        listen(NotificationDistributorRCPtr(mFromParentRCPtr.Get()), valueChange);
        listen(NotificationDistributorRCPtr(mIsRelativeRCPtr.Get()), valueChange);
        listen(NotificationDistributorRCPtr(mFontComboRCPtr.Get()), selectionChange);
        listen(NotificationDistributorRCPtr(mStyleComboRCPtr.Get()), selectionChange);
        listen(NotificationDistributorRCPtr(mSizeRCPtr.Get()), valueChange);
        listen(NotificationDistributorRCPtr(mOverrideNameRCPtr.Get()), valueChange);
        listen(NotificationDistributorRCPtr(mOverrideStyleRCPtr.Get()), valueChange);
        listen(NotificationDistributorRCPtr(mOverrideSizeRCPtr.Get()), valueChange);
        listen(NotificationDistributorRCPtr(mOverrideXOverflowRCPtr.Get()), valueChange);
        listen(NotificationDistributorRCPtr(mOverrideYOverflowRCPtr.Get()), valueChange);
        listen(NotificationDistributorRCPtr(mXOverflowComboRCPtr.Get()), selectionChange);
        listen(NotificationDistributorRCPtr(mYOverflowComboRCPtr.Get()), selectionChange);

        names.RemoveAll();
        GetFontFamilyNames(names);
        FillCombo(*mFontComboRCPtr, names);
        names.RemoveAll();
        // Adding the names in array order makes the combo's index the style's bit set: underline
        // and bold are 4 + 1 = 5, and item 5 is "UNDERLINE_BOLD".
        for (const WChar* styleName : kStyleNames)
            names.Add(WString(styleName));
        FillCombo(*mStyleComboRCPtr, names);

        const RCPtr<LControl> parentRCPtr = GetParent();
        // Just the direct parent's name is tested; under any other parent the buttons keep the
        // texts they have.
        if (parentRCPtr && parentRCPtr->GetName().Equals(WString(kApplicationEditorName))) {
            const std::pair<LButton*, const WChar*> labels[] = {
                {mOverrideNameRCPtr.Get(), QSW("LABEL_APP_FONT_NAME")},
                {mOverrideStyleRCPtr.Get(), QSW("LABEL_APP_FONT_STYLE")},
                {mOverrideSizeRCPtr.Get(), QSW("LABEL_APP_FONT_SIZE")},
            };
            for (const auto& [button, key] : labels)
                button->SetText(button->GetString(key));
        }
    } catch (const std::runtime_error&) {
        // A std::bad_alloc is no runtime_error and passes through to the caller.
        return QS_E_FAIL;
    }
    return QS_S_OK;
}

void LFontSelectionPanel::GetFontFamilyNames(StringArrayT<WChar, char>& names)
{
    // Replaces what the caller's list held, unlike GetTextOverflowNames, which appends to it.
    names.RemoveAll();
    for (const WChar* name : kFamilyNames)
        names.Add(WString(name));
    // Runs from the end so that a removal does not shift the items still to be tested. With three
    // names i takes the values 2, 1 and 0; the test comes before the decrement, so the unsigned
    // index is not used after 0 and an empty list makes no pass.
    for (uint32_t i = names.GetCount(); i-- > 0;) {
        if (!LFont::IsInstalled(names[i])) {
            WString removed;
            names.RemoveItem(i, removed);
        }
    }
}

Result LFontSelectionPanel::GetTextOverflowNames(int32_t axis, StringArrayT<WChar, char>& names)
{
    if (axis == 0) {
        for (const WChar* name : kHorizontalOverflowNames)
            names.Add(WString(name));
        return QS_S_OK;
    }
    if (axis == 1) {
        for (const WChar* name : kVerticalOverflowNames)
            names.Add(WString(name));
        return QS_S_OK;
    }
    return QS_E_FAIL;
}

const LFontSelectionPanel::InheritedRecord& LFontSelectionPanel::InheritedSource() const
{
    // Answers a reference into the panel, not a copy, so it is good for as long as the panel
    // lives. A from-parent button that is not bound counts as off.
    return mFromParentRCPtr && mFromParentRCPtr->IsOn() ? mParentFont : mApplicationFont;
}

void LFontSelectionPanel::SelectName(const WString& name)
{
    const RCPtr<LListBox> listRCPtr = mFontComboRCPtr->GetListBox();
    // A face that the list lacks, or a combo without a list box, gives -1, which leaves no item
    // selected. The name then goes into the box's text, and as GetFont reads that text and not the
    // index, such a name survives even when kName is marked.
    const int32_t index = listRCPtr ? listRCPtr->SelectItemByText(name, -1, true) : -1;
    mFontComboRCPtr->SetSelectedIndex(index);
    // Shown as it is, so that the user sees which face the font names.
    if (index < 0)
        mFontComboRCPtr->SetLabelText(name, true);
}

void LFontSelectionPanel::PutSize(double size)
{
    // The entry holds a normalised value, so a size is converted on the way in here and back again
    // in GetFont.
    mSizeRCPtr->SetValue(mSizeRCPtr->ValueToNormalized(size));
}

void LFontSelectionPanel::SelectIndex(LComboBox& combo, int32_t index)
{
    combo.SetSelectedIndex(index);
}

Result LFontSelectionPanel::SetFont(const RCPtr<LFontDescriptor>& fontRCPtr,
                                    const RCPtr<LFontDescriptor>& applicationFontRCPtr,
                                    const RCPtr<LFontDescriptor>& parentFontRCPtr, bool inheritsFromParent)
{
    // Keeps the panel alive if code run by one of the writes below drops the last outside
    // reference. It is declared before the flag scope and therefore destroyed after it, so the
    // flag is still part of a living object when it is reset.
    RCPtr<LControl> holdRCPtr(this);
    LFlagScope updating(mUpdating);
    mParentFontRCPtr = parentFontRCPtr;
    // A copy, so that later changes to the caller's descriptor do not reach what GetFont gives
    // back. A null font stands for the default descriptor.
    mGivenFontRCPtr = fontRCPtr ? LFontDescriptor::CreateCopy(*fontRCPtr) : LFontDescriptor::CreateDefault();
    mGivenInheritsFromParent = inheritsFromParent;
    // The marks count from this font on; one left over from the last font would make GetFont read
    // an editor the user has not touched.
    mTouched = 0;
    const LFontDescriptor& font = *mGivenFontRCPtr;

    // Without an application font the record and both overflows stay as an earlier call left them.
    if (applicationFontRCPtr) {
        mApplicationFont = {applicationFontRCPtr->GetFamily(), applicationFontRCPtr->GetSize(),
                            applicationFontRCPtr->GetStyle()};
        // A font that sets no overflow clips its text: that is the overflow inherited, and
        // what the disabled combos show and an override starts from.
        mApplicationXOverflow = std::max(applicationFontRCPtr->GetXOverflow(), 0);
        mApplicationYOverflow = std::max(applicationFontRCPtr->GetYOverflow(), 0);
    }
    // Without a parent font the record keeps what an earlier call left in it.
    if (parentFontRCPtr && inheritsFromParent)
        mParentFont = {parentFontRCPtr->GetFamily(), parentFontRCPtr->GetSize(), parentFontRCPtr->GetStyle()};
    // Tested after the font and the records are stored, not before, since GetFont answers from the
    // stored copy when there are no editors.
    if (!IsComplete())
        return QS_S_OK;

    // The inheritance and relative buttons come before the override buttons. A change told by a
    // child still runs the reactions in OnValueChangeNotification, and these choose the inherited
    // record by the from-parent button. Switching the relative button on puts 0 in the size entry,
    // so the real size has to be written after it.
    mFromParentRCPtr->SetChecked(inheritsFromParent);
    mFromAppRCPtr->SetChecked(!inheritsFromParent);
    mIsRelativeRCPtr->SetChecked(font.GetSizeIsRelative());
    mFromParentRCPtr->SetEnabled(static_cast<bool>(parentFontRCPtr));
    const InheritedRecord& inherited = inheritsFromParent ? mParentFont : mApplicationFont;

    // Each property has a value that means "not set": an empty family, style -1, a size not above
    // 0, overflow -1. GetFont writes the same values back for an override that is off.
    const bool nameSet = !font.GetFamily().IsEmpty();
    // In this block and those below, the button is set before its editor: switching it off may
    // already fill in an inherited value, and the editor's own write must be the last one.
    mOverrideNameRCPtr->SetChecked(nameSet);
    SelectName(nameSet ? font.GetFamily() : inherited.name);
    mFontComboRCPtr->SetEnabled(nameSet);

    // Style 0 cannot mean "not set", because it is "REGULAR", a style a font may ask for.
    const bool styleSet = font.GetStyle() != -1;
    mOverrideStyleRCPtr->SetChecked(styleSet);
    SelectIndex(*mStyleComboRCPtr, styleSet ? font.GetStyle() : inherited.style);
    mStyleComboRCPtr->SetEnabled(styleSet);

    const bool sizeSet = font.GetSize() > 0.0f;
    mOverrideSizeRCPtr->SetChecked(sizeSet);
    PutSize(sizeSet ? font.GetSize() : inherited.size);
    mSizeRCPtr->SetEnabled(sizeSet);
    mIsRelativeRCPtr->SetEnabled(sizeSet && font.GetSizeIsRelative());

    const bool xSet = font.GetXOverflow() != -1;
    mOverrideXOverflowRCPtr->SetChecked(xSet);
    SelectIndex(*mXOverflowComboRCPtr, xSet ? font.GetXOverflow() : mApplicationXOverflow);
    mXOverflowComboRCPtr->SetEnabled(xSet);

    const bool ySet = font.GetYOverflow() != -1;
    mOverrideYOverflowRCPtr->SetChecked(ySet);
    SelectIndex(*mYOverflowComboRCPtr, ySet ? font.GetYOverflow() : mApplicationYOverflow);
    mYOverflowComboRCPtr->SetEnabled(ySet);
    return QS_S_OK;
}

Result LFontSelectionPanel::GetFont(RCPtr<LFontDescriptor>& fontRCPtr, bool& inheritsFromParent) const
{
    // Untouched properties are what SetFont was given, whatever the editors show.
    RCPtr<LFontDescriptor> readRCPtr =
        mGivenFontRCPtr ? LFontDescriptor::CreateCopy(*mGivenFontRCPtr) : LFontDescriptor::CreateDefault();
    // Read from the button whether touched or not, which is why the button has no mark of its own.
    // Before it is bound the answer is the value SetFont was given.
    inheritsFromParent = mFromParentRCPtr ? mFromParentRCPtr->IsOn() : mGivenInheritsFromParent;
    if (IsComplete()) {
        // With mTouched at 2 just the style is read from its combo, and family, size and overflows
        // stay as given.
        LFontDescriptor& font = *readRCPtr;
        if (mTouched & kName)
            font.SetFamily(mOverrideNameRCPtr->IsOn() ? mFontComboRCPtr->GetLabelText() : WString());
        if (mTouched & kStyle)
            font.SetStyle(mOverrideStyleRCPtr->IsOn() ? mStyleComboRCPtr->GetSelectedIndex() : -1);
        // One mark covers size and relative flag, so a click on the relative button alone also
        // makes the size come from the entry. With the override off both are cleared together.
        if (mTouched & kSize) {
            const bool sizeSet = mOverrideSizeRCPtr->IsOn();
            font.SetSize(sizeSet ? static_cast<float>(mSizeRCPtr->NormalizedToValue(mSizeRCPtr->GetValue())) : 0.0f);
            font.SetSizeIsRelative(sizeSet && mIsRelativeRCPtr->IsOn());
        }
        if (mTouched & kXOverflow)
            font.SetXOverflow(mOverrideXOverflowRCPtr->IsOn() ? mXOverflowComboRCPtr->GetSelectedIndex() : -1);
        if (mTouched & kYOverflow)
            font.SetYOverflow(mOverrideYOverflowRCPtr->IsOn() ? mYOverflowComboRCPtr->GetSelectedIndex() : -1);
    }
    fontRCPtr = readRCPtr;
    return QS_S_OK;
}

// An override button and its editors share one mark, since a change of either alters what GetFont
// has to read.
uint32_t LFontSelectionPanel::PropertyOf(const LNotificationDistributor* source) const
{
    if (IsSource(source, mOverrideNameRCPtr) || IsSource(source, mFontComboRCPtr))
        return kName;
    if (IsSource(source, mOverrideStyleRCPtr) || IsSource(source, mStyleComboRCPtr))
        return kStyle;
    if (IsSource(source, mOverrideSizeRCPtr) || IsSource(source, mIsRelativeRCPtr) || IsSource(source, mSizeRCPtr))
        return kSize;
    if (IsSource(source, mOverrideXOverflowRCPtr) || IsSource(source, mXOverflowComboRCPtr))
        return kXOverflow;
    if (IsSource(source, mOverrideYOverflowRCPtr) || IsSource(source, mYOverflowComboRCPtr))
        return kYOverflow;
    // The from-parent button ends here. It marks nothing, and the host is still told of its
    // change.
    return 0;
}

NHRESULT LFontSelectionPanel::OnValueChangeNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                        const ConstNotificationRCPtr&)
{
    if (!IsComplete())
        return 1;
    // Needed because the reactions and the final Distribute run code of others, which may release
    // the panel while this method still uses its members.
    RCPtr<LControl> holdRCPtr(this);
    const LNotificationDistributor* source = distributorRCPtr.Get();
    const InheritedRecord& inherited = InheritedSource();

    // Switching an override on changes no value: the editor is enabled with the inherited one
    // still in it. Over an inherited "Arial", GetFont then answers "Arial" as a set family until
    // the user picks another.
    if (IsSource(source, mOverrideNameRCPtr)) {
        const bool on = mOverrideNameRCPtr->IsOn();
        mFontComboRCPtr->SetEnabled(on);
        if (!on)
            SelectName(inherited.name);
    }
    if (IsSource(source, mOverrideStyleRCPtr)) {
        const bool on = mOverrideStyleRCPtr->IsOn();
        mStyleComboRCPtr->SetEnabled(on);
        if (!on)
            SelectIndex(*mStyleComboRCPtr, inherited.style);
    }
    if (IsSource(source, mOverrideSizeRCPtr)) {
        const bool on = mOverrideSizeRCPtr->IsOn();
        mSizeRCPtr->SetEnabled(on);
        mIsRelativeRCPtr->SetEnabled(on);
        if (!on) {
            // The relative button's own change is told before this one.
            mIsRelativeRCPtr->SetChecked(false);
            // Written here as well, since a relative button that was off already has no change
            // that would bring the inherited size back.
            PutSize(inherited.size);
        }
    }
    if (IsSource(source, mIsRelativeRCPtr))
        PutSize(mIsRelativeRCPtr->IsOn() ? 0.0 : inherited.size);
    // The overflows go back to the application font's values and not to the inherited record,
    // which holds just name, size and style.
    if (IsSource(source, mOverrideXOverflowRCPtr)) {
        const bool on = mOverrideXOverflowRCPtr->IsOn();
        mXOverflowComboRCPtr->SetEnabled(on);
        if (!on)
            SelectIndex(*mXOverflowComboRCPtr, mApplicationXOverflow);
    }
    if (IsSource(source, mOverrideYOverflowRCPtr)) {
        const bool on = mOverrideYOverflowRCPtr->IsOn();
        mYOverflowComboRCPtr->SetEnabled(on);
        if (!on)
            SelectIndex(*mYOverflowComboRCPtr, mApplicationYOverflow);
    }

    // Every change of a listened-to child is told, the ones this panel's own reactions
    // make included: a host that reads the font after each notice never misses one.
    if (!mUpdating) {
        // Marked before the notice goes out, because a host may call GetFont from inside it and
        // must get the new value. The reactions above write to editors of the same property as
        // their source, so switching the size override off marks 4 and nothing else; an earlier
        // name change would make it 1 | 4 = 5.
        mTouched |= PropertyOf(source);
        static const NotificationId kValueChange(QSW("NID_VALUE_CHANGE"));
        // The notice carries no data; the host fetches the font with GetFont. Changes made by the
        // reactions above are told from nested calls, ahead of the change that caused them.
        Distribute(LNotification::Create(kValueChange, nullptr));
    }
    return 1;
}

} // namespace QS
