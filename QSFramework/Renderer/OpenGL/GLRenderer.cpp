/*
 * Draws text, lines, rectangles, polygons, bitmaps and offscreen contexts with fixed-function
 * OpenGL. The constructor picks a pixel format and makes a single GL context, which every render
 * context then shares. A frame runs from RenderStart to RenderFinish and may nest inside another;
 * DrawContext runs a frame of its own. Shapes and rectangle lists are compiled into display lists
 * and bitmaps loaded into textures, held in caches that RenderFinish purges from time to time.
 * SetFixedState sets the common GL state when a render context is made, so a method that borrows
 * the blending or the scissor has to put it back.
 */
#include "QSFramework/Renderer/OpenGL/GLRenderer.h"

#include <algorithm>
#include <limits>

#include "Platform/OpenGL.h"
#include "Platform/Time.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/FrameworkStrings.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Renderer/OpenGL/GLErrors.h"
#include "QSFramework/Renderer/OpenGL/GLPolygon.h"

namespace QS {

namespace GLC = Platform::OpenGL;

namespace {

// Alpha 0.5 drawn over alpha 0.5 leaves 0.5 + 0.5 * (1 - 0.5) = 0.75. With the colours' factors it
// would leave 0.5 * 0.5 + 0.5 * 0.5 = 0.5, less than the true coverage.
void SetBlending()
{
    // Colours blend by the source's alpha; the alpha itself adds up as coverage, so an
    // offscreen texture holds its content premultiplied with its true alpha, and copies
    // of it composite as the frame-buffer renderer's surfaces do. A window ignores alpha.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Uses the platform's clock while no application exists. The value has 32 bits and wraps, so times
// are to be compared by their unsigned difference, as RenderFinish does.
uint32_t ClockMilliseconds()
{
    if (const LFrameworkApp* app = LFrameworkApp::GetInstance())
        return app->GetMilliseconds();
    return static_cast<uint32_t>(Platform::MonotonicMilliseconds());
}

// The application's table (a skin's, once one is loaded), else the framework's own. A
// key the table does not know gives an empty text.
std::u16string TableText(const WChar* key)
{
    const LFrameworkApp* app = LFrameworkApp::GetInstance();
    const ConstRCPtr<LStringTable> table = app != nullptr ? app->GetStringTable() : GetFrameworkStringTable();
    WString text;
    // A missing table is treated like an unknown key, so a failure can still be shown before any
    // table is there.
    if (!table || !table->GetString(key, text))
        return {};
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// Every box names its cause and then suggests a driver update, with no separator.
void ShowFailure(const WChar* messageKey)
{
    Platform::ShowMessageBox(nullptr, TableText(QSW("GL_ERROR_CAPTION")),
                             TableText(messageKey) + TableText(QSW("GL_ERROR_UPDATE_DRIVER")));
}

void ShowSystemFailure(const WChar* messageKey)
{
    GLC::IContextFacility& gl = GLC::Contexts();
    // The error is read before the texts are looked up, because other system calls on the way
    // could overwrite it.
    const uint32_t error = gl.GetLastError();
    const std::u16string text =
        FormatErrorText(TableText(messageKey) + TableText(QSW("GL_ERROR_UPDATE_DRIVER")), error, gl.DescribeError(error));
    Platform::ShowMessageBox(nullptr, TableText(QSW("GL_ERROR_CAPTION")), text);
}

// Releases what the constructor took when it ends, by success or by a throw.
struct DeviceGuard {
    // May stay null, when the device could not be had; then nothing is released.
    GLC::Device device = nullptr;
    ~DeviceGuard()
    {
        if (device != nullptr)
            GLC::Contexts().ReleaseDevice(device);
    }
};

// Gives null for a null pointer, for another renderer's context and for a window context alike, so
// that callers need a single test before they read the textures.
const LGLRenderContextInfo* AsOffscreenGLContext(const ConstRCPtr<LRenderContextInfo>& context)
{
    const auto* gl = dynamic_cast<const LGLRenderContextInfo*>(context.Get());
    return gl != nullptr && gl->IsOffscreen() ? gl : nullptr;
}

// Saturates where a plain cast would wrap: 3000000000 becomes 2147483647.
int32_t ClampToInt(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::lowest(), std::numeric_limits<int32_t>::max()));
}

// The rectangle in doubles with a negative width or height flipped into a positive one
// by moving its origin.
DoubleRect Normalized(const IntRect& rect)
{
    DoubleRect out{static_cast<double>(rect.x), static_cast<double>(rect.y), static_cast<double>(rect.width),
                   static_cast<double>(rect.height)};
    // An x of 10 with a width of -4 becomes an x of 6 with a width of 4, which covers the same
    // pixels.
    if (out.width < 0) {
        out.x += out.width;
        out.width = -out.width;
    }
    if (out.height < 0) {
        out.y += out.height;
        out.height = -out.height;
    }
    return out;
}

// A textured quad from {left, top, right, bottom} on the screen with the texture
// coordinates of its left, right, top and bottom edges.
void TexturedQuad(float left, float top, float right, float bottom, float u0, float u1, float vTop, float vBottom)
{
    // Each texture coordinate comes before its vertex, since glVertex takes whatever coordinate is
    // current when it is called.
    glBegin(GL_QUADS);
    glTexCoord2f(u0, vTop);
    glVertex2f(left, top);
    glTexCoord2f(u0, vBottom);
    glVertex2f(left, bottom);
    glTexCoord2f(u1, vBottom);
    glVertex2f(right, bottom);
    glTexCoord2f(u1, vTop);
    glVertex2f(right, top);
    glEnd();
}

} // namespace

// Finds a name only as a whole word between spaces or the ends of the list. Looking for
// "WGL_ARB_pixel_format" in "WGL_ARB_pixel_format_float WGL_ARB_pixel_format", the hit at 0 ends
// at 20 before an underscore and is rejected; the search goes on from 20 and accepts the hit at
// 27, which ends the list.
bool ExtensionListHas(std::string_view extensions, std::string_view name)
{
    if (name.empty())
        return false;
    size_t at = 0;
    while ((at = extensions.find(name, at)) != std::string_view::npos) {
        const size_t end = at + name.size();
        const bool starts = at == 0 || extensions[at - 1] == ' ';
        const bool ends = end == extensions.size() || extensions[end] == ' ';
        if (starts && ends)
            return true;
        at = end;
    }
    return false;
}

bool HasWGLExtension(GLC::Device device, const char* extension)
{
    const std::string_view name = extension != nullptr ? extension : "";
    // A name with a space could match across two neighbouring entries, so it is refused, as are
    // null and empty names. None of these shows a message box; a failed query does.
    if (name.empty() || name.find(' ') != std::string_view::npos)
        return false;
    std::string extensions;
    if (!GLC::Contexts().GetExtensionsString(device, extensions)) {
        ShowSystemFailure(QSW("GL_ERROR_MESSAGE_GET_PROC_ADDRESS"));
        return false;
    }
    return ExtensionListHas(extensions, name);
}

std::u16string FormatErrorText(const std::u16string& text, uint32_t error, const std::u16string& description)
{
    // Both places are found in the original text before anything is put in, so a "%d" or "%s"
    // inside the description is copied as it stands. Only the first of each is replaced, and one
    // that is absent never equals i. "Error %d: %s" with 5 and "Denied" gives "Error 5: Denied".
    const size_t number = text.find(u"%d");
    const size_t string = text.find(u"%s");
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        if (i == number) {
            const std::string digits = std::to_string(error);
            out.append(digits.begin(), digits.end());
            i += 2;
        } else if (i == string) {
            out += description;
            i += 2;
        } else {
            out += text[i++];
        }
    }
    return out;
}

