#include "QSFramework/Application/FrameworkApp.h"

#include <atomic>

#include "Platform/InstalledFonts.h"
#include "Platform/Time.h"
#include "QSFramework/ControlBase/FrameworkStrings.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Renderer/Renderer.h"

namespace QS {

namespace {
std::atomic<LFrameworkApp*> gApplication{nullptr};
} // namespace

LFrameworkApp::LFrameworkApp()
{
    GetApplicationNotificationCenter();
    gApplication.store(this);
}

LFrameworkApp::~LFrameworkApp()
{
    // Only its own: a second application made and destroyed meanwhile must not clear
    // the first one's pointer.
    LFrameworkApp* self = this;
    gApplication.compare_exchange_strong(self, nullptr);
    UnregisterAll();
    LNotification::SetPoolingEnabled(false);
}

Result LFrameworkApp::RunApplicationStartup()
{
    LNotification::SetPoolingEnabled(true);
    return QS_S_OK;
}

bool LFrameworkApp::OnIdle(bool firstPass)
{
    return LNotificationCenterManager::GetInstance()->ProcessAllQueues(firstPass);
}

LFrameworkApp* LFrameworkApp::GetInstance()
{
    return gApplication.load();
}

RCPtr<LMeasurementRenderer> LFrameworkApp::GetMeasurementRenderer() const
{
    return mMeasurementRendererRCPtr;
}

void LFrameworkApp::SetMeasurementRenderer(const RCPtr<LMeasurementRenderer>& rendererRCPtr)
{
    mMeasurementRendererRCPtr = rendererRCPtr;
}

uint32_t LFrameworkApp::GetMilliseconds() const
{
    if (mMillisecondSource)
        return mMillisecondSource();
    // The low 32 bits of the monotonic count: wraps as callers expect of this clock.
    return static_cast<uint32_t>(Platform::MonotonicMilliseconds());
}

void LFrameworkApp::SetMillisecondSource(MillisecondSource source)
{
    mMillisecondSource = std::move(source);
}

Result LFrameworkApp::GetDefaultFont(WString& face, float& sizePoints, int32_t& style) const
{
    std::string family;
    float size = 0.0f;
    int32_t bits = 0;
    if (!Platform::GetDefaultFontFace(&family, &size, &bits))
        return QS_E_FAIL;
    face = WString(family.c_str());
    sizePoints = size;
    style = bits;
    return QS_S_OK;
}

ConstRCPtr<LStringTable> LFrameworkApp::GetStringTable() const
{
    if (mStringTableRCPtr)
        return mStringTableRCPtr;
    return GetFrameworkStringTable();
}

void LFrameworkApp::SetStringTable(const ConstRCPtr<LStringTable>& tableRCPtr)
{
    mStringTableRCPtr = tableRCPtr;
}

} // namespace QS
