/*
 * Overrides the renderer's calls so that they append a RecordedCall, holding the arguments as text
 * and a snapshot of the render state, to one list. Drawing calls mostly end there, while state
 * calls also go to the base renderer, which keeps the real translation, clip and state stack.
 * Whether an override records before or after its base call decides which state the entry shows
 * and where nested calls land in the list. Text measuring is answered by two replaceable rules, so
 * results don't depend on installed fonts. CallTexts, DrawingListing and PushesAndPopsBalance read
 * the list afterwards.
 */
#include "tests/Support/RecordingRenderer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace TestSupport {

using namespace QS;

namespace {

// Pixels of a font size in points, at 96 per inch.
double Pixels(const LFont& font)
{
    // A point is 1/72 inch, so a 9-point font is 9 * 96 / 72 = 12 pixels.
    return font.GetSize() * 96.0 / 72.0;
}

std::string Flag(bool value)
{
    return value ? "true" : "false";
}

} // namespace

LRecordingRenderer::LRecordingRenderer()
    : mMetricsRule([](const LFont& font, int32_t& lineHeight, int32_t& top, int32_t& bottom) {
          // Both edges are rounded first and the line height is taken from them, so the three
          // values agree. At 9 points: top -10 (from 9.6), bottom 3, line height 13.
          top = -RoundHalfAway<int32_t>(Pixels(font) * 0.8);
          bottom = RoundHalfAway<int32_t>(Pixels(font) * 0.25);
          lineHeight = bottom - top;
          return QS_S_OK;
      }),
      mTextRule([](const WString& text, const LFont& font) {
          // Empty text measures as an all-zero rectangle, without even a line's height.
          if (text.IsEmpty())
              return FloatRect{};
          const double top = -RoundHalfAway<int32_t>(Pixels(font) * 0.8);
          const double bottom = RoundHalfAway<int32_t>(Pixels(font) * 0.25);
          // Each unit of the text's length is half the pixel size wide, whatever the character.
          // Three units at 9 points give 3 * 6 = 18, and the rectangle 0,-10,18,13.
          const double width = text.GetLength() * (Pixels(font) / 2.0);
          return FloatRect{0.0f, static_cast<float>(top), static_cast<float>(width), static_cast<float>(bottom - top)};
      })
{
}

