/*
 * Keeps a combo box of named colours, a hexadecimal text box and four channel entries showing one
 * colour. The entries hold that colour: GetColor packs it from them, and SetColor writes it to all
 * the children. A user edit reaches OnColorControlChange, which works out the new colour from the
 * child that sent it, shows it through SetColor and only then tells the listeners. The flag
 * mUpdating stops the changes SetColor makes itself from coming back as edits. The swatches live
 * in one process-wide array, which the first panel to initialise fills and the last one to go
 * empties.
 */
#include "QSFramework/SkinEditor/ColorizerColorSelectorPanel.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/Controls/CheckedComboBox.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "QSFramework/SkinEditor/EditorIds.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

// BuildSharedList keeps this order, so a row's index here is also its index in the combo box. The
// number of rows must match kNamedColorCount: more would not compile, and fewer would leave
// trailing rows with a null name. Two pairs share a value, Aqua with Cyan and Fuchsia with
// Magenta.
const LColorizerColorSelectorPanel::NamedColor
    LColorizerColorSelectorPanel::kNamedColors[LColorizerColorSelectorPanel::kNamedColorCount] = {
    {QSW("AliceBlue"), 0xFFF0F8FF},
    {QSW("AntiqueWhite"), 0xFFFAEBD7},
    {QSW("Aqua"), 0xFF00FFFF},
    {QSW("Aquamarine"), 0xFF7FFFD4},
    {QSW("Azure"), 0xFFF0FFFF},
    {QSW("Beige"), 0xFFF5F5DC},
    {QSW("Bisque"), 0xFFFFE4C4},
    {QSW("Black"), 0xFF000000},
    {QSW("BlanchedAlmond"), 0xFFFFEBCD},
    {QSW("Blue"), 0xFF0000FF},
    {QSW("BlueViolet"), 0xFF8A2BE2},
    {QSW("Brown"), 0xFFA52A2A},
    {QSW("BurlyWood"), 0xFFDEB887},
    {QSW("CadetBlue"), 0xFF5F9EA0},
    {QSW("Chartreuse"), 0xFF7FFF00},
    {QSW("Chocolate"), 0xFFD2691E},
    {QSW("Coral"), 0xFFFF7F50},
    {QSW("CornflowerBlue"), 0xFF6495ED},
    {QSW("Cornsilk"), 0xFFFFF8DC},
    {QSW("Crimson"), 0xFFDC143C},
    {QSW("Cyan"), 0xFF00FFFF},
    {QSW("DarkBlue"), 0xFF00008B},
    {QSW("DarkCyan"), 0xFF008B8B},
    {QSW("DarkGoldenrod"), 0xFFB8860B},
    {QSW("DarkGray"), 0xFFA9A9A9},
    {QSW("DarkGreen"), 0xFF006400},
    {QSW("DarkKhaki"), 0xFFBDB76B},
    {QSW("DarkMagenta"), 0xFF8B008B},
    {QSW("DarkOliveGreen"), 0xFF556B2F},
    {QSW("DarkOrange"), 0xFFFF8C00},
    {QSW("DarkOrchid"), 0xFF9932CC},
    {QSW("DarkRed"), 0xFF8B0000},
    {QSW("DarkSalmon"), 0xFFE9967A},
    {QSW("DarkSeaGreen"), 0xFF8FBC8B},
    {QSW("DarkSlateBlue"), 0xFF483D8B},
    {QSW("DarkSlateGray"), 0xFF2F4F4F},
    {QSW("DarkTurquoise"), 0xFF00CED1},
    {QSW("DarkViolet"), 0xFF9400D3},
    {QSW("DeepPink"), 0xFFFF1493},
    {QSW("DeepSkyBlue"), 0xFF00BFFF},
    {QSW("DimGray"), 0xFF696969},
    {QSW("DodgerBlue"), 0xFF1E90FF},
    {QSW("Firebrick"), 0xFFB22222},
    {QSW("FloralWhite"), 0xFFFFFAF0},
    {QSW("ForestGreen"), 0xFF228B22},
    {QSW("Fuchsia"), 0xFFFF00FF},
    {QSW("Gainsboro"), 0xFFDCDCDC},
    {QSW("GhostWhite"), 0xFFF8F8FF},
    {QSW("Gold"), 0xFFFFD700},
    {QSW("Goldenrod"), 0xFFDAA520},
    {QSW("Gray"), 0xFF808080},
    {QSW("Green"), 0xFF008000},
    {QSW("GreenYellow"), 0xFFADFF2F},
    {QSW("Honeydew"), 0xFFF0FFF0},
    {QSW("HotPink"), 0xFFFF69B4},
    {QSW("IndianRed"), 0xFFCD5C5C},
    {QSW("Indigo"), 0xFF4B0082},
    {QSW("Ivory"), 0xFFFFFFF0},
    {QSW("Khaki"), 0xFFF0E68C},
    {QSW("Lavender"), 0xFFE6E6FA},
    {QSW("LavenderBlush"), 0xFFFFF0F5},
    {QSW("LawnGreen"), 0xFF7CFC00},
    {QSW("LemonChiffon"), 0xFFFFFACD},
    {QSW("LightBlue"), 0xFFADD8E6},
    {QSW("LightCoral"), 0xFFF08080},
    {QSW("LightCyan"), 0xFFE0FFFF},
    {QSW("LightGoldenrodYellow"), 0xFFFAFAD2},
    {QSW("LightGray"), 0xFFD3D3D3},
    {QSW("LightGreen"), 0xFF90EE90},
    {QSW("LightPink"), 0xFFFFB6C1},
    {QSW("LightSalmon"), 0xFFFFA07A},
    {QSW("LightSeaGreen"), 0xFF20B2AA},
    {QSW("LightSkyBlue"), 0xFF87CEFA},
    {QSW("LightSlateGray"), 0xFF778899},
    {QSW("LightSteelBlue"), 0xFFB0C4DE},
    {QSW("LightYellow"), 0xFFFFFFE0},
    {QSW("Lime"), 0xFF00FF00},
    {QSW("LimeGreen"), 0xFF32CD32},
    {QSW("Linen"), 0xFFFAF0E6},
    {QSW("Magenta"), 0xFFFF00FF},
    {QSW("Maroon"), 0xFF800000},
    {QSW("MediumAquamarine"), 0xFF66CDAA},
    {QSW("MediumBlue"), 0xFF0000CD},
    {QSW("MediumOrchid"), 0xFFBA55D3},
    {QSW("MediumPurple"), 0xFF9370DB},
    {QSW("MediumSeaGreen"), 0xFF3CB371},
    {QSW("MediumSlateBlue"), 0xFF7B68EE},
    {QSW("MediumSpringGreen"), 0xFF00FA9A},
    {QSW("MediumTurquoise"), 0xFF48D1CC},
    {QSW("MediumVioletRed"), 0xFFC71585},
    {QSW("MidnightBlue"), 0xFF191970},
    {QSW("MintCream"), 0xFFF5FFFA},
    {QSW("MistyRose"), 0xFFFFE4E1},
    {QSW("Moccasin"), 0xFFFFE4B5},
    {QSW("NavajoWhite"), 0xFFFFDEAD},
    {QSW("Navy"), 0xFF000080},
    {QSW("OldLace"), 0xFFFDF5E6},
    {QSW("Olive"), 0xFF808000},
    {QSW("OliveDrab"), 0xFF6B8E23},
    {QSW("Orange"), 0xFFFFA500},
    {QSW("OrangeRed"), 0xFFFF4500},
    {QSW("Orchid"), 0xFFDA70D6},
    {QSW("PaleGoldenrod"), 0xFFEEE8AA},
    {QSW("PaleGreen"), 0xFF98FB98},
    {QSW("PaleTurquoise"), 0xFFAFEEEE},
    {QSW("PaleVioletRed"), 0xFFDB7093},
    {QSW("PapayaWhip"), 0xFFFFEFD5},
    {QSW("PeachPuff"), 0xFFFFDAB9},
    {QSW("Peru"), 0xFFCD853F},
    {QSW("Pink"), 0xFFFFC0CB},
    {QSW("Plum"), 0xFFDDA0DD},
    {QSW("PowderBlue"), 0xFFB0E0E6},
    {QSW("Purple"), 0xFF800080},
    {QSW("Red"), 0xFFFF0000},
    {QSW("RosyBrown"), 0xFFBC8F8F},
    {QSW("RoyalBlue"), 0xFF4169E1},
    {QSW("SaddleBrown"), 0xFF8B4513},
    {QSW("Salmon"), 0xFFFA8072},
    {QSW("SandyBrown"), 0xFFF4A460},
    {QSW("SeaGreen"), 0xFF2E8B57},
    {QSW("SeaShell"), 0xFFFFF5EE},
    {QSW("Sienna"), 0xFFA0522D},
    {QSW("Silver"), 0xFFC0C0C0},
    {QSW("SkyBlue"), 0xFF87CEEB},
    {QSW("SlateBlue"), 0xFF6A5ACD},
    {QSW("SlateGray"), 0xFF708090},
    {QSW("Snow"), 0xFFFFFAFA},
    {QSW("SpringGreen"), 0xFF00FF7F},
    {QSW("SteelBlue"), 0xFF4682B4},
    {QSW("Tan"), 0xFFD2B48C},
    {QSW("Teal"), 0xFF008080},
    {QSW("Thistle"), 0xFFD8BFD8},
    {QSW("Tomato"), 0xFFFF6347},
    {QSW("Transparent"), 0x00FFFFFF},
    {QSW("Turquoise"), 0xFF40E0D0},
    {QSW("Violet"), 0xFFEE82EE},
    {QSW("Wheat"), 0xFFF5DEB3},
    {QSW("White"), 0xFFFFFFFF},
    {QSW("WhiteSmoke"), 0xFFF5F5F5},
    {QSW("Yellow"), 0xFFFFFF00},
    {QSW("YellowGreen"), 0xFF9ACD32},
};

