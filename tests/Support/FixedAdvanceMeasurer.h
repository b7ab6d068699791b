#pragma once
// A measurement renderer whose numbers a test writes by hand: every UTF-16 code unit is
// `advance` pixels wide (10 unless set), a text's extent is {left, top, units × advance,
// line height}, and an empty text measures all zero. Font metrics follow the recording
// renderer's default rule, because a font keeps the first metrics it is given for the
// life of the process: a 12-point font has top -13, bottom 4 and line height 17.
//
//   RCPtr<LFixedAdvanceMeasurer> measurerRCPtr(new LFixedAdvanceMeasurer);
//   ScopedMeasurementRenderer installed(measurerRCPtr); // the application measures with it
//   // "Hello wo" measures 80 wide.
//
// The measurer counts its MeasureText calls, for tests of how often text is measured.
//
// Threading: the test's thread only.
#include <cstdint>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"

namespace TestSupport {

class LFixedAdvanceMeasurer : public QS::LMeasurementRenderer {
public:
    explicit LFixedAdvanceMeasurer(float advance = 10.0f) : mAdvance(advance) {}

    void SetAdvance(float advance) { mAdvance = advance; }
    // The measured left of every non-empty text (0 unless set), as a font with an
    // overhanging first glyph reports it.
    void SetLeft(float left) { mLeft = left; }
    uint32_t GetMeasureCount() const { return mMeasureCount; }
    void ResetMeasureCount() { mMeasureCount = 0; }

    // Pixels of a font at 96 per inch, as the recording renderer counts them.
    static void Metrics(const QS::LFont& font, int32_t& lineHeight, int32_t& top, int32_t& bottom)
    {
        const double pixels = font.GetSize() * 96.0 / 72.0;
        top = -QS::RoundHalfAway<int32_t>(pixels * 0.8);
        bottom = QS::RoundHalfAway<int32_t>(pixels * 0.25);
        lineHeight = bottom - top;
    }

    QS::Result GetFontMetrics(const QS::ConstRCPtr<QS::LFont>& font, int32_t& lineHeight, int32_t& top,
                              int32_t& bottom) override
    {
        if (!font)
            return QS::QS_E_INVALIDARG;
        Metrics(*font, lineHeight, top, bottom);
        return QS::QS_S_OK;
    }

    QS::FloatRect MeasureText(const QS::WString& text, const QS::ConstRCPtr<QS::LFont>& font) override
    {
        ++mMeasureCount;
        if (text.IsEmpty() || !font)
            return {};
        int32_t lineHeight = 0;
        int32_t top = 0;
        int32_t bottom = 0;
        Metrics(*font, lineHeight, top, bottom);
        return {mLeft, static_cast<float>(top), static_cast<float>(text.GetLength()) * mAdvance,
                static_cast<float>(lineHeight)};
    }

private:
    float mAdvance;
    float mLeft = 0.0f;
    uint32_t mMeasureCount = 0;
};

// Makes the renderer the application's measurement renderer for a scope, and puts the
// one before it back. The application measures with its main root window's renderer
// while it has one, so use this before any window is opened.
class ScopedMeasurementRenderer {
public:
    explicit ScopedMeasurementRenderer(const QS::RCPtr<QS::LMeasurementRenderer>& rendererRCPtr)
        : mApp(QS::LFrameworkApp::GetInstance())
    {
        THROW_IF_NULL(mApp, "No Application");
        mPreviousRCPtr = mApp->GetMeasurementRenderer();
        mApp->SetMeasurementRenderer(rendererRCPtr);
    }
    ~ScopedMeasurementRenderer() { mApp->SetMeasurementRenderer(mPreviousRCPtr); }
    ScopedMeasurementRenderer(const ScopedMeasurementRenderer&) = delete;
    ScopedMeasurementRenderer& operator=(const ScopedMeasurementRenderer&) = delete;

private:
    QS::LFrameworkApp* mApp;
    QS::RCPtr<QS::LMeasurementRenderer> mPreviousRCPtr;
};

} // namespace TestSupport
