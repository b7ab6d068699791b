// The device page inside the panel's window: the children it binds from the shipped
// document and from documents that lack or replace some, the driver package's version
// from the installer's records (a product code that is no braced GUID is not followed),
// the streaming and attached states, the support address handed to the desktop's opener
// and the calibration dialog run modally with the attached state passed to it.
#include "Panel/UI/Common/DeviceView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/LissekInterface.h"
#include "Panel/UI/Common/CalibrateFaderDialog.h"
#include "Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Platform/AddressOpener.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/StatusView.h"
#include "QSFramework/System/RegistryKey.h"
#include "tests/Panel/DocumentEdits.h"
#include "tests/Panel/PanelScene.h"
#include "tests/Support/FakeMidi/FakeMidiSystem.h"
#include "tests/Support/TestClocks.h"
#include "tests/Support/TestText.h"
#include "tests/Support/VariantBuilders.h"

namespace DeviceViewTests {

using PanelTest::PanelScene;
using QS::RCPtr;
using QS::WString;
using TestValues::Bool;
using TestValues::Double;
using TestValues::Int32;
using TestValues::Text;

constexpr const char* kProductCode = "{0B2A4C6E-1D3F-4A5B-8C7D-9E0F1A2B3C4D}";
constexpr const char* kSupportAddress = "https://support.trevoxa.example/koldivant";
constexpr uint32_t kLeftButton = 1;

using TestSupport::Utf8;

WString DriversKeyPath()
{
    WString path(QS::LissekInterface::kDriversKeyPath);
    path.Append(WString(QSW("\\")));
    path.Append(WString(QS::LissekInterface::kDriversGuidKey));
    return path;
}

WString UninstallKeyPath(const std::string& productCode)
{
    return WString(("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productCode).c_str());
}

void WriteValue(const WString& keyPath, const char* name, const QS::Variant& value)
{
    QS::RegistryKeyRCPtr keyRCPtr(new QS::LRegistryKey(QS::LRegistryKey::kLocalMachine, keyPath, false));
    ASSERT_EQ(keyRCPtr->SetValue(WString(name), value), QS::QS_S_OK);
}

std::string LabelText(const RCPtr<QS::LControl>& controlRCPtr)
{
    return controlRCPtr ? Utf8(controlRCPtr->GetLabelText()) : std::string("(none)");
}

class DeviceViewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Platform::SetAddressLauncherForTests(nullptr);
        mViewRCPtr = nullptr;
        mScene.reset();
    }

    // The panel over a document (the shipped one when empty) with a client library that
    // lists no device, so nothing but the test sets what the view shows; `records` writes
    // the installer's records before the window is made. The renderer that draws nothing
    // unless a test needs texts measured or pixels drawn (type 1).
    void Open(const std::string& document = {}, const std::function<void()>& records = {}, int32_t rendererType = 2)
    {
        PanelScene::Options options;
        options.document = document;
        options.devices = {};
        options.beforeWindow = records;
        options.rendererType = rendererType;
        mScene.emplace(options);
        mViewRCPtr = mScene->Find<QS::LDeviceView>(QSW("viewDevice"));
        ASSERT_TRUE(mViewRCPtr);
    }

    RCPtr<QS::LControl> Child(const QS::WChar* name) const { return mViewRCPtr->GetChild(name); }

    // A real click in the middle of a control: move, press, release, each dispatched.
    void Click(const RCPtr<QS::LControl>& controlRCPtr)
    {
        const QS::DoublePoint origin = controlRCPtr->GetRootPosition();
        const QS::DoubleRect& rect = controlRCPtr->GetRect();
        const auto x = static_cast<int32_t>(std::lround(origin.x + rect.width / 2));
        const auto y = static_cast<int32_t>(std::lround(origin.y + rect.height / 2));
        mScene->Windows().InjectMouseMove(mScene->MainWindow(), x, y);
        mScene->Step();
        mScene->Windows().InjectButton(mScene->MainWindow(), kLeftButton, true, x, y);
        mScene->Step();
        mScene->Windows().InjectButton(mScene->MainWindow(), kLeftButton, false, x, y);
        mScene->Step();
    }

    // A value the device module's children report, as the engine's routing gives it.
    int32_t Report(int32_t offset, const QS::Variant& value)
    {
        return mViewRCPtr->SetParamValueChild(QS::ParamDescriptor(mViewRCPtr->GetFirstParamID() + offset), value, true);
    }

    static Platform::WindowHandle DialogWindow(const QS::LControl& dialog)
    {
        return dialog.GetRootWindow()->GetWindowServices()->GetWindowHandle();
    }

    // Clicks the calibrate button; when the dialog's modal loop first waits for input,
    // `whileRunning` gets the running dialog and ends it. Later waits are woken by
    // moves for the idle step that ends the run, a bounded number of times, so a dialog
    // that never ends fails instead of hanging. The dialog that ran, or null.
    RCPtr<QS::LCalibrateFaderDialog> RunCalibration(
        const std::function<void(const RCPtr<QS::LCalibrateFaderDialog>&)>& whileRunning)
    {
        RCPtr<QS::LCalibrateFaderDialog> dialogRCPtr;
        int waits = 0;
        mScene->Windows().SetWaitHook([&] {
            if (waits++ != 0) {
                if (waits < 50 && dialogRCPtr)
                    mScene->Windows().InjectMouseMove(DialogWindow(*dialogRCPtr), waits % 7, 1);
                else
                    mScene->Windows().PostQuit(0);
                return;
            }
            dialogRCPtr = mViewRCPtr->GetRunningCalibrationDialog();
            if (!dialogRCPtr) {
                ADD_FAILURE() << "no running dialog";
                mScene->Windows().PostQuit(0);
                return;
            }
            whileRunning(dialogRCPtr);
        });
        Click(Child(QSW("CalibrateFaderButton")));
        mScene->Windows().SetWaitHook({});
        return dialogRCPtr;
    }

    std::optional<PanelScene> mScene;
    RCPtr<QS::LDeviceView> mViewRCPtr;
};

TEST_F(DeviceViewTest, ShippedDocumentBindsEveryChildAndPlacesItsModules)
{
    Open();
    EXPECT_EQ(mViewRCPtr->GetDriverStandardPropertiesPanel().Get(),
              mScene->Find<QS::LDriverStandardPropertiesPanel>(QSW("panelDriverStandardProperties")).Get());
    for (const QS::WChar* name : {QSW("labelStreamingStatus"), QSW("labelAttachedState")}) {
        SCOPED_TRACE(Utf8(WString(name)));
        ASSERT_TRUE(Child(name));
        EXPECT_FALSE(Child(name)->IsEnabled(false)) << "a state only displays";
    }
    EXPECT_TRUE(Child(QSW("buttonSupport"))->IsEnabled(false));
    ASSERT_NE(mScene->App().GetCursor(QSW("UI_CURSOR_HAND")), nullptr);
    EXPECT_EQ(Child(QSW("buttonSupport"))->GetCursor(), mScene->App().GetCursor(QSW("UI_CURSOR_HAND")));
    EXPECT_EQ(Child(QSW("CalibrateFaderButton"))->GetCursor(), nullptr) << "only the link shows the hand";

    // The skin's texts stand until the device says otherwise; no records, no version.
    EXPECT_EQ(LabelText(Child(QSW("labelAttachedState"))), "Hardware Not Connected");
    EXPECT_EQ(LabelText(Child(QSW("labelStreamingStatus"))), "Not Streaming");
    EXPECT_EQ(LabelText(Child(QSW("labelVersionNumber"))), "N/A");

    // Hung under the main control at the root's first id 0: the device module's
    // children at their offsets, the view their parent.
    const RCPtr<IVersions> versionsRCPtr = mViewRCPtr->GetVersionsModule();
    const RCPtr<IAudioStatus> audioStatusRCPtr = mViewRCPtr->GetAudioStatusModule();
    ASSERT_TRUE(versionsRCPtr);
    ASSERT_TRUE(audioStatusRCPtr);
    EXPECT_EQ(mViewRCPtr->GetFirstParamID(), 0);
    EXPECT_EQ(versionsRCPtr->GetFirstParamID(), 0);
    EXPECT_EQ(audioStatusRCPtr->GetFirstParamID(), 9);
    EXPECT_EQ(mViewRCPtr->GetDriverStandardPropertiesPanel()->GetFirstParamID(), 2);
    LParameterizedModule* viewModule = static_cast<IDevice*>(mViewRCPtr.Get());
    EXPECT_EQ(versionsRCPtr->GetParent(), viewModule);
    EXPECT_EQ(audioStatusRCPtr->GetParent(), viewModule);
    EXPECT_FALSE(mViewRCPtr->GetHardwareConfigModule());
}

TEST_F(DeviceViewTest, DocumentsThatLackOrReplaceChildren)
{
    struct Case {
        const char* document;
        bool driverPropertiesBound;
        const QS::WChar* streamingControl; // null: none bound
        const QS::WChar* attachedControl;
        bool supportBound; // and so the calibrate button after it
    };
    const Case cases[] = {
        // Binding stops at the version label: the two buttons after it stay unbound.
        {"device-view-no-version.dsc", true, QSW("labelStreamingStatus"), QSW("labelAttachedState"), false},
        // A lamp in place of each label is bound and shows the states the same way.
        {"device-view-state-buttons.dsc", true, QSW("buttonStreamingStatus"), QSW("buttonHardwareAttachedState"),
         true},
        // A child of the wrong class counts as missing: binding stops at the second.
        {"device-view-product-name-button.dsc", true, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        Open(c.document);
        EXPECT_EQ(bool(mViewRCPtr->GetDriverStandardPropertiesPanel()), c.driverPropertiesBound);
        EXPECT_TRUE(mViewRCPtr->GetVersionsModule()) << "the modules come whatever the children";
        EXPECT_TRUE(mViewRCPtr->GetAudioStatusModule());

        EXPECT_EQ(Report(9, Int32(1)), 0);
        mViewRCPtr->SetAttached(true);
        if (c.streamingControl != nullptr) {
            const RCPtr<QS::LControl> streamingRCPtr = Child(c.streamingControl);
            EXPECT_FALSE(streamingRCPtr->IsEnabled(false));
            EXPECT_EQ(LabelText(streamingRCPtr), "Streaming");
            EXPECT_EQ(streamingRCPtr->GetValue(), 1.0) << "a lamp shows its on look";
            const RCPtr<QS::LControl> attachedRCPtr = Child(c.attachedControl);
            EXPECT_FALSE(attachedRCPtr->IsEnabled(false));
            EXPECT_EQ(LabelText(attachedRCPtr), "Hardware Connected");
            EXPECT_EQ(attachedRCPtr->GetValue(), 1.0);
        } else {
            EXPECT_EQ(LabelText(Child(QSW("labelStreamingStatus"))), "Not Streaming") << "unbound: untouched";
            EXPECT_EQ(LabelText(Child(QSW("labelAttachedState"))), "Hardware Not Connected");
        }
        EXPECT_TRUE(mViewRCPtr->GetDriverStandardPropertiesPanel()->IsAttached());

        // An unbound support button opens nothing and shows the arrow.
        std::vector<std::vector<std::string>> launches;
        Platform::SetAddressLauncherForTests([&](const std::vector<std::string>& arguments) {
            launches.push_back(arguments);
            return true;
        });
        Click(Child(QSW("buttonSupport")));
        EXPECT_EQ(launches.size(), c.supportBound ? 1u : 0u);
        EXPECT_EQ(Child(QSW("buttonSupport"))->GetCursor() != nullptr, c.supportBound);
        Platform::SetAddressLauncherForTests(nullptr);
        mViewRCPtr = nullptr;
        mScene.reset();
    }
}

TEST_F(DeviceViewTest, DriverVersionFromTheInstallersRecords)
{
    struct Case {
        const char* name;
        std::optional<QS::Variant> productCode;
        // The uninstall record's key below "Uninstall\", when one is written.
        const char* recordKey;
        std::optional<QS::Variant> displayVersion;
        QS::Result result;
        const char* label;
    };
    const std::string code = kProductCode;
    const Case cases[] = {
        {"records present", Text(kProductCode), kProductCode, Text("2.4.1.0"), QS::QS_S_OK, "2.4.1.0"},
        {"lower-case digits", Text("{0b2a4c6e-1d3f-4a5b-8c7d-9e0f1a2b3c4d}"), "{0b2a4c6e-1d3f-4a5b-8c7d-9e0f1a2b3c4d}",
         Text("2.4.1.0"), QS::QS_S_OK, "2.4.1.0"},
        {"no product code", std::nullopt, kProductCode, Text("2.4.1.0"), QS::QS_E_FAIL, "N/A"},
        {"no uninstall record", Text(kProductCode), nullptr, std::nullopt, QS::QS_S_OK, "N/A"},
        {"a record without the version", Text(kProductCode), kProductCode, std::nullopt, QS::QS_S_OK, "N/A"},
        {"a version that is no text", Text(kProductCode), kProductCode, Int32(5), QS::QS_S_OK, ""},
        // Codes that are no braced GUID are not followed, even to a record that exists.
        {"a code that is no text", Int32(7), "7", Text("6.6"), QS::QS_E_FAIL, "N/A"},
        {"the digits without braces", Text("0B2A4C6E-1D3F-4A5B-8C7D-9E0F1A2B3C4D"),
         "0B2A4C6E-1D3F-4A5B-8C7D-9E0F1A2B3C4D", Text("6.6"), QS::QS_E_FAIL, "N/A"},
        {"a code naming a key below the record", Text("{0B2A4C6E-1D3F-4A5B-8C7D-9E0F1A2B3C4D}\\Sub"),
         "{0B2A4C6E-1D3F-4A5B-8C7D-9E0F1A2B3C4D}\\Sub", Text("6.6"), QS::QS_E_FAIL, "N/A"},
        {"a separator in place of a digit", Text("{0B2A4C6E-1D3F-4A5B-8C7D-9E0F1A2B\\C4D}"),
         "{0B2A4C6E-1D3F-4A5B-8C7D-9E0F1A2B\\C4D}", Text("6.6"), QS::QS_E_FAIL, "N/A"},
        {"the dashes misplaced", Text("{0B2A4C6E1-D3F-4A5B-8C7D-9E0F1A2B3C4D}"), "{0B2A4C6E1-D3F-4A5B-8C7D-9E0F1A2B3C4D}",
         Text("6.6"), QS::QS_E_FAIL, "N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({}, [&] {
            // The drivers key exists in every case: the installation's library values.
            WriteValue(DriversKeyPath(), "Unrelated", Text("x"));
            if (c.productCode)
                WriteValue(DriversKeyPath(), "ProductCode", *c.productCode);
            if (c.recordKey != nullptr)
                WriteValue(UninstallKeyPath(c.recordKey), "DisplayName", Text("KOLDIVANT driver package"));
            if (c.recordKey != nullptr && c.displayVersion)
                WriteValue(UninstallKeyPath(c.recordKey), "DisplayVersion", *c.displayVersion);
        });
        EXPECT_EQ(LabelText(Child(QSW("labelVersionNumber"))), c.label);

        // The same records read by a view of its own, for the answer of Initialize,
        // which the control factory does not keep; a view with no children still reads.
        RCPtr<QS::LDeviceView> bareRCPtr(new QS::LDeviceView(nullptr, WString(QSW("viewDevice"))));
        EXPECT_EQ(bareRCPtr->Initialize(), c.result);
        EXPECT_TRUE(bareRCPtr->GetVersionsModule());
        bareRCPtr = nullptr;
        mViewRCPtr = nullptr;
        mScene.reset();
    }
}

TEST_F(DeviceViewTest, ReportsOfItsModulesByOffset)
{
    Open();
    const RCPtr<QS::LControl> streamingRCPtr = Child(QSW("labelStreamingStatus"));
    struct Case {
        const char* name;
        int32_t offset;
        QS::Variant value;
        const char* text;
        double position;
    };
    const Case cases[] = {
        {"streaming", 9, Int32(1), "Streaming", 1.0},
        {"not streaming", 9, Int32(0), "Not Streaming", 0.0},
        {"any true value streams", 9, Double(0.5), "Streaming", 1.0},
        {"an empty value does not", 9, QS::Variant(), "Not Streaming", 0.0},
        {"a text streams when not empty", 9, Text("yes"), "Streaming", 1.0},
        // The versions and the audio module's second value show nothing.
        {"driver version", 0, Text("2.0"), "Streaming", 1.0},
        {"firmware version", 1, Text("1.7"), "Streaming", 1.0},
        {"audio status flag", 10, Int32(0), "Streaming", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Report(c.offset, c.value), 0);
        EXPECT_EQ(LabelText(streamingRCPtr), c.text);
        EXPECT_EQ(streamingRCPtr->GetValue(), c.position);
    }

    // Only the two modules report here, and only their own ids.
    for (const int32_t offset : {-1, 2, 4, 8, 11, 12}) {
        SCOPED_TRACE(offset);
        try {
            Report(offset, Int32(1));
            ADD_FAILURE() << "no Logic Error";
        } catch (const std::logic_error& failure) {
            const std::string message = failure.what();
            EXPECT_EQ(message.rfind("Logic Error : QS::LDeviceView::SetParamValueChild : ", 0), 0u) << message;
            EXPECT_NE(message.find("Panel/UI/Common/DeviceView : Line 191"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(LabelText(streamingRCPtr), "Streaming");
}

TEST_F(DeviceViewTest, StreamingFromTheDeviceReachesTheViewThroughItsAudioModule)
{
    Open();
    const RCPtr<QS::LControl> streamingRCPtr = Child(QSW("labelStreamingStatus"));
    mScene->PostChange(9, Bool(true));
    EXPECT_EQ(LabelText(streamingRCPtr), "Streaming");
    EXPECT_EQ(streamingRCPtr->GetValue(), 1.0);
    mScene->PostChange(9, Bool(false));
    EXPECT_EQ(LabelText(streamingRCPtr), "Not Streaming");
    mScene->PostChange(10, Bool(true));
    EXPECT_EQ(LabelText(streamingRCPtr), "Not Streaming") << "the second audio value shows nothing";
}

TEST_F(DeviceViewTest, AttachedStateIsWrittenOnChangeAndAlwaysPassedOn)
{
    Open();
    const RCPtr<QS::LControl> attachedRCPtr = Child(QSW("labelAttachedState"));
    const RCPtr<QS::LDriverStandardPropertiesPanel> panelRCPtr = mViewRCPtr->GetDriverStandardPropertiesPanel();
    // A first "not attached" is no change: the skin's text stays, whatever it is.
    attachedRCPtr->SetText(WString(QSW("as the skin has it")));
    mViewRCPtr->SetAttached(false);
    EXPECT_EQ(LabelText(attachedRCPtr), "as the skin has it");
    EXPECT_FALSE(panelRCPtr->IsAttached());

    mViewRCPtr->SetAttached(true);
    EXPECT_EQ(LabelText(attachedRCPtr), "Hardware Connected");
    EXPECT_EQ(attachedRCPtr->GetValue(), 1.0);
    EXPECT_TRUE(mViewRCPtr->IsAttached());
    EXPECT_TRUE(panelRCPtr->IsAttached());

    // The same state again writes no text but still reaches the panel.
    attachedRCPtr->SetText(WString(QSW("written once")));
    panelRCPtr->SetAttached(false);
    mScene->Paint();
    mViewRCPtr->SetAttached(true);
    EXPECT_EQ(LabelText(attachedRCPtr), "written once");
    EXPECT_TRUE(panelRCPtr->IsAttached());

    mViewRCPtr->SetAttached(false);
    EXPECT_EQ(LabelText(attachedRCPtr), "Hardware Not Connected");
    EXPECT_EQ(attachedRCPtr->GetValue(), 0.0);
    EXPECT_FALSE(panelRCPtr->IsAttached());
}

TEST_F(DeviceViewTest, ReportingAnUnchangedStateRepaintsNothing)
{
    Open();
    mViewRCPtr->SetAttached(true);
    Report(9, Int32(1));
    mScene->Step();
    mScene->Paint();
    ASSERT_EQ(mScene->UpdateRect().width, 0);
    mViewRCPtr->SetAttached(true);
    Report(9, Int32(1));
    mScene->Step();
    EXPECT_EQ(mScene->UpdateRect().width, 0);
    EXPECT_EQ(mScene->UpdateRect().height, 0);

    // A change does repaint: the check above can see one.
    mViewRCPtr->SetAttached(false);
    mScene->Step();
    EXPECT_GT(mScene->UpdateRect().width, 0);
}

TEST_F(DeviceViewTest, SupportClickOpensTheDocumentsAddress)
{
    // The link is as wide as its text, as the renderer measures it.
    Open({}, {}, 1);
    std::vector<std::vector<std::string>> launches;
    Platform::SetAddressLauncherForTests([&](const std::vector<std::string>& arguments) {
        launches.push_back(arguments);
        return false; // no browser: the view does not mind
    });
    EXPECT_EQ(Utf8(QS::GetApplicationString(QSW("URL_SUPPORT"))), kSupportAddress);
    Click(Child(QSW("buttonSupport")));
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], (std::vector<std::string>{std::string(Platform::DesktopOpenerProgram()), kSupportAddress}));

    Click(Child(QSW("labelVersionNumber")));
    Click(Child(QSW("labelProductName")));
    EXPECT_EQ(launches.size(), 1u) << "other children open nothing";
}

// The support link underlines its text while the pointer is over it: the line starts
// under the text and ends where the text ends, not at the edge of the room the skin
// gives the link, in both skins.
TEST_F(DeviceViewTest, TheSupportLinksHoverUnderlineSpansItsText)
{
    Open({}, {}, 1);
    const auto differs = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
                return true;
        }
        return false;
    };
    for (const int32_t skin : {0, 1}) {
        SCOPED_TRACE("skin " + std::to_string(skin));
        ASSERT_EQ(mScene->App().SetSkin(skin), QS::QS_S_OK);
        mScene->Step();
        const RCPtr<QS::LControl> linkRCPtr = Child(QSW("buttonSupport"));
        ASSERT_TRUE(linkRCPtr);
        const Platform::WindowRect place = PanelScene::RectOf(*linkRCPtr);
        const TestSupport::Image away = mScene->Snapshot();
        // Entering the window, then moving inside it, as a hand does.
        mScene->Windows().InjectMouseMove(mScene->MainWindow(), place.x + 1, place.y + place.height / 2);
        mScene->Step();
        mScene->Windows().InjectMouseMove(mScene->MainWindow(), place.x + 2, place.y + place.height / 2);
        mScene->Step();
        ASSERT_TRUE(mScene->StepUntil([&] { return linkRCPtr->GetCurrentLookIndex() == 1; })) << "not hovered";
        const TestSupport::Image over = mScene->Snapshot();
        mScene->Windows().InjectMouseMove(mScene->MainWindow(), away.width + 40, away.height + 40);
        mScene->Step();

        // The text's ink: where the hovered text (another colour, a pixel higher) and the
        // resting one differ, above the underline's row.
        const int32_t underline = place.y + place.height - 1;
        int32_t inkLeft = away.width;
        int32_t inkRight = -1;
        for (int32_t y = place.y; y < underline; ++y) {
            for (int32_t x = 0; x < away.width; ++x) {
                if (differs(over.At(x, y), away.At(x, y))) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
            }
        }
        ASSERT_GE(inkRight, inkLeft) << "the hovered text looks as the resting one";
        // The underline: the run of its colour from the link's left edge.
        const uint32_t lineColor = over.At(place.x, underline);
        ASSERT_TRUE(differs(lineColor, away.At(place.x, underline))) << "no underline under the pointer";
        int32_t lineRight = place.x;
        while (lineRight + 1 < over.width && over.At(lineRight + 1, underline) == lineColor)
            ++lineRight;
        EXPECT_LE(place.x, inkLeft);
        EXPECT_GE(lineRight, inkRight) << "the underline stops short of the text";
        // The text's measured width holds its last glyph's side bearing and the few
        // pixels the renderer adds to every measured text.
        EXPECT_LE(lineRight, inkRight + 5) << "the underline runs past the text";
    }
}

TEST_F(DeviceViewTest, CalibrateClickRunsTheDialogModallyWithTheAttachedState)
{
    for (const bool attached : {false, true}) {
        SCOPED_TRACE(attached);
        Open();
        mViewRCPtr->SetAttached(attached);
        const size_t windowsBefore = mScene->Windows().Windows().size();

        // What the test sees while the dialog's loop waits for input; then the user
        // closes the dialog with its own button.
        std::vector<bool> toldDuringRun;
        using Running = RCPtr<QS::LCalibrateFaderDialog>;
        RCPtr<QS::LCalibrateFaderDialog> dialogRCPtr = RunCalibration([&](const Running& runningRCPtr) {
            EXPECT_EQ(Utf8(runningRCPtr->GetName()), "dialogCalibrateFader");
            EXPECT_EQ(mScene->RootWindow()->GetModalChild().Get(), runningRCPtr->GetRootWindow().Get());
            EXPECT_EQ(mScene->Windows().Windows().size(), windowsBefore + 1);
            toldDuringRun.push_back(runningRCPtr->IsDeviceConnected());
            // Plugging or unplugging while it runs reaches it, changed or not.
            mViewRCPtr->SetAttached(!attached);
            toldDuringRun.push_back(runningRCPtr->IsDeviceConnected());
            runningRCPtr->SetDeviceConnected(attached);
            mViewRCPtr->SetAttached(!attached);
            toldDuringRun.push_back(runningRCPtr->IsDeviceConnected());
            const RCPtr<QS::LControl> closeRCPtr = runningRCPtr->GetChild(QSW("buttonClose"));
            ASSERT_TRUE(closeRCPtr);
            const Platform::WindowRect rect = PanelScene::RectOf(*closeRCPtr);
            const Platform::WindowHandle window = DialogWindow(*runningRCPtr);
            mScene->Windows().InjectMouseMove(window, rect.x + rect.width / 2, rect.y + rect.height / 2);
            mScene->Windows().InjectButton(window, kLeftButton, true, rect.x + rect.width / 2, rect.y + rect.height / 2);
            mScene->Windows().InjectButton(window, kLeftButton, false, rect.x + rect.width / 2, rect.y + rect.height / 2);
        });

        ASSERT_TRUE(dialogRCPtr) << "the dialog never waited for input";
        EXPECT_FALSE(mScene->QuitPosted()) << "the dialog did not end by its close button";
        EXPECT_EQ(dialogRCPtr->GetResult(), QS::LDialog::kResultOK) << "closed by its close button";
        EXPECT_EQ(toldDuringRun, (std::vector<bool>{attached, !attached, !attached}));
        EXPECT_FALSE(mViewRCPtr->GetRunningCalibrationDialog()) << "dropped once the run ended";
        EXPECT_FALSE(mScene->RootWindow()->GetModalChild());
        mViewRCPtr->SetAttached(attached);
        EXPECT_EQ(dialogRCPtr->IsDeviceConnected(), !attached) << "an ended dialog hears nothing more";
        mScene->Step();
        EXPECT_EQ(mScene->Windows().Windows().size(), windowsBefore) << "its window went";
        dialogRCPtr = nullptr;
        mViewRCPtr = nullptr;
        mScene.reset();
    }
}

// The mixer's calibration through the view's button: the dialog runs modally, the
// attach changes reach it while it runs (unplugging stops the calibration, plugging
// starts one with a new request), and its ports close once the run ends.
TEST_F(DeviceViewTest, CalibrationFollowsTheMixerWhileTheDialogRuns)
{
    const std::vector<uint8_t> request = {0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7};
    auto midi = std::make_shared<TestSupport::FakeMidiSystem>();
    TestSupport::ScopedMidiSystem installed(midi);
    TestSupport::TestClocks clocks(5000);
    clocks.InstallAsTimer();
    const size_t input = midi->AddInput(u"Vosk KOLDIVANT");
    const size_t output = midi->AddOutput(u"Vosk KOLDIVANT");
    const auto requests = [&] {
        size_t count = 0;
        for (const auto& sent : midi->SentTo(output))
            count += sent.isLong && sent.bytes == request ? 1 : 0;
        return count;
    };
    Open();
    mViewRCPtr->SetAttached(true);

    std::vector<std::pair<std::string, size_t>> seen; // instructions and requests sent
    using Running = RCPtr<QS::LCalibrateFaderDialog>;
    RCPtr<QS::LCalibrateFaderDialog> dialogRCPtr = RunCalibration([&](const Running& runningRCPtr) {
        const auto note = [&] {
            const RCPtr<QS::LControl> labelRCPtr = runningRCPtr->GetChild(QSW("instructionsTextLabel"));
            seen.emplace_back(Utf8(labelRCPtr->GetLabelText()), requests());
        };
        note();
        mViewRCPtr->SetAttached(false);
        note();
        mViewRCPtr->SetAttached(true);
        note();
        EXPECT_EQ(midi->OpenInputs(input), 1u);
        runningRCPtr->EndDialog(QS::LDialog::kResultCancel);
    });
    ASSERT_TRUE(dialogRCPtr);
    const std::string testing = Utf8(dialogRCPtr->GetChild(QSW("instructionsTextLabel"))->GetString(
        QSW("LABEL_TESTING_CROSSFADER")));
    const std::string notConnected = Utf8(dialogRCPtr->GetChild(QSW("instructionsTextLabel"))->GetString(
        QSW("LABEL_DEVICE_NOT_CONNECTED")));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, size_t>>{{testing, 1}, {notConnected, 1}, {testing, 2}}));
    EXPECT_FALSE(mScene->QuitPosted());
    EXPECT_FALSE(mViewRCPtr->GetRunningCalibrationDialog());

    dialogRCPtr = nullptr;
    mScene->Step();
    EXPECT_EQ(midi->OpenInputs(input), 0u) << "the ports close with the dialog";
    EXPECT_EQ(midi->OpenOutputs(output), 0u);
    mViewRCPtr = nullptr;
    mScene.reset();
}