LGLRenderer::LGLRenderer(const RCPtr<LFontRenderer>& fontRenderer, const RCPtr<LGlyphProcessor>& glyphRenderer,
                         Platform::WindowHandle window)
    : mFontRendererRCPtr(fontRenderer),
      mGlyphRendererRCPtr(glyphRenderer),
      mWindow(window),
      mLastPurge(ClockMilliseconds())
{
    GLC::IContextFacility& gl = GLC::Contexts();
    // The guards hand both devices back on every way out of the constructor, including the throws
    // below.
    DeviceGuard windowDevice{gl.GetWindowDevice(mWindow)};

    GLC::PixelFormatRequest request;
    request.flags = GLC::kDrawToWindow | GLC::kSupportOpenGL | GLC::kSwapCopy | (mDoubleBuffered ? GLC::kDoubleBuffer : 0u);
    request.pixelType = GLC::kPixelTypeRgba;
    request.colorBits = 32;
    const int32_t format = gl.ChoosePixelFormat(windowDevice.device, request);
    if (format == 0) {
        ShowFailure(QSW("GL_ERROR_MESSAGE_CHOOSE_PIXEL_FORMAT"));
        QS_THROW(RuntimeError, "");
    }

    // The context is made on a hidden surface of the same format, so that the window's
    // own format stays free for the re-choice below.
    DeviceGuard probe{gl.CreateOffscreenDevice()};
    if (probe.device == nullptr)
        QS_THROW(RuntimeError, "");
    if (!gl.SetPixelFormat(probe.device, format)) {
        ShowFailure(QSW("GL_ERROR_MESSAGE_SET_PIXEL_FORMAT"));
        QS_THROW(RuntimeError, "");
    }
    mGLContext = gl.CreateContext(probe.device);
    if (mGLContext == nullptr) {
        ShowFailure(QSW("GL_ERROR_MESSAGE_CREATE_CONTEXT"));
        QS_THROW(RuntimeError, "");
    }
    mPixelFormat = format;
    // The driver may grant something other than what was asked for, so the flags are read back.
    // Present chooses how to show a frame by the two values derived from them.
    gl.DescribePixelFormat(probe.device, format, &mPixelFormatDescription);
    const uint32_t flags = mPixelFormatDescription.flags;
    mDoubleBuffered = (flags & GLC::kDoubleBuffer) != 0;
    // The copy flag counts only when the format does not also report composition support.
    mCopySwap = (flags & GLC::kSwapCopy) != 0 && (flags & GLC::kSupportComposition) == 0;
    // The extension query and the choice by attributes need a GL context current.
    gl.MakeCurrent(probe.device, mGLContext);

    // The second choice is tried only when the first format lacks double buffering or a copying
    // swap. If any step up to the new context's creation yields nothing, the GL context made above
    // stays in use.
    if (!(mDoubleBuffered && mCopySwap) && HasWGLExtension(probe.device, "WGL_ARB_pixel_format") &&
        gl.HasChoosePixelFormatByAttributes()) {
        const int32_t attributes[] = {GLC::kAttributeDrawToWindow, 1, GLC::kAttributePixelType,
                                      GLC::kPixelTypeRgbaValue, GLC::kAttributeDoubleBuffer, 1,
                                      GLC::kAttributeSwapMethod, GLC::kSwapMethodCopy, 0, 0};
        constexpr uint32_t kMaxFormats = 64;
        int32_t formats[kMaxFormats] = {};
        uint32_t count = 0;
        GLC::PixelFormat described;
        // The count is capped by the array's size, and at least one match is needed because only
        // formats[0] is looked at.
        if (gl.ChoosePixelFormatByAttributes(windowDevice.device, attributes, kMaxFormats, formats, &count) &&
            std::min(count, kMaxFormats) > 0 && gl.DescribePixelFormat(windowDevice.device, formats[0], &described) != 0) {
            const int32_t chosen = formats[0];
            // One driver's copy-swap format reports itself generic although it is not.
            if (described.flags == 0x8465 && chosen == 14)
                described.flags = 0x8425;
            // A generic format is passed over, and the first GL context is kept.
            if ((described.flags & GLC::kGenericFormat) == 0) {
                if (!gl.SetPixelFormat(windowDevice.device, chosen)) {
                    // The destructor does not run for a constructor that throws, so the GL context
                    // has to be deleted here.
                    gl.MakeCurrent(nullptr, nullptr);
                    gl.DeleteContext(mGLContext);
                    mGLContext = nullptr;
                    ShowFailure(QSW("GL_ERROR_MESSAGE_SET_PIXEL_FORMAT"));
                    QS_THROW(RuntimeError, "");
                }
                // The new GL context exists before the old one is deleted, so a failure here still
                // leaves one to draw with.
                if (GLC::Context context = gl.CreateContext(windowDevice.device)) {
                    gl.MakeCurrent(nullptr, nullptr);
                    gl.DeleteContext(mGLContext);
                    mGLContext = context;
                    mPixelFormat = chosen;
                    mPixelFormatDescription = described;
                    mDoubleBuffered = (described.flags & GLC::kDoubleBuffer) != 0;
                    mCopySwap = (described.flags & GLC::kSwapCopy) != 0;
                }
            }
        }
    }
    // Nothing stays current after construction; InitRenderContextInfo and RenderStart make the GL
    // context current on the device of the render context they are given.
    gl.MakeCurrent(nullptr, nullptr);
}

