// Device values of every shape fed to the panel's screens, as the main control's routing
// hands them over: to the driver properties panel for each of its ids (and ids around
// them), and to the device view for the ids its children report through it (9, 0, 1,
// 10; the others are refused by design). The panel runs from the shipped document on
// the in-memory window system, without a client library; each input gets a driver
// properties panel made afresh from the shipped descriptor. After every value: the call returned; the buffer-size panel's step lies below
// its step count and its size within the range it took; in doubling mode the combo box
// lists one item per step, each reading its step's size; the sample-rate panel's index
// lies within its list, whose rates its combo box lists.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Panel/UI/Common/Application.h"
#include "Panel/UI/Common/BufferSizePanel.h"
#include "Panel/UI/Common/DeviceView.h"
#include "Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Panel/UI/Common/MainControl.h"
#include "Panel/UI/Common/SampleRatePanel.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzRoots.h"
#include "tests/Support/MemoryWindowSystem.h"

namespace {

using namespace QS;
using FuzzSupport::Bytes;
using FuzzSupport::Check;

void Require(bool condition, const char* invariant)
{
    if (!condition)
        std::fprintf(stderr, "broken: %s\n", invariant);
    Check(condition);
}

// Numbers a device might send, and the ones at the edges of every width.
const int64_t kNumbers[] = {0,    1,     -1,    2,     32,         64,         100,         128,
                            256,  1000,  1024,  4096,  8192,       44100,      48000,       96000,
                            -2,   65535, 65536, 1 << 30, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0xFFFFFFFFLL, 0x100000000LL};

int64_t Number(Bytes& in)
{
    if (in.Byte() % 2 == 0)
        return in.Pick(kNumbers);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | in.Byte();
    return static_cast<int64_t>(bits);
}

// A value of any code, arrays of any length and content nested a few deep.
Variant MakeValue(Bytes& in, const uint8_t* data, size_t size, int depth)
{
    Variant value;
    switch (static_cast<VariantType>(in.Byte() % 17)) {
    case VariantType::Empty:
        break;
    case VariantType::Bool:
        value.SetBool(in.Byte() % 2 != 0);
        break;
    case VariantType::Int8:
        value.SetInt8(static_cast<int8_t>(Number(in)));
        break;
    case VariantType::UInt8:
        value.SetUInt8(static_cast<uint8_t>(Number(in)));
        break;
    case VariantType::Int16:
        value.SetInt16(static_cast<int16_t>(Number(in)));
        break;
    case VariantType::UInt16:
        value.SetUInt16(static_cast<uint16_t>(Number(in)));
        break;
    case VariantType::Int32:
        value.SetInt32(static_cast<int32_t>(Number(in)));
        break;
    case VariantType::UInt32:
        value.SetUInt32(static_cast<uint32_t>(Number(in)));
        break;
    case VariantType::Float:
        value.SetFloat(static_cast<float>(Number(in)) / static_cast<float>(1 + in.Byte() % 4));
        break;
    case VariantType::Double: {
        const uint8_t kind = in.Byte() % 8;
        value.SetDouble(kind == 0 ? std::numeric_limits<double>::quiet_NaN()
                        : kind == 1 ? std::numeric_limits<double>::infinity()
                                    : static_cast<double>(Number(in)) / static_cast<double>(1 + kind % 3));
        break;
    }
    case VariantType::Int64:
        value.SetInt64(Number(in));
        break;
    case VariantType::UInt64:
        value.SetUInt64(static_cast<uint64_t>(Number(in)));
        break;
    case VariantType::ExternalBlock:
    case VariantType::ExternalConstBlock:
    case VariantType::Block: {
        const size_t length = std::min<size_t>(in.Byte() % 24, size);
        value.SetBlock(data, length);
        break;
    }
    case VariantType::String: {
        std::string text;
        for (uint8_t n = in.Byte() % 12; n > 0; --n)
            text.push_back(static_cast<char>('0' + in.Byte() % 10));
        value.SetString(text.c_str());
        break;
    }
    case VariantType::Array:
    default: {
        if (depth >= 3)
            break;
        std::vector<Variant> items;
        // Mostly the short lists ranges and rate lists are, sometimes long ones.
        const uint8_t shape = in.Byte();
        const size_t count = shape % 8 == 0 ? shape : shape % 8;
        for (size_t i = 0; i < count && !in.AtEnd(); ++i)
            items.push_back(MakeValue(in, data, size, depth + 1));
        value.SetArray(items.data(), items.size());
        break;
    }
    }
    return value;
}

std::string Narrow(const WString& text)
{
    return text.ToUtf8().GetString();
}

void CheckBufferSizePanel(const RCPtr<LBufferSizePanel>& panelRCPtr)
{
    if (!panelRCPtr)
        return;
    const uint32_t steps = panelRCPtr->GetStepCount();
    Require(steps >= 1, "at least one step");
    Require(panelRCPtr->GetCurrentStep() < steps, "the current step lies below the step count");
    const uint32_t shown = panelRCPtr->SizeForStep(panelRCPtr->GetCurrentStep());
    Require(shown >= panelRCPtr->GetMinimum() && shown <= panelRCPtr->GetMaximum(),
            "the shown size lies within the accepted range");
    if (panelRCPtr->IsLinear())
        return;
    const RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(panelRCPtr->GetChild(QSW("comboBoxBuffer")));
    const RCPtr<LListBox> listRCPtr = comboRCPtr ? comboRCPtr->GetListBox() : nullptr;
    if (!listRCPtr)
        return;
    Require(listRCPtr->GetItemCount() == steps, "the combo box lists one item per step");
    for (uint32_t i = 0; i < steps; ++i)
        Require(Narrow(GetObjectText(comboRCPtr->GetItemObjectAt(i))) == std::to_string(panelRCPtr->SizeForStep(i)),
                "each combo item reads its step's size");
}

void CheckSampleRatePanel(const RCPtr<LSampleRatePanel>& panelRCPtr)
{
    if (!panelRCPtr)
        return;
    const uint32_t count = panelRCPtr->GetSampleRateList().GetCount();
    if (count == 0)
        return;
    Require(panelRCPtr->GetCurrentIndex() < count, "the rate index lies within the list");
    const RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(panelRCPtr->GetChild(QSW("comboBoxSampleRate")));
    if (comboRCPtr && comboRCPtr->GetListBox())
        Require(comboRCPtr->GetListBox()->GetItemCount() == count, "the combo box lists every rate");
}

template <class T>
RCPtr<T> FindChild(const RCPtr<LControl>& fromRCPtr, const WChar* name)
{
    return fromRCPtr ? RCPtr<T>::Downcast(fromRCPtr->GetChild(name)) : nullptr;
}

// The application and its window once per process, as the program makes them, with
// its state under a folder of its own and no client library to bind.
struct Panel {
    TestSupport::MemoryWindowSystem system;
    RCPtr<LApplication> appRCPtr;
    RCPtr<LMainControl> mainRCPtr;
    RCPtr<LDeviceView> viewRCPtr;
    RCPtr<LDriverStandardPropertiesPanel> shownRCPtr;