// A document whose dialog lacks a child: the dialog is not made, the click returns and
// no window is left open.
TEST_F(DeviceViewTest, CalibrateClickWithADialogThatCannotBeMadeLeavesNothingOpen)
{
    const std::string document = PanelTest::DocumentWithout("retryButton");
    Open(document);
    const size_t windowsBefore = mScene->Windows().Windows().size();
    int waits = 0;
    mScene->Windows().SetWaitHook([&] {
        ++waits;
        mScene->Windows().PostQuit(0);
    });
    Click(Child(QSW("CalibrateFaderButton")));
    mScene->Windows().SetWaitHook({});
    EXPECT_EQ(waits, 0) << "no modal run";
    EXPECT_FALSE(mViewRCPtr->GetRunningCalibrationDialog());
    EXPECT_FALSE(mScene->RootWindow()->GetModalChild());
    mScene->Step();
    EXPECT_EQ(mScene->Windows().Windows().size(), windowsBefore);
    mViewRCPtr = nullptr;
    mScene.reset();
    std::filesystem::remove(document);
}

// A status line the test puts under the main control, as a skin may.
class LTestStatusView : public QS::LStatusView {
public:
    LTestStatusView() : QS::LStatusView(nullptr, WString(QSW("viewStatus")))
    {
        mLayoutRCPtr = RCPtr<QS::LLayoutDescriptor>(new QS::LLayoutDescriptor);
    }
};

