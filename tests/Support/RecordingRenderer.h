#pragma once
// A renderer that draws nothing and writes down every call it gets, with its arguments
// and the state in force, so tests can check what painting code asks of a renderer
// and what of the state machinery reaches an implementation.
//
//   RCPtr<LRecordingRenderer> rendererRCPtr(new LRecordingRenderer);
//   auto contextRCPtr = rendererRCPtr->MakeContext({0, 0, 64, 48});
//   rendererRCPtr->RenderStart(contextRCPtr);
//   ...
//   EXPECT_EQ(rendererRCPtr->CallTexts({"FillRect"}), ...);
//
// Drawing calls and pushes and pops are recorded as they start, with the state they
// find. Translate, SetClipRect, SetStencil, SetViewport and RenderStart are recorded
// once the base has applied them, with the state that results: what a device would be
// given. Calls that fail are not recorded.
//
// Font metrics and text extents follow rules a test may replace; the default rule
// gives a 12-point font (16 pixels) top -13, bottom 4, line height 17, and a text
// 8 pixels a unit wide.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"

namespace TestSupport {

struct RecordedCall {
    std::string name;
    std::string arguments;
    // The object a call names beyond its values (a bitmap, a shape, a context), or null.
    const void* object = nullptr;
    QS::DoublePoint translation;
    QS::DoubleRect clipRect;
    float alpha = 1.0f;
    const QS::LStencil* stencil = nullptr;
    bool stencilActive = false;

    // "name(arguments)".
    std::string ToString() const { return name + "(" + arguments + ")"; }
};

// A plain context: nothing but the state.
class LRecordingContext : public QS::LRenderContextInfo {
public:
    static constexpr int32_t kMaxViewportSize = 8192;
    using QS::LRenderContextInfo::LRenderContextInfo;
    QS::IntPoint GetMaxViewportSize() const override { return {kMaxViewportSize, kMaxViewportSize}; }
};

class LRecordingRenderer : public QS::LRenderer {
public:
    static constexpr int32_t kType = 100;

    using MetricsRule = std::function<QS::Result(const QS::LFont& font, int32_t& lineHeight, int32_t& top,
                                                 int32_t& bottom)>;
    using TextRule = std::function<QS::FloatRect(const QS::WString& text, const QS::LFont& font)>;

    LRecordingRenderer();

    void SetMetricsRule(MetricsRule rule) { mMetricsRule = std::move(rule); }
    void SetTextRule(TextRule rule) { mTextRule = std::move(rule); }
    // Whether MeasurePrefixExtents answers (each prefix by the text rule, unrecorded), as
    // a renderer with a one-pass measure of every prefix does. Off unless set.
    void SetMeasuresPrefixes(bool measures) { mMeasuresPrefixes = measures; }

    // An offscreen context of this renderer, made through InitRenderContextInfo.
    QS::ConstRCPtr<QS::LRenderContextInfo> MakeContext(const QS::IntRect& viewport);

    const std::vector<RecordedCall>& Calls() const { return mCalls; }
    // Every call as text, or only the calls with the given names.
    std::vector<std::string> CallTexts(std::initializer_list<std::string_view> names = {}) const;
    void ClearCalls() { mCalls.clear(); }

    // Every push (PushOrigin, PushClipRect, PushState) is matched by a PopState before
    // its frame finishes; the failure names the first pop without a push, else the
    // innermost push left open, with its place in Calls().
    testing::AssertionResult PushesAndPopsBalance() const;
    // The drawing calls only, one line each with the state they drew in:
    // "FillRect(0,0,4,4,ff0000ff,false) clip 0,0,64,48 at 2,3 alpha 0.5".
    std::vector<std::string> DrawingListing() const;

    // Formatting shared with tests that write expected call texts: shortest exact text
    // of each number, fields joined by ','; a colour as its packed word in hexadecimal.
    static std::string Text(double value);
    static std::string Text(const QS::IntRect& rect);
    static std::string Text(const QS::DoubleRect& rect);
    static std::string Text(const QS::FloatRect& rect);
    static std::string Text(const QS::IntPoint& point);
    static std::string Text(const QS::DoublePoint& point);
    static std::string Text(const QS::FloatPoint& point);
    static std::string Text(const QS::Color& color);