LGLRenderer::~LGLRenderer()
{
    GLC::IContextFacility& gl = GLC::Contexts();
    // Detached first, so that the GL context is not deleted while it is current on this thread.
    gl.MakeCurrent(nullptr, nullptr);
    if (mGLContext != nullptr)
        gl.DeleteContext(mGLContext);
}

// The cast needs no check because RenderStart throws for a context of another type. Outside a
// frame the result is null.
const LGLRenderContextInfo* LGLRenderer::ActiveGLContext() const
{
    return static_cast<const LGLRenderContextInfo*>(GetActiveContext());
}

Result LGLRenderer::GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& lineHeight, int32_t& top, int32_t& bottom)
{
    if (!mFontRendererRCPtr)
        return QS_E_FAIL;
    return mFontRendererRCPtr->GetFontMetrics(font, lineHeight, top, bottom);
}

FloatRect LGLRenderer::MeasureText(const WString& text, const ConstRCPtr<LFont>& font)
{
    if (!mFontRendererRCPtr)
        return {0, 0, 0, 0};
    return mFontRendererRCPtr->MeasureText(text, font);
}

// Attaches the one shared GL context to this render context's device. A failure shows a box and
// throws, so code after the call can rely on GL being usable.
void LGLRenderer::MakeCurrent(const LGLRenderContextInfo& context)
{
    if (!GLC::Contexts().MakeCurrent(context.GetDevice(), mGLContext)) {
        ShowSystemFailure(QSW("GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT"));
        QS_THROW(RuntimeError, "");
    }
}

Result LGLRenderer::InitRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window, bool offscreen,
                                          ConstRCPtr<LRenderContextInfo>& context)
{
    RCPtr<LGLRenderContextInfo> info(new LGLRenderContextInfo(viewport, window, offscreen));
    context = info;
    // The device needs the same pixel format as the one the GL context was made for, or the two
    // cannot be joined by MakeCurrent.
    if (!GLC::Contexts().SetPixelFormat(info->GetDevice(), mPixelFormat)) {
        ShowFailure(QSW("GL_ERROR_MESSAGE_SET_PIXEL_FORMAT"));
        QS_THROW(RuntimeError, "");
    }
    MakeCurrent(*info);
    // The constructor of the render context may have run with nothing current and read (0, 0), so
    // the limits are read again now.
    info->ReadMaxViewportSize();
    SetFixedState();
    return QS_S_OK;
}

// Sets what the drawing methods take for granted: blending on, the scissor test on, texturing on,
// and the modelview matrix selected. It needs the GL context current. All render contexts share
// that one GL context, so a call for a new one also resets the state for the others.
void LGLRenderer::SetFixedState()
{
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_SMOOTH);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    SetBlending();
    glEnable(GL_ALPHA_TEST);
    // Pixels with an alpha of 1/255 or less are dropped before they reach the blend.
    glAlphaFunc(GL_GREATER, 1.0f / 255.0f);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_SCISSOR_TEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    // Rows of pixel data are taken as packed without padding; the default alignment of 4 would
    // skew images whose row length in bytes is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The current colour multiplies the texture's, which is how DrawBitmap applies the drawing
    // weight.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    DiscardGLErrors();
}