TEST_F(DeviceViewTest, StatusViewIsTheMainControlsViewStatus)
{
    Open();
    EXPECT_FALSE(mViewRCPtr->GetStatusView()) << "the shipped document has none";
    mViewRCPtr->SetStatusText(WString(QSW("Studio A"))); // nothing to hand it to

    RCPtr<LTestStatusView> statusRCPtr(new LTestStatusView);
    ASSERT_EQ(statusRCPtr->SetParent(mScene->Main()), QS::QS_S_OK);
    EXPECT_EQ(mViewRCPtr->GetStatusView().Get(), statusRCPtr.Get());
    mViewRCPtr->SetStatusText(WString(QSW("Studio A")));
    mScene->Main()->GetChildren().Remove(statusRCPtr);

    RCPtr<QS::LDeviceView> orphanRCPtr(new QS::LDeviceView(nullptr, WString(QSW("viewDevice"))));
    EXPECT_FALSE(orphanRCPtr->GetStatusView()) << "no parent, no status view";
}

TEST_F(DeviceViewTest, ApplicationStringsComeFromTheSkinsTable)
{
    Open();
    struct Case {
        const QS::WChar* key;
        const char* text;
    };
    const Case cases[] = {
        {QSW("ATTACHED_STATE_ATTACHED"), "Hardware Connected"},
        {QSW("STREAMING_STATUS_NOT_STREAMING"), "Not Streaming"},
        {QSW("URL_SUPPORT"), kSupportAddress},
        {QSW("NO_SUCH_KEY"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(QS::GetApplicationString(c.key)), c.text) << Utf8(WString(c.key));
    EXPECT_EQ(Utf8(QS::GetApplicationString(nullptr)), "");
}

} // namespace DeviceViewTests