std::string LRecordingRenderer::Text(double value)
{
    char buffer[64];
    // Gives the shortest text that reads back as the same double, so 4.0 prints as "4", just as
    // the integer 4 does. Scientific form is used where it is shorter: 100000 prints as "1e+05". A
    // float is widened first, so 0.1f prints as "0.10000000149011612". The buffer is larger than
    // the longest such text, so the conversion can't run out of room.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string LRecordingRenderer::Text(const IntRect& r)
{
    return Text(r.x) + "," + Text(r.y) + "," + Text(r.width) + "," + Text(r.height);
}

std::string LRecordingRenderer::Text(const DoubleRect& r)
{
    return Text(r.x) + "," + Text(r.y) + "," + Text(r.width) + "," + Text(r.height);
}

std::string LRecordingRenderer::Text(const FloatRect& r)
{
    return Text(r.x) + "," + Text(r.y) + "," + Text(r.width) + "," + Text(r.height);
}

std::string LRecordingRenderer::Text(const IntPoint& p)
{
    return Text(p.x) + "," + Text(p.y);
}

std::string LRecordingRenderer::Text(const DoublePoint& p)
{
    return Text(p.x) + "," + Text(p.y);
}

std::string LRecordingRenderer::Text(const FloatPoint& p)
{
    return Text(p.x) + "," + Text(p.y);
}

std::string LRecordingRenderer::Text(const Color& c)
{
    char packed[16];
    // Padded to eight digits, so a zero alpha still shows as a leading "00".
    std::snprintf(packed, sizeof packed, "%08x", c.ToARGB());
    return packed;
}

void LRecordingRenderer::Record(std::string name, std::string arguments, const void* object)
{
    // The state is read at this moment, so a caller that wants the resulting state must call the
    // base first. The object and stencil are stored as bare addresses: they serve for comparing
    // identity and keep nothing alive.
    const RenderState& state = GetCurrentState();
    mCalls.push_back({std::move(name), std::move(arguments), object, state.translation, state.clipRect, state.alpha,
                      state.stencil.Get(), state.stencilActive});
}

std::vector<std::string> LRecordingRenderer::CallTexts(std::initializer_list<std::string_view> names) const
{
    std::vector<std::string> texts;
    for (const RecordedCall& call : mCalls) {
        // An empty list of names selects every call.
        if (names.size() == 0 || std::find(names.begin(), names.end(), call.name) != names.end())
            texts.push_back(call.ToString());
    }
    return texts;
}

// Walks the calls with a stack of open push indices. The sequence PushOrigin, PushState, PopState
// balances: index 0 is opened, the PushState at 1 is skipped as part of it, and the pop closes 0.
// Clearing the calls between a push and its pop makes that pop count as unmatched.
testing::AssertionResult LRecordingRenderer::PushesAndPopsBalance() const
{
    std::vector<size_t> open; // indices of the pushes not yet popped, innermost last
    auto unclosed = [&] {
        return testing::AssertionFailure() << "call " << open.back() << " " << mCalls[open.back()].ToString()
                                           << " is never popped";
    };
    for (size_t i = 0; i < mCalls.size(); ++i) {
        const std::string& name = mCalls[i].name;
        if (name == "PushOrigin" || name == "PushClipRect") {
            open.push_back(i);
            // The base saves the state through PushState, which is recorded right after.
            if (i + 1 < mCalls.size() && mCalls[i + 1].name == "PushState")
                ++i;
        } else if (name == "PushState") {
            open.push_back(i);
        } else if (name == "PopState") {
            if (open.empty())
                return testing::AssertionFailure() << "call " << i << " PopState() pops nothing";
            // A pop closes the innermost push, whichever of the three kinds it was.
            open.pop_back();
        } else if (name == "RenderFinish" && !open.empty()) {
            // Checked at each frame's end, so a push left open in one frame can't be evened out by
            // a pop in the next.
            return unclosed();
        }
    }
    // Catches pushes left open after the last RenderFinish, or in a list that has none.
    if (!open.empty())
        return unclosed();
    return testing::AssertionSuccess();
}

std::vector<std::string> LRecordingRenderer::DrawingListing() const
{
    // Everything else sets up, saves or restores state, or asks about text.
    static const std::string_view kNotDrawing[] = {
        "GetFontMetrics", "MeasureText", "InitRenderContextInfo", "SetViewport", "SetStencil", "RenderStart",
        "RenderFinish", "PushOrigin", "PushClipRect", "PushState", "PopState", "SetClipRect", "Translate"};
    std::vector<std::string> lines;
    for (const RecordedCall& call : mCalls) {
        // A call counts as drawing unless it is named above, so a newly recorded state or
        // measuring call has to be added to that list to stay out of the listing.
        if (std::find(std::begin(kNotDrawing), std::end(kNotDrawing), call.name) != std::end(kNotDrawing))
            continue;
        lines.push_back(call.ToString() + " clip " + Text(call.clipRect) + " at " + Text(call.translation) +
                        " alpha " + Text(call.alpha));
    }
    return lines;
}

ConstRCPtr<LRenderContextInfo> LRecordingRenderer::MakeContext(const IntRect& viewport)
{
    ConstRCPtr<LRenderContextInfo> contextRCPtr;
    // This goes through the recording override, so making a context adds an InitRenderContextInfo
    // entry to the calls.
    InitRenderContextInfo(viewport, nullptr, true, contextRCPtr);
    return contextRCPtr;
}

Result LRecordingRenderer::GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& lineHeight, int32_t& top,
                                          int32_t& bottom)
{
    Record("GetFontMetrics", "", font.Get());
    // The rule takes the font by reference, so the font must not be null.
    return mMetricsRule(*font, lineHeight, top, bottom);
}

FloatRect LRecordingRenderer::MeasureText(const WString& text, const ConstRCPtr<LFont>& font)
{
    // The temporary strings live until the end of this statement, long enough for the text to be
    // copied into the argument.
    Record("MeasureText", WString(text).ToUtf8().GetString(), font.Get());
    return mTextRule(text, *font);
}