Result LGLRenderer::SetViewport(const IntRect& viewport)
{
    LRenderer::SetViewport(viewport);
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    GLint stored[4] = {0, 0, 0, 0};
    // GL silently limits a viewport to its largest size, so the projection is built from the size
    // it stored and not from the one requested.
    glGetIntegerv(GL_VIEWPORT, stored);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel, y growing downwards.
    glOrtho(0.0, stored[2], stored[3], 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    return QS_S_OK;
}

Result LGLRenderer::RenderStart(const ConstRCPtr<LRenderContextInfo>& context)
{
    const auto* gl = dynamic_cast<const LGLRenderContextInfo*>(context.Get());
    if (context && gl == nullptr)
        QS_THROW(InvalidArgument, "RenderStart needs a context of this renderer");
    // The base is started first; if the GL context then cannot be made current, the base's frame
    // is finished again, so no half-started frame stays active.
    LRenderer::RenderStart(context);
    try {
        MakeCurrent(*gl);
    } catch (...) {
        LRenderer::RenderFinish(context);
        throw;
    }
    // Counted only once MakeCurrent has succeeded, which keeps it paired with the decrement in
    // RenderFinish.
    ++mStartedContexts;
    // This comes before the viewport and the scissor because binding may make or remake the
    // textures that the frame draws into.
    gl->BindFramebuffer();
    SetViewport(gl->GetViewport());
    // A context's frame draws in its own space: nested frames do not inherit the outer
    // context's translation or scissor.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const DoublePoint& translation = gl->GetCurrentState().translation;
    if (translation.x != 0.0 || translation.y != 0.0)
        glTranslatef(static_cast<float>(translation.x), static_cast<float>(translation.y), 0.0f);
    // The scissor is not part of the matrix that was pushed, so it is set separately here and
    // again in RenderFinish for the outer context.
    ApplyCurrentScissor();
    return QS_S_OK;
}

// Ends the active frame in a fixed order: undo the matrix, show the picture, purge, detach, then
// let the base drop the context. Presenting and purging both need GL current, so they come before
// the detaching. If an outer frame remains, its GL setup is put back at the end.
Result LGLRenderer::RenderFinish(const ConstRCPtr<LRenderContextInfo>& context)
{
    const LGLRenderContextInfo* finished = ActiveGLContext();
    // Another context than the active one is the base's failure, with nothing changed.
    if (finished == nullptr || finished != context.Get())
        return LRenderer::RenderFinish(context);

    DiscardGLErrors();
    glMatrixMode(GL_MODELVIEW);
    // Matches the push in RenderStart and brings back the outer frame's matrix, which is why the
    // code for the outer context below restores no translation.
    glPopMatrix();
    Present(*finished);
    // Purged while the context is still current, so the lists and textures dropped are
    // deleted from it.
    const bool outermost = mStartedContexts == 1;
    if (outermost) {
        const uint32_t now = ClockMilliseconds();
        // The unsigned difference stays right when the clock wraps: from 4294967290 to 10 it gives
        // 16.
        if (now - mLastPurge > kPurgeMilliseconds) {
            mLastPurge = now;
            PurgeCaches();
        }
    }
    // After an offscreen frame the GL context is left current.
    if (!finished->IsOffscreen()) {
        DiscardGLErrors();
        GLC::Contexts().MakeCurrent(nullptr, nullptr);
    }
    LRenderer::RenderFinish(context);
    --mStartedContexts;

    // Asked after the base has finished, so the active context is now the enclosing frame's, or
    // null when there is none.
    if (const LGLRenderContextInfo* outer = ActiveGLContext()) {
        MakeCurrent(*outer);
        outer->BindFramebuffer();
        const IntRect& viewport = outer->GetViewport();
        SetViewport(viewport);
        ApplyCurrentScissor();
    }
    return QS_S_OK;
}

// Offscreen and single-buffered drawing is already in its target and needs only a flush. Otherwise
// a swap is used only if it copies, because after a swap that exchanges the buffers the back
// buffer can no longer be relied on; without a copying swap, CopyBackToFront shows the frame and
// keeps the back buffer's content.
void LGLRenderer::Present(const LGLRenderContextInfo& context)
{
    if (context.IsOffscreen() || !mDoubleBuffered) {
        glFlush();
        return;
    }
    if (mCopySwap) {
        context.SwapBuffers();
        return;
    }
    glFlush();
    CopyBackToFront();
}

void LGLRenderer::CopyBackToFront()
{
    GLint readBuffer = 0;
    GLint drawBuffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    // Reading from the back and drawing to the front makes glCopyPixels carry the picture across.
    // Both selections are restored at the end, so later drawing goes to the buffer it went to
    // before.
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_FRONT);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // This projection has its origin at the lower left, where glCopyPixels starts, so the raster
    // position (0, 0) lands on the viewport's first pixel.
    gluOrtho2D(0.0, viewport[2], 0.0, viewport[3]);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    GLdouble rasterPosition[4] = {0, 0, 0, 1};
    glGetDoublev(GL_CURRENT_RASTER_POSITION, rasterPosition);
    glRasterPos4d(0.0, 0.0, 0.0, 1.0);
    GLint logicOp = GL_COPY;
    glGetIntegerv(GL_LOGIC_OP_MODE, &logicOp);
    glLogicOp(GL_COPY);
    glCopyPixels(0, 0, viewport[2], viewport[3], GL_COLOR);
    DiscardGLErrors();
    glLogicOp(static_cast<GLenum>(logicOp));
    glRasterPos4dv(rasterPosition);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glDrawBuffer(static_cast<GLenum>(drawBuffer));
}