    Panel()
    {
        const std::string root = FuzzSupport::ProcessRoot("koldivant-fuzz-panel");
        for (const char* name : {"KOLDIVANT_STATE_DIR", "KOLDIVANT_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                                 "XDG_DATA_HOME"})
            ::setenv(name, (root + "/" + name).c_str(), 1);
        Platform::InstallWindowSystem(&system);
        RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(WString(QSW("Koldivant")));
        Check(factoryRCPtr->LoadSkins(WString(QSW("::")), LStringTable::kEnglishLocale) >= 0);
        const RCPtr<LStringTable> tableRCPtr = RCPtr<LStringTable>::Downcast(factoryRCPtr->GetFrameworkStringTable());
        const WString commandLine(QSW("koldivant"));
        appRCPtr = new LApplication(factoryRCPtr, tableRCPtr, commandLine);
        appRCPtr->Initialize(commandLine);
        appRCPtr->RunApplicationStartup();
        Check(appRCPtr->CreateMainWindow(2) == QS_S_OK);
        const RCPtr<LRootWindow>& windowRCPtr = appRCPtr->GetFirstRootWindow();
        Check(!windowRCPtr.IsNull());
        WString rootName;
        appRCPtr->GetRootControlName(rootName);
        Check(windowRCPtr->CreateRootControl(rootName) == QS_S_OK);
        mainRCPtr = RCPtr<LMainControl>::Downcast(windowRCPtr->GetRootControl());
        viewRCPtr = FindChild<LDeviceView>(mainRCPtr, QSW("viewDevice"));
        shownRCPtr = FindChild<LDriverStandardPropertiesPanel>(viewRCPtr, QSW("panelDriverStandardProperties"));
        Check(!mainRCPtr.IsNull() && !viewRCPtr.IsNull() && !shownRCPtr.IsNull());
    }

    // A driver properties panel made afresh from the shipped descriptor, under the main
    // control at the ids of the one in the window, so every input starts from nothing.
    RCPtr<LDriverStandardPropertiesPanel> MakeProperties()
    {
        RCPtr<LControl> controlRCPtr;
        appRCPtr->GetControlFactory()->CreateChildControl(controlRCPtr, shownRCPtr->GetDescriptor(), mainRCPtr);
        RCPtr<LDriverStandardPropertiesPanel> panelRCPtr = RCPtr<LDriverStandardPropertiesPanel>::Downcast(controlRCPtr);
        Check(!panelRCPtr.IsNull());
        panelRCPtr->SetFirstParamID(nullptr, shownRCPtr->GetFirstParamID(), 0);
        return panelRCPtr;
    }
};

Panel& ThePanel()
{
    static Panel* panel = new Panel;
    return *panel;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Panel& panel = ThePanel();
    const RCPtr<LDeviceView>& viewRCPtr = panel.viewRCPtr;
    const RCPtr<LDriverStandardPropertiesPanel> propertiesRCPtr = panel.MakeProperties();
    const RCPtr<LBufferSizePanel> bufferRCPtr = propertiesRCPtr->GetBufferSizePanel();
    const RCPtr<LSampleRatePanel> rateRCPtr = propertiesRCPtr->GetSampleRatePanel();

    // The ids the device view passes on from its children.
    const int32_t kViewOffsets[] = {9, 0, 1, 10};
    Bytes in(data, size);
    for (int step = 0; step < 64 && !in.AtEnd(); ++step) {
        const uint8_t target = in.Byte();
        const Variant value = MakeValue(in, data, size, 0);
        if (target % 4 == 0) {
            const int32_t id = viewRCPtr->GetFirstParamID() + kViewOffsets[(target / 4) % 4];
            viewRCPtr->SetParamValueChild(ParamDescriptor(id), value, true);
        } else {
            // Mostly the four shown ids, sometimes the others and those around them.
            const int32_t relative = target % 2 == 1 ? (target / 2) % 4 : static_cast<int32_t>((target / 4) % 10) - 1;
            Require(propertiesRCPtr->SetParamValueLocal(ParamDescriptor(propertiesRCPtr->GetFirstParamID() + relative),
                                                        value, true) == 0,
                    "the module answers 0");
        }
        CheckBufferSizePanel(bufferRCPtr);
        CheckSampleRatePanel(rateRCPtr);
    }
    propertiesRCPtr->Destroy();
    propertiesRCPtr->ReleaseInternalReferences();
    return 0;
}
