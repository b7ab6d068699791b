// The main control: the bridge between the engine and the screens.
#include "Panel/UI/Common/MainControl.h"

#include <gtest/gtest.h>

#include "Panel/UI/Common/DeviceView.h"
#include "Panel/UI/Common/SampleRatePanel.h"
#include "tests/Panel/PanelScene.h"

namespace {

using PanelTest::PanelScene;

TEST(PanelScene, MakesTheWindowFromTheShippedOrATestDocument)
{
    {
        PanelScene::Options options;
        options.devices = {};
        PanelScene scene(options);
        ASSERT_TRUE(scene.Main());
        EXPECT_TRUE(scene.Find<QS::LDeviceView>(QSW("viewDevice")));
        EXPECT_EQ(scene.Find(QSW("noSuchControl")), nullptr);
    }
    {
        PanelScene::Options options;
        options.devices = {};
        options.document = PANEL_SKINS_DIR "/Application.dsc"; // a path, loaded as a file
        PanelScene scene(options);
        EXPECT_TRUE(scene.Find<QS::LSampleRatePanel>(QSW("panelSampleRate")));
    }
}

} // namespace