// Takes a rectangle in the context's pixels with y growing downwards and without the translation,
// which GL does not apply to a scissor; callers add it themselves. Working in 64 bits leaves room
// for the sums, and the results are clamped to GL's int range at the end.
void LGLRenderer::ApplyScissor(const DoubleRect& rect)
{
    const LRenderContextInfo* context = GetActiveContext();
    if (context == nullptr)
        return;
    const IntRect& viewport = context->GetViewport();
    int64_t x = RoundHalfAway<int64_t>(rect.x);
    int64_t w = RoundHalfAway<int64_t>(rect.width);
    int64_t h = RoundHalfAway<int64_t>(rect.height);
    // GL counts scissor rows from the bottom. In a viewport 100 high, a rectangle at y 10 with
    // height 20 starts at 100 - (10 + 20) = 70.
    int64_t y = RoundHalfAway<int64_t>(static_cast<double>(viewport.height) - (rect.y + rect.height));
    // The part left of or below the origin is taken off the size while the start moves to 0, so
    // the far edge stays put: x -5 with width 20 becomes x 0 with width 15.
    if (x < 0)
        w += x;
    if (y < 0)
        h += y;
    // An empty result must let nothing through, so the scissor becomes a single pixel in the
    // column at the viewport's width, one past the last column counted from 0.
    if (w > 0 && h > 0)
        glScissor(ClampToInt(std::max<int64_t>(x, 0)), ClampToInt(std::max<int64_t>(y, 0)), ClampToInt(w),
                  ClampToInt(h));
    else
        glScissor(viewport.width, 0, 1, 1);
}

// Every change to the clip rectangle, and every borrowed scissor, ends here. The clip rectangle is
// held relative to the translation, so the two are added.
void LGLRenderer::ApplyCurrentScissor()
{
    const RenderState& state = GetCurrentState();
    ApplyScissor({state.clipRect.x + state.translation.x, state.clipRect.y + state.translation.y,
                  state.clipRect.width, state.clipRect.height});
}

void LGLRenderer::SetClipRect(const DoubleRect& clip)
{
    LRenderer::SetClipRect(clip);
    // Without an active frame only the base's state changes, as there may be no current GL context
    // to call.
    if (GetActiveContext() != nullptr)
        ApplyCurrentScissor();
}

// Moves the base's translation and the GL matrix by the same offset, which keeps the scissor,
// computed from the first, in line with the drawing, placed by the second.
void LGLRenderer::Translate(const DoublePoint& offset)
{
    LRenderer::Translate(offset);
    if (GetActiveContext() != nullptr && (offset.x != 0.0 || offset.y != 0.0))
        glTranslatef(static_cast<float>(offset.x), static_cast<float>(offset.y), 0.0f);
}

// Drops cached lists and textures, which deletes GL objects, so it has to run with the GL context
// current.
void LGLRenderer::PurgeCaches()
{
    mTextures.Purge();
    mFillLists.Purge();
    mOutlineLists.Purge();
    mSegmentLists.Purge();
    mPolylineLists.Purge();
    mRectLists.Purge();
}

void LGLRenderer::DrawText(const WString& text, const ConstRCPtr<LFont>& font, const IntPoint& position,
                           const Color& color)
{
    // A text that starts with a zero character draws nothing, even if its length is greater than
    // zero.
    if (!mFontRendererRCPtr || GetActiveContext() == nullptr || text.GetLength() == 0 || text.GetString()[0] == 0)
        return;
    SetColor(color);
    const DoublePoint pen{static_cast<double>(position.x), static_cast<double>(position.y)};
    // The glyphs are laid out from (0, 0), so the pen position goes in as a translation. The
    // opposite translation after drawing brings the state and the matrix back.
    Translate(pen);
    mFontRendererRCPtr->ProcessGlyphs(text, font, mGlyphRendererRCPtr, 0, 0.0f, kDrawTextFlags);
    mFontRendererRCPtr->GetProcessedBounds();
    Translate({-pen.x, -pen.y});
}

// The drawing weight scales only the alpha: alpha 0.5 at weight 0.5 is drawn with 0.25. Colours
// set directly with glColor4f bypass the weight.
void LGLRenderer::SetColor(const Color& color)
{
    glColor4f(color.red, color.green, color.blue, color.alpha * GetDrawingWeight());
}

void LGLRenderer::FrameRect(const IntRect& rect, const Color& color, float lineWidth)
{
    if (GetActiveContext() == nullptr)
        return;
    glLineWidth(lineWidth);
    SetColor(color);
    // The strip returns to its first corner to close the frame. A rectangle at (2, 3) sized 10 by
    // 5 runs through (12, 3), (12, 8) and (2, 8) and back to (2, 3).
    const auto [x, y, w, h] = Normalized(rect);
    glBegin(GL_LINE_STRIP);
    glVertex2d(x, y);
    glVertex2d(x + w, y);
    glVertex2d(x + w, y + h);
    glVertex2d(x, y + h);
    glVertex2d(x, y);
    glEnd();
}

