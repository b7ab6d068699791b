#pragma once
// The test skin built in code: the same application, skins and controls as the
// document tests/Fixtures/Skins/test-skin.dsc, so that a reader of that document has
// an expected model to compare with, and tree tests have a skin that uses every
// layout reference, a deferred and a non-clipping child, size limits, texts in two
// languages, create parameters of every type and a second skin to switch to.
//
//   RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("TestSkin"));
//   RegisterTestSkinClasses(*factoryRCPtr);
//   factoryRCPtr->SetApplicationDescriptor(BuildTestSkin());
//   factoryRCPtr->SetCurrentSkinIndex(0);
//
// Skin "Main" holds the top-level controls "main", "contextMenu" and "toolTip"; skin
// "Compact" holds "main" and "contextMenu", its "main" keeping "header", "knob" and
// "panel", dropping "label", "meter" and "footer" and adding "status". The looks are the
// document's: the colorizers panelFill, ledOn and textInk; the parts panelPart (the
// resource image test_skin_panel.png tinted by panelFill, stretched), knobPart
// (test_skin_knob.png, tiled), ledPart (ledOn, centred) and textPart (textInk); the looks
// panelLook, knobLook, ledLook and labelLook (textPart, its label filling the look,
// centred), each on its part pinned to all four edges. Look lists: TestSkin.Main
// [panelLook, none], Knob [knobLook], Panel and Menu [panelLook], Led [ledLook], ToolTip
// [labelLook], Label and Meter empty. While the descriptor lives,
// LLookDescriptorBase::Find(QSW("panelLook"), false) and the like find them.
//
// Threading: the test's thread only.
#include <cstdint>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"

namespace TestSupport {

// Every class of the test skin; it counts the descriptors applied to it, so a test sees
// a kept child re-applied rather than made anew.
class LTestSkinControl : public QS::LControl {
public:
    using QS::LControl::LControl;

    QS::Result ApplyDescriptor(const QS::RCPtr<QS::LControlDescriptor>& descriptorRCPtr) override
    {
        ++applyCount;
        return QS::LControl::ApplyDescriptor(descriptorRCPtr);
    }

    int32_t applyCount = 0;
};

// The application name, "TestSkin", and its locales, English and German.
inline constexpr const QS::WChar* kTestSkinApplicationName = QSW("TestSkin");
inline constexpr uint32_t kGermanLocale = 7;

// A new application descriptor of the two skins, locales [9, 7]; its tables answer in
// English until SetLocale chooses another language.
QS::RCPtr<QS::LApplicationDescriptor> BuildTestSkin();

// Registers the skin classes ("TestSkin.Main", "TestSkin.Label", "TestSkin.Knob",
// "TestSkin.Meter", "TestSkin.Panel", "TestSkin.Led") as LTestSkinControl,
// "TestSkin.Menu" as LPopupMenu and "TestSkin.ToolTip" as LToolTip.
void RegisterTestSkinClasses(QS::LControlFactory& factory);

} // namespace TestSupport