    QS::Result GetFontMetrics(const QS::ConstRCPtr<QS::LFont>& font, int32_t& lineHeight, int32_t& top,
                              int32_t& bottom) override;
    QS::FloatRect MeasureText(const QS::WString& text, const QS::ConstRCPtr<QS::LFont>& font) override;
    bool MeasurePrefixExtents(const QS::WString& text, const QS::ConstRCPtr<QS::LFont>& font,
                              std::vector<double>& rights) override;
    int32_t GetType() const override { return kType; }
    QS::Result InitRenderContextInfo(const QS::IntRect& viewport, Platform::WindowHandle window, bool offscreen,
                                     QS::ConstRCPtr<QS::LRenderContextInfo>& context) override;
    QS::Result SetViewport(const QS::IntRect& viewport) override;
    QS::Result SetStencil(const QS::ConstRCPtr<QS::LStencil>& stencil) override;
    QS::Result RenderStart(const QS::ConstRCPtr<QS::LRenderContextInfo>& context) override;
    QS::Result RenderFinish(const QS::ConstRCPtr<QS::LRenderContextInfo>& context) override;
    void DrawText(const QS::WString& text, const QS::ConstRCPtr<QS::LFont>& font, const QS::IntPoint& position,
                  const QS::Color& color) override;
    void FrameRect(const QS::IntRect& rect, const QS::Color& color, float lineWidth) override;
    void FillRect(const QS::IntRect& rect, const QS::Color& color, bool blend) override;
    void FillAndFrameRect(const QS::IntRect& rect, const QS::Color& fillColor, const QS::Color& frameColor,
                          float lineWidth) override;
    void FillColorRectList(const QS::ColorRectListT<float>& list, const QS::DoublePoint& origin, bool cache) override;
    void DrawLine(const QS::FloatPoint& from, const QS::FloatPoint& to, const QS::Color& color, float width) override;
    void DrawLineSegments(const QS::PolylineT<float>& shape, const QS::Color& color, const QS::FloatPoint& offset,
                          const QS::FloatPoint& scale, bool keep) override;
    void DrawPolyline(const QS::PolylineT<float>& shape, const QS::Color& color, const QS::FloatPoint& offset,
                      const QS::FloatPoint& scale, bool keep) override;
    void DrawPolygon(const QS::PolylineT<float>& shape, const QS::Color& color, const QS::FloatPoint& offset,
                     const QS::FloatPoint& scale, bool keep) override;
    void FillPolygon(const QS::PolylineT<float>& shape, const QS::Color& color, const QS::FloatPoint& offset,
                     const QS::FloatPoint& scale, bool keep) override;
    void DrawBitmap(const QS::ConstRCPtr<QS::LBitmap>& bitmap, const QS::IntRect& destination,
                    int32_t resizeType) override;
    QS::Result DrawContextPart(const QS::ConstRCPtr<QS::LRenderContextInfo>& source,
                               const QS::IntPoint& destination, const QS::IntRect& sourceRect) override;
    QS::Result DrawContext(const QS::ConstRCPtr<QS::LRenderContextInfo>& offscreen,
                           const QS::IntPoint& offset) override;
    void PushOrigin(const QS::DoublePoint& point) override;
    void PushClipRect(const QS::DoubleRect& origin, const QS::DoubleRect& clip,
                      const QS::ConstRCPtr<QS::LStencil>& stencil, bool intersect) override;
    void PushState() override;
    void PopState() override;
    void SetClipRect(const QS::DoubleRect& clip) override;
    void Translate(const QS::DoublePoint& offset) override;

private:
    void Record(std::string name, std::string arguments, const void* object = nullptr);
    void RecordShape(const char* name, const QS::PolylineT<float>& shape, const QS::Color& color,
                     const QS::FloatPoint& offset, const QS::FloatPoint& scale, bool keep);

    std::vector<RecordedCall> mCalls;
    MetricsRule mMetricsRule;
    TextRule mTextRule;
    bool mMeasuresPrefixes = false;
};

} // namespace TestSupport