bool LRecordingRenderer::MeasurePrefixExtents(const WString& text, const ConstRCPtr<LFont>& font,
                                              std::vector<double>& rights)
{
    // On refusal the caller's vector is left untouched.
    if (!mMeasuresPrefixes || !font)
        return false;
    // One entry more than the text's length: index 0 stands for the empty prefix and stays 0.
    rights.assign(static_cast<size_t>(text.GetLength()) + 1, 0.0);
    for (int32_t i = 1; i <= text.GetLength(); ++i) {
        const FloatRect extent = mTextRule(text.Mid(0, i), *font);
        // The right edge is the extent's width plus its left offset. By the default rule a
        // three-unit text at 12 points gives 0, 8, 16, 24.
        rights[static_cast<size_t>(i)] = static_cast<double>(extent.width) + extent.x;
    }
    return true;
}

Result LRecordingRenderer::InitRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window,
                                                 bool offscreen, ConstRCPtr<LRenderContextInfo>& context)
{
    // The context is made before recording so that the entry can carry its address.
    context = ConstRCPtr<LRenderContextInfo>(new LRecordingContext(viewport, window, offscreen));
    Record("InitRenderContextInfo", Text(viewport) + "," + Flag(offscreen), context.Get());
    return QS_S_OK;
}

Result LRecordingRenderer::SetViewport(const IntRect& viewport)
{
    const Result result = LRenderer::SetViewport(viewport);
    Record("SetViewport", Text(viewport));
    return result;
}

Result LRecordingRenderer::SetStencil(const ConstRCPtr<LStencil>& stencil)
{
    const Result result = LRenderer::SetStencil(stencil);
    // The text shows just the stencil's size; two stencils of equal size are told apart by the
    // recorded address.
    Record("SetStencil", stencil ? Text(stencil->GetSize()) : "null", stencil.Get());
    return result;
}

Result LRecordingRenderer::RenderStart(const ConstRCPtr<LRenderContextInfo>& context)
{
    const Result result = LRenderer::RenderStart(context);
    Record("RenderStart", "", context.Get());
    return result;
}

Result LRecordingRenderer::RenderFinish(const ConstRCPtr<LRenderContextInfo>& context)
{
    // The state is copied before the base ends the frame, and the entry is built by hand below,
    // because Record would read the state left afterwards. Anything the base records while
    // finishing comes before this entry.
    const RenderState state = GetCurrentState();
    const Result result = LRenderer::RenderFinish(context);
    mCalls.push_back({"RenderFinish", "", context.Get(), state.translation, state.clipRect, state.alpha,
                      state.stencil.Get(), state.stencilActive});
    return result;
}

void LRecordingRenderer::DrawText(const WString& text, const ConstRCPtr<LFont>& font, const IntPoint& position,
                                  const Color& color)
{
    Record("DrawText", std::string(WString(text).ToUtf8().GetString()) + "," + Text(position) + "," + Text(color),
           font.Get());
}

void LRecordingRenderer::FrameRect(const IntRect& rect, const Color& color, float lineWidth)
{
    Record("FrameRect", Text(rect) + "," + Text(color) + "," + Text(lineWidth));
}

void LRecordingRenderer::FillRect(const IntRect& rect, const Color& color, bool blend)
{
    Record("FillRect", Text(rect) + "," + Text(color) + "," + Flag(blend));
}

void LRecordingRenderer::FillAndFrameRect(const IntRect& rect, const Color& fillColor, const Color& frameColor,
                                          float lineWidth)
{
    Record("FillAndFrameRect", Text(rect) + "," + Text(fillColor) + "," + Text(frameColor) + "," + Text(lineWidth));
    // The base runs after the entry is made, so any recorded calls it makes follow this one in the
    // list.
    LRenderer::FillAndFrameRect(rect, fillColor, frameColor, lineWidth);
}

void LRecordingRenderer::FillColorRectList(const ColorRectListT<float>& list, const DoublePoint& origin, bool cache)
{
    std::string arguments = "scale " + Text(list.scaleX) + "," + Text(list.scaleY) + " origin " + Text(origin) + "," +
                            Flag(cache);
    for (size_t i = 0; i < list.rects.size(); ++i) {
        char color[16];
        // A rectangle without a matching colour is written as 00000000: with two rectangles and
        // one colour, the second gets it.
        std::snprintf(color, sizeof color, "%08x", i < list.colors.size() ? list.colors[i] : 0u);
        arguments += " [" + Text(list.rects[i]) + " " + color + "]";
    }
    Record("FillColorRectList", arguments, &list);
}