// Blending draws a quad under the current matrix. Without blending the rectangle is cleared
// through the scissor, which ignores the matrix, so the translation is added by hand and the
// scissor of the clip rectangle is put back afterwards.
void LGLRenderer::FillRect(const IntRect& rect, const Color& color, bool blend)
{
    if (GetActiveContext() == nullptr)
        return;
    if (!blend) {
        // Set, not blended: a scissored clear, which knows only the clear colour.
        const DoublePoint& translation = GetCurrentState().translation;
        ApplyScissor({rect.x + translation.x, rect.y + translation.y, static_cast<double>(rect.width),
                      static_cast<double>(rect.height)});
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ApplyCurrentScissor();
        return;
    }
    SetColor(color);
    // Texturing is left off afterwards, so code that samples a texture has to turn it on itself.
    glDisable(GL_TEXTURE_2D);
    const auto [x, y, w, h] = Normalized(rect);
    glBegin(GL_QUADS);
    glVertex2d(x, y);
    glVertex2d(x + w, y);
    glVertex2d(x + w, y + h);
    glVertex2d(x, y + h);
    glEnd();
}

namespace {

// Replays the shape's list, or compiles it and replays it once. A list that cannot be
// started does not stay in the slot: the shape is drawn directly and tried again next
// time.
template <class Cache, class Shape, class Issue>
void DrawThroughList(Cache& cache, const Shape& shape, bool changed, Issue issue)
{
    // The slot is a reference into the cache, so whatever is assigned to it is what the cache
    // holds for the next draw.
    RCPtr<LGLDisplayList>& slot = cache.Lookup(shape, changed);
    if (slot) {
        slot->CallLists(0, 1);
        return;
    }
    RCPtr<LGLDisplayList> list = LGLDisplayList::Create(1);
    if (!list || list->NewList(0) != QS_S_OK) {
        slot.Reset();
        issue();
        return;
    }
    // The slot is filled before the shape is issued and not touched after that; the local pointer
    // keeps the list alive until it has been replayed.
    slot = list;
    issue();
    list->EndList();
    list->CallLists(0, 1);
}

} // namespace

// Draws the list's rectangles moved by the origin. The origin is applied to the matrix outside the
// display list, so one compiled list serves any position, while the scales and colours are fixed
// in it when it is compiled.
void LGLRenderer::FillColorRectList(const ColorRectListT<float>& list, const DoublePoint& origin, bool cache)
{
    if (GetActiveContext() == nullptr)
        return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(static_cast<float>(origin.x), static_cast<float>(origin.y), 0.0f);
    // Position and size are scaled and then rounded to whole pixels: at scale 1.5, an x of 3.2
    // gives 4.8 and so 5, and a width of 5.2 gives 7.8 and so 8. If rectangles and colours differ
    // in number, the surplus is ignored.
    auto issue = [this, &list] {
        const double sx = list.scaleX;
        const double sy = list.scaleY;
        // The first rectangle lies on top, so the last is drawn first.
        for (size_t i = std::min(list.rects.size(), list.colors.size()); i > 0; --i) {
            const FloatRect& r = list.rects[i - 1];
            Color color;
            color.SetFromARGB(list.colors[i - 1]);
            FillRect({RoundHalfAway<int32_t>(sx * r.x), RoundHalfAway<int32_t>(sy * r.y),
                      RoundHalfAway<int32_t>(sx * r.width), RoundHalfAway<int32_t>(sy * r.height)},
                     color, true);
        }
    };
    // The rectangles' colours go into the list with the weight they were drawn at, so a
    // list is made and replayed at full weight only; a lighter draw issues the
    // rectangles afresh and leaves the list as it is.
    if (cache && GetDrawingWeight() < 1.0f) {
        issue();
    } else if (cache) {
        // The flag is cleared only on this path. A change first seen at a lighter weight stays
        // marked, so the next draw at full weight still learns of it.
        const bool changed = list.changed;
        list.changed = false;
        DrawThroughList(mRectLists, list, changed, issue);
    } else {
        // An uncached draw drops any list kept earlier, so that a later cached draw cannot replay
        // an old one.
        mRectLists.Remove(RectListKey(list));
        issue();
    }
    glPopMatrix();
}

void LGLRenderer::DrawLine(const FloatPoint& from, const FloatPoint& to, const Color& color, float width)
{
    if (GetActiveContext() == nullptr)
        return;
    glLineWidth(width);
    SetColor(color);
    glBegin(GL_LINES);
    glVertex2f(from.x, from.y);
    glVertex2f(to.x, to.y);
    glEnd();
}

void LGLRenderer::DrawLineSegments(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                                   const FloatPoint& scale, bool keep)
{
    // The four methods from here on differ only in the kind they pass; the kind selects both the
    // cache and the GL primitive.
    DrawShape(ShapeKind::kSegments, shape, color, offset, scale, keep);
}

void LGLRenderer::DrawPolyline(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                               const FloatPoint& scale, bool keep)
{
    DrawShape(ShapeKind::kPolyline, shape, color, offset, scale, keep);
}

void LGLRenderer::DrawPolygon(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                              const FloatPoint& scale, bool keep)
{
    DrawShape(ShapeKind::kPolygon, shape, color, offset, scale, keep);
}

void LGLRenderer::FillPolygon(const PolylineT<float>& shape, const Color& color, const FloatPoint& offset,
                              const FloatPoint& scale, bool keep)
{
    DrawShape(ShapeKind::kFilledPolygon, shape, color, offset, scale, keep);
}