namespace {

using namespace EditorIds;

const WChar* const kValidatedId = QSW("NID_TEXTBOX_VALIDATED");
// Upper case, like the text that SetColor writes with "%08X".
const WChar* const kHexDigits = QSW("0123456789ABCDEF");
// Two digits for each of alpha, red, green and blue.
constexpr int32_t kHexTextLength = 8;
constexpr double kChannelTop = 255.0;
// A solid swatch covers the face whatever its own size.
constexpr int32_t kFaceResizeType = LVisualPart::kTile;
// Stands in for a width or height only where the list's icon size is not positive.
constexpr int32_t kFallbackIconSize = 16;

// Whole pixels of a control's size, half away from zero and held within int32.
int32_t RoundToInt32(double value)
{
    // NaN would fail both range tests below and reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    // The limits are tested before the cast, since converting a double outside the int32 range is
    // undefined. Within it, 2.5 gives 3 and -2.5 gives -3.
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

// An entry's value as a channel byte: half away from zero, held to 0..255, so that a
// value shown as k reads back k even after a round trip through the normalised value.
uint32_t EntryByte(const LNumericUpDown& entry)
{
    // The entry stores its value normalised, so it is turned back into the 0 to 255 range that
    // Initialize set before it is rounded.
    const double value = entry.NormalizedToValue(entry.GetValue());
    // Written as a negated comparison so that NaN also ends up as 0 instead of reaching the cast.
    if (!(value > 0.0))
        return 0;
    if (value >= kChannelTop)
        return 255;
    // Here the value lies strictly between 0 and 255, so the result fits a byte: 127.5 gives 128,
    // 0.4 gives 0 and 254.5 gives 255.
    return static_cast<uint32_t>(std::round(value));
}

// The inverse of EntryByte. It relies on the entry's range being set already, because the same
// range converts the byte on the way in and on the way out.
void ShowByte(LNumericUpDown& entry, uint32_t byte)
{
    entry.SetValue(entry.ValueToNormalized(static_cast<double>(byte)));
}

// The swatch that a list entry carries; null for an object of another kind.
const LBitmap* SwatchOf(const RCPtr<LTaggableObject>& objectRCPtr)
{
    // A dynamic_cast of a null pointer gives null, so a null entry, a wrapper of another type and
    // a wrapper around something other than a bitmap all come out as null.
    const auto* wrapper = dynamic_cast<const LTaggableConstWrapper*>(objectRCPtr.Get());
    return wrapper != nullptr ? dynamic_cast<const LBitmap*>(wrapper->GetObject().Get()) : nullptr;
}

} // namespace

// The static pointer itself counts as one reference. The destructor depends on that when it takes
// a count of 1 to mean that no panel is left.
const RCPtr<ItemObjectArray>& LColorizerColorSelectorPanel::GetSharedNamedColorList()
{
    // Made empty on first use and never replaced: every combo box holds this one array.
    static const RCPtr<ItemObjectArray> sharedListRCPtr(new ItemObjectArray);
    return sharedListRCPtr;
}

LColorizerColorSelectorPanel::LColorizerColorSelectorPanel(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name)
{
}

LColorizerColorSelectorPanel::~LColorizerColorSelectorPanel()
{
    // This panel's hold on the shared list goes first, so the last panel finds it free.
    mComboBoxRCPtr = nullptr;
    mNamedColorsRCPtr = nullptr;
    // The array object survives and only its contents go. A panel created later finds it empty and
    // paints the swatches again, at its own icon size.
    const RCPtr<ItemObjectArray>& sharedRCPtr = GetSharedNamedColorList();
    // Only the static reference left: no other panel shows the list.
    if (sharedRCPtr->GetRefCount() == 1)
        sharedRCPtr->RemoveAll();
}

// A notification that the panel's own handler takes stops here. The handler pointer is tested as
// well because it stays null until Initialize has got past the base class.
void LColorizerColorSelectorPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                       const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mSelectorHandlerRCPtr &&
        mSelectorHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LColorizerColorSelectorPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // Null when Initialize never ran or failed in the base class; the base class must still drop
    // its own entry in that case.
    if (mSelectorHandlerRCPtr)
        mSelectorHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LColorizerColorSelectorPanel::Initialize()
{
    const Result result = LPanel::Initialize();
    // Returning here leaves every child pointer null, so IsComplete is false and the colour
    // methods do nothing.
    if (Failed(result))
        return result;
    try {
        mSelectorHandlerRCPtr = new LNotificationHandler<LColorizerColorSelectorPanel>(this);

        // The lookups are not checked one by one. A child that is missing leaves its pointer null,
        // and the single test after them catches it.
        mComboBoxRCPtr = RCPtr<LCheckedComboBox>::Downcast(GetChild(QSW("comboBoxColor")));
        mHexPanelRCPtr = GetChild(QSW("hexPanel"));
        // The text box and the entries sit inside sub-panels, so each sub-panel is tested before
        // it is asked for its children.
        if (mHexPanelRCPtr)
            mHexTextBoxRCPtr = RCPtr<LTextBox>::Downcast(mHexPanelRCPtr->GetChild(QSW("textBox")));
        mRgbPanelRCPtr = GetChild(QSW("rgbPanel"));
        if (mRgbPanelRCPtr) {
            mRedRCPtr = RCPtr<LNumericUpDown>::Downcast(mRgbPanelRCPtr->GetChild(QSW("numericUpDownR")));
            mGreenRCPtr = RCPtr<LNumericUpDown>::Downcast(mRgbPanelRCPtr->GetChild(QSW("numericUpDownG")));
            mBlueRCPtr = RCPtr<LNumericUpDown>::Downcast(mRgbPanelRCPtr->GetChild(QSW("numericUpDownB")));
            mAlphaRCPtr = RCPtr<LNumericUpDown>::Downcast(mRgbPanelRCPtr->GetChild(QSW("numericUpDownA")));
        }
        // IsComplete covers the bound children but not the list box inside the combo box, which
        // the code below uses without a further test.
        if (!IsComplete() || !mComboBoxRCPtr->GetCheckedListBox())
            return QS_E_FAIL;

        const RCPtr<LCheckedListBox>& listRCPtr = mComboBoxRCPtr->GetCheckedListBox();
        // The rows' boxes only carry the swatches: a click on one is a click on its row.
        listRCPtr->SetCheckBoxesPassive(true);

        const RCPtr<ItemObjectArray>& sharedRCPtr = GetSharedNamedColorList();
        // Empty for the first panel of the process, and again after the last one emptied it. Later
        // panels skip this block and show swatches of the size the first one measured.
        if (sharedRCPtr->GetCount() == 0) {
            // The icon size is that of a row's box, and a row exists only for an item.
            mComboBoxRCPtr->InsertItem(listRCPtr->GetItemCount(), CreateStringTag(WString()));
            int32_t iconWidth = 0;
            int32_t iconHeight = 0;
            mComboBoxRCPtr->GetIconSize(iconWidth, iconHeight);
            // The measuring row is deselected and removed again before the real items are set. No
            // handler is registered yet, so this panel does not take these changes for a user's
            // pick.
            mComboBoxRCPtr->SetSelectedIndex(-1);
            listRCPtr->RemoveAllItems();
            BuildSharedList(iconWidth, iconHeight);
        }
        // Held for as long as the combo box shows the list's items.
        mNamedColorsRCPtr = sharedRCPtr;
        mComboBoxRCPtr->SetItems(sharedRCPtr);
        // The bitmaps are shared, but the icons belong to this combo box's own list, so each panel
        // has to set them even when it did not build the swatches.
        for (uint32_t i = 0; i < sharedRCPtr->GetCount(); ++i) {
            const LBitmap* swatch = SwatchOf((*sharedRCPtr)[i]);
            // The wrapper hands the bitmap out as const while SetItemIcon takes a non-const
            // pointer. The cast passes on the shared bitmap itself, so it must not be altered
            // through the list.
            listRCPtr->SetItemIcon(i, RCPtr<LBitmap>(const_cast<LBitmap*>(swatch)));
        }

        mHexTextBoxRCPtr->SetCharacterFilter(WString(kHexDigits), true);
        mHexTextBoxRCPtr->SetMaxLength(kHexTextLength);

        // The range has to be set before a value is written or read, as ShowByte and EntryByte
        // convert through it.
        for (LNumericUpDown* entry : {mRedRCPtr.Get(), mGreenRCPtr.Get(), mBlueRCPtr.Get(), mAlphaRCPtr.Get()})
            entry->SetValueRange(0.0, kChannelTop, 0);
        mAlphaRCPtr->SetValueInRange(kChannelTop);

        // The combo box's pick, the four entries, then the typed text.
        mSelectorHandlerRCPtr->RegisterForNotification(&LColorizerColorSelectorPanel::OnColorControlChange,
                                                       mComboBoxRCPtr, kSelectionChange, 0);
        // Registered after the ranges and the starting alpha are set, so that this preparation
        // does not run the handler.
        for (LNumericUpDown* entry : {mRedRCPtr.Get(), mGreenRCPtr.Get(), mBlueRCPtr.Get(), mAlphaRCPtr.Get()})
            mSelectorHandlerRCPtr->RegisterForNotification(&LColorizerColorSelectorPanel::OnColorControlChange,
                                                           RCPtr<LNumericUpDown>(entry), kValueChange, 0);
        mSelectorHandlerRCPtr->RegisterForNotification(&LColorizerColorSelectorPanel::OnColorControlChange,
                                                       mHexTextBoxRCPtr, kValidatedId, 0);

        // R, G and B start at 0 and A at 255: opaque black.
        Color color;
        // Reads the entries' starting values and shows them everywhere, which brings the text to
        // "FF000000" and the combo box into line with them.
        GetColor(color);
        SetColor(color);
        mUpdating = false;
    } catch (const std::runtime_error&) {
        // An exception thrown inside SetColor skips its own reset of the flag. Left set, it would
        // make OnColorControlChange ignore every later edit.
        mUpdating = false;
        return QS_E_FAIL;
    }
    return QS_S_OK;
}

// Expects the shared list to be empty, since it appends to it. The caller tests the count first.
void LColorizerColorSelectorPanel::BuildSharedList(int32_t iconWidth, int32_t iconHeight)
{
    // Painted into a list of its own first: a failure half-way leaves the shared list
    // empty rather than short.
    RCPtr<ItemObjectArray> builtRCPtr(new ItemObjectArray);
    const IntPoint size{iconWidth, iconHeight};
    for (const NamedColor& row : kNamedColors) {
        Color color;
        color.SetFromARGB(row.argb);
        const RCPtr<LColorizer> colorizerRCPtr =
            LColorizer::CreateNamed(WString(row.name), color, LColorizer::kSolid, Color(), 0.0f, 0.0f, 0.0f, 0.0f);
        // A null colorizer (the name taken by other values) fails here like a bad size.
        const RCPtr<LBitmap> swatchRCPtr = LBitmap::ApplyColorizer(ConstColorizerRCPtr(colorizerRCPtr.Get()), 1.0f,
                                                                   size, nullptr, nullptr);
        // List items must be taggable objects, so each bitmap travels in a const wrapper; SwatchOf
        // takes it out again.
        builtRCPtr->Add(RCPtr<LTaggableObject>(
            LTaggableConstWrapper::Create(ConstRCPtr<LRefCountedObject>(swatchRCPtr.Get())).Get()));
    }
    // The finished items are copied into the existing array instead of replacing it, because
    // GetSharedNamedColorList hands out that one array for the life of the process.
    const RCPtr<ItemObjectArray>& sharedRCPtr = GetSharedNamedColorList();
    for (uint32_t i = 0; i < builtRCPtr->GetCount(); ++i)
        sharedRCPtr->Add((*builtRCPtr)[i]);
}

Result LColorizerColorSelectorPanel::GetColor(Color& color) const
{
    if (!IsComplete())
        return QS_E_FAIL;
    // EntryByte holds each channel to 0 to 255, so no channel spills into its neighbour. A 255, R
    // 18, G 52 and B 86 pack to 0xFF123456.
    const uint32_t argb = EntryByte(*mAlphaRCPtr) << 24 | EntryByte(*mRedRCPtr) << 16 |
                          EntryByte(*mGreenRCPtr) << 8 | EntryByte(*mBlueRCPtr);
    color.SetFromARGB(argb);
    return QS_S_OK;
}

void LColorizerColorSelectorPanel::SetColor(const Color& color)
{
    // Before Initialize has bound the children this returns without effect, so a colour set too
    // early is not remembered.
    if (!IsComplete())
        return;
    // Keeps the panel alive to the end of the method, should a call below drop the last other
    // reference; mUpdating is still written after those calls.
    RCPtr<LControl> holdRCPtr(this);
    // Each write below may notify. Without the flag, the handler would run after the first entry
    // and read a mix of one new channel and three old ones.
    mUpdating = true;
    // The entries, the text and the packed value agree: all three are the one rounding
    // of the colour.
    const uint32_t argb = color.ToARGB();
    // For 0x80FF4500 the entries show R 255, G 69, B 0 and A 128.
    ShowByte(*mRedRCPtr, (argb >> 16) & 0xFFu);
    ShowByte(*mGreenRCPtr, (argb >> 8) & 0xFFu);
    ShowByte(*mBlueRCPtr, argb & 0xFFu);
    ShowByte(*mAlphaRCPtr, argb >> 24);
    // Padded to eight digits so that a low alpha keeps its place: clear white reads "00FFFFFF",
    // not "FFFFFF", which would be taken as a colour without alpha.
    mHexTextBoxRCPtr->SetText(WString::Format(QSW("%08X"), argb));

    // The registry answers its first colorizer of these values: an anonymous one before
    // named ones, and named ones in name order ("Aqua" before "Cyan").
    const RCPtr<LColorizer> colorizerRCPtr =
        LColorizer::Create(color, LColorizer::kSolid, Color(), 0.0f, 0.0f, 0.0f, 0.0f);
    const RCPtr<ItemObjectArray>& sharedRCPtr = GetSharedNamedColorList();
    RCPtr<LBitmap> swatchRCPtr;
    // The search stops at the first equal row, so the list's order decides between names that
    // share a value.
    for (uint32_t i = 0; i < sharedRCPtr->GetCount(); ++i) {
        const LBitmap* swatch = SwatchOf((*sharedRCPtr)[i]);
        if (swatch != nullptr && swatch->GetColorizer() && swatch->GetColorizer()->IsEqual(colorizerRCPtr.Get())) {
            mComboBoxRCPtr->SetSelectedIndex(static_cast<int32_t>(i));
            swatchRCPtr = const_cast<LBitmap*>(swatch);
            break;
        }
    }
    // No named colour matches, for example for a half-transparent red. The name is cleared and a
    // swatch is painted for this colour alone; it does not join the shared list.
    if (!swatchRCPtr) {
        mComboBoxRCPtr->SetSelectedIndex(-1);
        mComboBoxRCPtr->SetText(WString());
        swatchRCPtr = LBitmap::ApplyColorizer(ConstColorizerRCPtr(colorizerRCPtr.Get()), 1.0f, GetFaceSwatchSize(),
                                              nullptr, nullptr);
    }
    mComboBoxRCPtr->SetLookBitmapAll(swatchRCPtr, kFaceResizeType);
    mUpdating = false;
}

// Uses the combo box without a test, so it may be called only once IsComplete holds, as SetColor
// does.
IntPoint LColorizerColorSelectorPanel::GetFaceSwatchSize() const
{
    IntPoint size;
    // The look's client rectangle is the first choice; without a look the control's own rectangle
    // is rounded to whole pixels.
    if (const RCPtr<LLook>& lookRCPtr = mComboBoxRCPtr->GetLook(-1)) {
        size = {lookRCPtr->GetClientRect().width, lookRCPtr->GetClientRect().height};
    } else {
        size = {RoundToInt32(mComboBoxRCPtr->GetRect().width), RoundToInt32(mComboBoxRCPtr->GetRect().height)};
    }
    // Before the first layout the face has no size yet; a tiled swatch of the list's
    // icon size fills it all the same once it has.
    if (size.x <= 0 || size.y <= 0) {
        int32_t width = 0;
        int32_t height = 0;
        mComboBoxRCPtr->GetIconSize(width, height);
        // Width and height fall back separately: an icon size of 0 by 20 gives 16 by 20.
        size = {width > 0 ? width : kFallbackIconSize, height > 0 ? height : kFallbackIconSize};
    }
    return size;
}

bool LColorizerColorSelectorPanel::ParseHexText(const WString& text, Color& color) const
{
    // The length is tested before the two units are read, so an empty text never gets as far as
    // them.
    const WChar* units = text.GetString();
    int32_t start = 0;
    if (text.GetLength() >= 2 && units[0] == '0' && (units[1] == 'x' || units[1] == 'X'))
        start = 2;
    const int32_t length = text.GetLength() - start;
    // Counted without the prefix: "0x80" has length 2 and passes, while "0x" alone has length 0
    // and is refused, as is a three-digit text.
    if (length != 2 && length != 6 && length != 8)
        return false;
    // Every unit is checked before the colour is written, so a text refused for its length or its
    // digits leaves the caller's colour as it was.
    for (int32_t i = start; i < text.GetLength(); ++i) {
        if (Text::HexDigitValue(units[i]) < 0)
            return false;
    }
    // Applied onto the colour shown: six digits keep its alpha, two change only alpha.
    if (Failed(GetColor(color)))
        return false;
    // With 0x80112233 shown, "FF8000" gives 0x80FF8000 and "40" gives 0x40112233.
    color.SetFromHexText(text.Mid(start, length).ToUtf8().GetString());
    return true;
}

NHRESULT LColorizerColorSelectorPanel::OnColorControlChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                            const ConstNotificationRCPtr& notificationRCPtr)
{
    // Answers 1 while SetColor is writing, so the children's echoes end here and are not passed on
    // as user edits.
    if (mUpdating || !IsComplete())
        return 1;
    // Listeners run inside Distribute and may let go of the panel; this reference keeps it alive
    // until the handler returns.
    RCPtr<LControl> holdRCPtr(this);
    const auto* sender = dynamic_cast<const LControl*>(distributorRCPtr.Get());
    Color color;
    const int32_t selected = mComboBoxRCPtr->GetSelectedIndex();
    // Stays null unless the combo box sent the notification and has a row selected. A combo box
    // without a selection therefore takes the last branch, which keeps the entries' colour.
    const LBitmap* pickedSwatch =
        sender == mComboBoxRCPtr.Get() && selected >= 0
            ? SwatchOf(mComboBoxRCPtr->GetItemObjectAt(static_cast<uint32_t>(selected)))
            : nullptr;
    if (pickedSwatch != nullptr && pickedSwatch->GetColorizer()) {
        color = pickedSwatch->GetColorizer()->GetColor();
        // The A entry's alpha goes with a named pick, unless it is 0: then the named
        // colour keeps its own (opaque, or clear for "Transparent").
        const uint32_t alpha = EntryByte(*mAlphaRCPtr);
        // With A at 128, picking "Red" gives 0x80FF0000. SetColor then finds no row of that value
        // and clears the name. With A at 0 the same pick gives opaque red.
        if (alpha != 0) {
            Color alphaOnly;
            // Unpacking a value that holds only alpha turns the byte into the form Color stores;
            // the named red, green and blue stay untouched.
            color.alpha = alphaOnly.SetFromARGB(alpha << 24).alpha;
        }
    } else if (sender == mHexTextBoxRCPtr.Get()) {
        // The validated text travels with the notification.
        const auto* params = dynamic_cast<const LTextValidationParams*>(notificationRCPtr->GetPayload().Get());
        // Without a payload of the expected type, the text box's own text is used.
        const WString text = params != nullptr ? params->mText : mHexTextBoxRCPtr->GetLabelText();
        if (!ParseHexText(text, color)) {
            // Refused: the colour stays and its text is shown again; nothing changed.
            GetColor(color);
            SetColor(color);
            return 1;
        }
    } else {
        // An entry was edited, and the entries already hold the new colour.
        GetColor(color);
    }
    // Must come before Distribute, because a listener reads the colour back through GetColor,
    // which looks at the entries. It also rewrites the sender, so a short text such as "40"
    // becomes the full eight digits.
    SetColor(color);
    Distribute(LNotification::Create(kValueChange));
    return 1;
}

// The common guard of the public methods: false before Initialize and after a failed binding. It
// leaves out the handler and the shared list, which those methods do not reach through their
// members.
bool LColorizerColorSelectorPanel::IsComplete() const
{
    return mComboBoxRCPtr && mHexTextBoxRCPtr && mHexPanelRCPtr && mRgbPanelRCPtr && mRedRCPtr && mGreenRCPtr &&
           mBlueRCPtr && mAlphaRCPtr;
}

} // namespace QS