void LRecordingRenderer::DrawLine(const FloatPoint& from, const FloatPoint& to, const Color& color, float width)
{
    Record("DrawLine", Text(from) + "," + Text(to) + "," + Text(color) + "," + Text(width));
}

void LRecordingRenderer::RecordShape(const char* name, const PolylineT<float>& shape, const Color& color,
                                     const FloatPoint& offset, const FloatPoint& scale, bool keep)
{
    std::string arguments = Text(color) + " offset " + Text(offset) + " scale " + Text(scale) + " width " +
                            Text(shape.lineWidth) + "," + Flag(keep);
    // Points are written as the shape holds them; offset and scale appear in the text but aren't
    // applied.
    for (const FloatPoint& point : shape.points)
        arguments += " " + Text(point);
    Record(name, arguments, &shape);
}

void LRecordingRenderer::DrawLineSegments(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                                          const FloatPoint& scale, bool keep)
{
    RecordShape("DrawLineSegments", shape, color, offset, scale, keep);
}

void LRecordingRenderer::DrawPolyline(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                                      const FloatPoint& scale, bool keep)
{
    RecordShape("DrawPolyline", shape, color, offset, scale, keep);
}

void LRecordingRenderer::DrawPolygon(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                                     const FloatPoint& scale, bool keep)
{
    RecordShape("DrawPolygon", shape, color, offset, scale, keep);
}

void LRecordingRenderer::FillPolygon(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                                     const FloatPoint& scale, bool keep)
{
    RecordShape("FillPolygon", shape, color, offset, scale, keep);
}

void LRecordingRenderer::DrawBitmap(const ConstRCPtr<LBitmap>& bitmap, const IntRect& destination,
                                    int32_t resizeType)
{
    Record("DrawBitmap", Text(destination) + "," + Text(resizeType), bitmap.Get());
}

Result LRecordingRenderer::DrawContextPart(const ConstRCPtr<LRenderContextInfo>& source, const IntPoint& destination,
                                           const IntRect& sourceRect)
{
    // Nothing is copied between contexts; the entry and the success result are the whole effect.
    Record("DrawContextPart", Text(destination) + "," + Text(sourceRect), source.Get());
    return QS_S_OK;
}

Result LRecordingRenderer::DrawContext(const ConstRCPtr<LRenderContextInfo>& offscreen, const IntPoint& offset)
{
    Record("DrawContext", Text(offset), offscreen.Get());
    return QS_S_OK;
}

void LRecordingRenderer::PushOrigin(const DoublePoint& point)
{
    // Must be recorded before the base runs: PushesAndPopsBalance expects the PushState that the
    // base makes right after this entry. The same order holds in PushClipRect.
    Record("PushOrigin", Text(point));
    LRenderer::PushOrigin(point);
}

void LRecordingRenderer::PushClipRect(const DoubleRect& origin, const DoubleRect& clip,
                                      const ConstRCPtr<LStencil>& stencil, bool intersect)
{
    Record("PushClipRect", Text(origin) + " " + Text(clip) + " " + (stencil ? Text(stencil->GetSize()) : "null") +
                               "," + Flag(intersect),
           stencil.Get());
    LRenderer::PushClipRect(origin, clip, stencil, intersect);
}

void LRecordingRenderer::PushState()
{
    Record("PushState", "");
    LRenderer::PushState();
}

void LRecordingRenderer::PopState()
{
    // Recorded first, so the entry shows the state being left, not the one restored.
    Record("PopState", "");
    LRenderer::PopState();
}

void LRecordingRenderer::SetClipRect(const DoubleRect& clip)
{
    LRenderer::SetClipRect(clip);
    // The argument is the clip asked for, while the entry's clipRect is what the base made of it.
    Record("SetClipRect", Text(clip));
}

void LRecordingRenderer::Translate(const DoublePoint& offset)
{
    LRenderer::Translate(offset);
    // The entry's translation already includes this offset.
    Record("Translate", Text(offset));
}

} // namespace TestSupport