// Issues the bare geometry, without colour, offset or scale, so that a compiled list can be
// replayed with others.
void LGLRenderer::IssueShape(ShapeKind kind, const PolylineT<float>& shape)
{
    // GL takes the count as a signed int, so a larger number of points is cut to its maximum.
    const GLsizei count = static_cast<GLsizei>(std::min<size_t>(shape.points.size(), std::numeric_limits<GLsizei>::max()));
    switch (kind) {
    case ShapeKind::kSegments:
    case ShapeKind::kPolyline:
        glLineWidth(shape.lineWidth);
        // Client state is not stored in a display list; these calls act at once. glDrawArrays
        // copies the vertices into the list being compiled, so the shape's points need not outlive
        // it.
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, sizeof(FloatPoint), shape.points.data());
        // GL_LINES takes the points in pairs, so an odd last one is ignored, while GL_LINE_STRIP
        // joins each to the next.
        glDrawArrays(kind == ShapeKind::kSegments ? GL_LINES : GL_LINE_STRIP, 0, count);
        glDisableClientState(GL_VERTEX_ARRAY);
        break;
    case ShapeKind::kPolygon:
        // The strip is not closed here: the outline meets its start only if the shape repeats its
        // first point at the end.
        glBegin(GL_LINE_STRIP);
        for (const FloatPoint& p : shape.points)
            glVertex2f(p.x, p.y);
        glEnd();
        break;
    case ShapeKind::kFilledPolygon:
        CGLPolygon().Tessellate(shape);
        break;
    }
}

// Sets the transform, texturing and colour first and leaves only the geometry to IssueShape,
// either directly or through a display list. A cached shape can therefore be drawn with a new
// colour, offset, scale or weight without being compiled again.
void LGLRenderer::DrawShape(ShapeKind kind, const PolylineT<float>& shape, const Color& color,
                            const FloatPoint& offset, const FloatPoint& scale, bool keep)
{
    if (GetActiveContext() == nullptr)
        return;
    // Each kind has its own cache, because one shape may be both filled and outlined and needs a
    // separate list for each.
    PolylineListCache& cache = kind == ShapeKind::kSegments   ? mSegmentLists
                               : kind == ShapeKind::kPolyline ? mPolylineLists
                               : kind == ShapeKind::kPolygon  ? mOutlineLists
                                                              : mFillLists;
    const bool polygon = kind == ShapeKind::kPolygon || kind == ShapeKind::kFilledPolygon;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(offset.x, offset.y, 0.0f);
    // Points are scaled first and then moved: (10, 4) at scale 2 with offset (5, 5) lands on (25,
    // 13). The line width is in pixels and does not scale.
    glScalef(scale.x, scale.y, 1.0f);
    if (kind != ShapeKind::kPolygon)
        glDisable(GL_TEXTURE_2D);
    else
        glLineWidth(shape.lineWidth);
    SetColor(color);
    auto issue = [this, kind, &shape] { IssueShape(kind, shape); };
    if (keep) {
        // The flag is read before it is cleared, as both the removal of the partner's list and
        // DrawThroughList need the old value.
        const bool changed = shape.changed;
        shape.changed = false;
        // The first of a fill and an outline of one shape clears the flag for both, so
        // the other's list goes now.
        if (changed && polygon)
            (kind == ShapeKind::kPolygon ? mFillLists : mOutlineLists).Remove(ShapeKey(shape));
        DrawThroughList(cache, shape, changed, issue);
    } else {
        // An uncached draw does not clear the changed flag, so no list made from the shape's
        // earlier points may stay behind, neither this kind's nor that of the polygon's other
        // kind.
        cache.Remove(ShapeKey(shape));
        if (polygon)
            (kind == ShapeKind::kPolygon ? mFillLists : mOutlineLists).Remove(ShapeKey(shape));
        issue();
    }
    glPopMatrix();
}

void LGLRenderer::DrawBitmap(const ConstRCPtr<LBitmap>& bitmap, const IntRect& destination, int32_t resizeType)
{
    if (!bitmap)
        VERIFY_SUCCEEDED(QS_E_INVALIDARG);
    if (GetActiveContext() == nullptr)
        return;
    const IntRect& view = bitmap->GetViewRect();
    RCPtr<LGLTexture>& slot = mTextures.Lookup(bitmap, false);
    // The texture is loaded again when the slot is empty, when it has no name, or when GL no
    // longer knows the name, as after the texture was deleted elsewhere.
    if (!slot || slot->GetName() == LGLTexture::kNoName || !glIsTexture(slot->GetName())) {
        RCPtr<LGLTexture> texture(new LGLTexture());
        texture->LoadBitmap(bitmap);
        slot = texture;
    }
    LGLTexture& texture = *slot;
    // The texture's colours modulated by white: the picture as it is, at the weight.
    SetColor({1.0f, 1.0f, 1.0f, 1.0f});

    // 64-bit values keep sums such as x + w from overflowing for rectangles near the ends of the
    // int range.
    const int64_t x = destination.x, y = destination.y, w = destination.width, h = destination.height;
    const int64_t sx = view.x, sy = view.y, sw = view.width, sh = view.height;
    const LGLTexture::SRect source{static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sx + sw),
                                  static_cast<float>(sy + sh)};
    auto quad = [&](auto left, auto top, auto right, auto bottom) {
        texture.DrawQuad(source, {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                                  static_cast<float>(bottom)});
    };
    // With equal sizes, centring, tiling and fitting all come down to the same single quad, so the
    // plain case handles them.
    if (w == sw && h == sh)
        resizeType = kResizeStretch;
    switch (resizeType) {
    case kResizeStretch:
        quad(x, y, x + w, y + h);
        break;
    case kResizeCenter: {
        // A destination at x 10 and 100 wide with a picture 40 wide puts the left edge at 10 + 30
        // = 40. A picture larger than the destination sticks out on both sides, since the offset
        // turns negative.
        const int64_t left = x + (w - sw) / 2;
        const int64_t top = y + (h - sh) / 2;
        quad(left, top, left + sw, top + sh);
        break;
    }
    case kResizeTile:
        // A picture without pixels would never move the tile position on.
        if (sw <= 0 || sh <= 0)
            break;
        // Tiles are drawn whole: a width of 100 with tiles of 40 starts them at 0, 40 and 80, and
        // the last reaches 120. Only the current scissor cuts them.
        for (int64_t left = x; left < x + w; left += sw) {
            for (int64_t top = y; top < y + h; top += sh)
                quad(left, top, left + sw, top + sh);
        }
        break;
    case kResizeFit: {
        if (sw <= 0 || sh <= 0)
            break;
        // The fitted rectangle is relative to the destination's corner, so x and y are added to it
        // below.
        const FloatRect fit = UniformFitRect(static_cast<float>(w), static_cast<float>(h), static_cast<float>(sw),
                                             static_cast<float>(sh));
        const float left = static_cast<float>(x) + fit.x;
        const float top = static_cast<float>(y) + fit.y;
        quad(left, top, left + fit.width, top + fit.height);
        break;
    }
    default:
        QS_THROW(LogicError, "Invalid ResizeType passed to DrawBitmap!");
    }
}

// Copies part of an offscreen context into the active one at its own size, unscaled. The source
// must not be the context being drawn to, because GL leaves sampling a texture while drawing into
// it undefined.
Result LGLRenderer::DrawContextPart(const ConstRCPtr<LRenderContextInfo>& source, const IntPoint& destination,
                                    const IntRect& sourceRect)
{
    const LGLRenderContextInfo* gl = AsOffscreenGLContext(source);
    if (gl == nullptr)
        return QS_E_INVALIDARG;
    if (GetActiveContext() == nullptr)
        return QS_E_FAIL;
    const IntPoint size = gl->GetTextureSize();
    // Before its first frame the source has size (0, 0); the minimum of 1 keeps the divisions
    // below defined.
    const float vw = static_cast<float>(std::max(size.x, 1));
    const float vh = static_cast<float>(std::max(size.y, 1));
    const float sx = static_cast<float>(sourceRect.x), sy = static_cast<float>(sourceRect.y);
    const float sw = static_cast<float>(sourceRect.width), sh = static_cast<float>(sourceRect.height);
    const float dx = static_cast<float>(destination.x), dy = static_cast<float>(destination.y);
    // Earlier fills may have left texturing off. For a texture of 200 by 100, the source rectangle
    // (50, 20, 100, 30) gives u from 0.25 to 0.75 and v from 0.8 at the top to 0.5 at the bottom.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, gl->GetOffscreenTexture());
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The content is premultiplied (see SetBlending).
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The texture's rows run bottom-up.
    TexturedQuad(dx, dy, dx + sw, dy + sh, sx / vw, (sx + sw) / vw, (vh - sy) / vh, (vh - sy - sh) / vh);
    SetBlending();
    // Unbound again: lines and frames leave texturing on and must not sample it.
    glBindTexture(GL_TEXTURE_2D, 0);
    return QS_S_OK;
}

// Moves an offscreen context's content by the offset, in a frame of its own. With offset (0, -10)
// the picture goes up by ten rows, and the ten rows freed at the bottom become transparent.
Result LGLRenderer::DrawContext(const ConstRCPtr<LRenderContextInfo>& offscreen, const IntPoint& offset)
{
    const LGLRenderContextInfo* gl = AsOffscreenGLContext(offscreen);
    if (gl == nullptr)
        return QS_E_INVALIDARG;
    // This has to come before the texture names are read, since binding the framebuffer may remake
    // the textures.
    RenderStart(offscreen);
    // The previous content is drawn into the other texture, cleared first, so no pass
    // reads the texture it writes.
    const uint32_t previous = gl->GetOffscreenTexture();
    // After the exchange the old content is in the spare texture and the framebuffer draws into
    // the other one.
    gl->SwapTextures();
    const IntPoint size = gl->GetTextureSize();
    const DoubleRect whole{0.0, 0.0, static_cast<double>(size.x), static_cast<double>(size.y)};
    // The clip is widened to the whole texture because the scissor limits both the clear and the
    // copy; PopState takes it back.
    PushClipRect(whole, whole, {}, false);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, previous);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The source replaces the destination outright, so the premultiplied colours and alpha arrive
    // unchanged.
    glBlendFunc(GL_ONE, GL_ZERO);
    const float x = static_cast<float>(offset.x), y = static_cast<float>(offset.y);
    // The top edge samples v 1 and the bottom edge v 0, as the texture's rows run bottom-up; the
    // picture keeps its orientation.
    TexturedQuad(x, y, x + static_cast<float>(size.x), y + static_cast<float>(size.y), 0.0f, 1.0f, 1.0f, 0.0f);
    SetBlending();
    glBindTexture(GL_TEXTURE_2D, 0);
    PopState();
    RenderFinish(offscreen);
    return QS_S_OK;
}

} // namespace QS
