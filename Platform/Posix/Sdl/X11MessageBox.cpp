// The message box drawn by the platform layer: the layout and picture from the
// platform's own drawing, shown in an X window on a connection of its own.
#include "Platform/Posix/Sdl/X11MessageBox.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "Platform/InstalledFonts.h"
#include "Platform/Posix/Graphics/Utf16.h"
#include "Platform/WindowSystem.h"

// Xlib's macros (Status, None, Bool) last, so they cannot reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace Platform::Sdl {

namespace {

using Imaging::Bitmap;
using Imaging::Brush;
using Imaging::Font;
using Imaging::FontFamily;
using Imaging::Graphics;
using Imaging::PointF;
using Imaging::RectF;

// The icon field is compared with these two values and with kBoxIconError and kBoxIconWarning; a
// value that is none of the four gives a box without an icon.
constexpr uint32_t kIconQuestion = 0x20;
constexpr uint32_t kIconInformation = 0x40;

// Skin pixels at the screen's usual resolution: the box is as large as the boxes of the
// program's own skins.
constexpr float kDpi = 96.0f;
// The margin stands left and right of the content and both above and below it, so the footer
// starts at kMargin + content height + kMargin.
constexpr int32_t kMargin = 16;
constexpr int32_t kIconSize = 32;
constexpr int32_t kIconGap = 12;
// Text is wrapped to this width, so a long message reads as a paragraph, not one line
// across the screen.
constexpr float kWrapWidth = 380.0f;
// A floor for the whole box, margins included, not for its text.
constexpr int32_t kMinimumWidth = 260;
constexpr int32_t kHeadingGap = 6;
constexpr int32_t kButtonHeight = 26;
constexpr int32_t kButtonMinimumWidth = 80;
constexpr int32_t kButtonPadding = 12;
constexpr int32_t kButtonGap = 8;
constexpr int32_t kFooterPadding = 10;

// Colours are written 0xAARRGGBB. IconColor uses 0 to say there is no icon, so an icon colour must
// not be 0.
constexpr uint32_t kBodyColor = 0xFFFFFFFFu;
constexpr uint32_t kInkColor = 0xFF1E2228u;
constexpr uint32_t kFooterColor = 0xFFF0F0F0u;
constexpr uint32_t kFooterLineColor = 0xFFDCDCDCu;
constexpr uint32_t kButtonFill = 0xFFE1E1E1u;
constexpr uint32_t kButtonBorder = 0xFFADADADu;
constexpr uint32_t kHoverFill = 0xFFE5F1FBu;
constexpr uint32_t kPressedFill = 0xFFCCE4F7u;
constexpr uint32_t kAccent = 0xFF0078D7u;
constexpr uint32_t kPressedBorder = 0xFF005499u;
constexpr uint32_t kErrorColor = 0xFFD93A3Au;
constexpr uint32_t kWarningColor = 0xFFF0B400u;
constexpr uint32_t kInformationColor = 0xFF1F6FD0u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// What a picture of the buttons depends on. BoxWindow compares two of these to decide whether to
// draw again; a default one has the first button focused and nothing under the pointer.
struct ButtonState {
    size_t focused = 0;
    // None when no button is under the pointer or held.
    std::optional<size_t> hovered;
    // Set by a press and kept while the pointer is dragged away, so coming back shows the button
    // held again. It is drawn as held only while `hovered` names the same button.
    std::optional<size_t> pressed;
};

// One line ready to draw. The width is used only to size the box, not to place the line.
struct Line {
    std::u16string text;
    float width = 0.0f;
};

// The right and bottom edges are outside: a button at x 76 that is 80 wide holds 76 to 155.
bool Contains(const WindowRect& rect, int32_t x, int32_t y)
{
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

// The second unit of a UTF-16 pair; a break just before it would split one character in two.
bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// One paragraph broken into lines no wider than `width`: at spaces where a space comes
// soon enough, else within a word; the spaces where a line was broken are dropped.
void WrapParagraph(Graphics& measure, const Font& font, const std::u16string& paragraph, float width,
                   std::vector<Line>& lines)
{
    // A blank line in the text still becomes a line, so it keeps its height in the box.
    if (paragraph.empty()) {
        lines.push_back({});
        return;
    }
    // One pen position before each character and one after the last, so the width of the
    // characters from a up to b is pens[b] - pens[a].
    std::vector<double> pens;
    measure.MeasureCharacterPositions(paragraph, font, RectF{}, &pens);
    // Without a position for every unit no break can be worked out: the paragraph stays one line,
    // and its width of 0 adds nothing to the box's width.
    if (pens.size() != paragraph.size() + 1) {
        lines.push_back({paragraph, 0.0f});
        return;
    }
    const size_t count = paragraph.size();
    size_t start = 0;
    while (start < count) {
        size_t fits = start;
        std::optional<size_t> space;
        // Finds how far the line can reach and the last space within that reach. With characters
        // 10 wide and a width of 75, "aaa bbb ccc" gives fits = 7 and space = 7, so the line is
        // "aaa bbb". A space just past the last fitting character counts, as it will not be shown.
        for (size_t i = start + 1; i <= count && pens[i] - pens[start] <= width; ++i) {
            fits = i;
            if (i < count && paragraph[i] == u' ')
                space = i;
        }
        // When the rest of the paragraph fits, the spaces found on the way are ignored.
        size_t end = count;
        if (fits < count) {
            // The search starts at start + 1, so a found space lies after start and the outer loop
            // moves on.
            if (space)
                end = *space;
            else {
                // A word wider than the line goes on in the next one; a line holds at least
                // one character, and never half of a pair.
                end = std::max(fits, start + 1);
                // The whole pair stays on this line, even if that makes it slightly wider than the
                // limit.
                if (end < count && IsLowSurrogate(paragraph[end]))
                    ++end;
            }
        }
        // Trailing spaces are left out of both the text and the width, so they cannot widen the
        // box.
        size_t shown = end;
        while (shown > start && paragraph[shown - 1] == u' ')
            --shown;
        lines.push_back({paragraph.substr(start, shown - start), static_cast<float>(pens[shown] - pens[start])});
        start = end;
        // The next line starts at a word. Spaces at the very start of a paragraph are not skipped
        // here, as this runs only after a line was made.
        while (start < count && paragraph[start] == u' ')
            ++start;
    }
}

// The text's paragraphs (at line feeds, a carriage return before one dropped) wrapped.
std::vector<Line> Wrap(Graphics& measure, const Font& font, const std::u16string& text, float width)
{
    std::vector<Line> lines;
    size_t start = 0;
    for (;;) {
        const size_t feed = text.find(u'\n', start);
        // With no further line feed the length is npos, which makes substr take the rest of the
        // text.
        const size_t length = feed == std::u16string::npos ? std::u16string::npos : feed - start;
        std::u16string paragraph = text.substr(start, length);
        if (!paragraph.empty() && paragraph.back() == u'\r')
            paragraph.pop_back();
        WrapParagraph(measure, font, paragraph, width, lines);
        if (feed == std::u16string::npos)
            return lines;
        // A line feed at the very end leaves start equal to the size, where substr still gives an
        // empty string: "a\n" becomes the line "a" and an empty one.
        start = feed + 1;
    }
}

float WidestOf(const std::vector<Line>& lines)
{
    // No lines at all give 0, which Lay relies on when the caption or the text is empty.
    float widest = 0.0f;
    for (const Line& line : lines)
        widest = std::max(widest, line.width);
    return widest;
}

void FillRectF(Graphics& g, const RectF& rect, uint32_t color)
{
    g.FillRectangle(Brush::Solid(color), rect);
}

void FillRect(Graphics& g, const WindowRect& rect, uint32_t color)
{
    FillRectF(g, {static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
                  static_cast<float>(rect.height)},
              color);
}

// A frame of `thickness` pixels inside the rectangle.
void FrameRect(Graphics& g, const WindowRect& rect, int32_t thickness, uint32_t color)
{
    // The top and bottom strips take the full width and the sides only what is between them, so no
    // corner is painted twice. For an 80 by 26 button and thickness 2, the strips are 80 by 2 and
    // the sides 2 by 22.
    FillRect(g, {rect.x, rect.y, rect.width, thickness}, color);
    FillRect(g, {rect.x, rect.y + rect.height - thickness, rect.width, thickness}, color);
    FillRect(g, {rect.x, rect.y + thickness, thickness, rect.height - 2 * thickness}, color);
    FillRect(g, {rect.x + rect.width - thickness, rect.y + thickness, thickness, rect.height - 2 * thickness}, color);
}

void FillCircle(Graphics& g, float centreX, float centreY, float radius, uint32_t color)
{
    // The circle is a polygon. At the icon's radius of 15.5 its sides lie at most about 0.02
    // pixels inside the true circle, too little to be seen.
    constexpr int kSteps = 64;
    std::array<PointF, kSteps> points;
    for (int i = 0; i < kSteps; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / kSteps;
        points[static_cast<size_t>(i)] = {static_cast<float>(centreX + radius * std::cos(angle)),
                                          static_cast<float>(centreY + radius * std::sin(angle))};
    }
    Imaging::Path path;
    path.AddPolygon(points);
    g.FillPath(Brush::Solid(color), path);
}

// The box's layout, made once, and its picture in any state of its buttons.
class BoxPainter {
public:
    // Null when no font can be had.
    static std::unique_ptr<BoxPainter> Make(const MessageBoxContent& content)
    {
        // The size stays at 10 points unless the system's font face sets another.
        std::string familyName;
        float sizePoints = 10.0f;
        int32_t style = 0;
        GetSystemFontFace(&familyName, &sizePoints, &style);
        // A family that cannot be had under the system's name is replaced by DejaVu Sans; only
        // when that fails too is there no painter.
        std::unique_ptr<FontFamily> family = FontFamily::FromName(Imaging::Utf8ToUtf16(familyName), nullptr);
        if (!family)
            family = FontFamily::FromName(u"DejaVu Sans", nullptr);
        if (!family)
            return nullptr;
        // The constructor is private, so make_unique cannot reach it. A painter is handed out only
        // after Lay succeeded, which is why Paint uses the fonts and the measuring surface without
        // checking them.
        auto painter = std::unique_ptr<BoxPainter>(new BoxPainter(content, std::move(family), sizePoints));
        if (!painter->Lay())
            return nullptr;
        return painter;
    }

    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    const std::vector<WindowRect>& Buttons() const { return mButtons; }

    // The index is the same as in the content's button list. The gaps between buttons and the rest
    // of the box give none.
    std::optional<size_t> ButtonAt(int32_t x, int32_t y) const
    {
        for (size_t i = 0; i < mButtons.size(); ++i) {
            if (Contains(mButtons[i], x, y))
                return i;
        }
        return std::nullopt;
    }

    // Draws the whole box anew into a fresh bitmap and leaves the painter unchanged, so it can be
    // called for any state in any order. Null when the bitmap or its drawing surface cannot be
    // made.
    std::unique_ptr<Bitmap> Paint(const ButtonState& state) const
    {
        std::unique_ptr<Bitmap> bitmap = Bitmap::Create(mWidth, mHeight, nullptr);
        if (!bitmap)
            return nullptr;
        std::unique_ptr<Graphics> g = Graphics::FromBitmap(*bitmap, nullptr);
        if (!g)
            return nullptr;
        g->SetTextRenderingHint(Imaging::TextRenderingHint::AntiAliasGridFit);
        g->Clear(kBodyColor);
        PaintIcon(*g);
        float y = static_cast<float>(mTextTop);
        // The lines were broken by Wrap, so the rectangle only carries the top-left corner and no
        // size.
        for (const Line& line : mHeading) {
            g->DrawString(line.text, *mHeadingFont, RectF{static_cast<float>(mTextLeft), y, 0, 0},
                          Brush::Solid(kInkColor));
            y += mHeadingLineHeight;
        }
        // Must match the gap Lay counted into the text's height, or the text would run out of its
        // place above the footer.
        if (!mHeading.empty())
            y += kHeadingGap;
        for (const Line& line : mLines) {
            g->DrawString(line.text, *mTextFont, RectF{static_cast<float>(mTextLeft), y, 0, 0},
                          Brush::Solid(kInkColor));
            y += mLineHeight;
        }
        // The footer goes over the body colour, its line over the footer's top row, and the
        // buttons over both.
        FillRect(*g, {0, mFooterTop, mWidth, mHeight - mFooterTop}, kFooterColor);
        FillRect(*g, {0, mFooterTop, mWidth, 1}, kFooterLineColor);
        for (size_t i = 0; i < mButtons.size(); ++i)
            PaintButton(*g, i, state);
        // The drawing must be finished before the bitmap is handed on, as its pixels are read
        // next.
        g->Flush(Imaging::FlushIntention::Sync);
        return bitmap;
    }

private:
    BoxPainter(const MessageBoxContent& content, std::unique_ptr<FontFamily> family, float sizePoints)
        : mContent(content), mFamily(std::move(family)), mSizePoints(sizePoints)
    {
    }

    // Makes the fonts, wraps the texts and fixes every position once; the buttons' state never
    // moves anything. False when a font or the measuring surface cannot be made.
    bool Lay()
    {
        mTextFont = Font::Create(*mFamily, mSizePoints, 0, Imaging::Unit::Point, nullptr);
        mHeadingFont = Font::Create(*mFamily, mSizePoints + 1.0f, 1, Imaging::Unit::Point, nullptr);
        mGlyphFont = Font::Create(*mFamily, 18.0f, 1, Imaging::Unit::Point, nullptr);
        // Text is measured through a Graphics, and that needs a bitmap. One pixel is enough, as
        // nothing is drawn on it.
        mMeasureTarget = Bitmap::Create(1, 1, nullptr);
        if (!mTextFont || !mHeadingFont || !mGlyphFont || !mMeasureTarget)
            return false;
        mMeasure = Graphics::FromBitmap(*mMeasureTarget, nullptr);
        if (!mMeasure)
            return false;
        // Rounded up to whole pixels, so that successive lines start on a whole pixel and do not
        // overlap.
        mLineHeight = std::ceil(mTextFont->GetHeight(kDpi));
        mHeadingLineHeight = std::ceil(mHeadingFont->GetHeight(kDpi));
        // An empty caption or text is skipped here because Wrap would turn it into one empty line
        // that takes up height.
        if (!mContent.caption.empty())
            mHeading = Wrap(*mMeasure, *mHeadingFont, mContent.caption, kWrapWidth);
        if (!mContent.text.empty())
            mLines = Wrap(*mMeasure, *mTextFont, mContent.text, kWrapWidth);

        const bool hasIcon = IconColor() != 0;
        // 16 + 32 + 12 = 60 with an icon, 16 without one.
        mTextLeft = kMargin + (hasIcon ? kIconSize + kIconGap : 0);
        const int32_t textWidth = static_cast<int32_t>(std::ceil(std::max(WidestOf(mHeading), WidestOf(mLines))));
        const float textHeight = static_cast<float>(mHeading.size()) * mHeadingLineHeight +
                                 (mHeading.empty() ? 0.0f : static_cast<float>(kHeadingGap)) +
                                 static_cast<float>(mLines.size()) * mLineHeight;
        const int32_t contentHeight = std::max(hasIcon ? kIconSize : 0, static_cast<int32_t>(std::ceil(textHeight)));
        // Text shorter than the icon stands at its middle.
        mTextTop = kMargin + (contentHeight - static_cast<int32_t>(std::ceil(textHeight))) / 2;
        mFooterTop = kMargin + contentHeight + kMargin;

        int32_t buttonsWidth = 0;
        std::vector<int32_t> widths;
        // A button is as wide as its label and padding, but not under the minimum: a label of 20
        // gives 44, so 80 is taken. The gap is added before each button but the first, so two such
        // buttons take 80 + 8 + 80 = 168.
        for (const MessageBoxButton& button : mContent.buttons) {
            std::vector<double> pens;
            mMeasure->MeasureCharacterPositions(button.label, *mTextFont, RectF{}, &pens);
            const int32_t label = pens.empty() ? 0 : static_cast<int32_t>(std::ceil(pens.back()));
            widths.push_back(std::max(kButtonMinimumWidth, label + 2 * kButtonPadding));
            buttonsWidth += widths.back() + (widths.size() > 1 ? kButtonGap : 0);
        }
        // The widest of the text, the row of buttons and the minimum. With the 168 wide row and a
        // short text that is 260; the row then starts at 260 - 16 - 168 = 76 and its second button
        // at 164, which ends at 244, one margin from the edge.
        mWidth = std::max({mTextLeft + textWidth + kMargin, buttonsWidth + 2 * kMargin, kMinimumWidth});
        mHeight = mFooterTop + kButtonHeight + 2 * kFooterPadding;
        // The buttons stand at the right, in their order.
        int32_t x = mWidth - kMargin - buttonsWidth;
        for (const int32_t width : widths) {
            mButtons.push_back({x, mFooterTop + kFooterPadding, width, kButtonHeight});
            x += width + kButtonGap;
        }
        return true;
    }

    // Also decides whether there is an icon at all: Lay keeps room for one and PaintIcon draws one
    // only when this is not 0.
    uint32_t IconColor() const
    {
        switch (mContent.icon) {
        case kBoxIconError: return kErrorColor;
        case kBoxIconWarning: return kWarningColor;
        case kIconQuestion:
        case kIconInformation: return kInformationColor;
        default: return 0;
        }
    }

    void PaintIcon(Graphics& g) const
    {
        const uint32_t color = IconColor();
        if (color == 0)
            return;
        g.SetSmoothingMode(Imaging::SmoothingMode::AntiAlias);
        // The shapes below are given in the icon's own 32 by 32 square; this moves them to the
        // margin, so its centre (16, 16) falls on (32, 32) in the box.
        g.TranslateTransform(static_cast<float>(kMargin), static_cast<float>(kMargin), Imaging::MatrixOrder::Prepend);
        switch (mContent.icon) {
        case kBoxIconError:
            // A radius of 15.5 about 16 leaves half a pixel free at each side of the square for
            // the smoothed edge.
            FillCircle(g, 16.0f, 16.0f, 15.5f, color);
            g.DrawLine({kWhite, 3.0f}, {10.5f, 10.5f}, {21.5f, 21.5f});
            g.DrawLine({kWhite, 3.0f}, {21.5f, 10.5f}, {10.5f, 21.5f});
            break;
        case kBoxIconWarning: {
            const PointF triangle[] = {{16.0f, 1.5f}, {31.0f, 29.5f}, {1.0f, 29.5f}};
            Imaging::Path path;
            path.AddPolygon(triangle);
            g.FillPath(Brush::Solid(color), path);
            FillRectF(g, {14.5f, 10.0f, 3.0f, 11.0f}, kBlack);
            FillRectF(g, {14.5f, 23.5f, 3.0f, 3.0f}, kBlack);
            break;
        }
        case kIconInformation:
            FillCircle(g, 16.0f, 16.0f, 15.5f, color);
            FillRectF(g, {14.5f, 7.5f, 3.0f, 3.0f}, kWhite);
            FillRectF(g, {14.5f, 13.0f, 3.0f, 12.0f}, kWhite);
            break;
        // Only the question icon gets here, since an unknown icon has no colour and returned
        // above.
        default: {
            FillCircle(g, 16.0f, 16.0f, 15.5f, color);
            std::vector<double> pens;
            mMeasure->MeasureCharacterPositions(u"?", *mGlyphFont, RectF{}, &pens);
            // Half of the measured width and height is taken off the centre, so the mark stands in
            // the middle whatever font was found.
            const float width = pens.empty() ? 0.0f : static_cast<float>(pens.back());
            const float height = mGlyphFont->GetHeight(kDpi);
            g.DrawString(u"?", *mGlyphFont, RectF{16.0f - width / 2.0f, 16.0f - height / 2.0f, 0, 0},
                         Brush::Solid(kWhite));
            break;
        }
        }
        // The text, footer and buttons that Paint draws afterwards use box coordinates and plain
        // edges, so both settings must be put back.
        g.ResetTransform();
        g.SetSmoothingMode(Imaging::SmoothingMode::HighSpeed);
    }

    void PaintButton(Graphics& g, size_t index, const ButtonState& state) const
    {
        const WindowRect& rect = mButtons[index];
        // An empty optional equals no index, so with nothing held or under the pointer these are
        // false.
        const bool pressed = state.pressed == index && state.hovered == index;
        const bool hovered = state.hovered == index;
        const bool focused = state.focused == index;
        FillRect(g, rect, pressed ? kPressedFill : hovered ? kHoverFill : kButtonFill);
        // The held look wins over the focus: its frame is one pixel even on the focused button,
        // which otherwise has two.
        if (pressed)
            FrameRect(g, rect, 1, kPressedBorder);
        else
            FrameRect(g, rect, focused ? 2 : 1, focused || hovered ? kAccent : kButtonBorder);
        const std::u16string& label = mContent.buttons[index].label;
        std::vector<double> pens;
        mMeasure->MeasureCharacterPositions(label, *mTextFont, RectF{}, &pens);
        const float width = pens.empty() ? 0.0f : static_cast<float>(pens.back());
        // Rounded so that the label starts on a whole pixel: a button at 76, 80 wide, with a label
        // of 21 gives 105.5, which becomes 106.
        const float x = std::round(static_cast<float>(rect.x) + (static_cast<float>(rect.width) - width) / 2.0f);
        const float y = std::round(static_cast<float>(rect.y) + (static_cast<float>(rect.height) - mLineHeight) / 2.0f);
        g.DrawString(label, *mTextFont, RectF{x, y, 0, 0}, Brush::Solid(kBlack));
    }

    // Not a copy: the caller's content must outlive the painter, which reads the icon and the
    // labels at each Paint.
    const MessageBoxContent& mContent;
    std::unique_ptr<FontFamily> mFamily;
    float mSizePoints = 10.0f;
    std::unique_ptr<Font> mTextFont;
    std::unique_ptr<Font> mHeadingFont;
    std::unique_ptr<Font> mGlyphFont;
    // Declared before the Graphics made on it, so it is destroyed after it.
    std::unique_ptr<Bitmap> mMeasureTarget;
    std::unique_ptr<Graphics> mMeasure;
    float mLineHeight = 0.0f;
    float mHeadingLineHeight = 0.0f;
    std::vector<Line> mHeading;
    std::vector<Line> mLines;
    int32_t mTextLeft = 0;
    int32_t mTextTop = 0;
    int32_t mFooterTop = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // One rectangle for each entry of the content's buttons, in the same order; painting, hit
    // testing and answers share the index.
    std::vector<WindowRect> mButtons;
};

// Stands in for Xlib's default handler, which prints the error and ends the process.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Requests that may name a window that went away meanwhile (the owner, or the box
// itself before it can take the focus): their errors end nothing. Errors of the other
// connections in the process while this stands are let pass too, as for any such
// scope of the window system.
class IgnoredErrors {
public:
    // The handler belongs to the whole process, not to one connection, so the one before it is
    // kept to be put back. Scopes must end in the reverse order of their start, as local objects
    // do.
    explicit IgnoredErrors(Display* display) : mDisplay(display), mPrevious(XSetErrorHandler(IgnoreErrors)) {}
    ~IgnoredErrors()
    {
        // Errors arrive later than the requests that caused them. Waiting for the server here lets
        // them reach the ignoring handler; restoring first would hand them to the previous one.
        XSync(mDisplay, False);
        XSetErrorHandler(mPrevious);
    }
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

private:
    Display* mDisplay;
    XErrorHandler mPrevious;
};

// The bits of an 8-bit channel put where a true-colour visual's mask wants them.
unsigned long Channel(uint32_t value, unsigned long mask)
{
    // With no bit set the search for the lowest one would not end.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    // For the mask 0xF800 the shift is 11 and there are 5 bits: 0xFF becomes 255 >> 3 = 31, and 31
    // << 11 is 0xF800 again. A 10-bit channel takes 255 << 2 = 1020 instead.
    int bits = 0;
    while (((mask >> (shift + bits)) & 1u) != 0)
        ++bits;
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8)
                                           : static_cast<unsigned long>(value) >> (8 - bits);
    return (scaled << shift) & mask;
}

// The box's window and the state of its buttons, on its own connection.
class BoxWindow {
public:
    // Owns neither the connection nor the painter and content it refers to; all three must outlast
    // it.
    BoxWindow(Display* display, const BoxPainter& painter, const MessageBoxContent& content)
        : mDisplay(display), mPainter(painter), mContent(content)
    {
    }

    ~BoxWindow()
    {
        // Each member is checked because Create can fail at any step and leave the later ones
        // unset. This also frees the pixels attached to the image.
        if (mImage != nullptr)
            XDestroyImage(mImage);
        if (mGc != nullptr)
            XFreeGC(mDisplay, mGc);
        if (mWindow != 0)
            XDestroyWindow(mDisplay, mWindow);
        // Sends the requests above and waits until the server has carried them out, so the box is
        // off the screen when the caller goes on.
        XSync(mDisplay, False);
    }
    BoxWindow(const BoxWindow&) = delete;
    BoxWindow& operator=(const BoxWindow&) = delete;

    // Places and makes the window, unmapped, with its first picture ready. False leaves whatever
    // was made to the destructor.
    bool Create(unsigned long owner, const std::string& className)
    {
        const int screen = DefaultScreen(mDisplay);
        mVisual = DefaultVisual(mDisplay, screen);
        // Render builds each pixel from the visual's colour masks, which only works for a
        // true-colour visual; others use a colour table.
        if (mVisual->c_class != TrueColor)
            return false;
        const Window root = RootWindow(mDisplay, screen);
        const int32_t width = mPainter.Width();
        const int32_t height = mPainter.Height();
        // The middle of the screen, kept when there is no owner or it cannot be found.
        int32_t x = (DisplayWidth(mDisplay, screen) - width) / 2;
        int32_t y = (DisplayHeight(mDisplay, screen) - height) / 2;
        if (owner != 0) {
            // Over the middle of its owner, as far as the screen lets it.
            IgnoredErrors ignored(mDisplay);
            XWindowAttributes attributes;
            Window child = 0;
            int ownerX = 0;
            int ownerY = 0;
            if (XGetWindowAttributes(mDisplay, owner, &attributes) &&
                XTranslateCoordinates(mDisplay, owner, root, 0, 0, &ownerX, &ownerY, &child)) {
                // An owner at x 100 that is 800 wide and a box of 260 give 100 + 270 = 370.
                x = ownerX + (attributes.width - width) / 2;
                y = ownerY + (attributes.height - height) / 2;
            } else {
                // An owner that is gone is dropped altogether, so Describe does not name it as the
                // window the box belongs to.
                owner = 0;
            }
        }
        // The inner max keeps the upper bound from falling below 0, which clamp does not allow; a
        // box larger than the screen then starts at 0 and shows its top-left part.
        x = std::clamp(x, 0, std::max(0, DisplayWidth(mDisplay, screen) - width));
        y = std::clamp(y, 0, std::max(0, DisplayHeight(mDisplay, screen) - height));

        XSetWindowAttributes attributes{};
        attributes.background_pixel = WhitePixel(mDisplay, screen);
        // What Handle works from: StructureNotifyMask brings MapNotify and DestroyNotify. The
        // window manager's ClientMessage comes without being asked for in the mask.
        attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                LeaveWindowMask | StructureNotifyMask;
        mWindow = XCreateWindow(mDisplay, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        if (mWindow == 0)
            return false;
        // Done before the window is mapped, because a window manager reads these properties when
        // it first sees the window.
        Describe(owner, className, x, y);
        mGc = XCreateGC(mDisplay, mWindow, 0, nullptr);
        // Made without pixels first: given 0 bytes per line, Xlib works out the row length for
        // this depth, and the buffer is then allocated to fit it.
        mImage = XCreateImage(mDisplay, mVisual, static_cast<unsigned>(DefaultDepth(mDisplay, screen)), ZPixmap, 0,
                              nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (mGc == nullptr || mImage == nullptr)
            return false;
        // XDestroyImage frees the pixels with free().
        mImage->data =
            static_cast<char*>(std::calloc(static_cast<size_t>(mImage->bytes_per_line), static_cast<size_t>(height)));
        if (mImage->data == nullptr)
            return false;
        // The picture must be in the image before the window is mapped, as the first Expose only
        // copies from it.
        return Render();
    }

    // Shows the box and takes events until it is answered.
    int32_t Run()
    {
        // Asked before the box is mapped, since afterwards the box itself may have the focus.
        Window previousFocus = None;
        int previousRevert = RevertToPointerRoot;
        XGetInputFocus(mDisplay, &previousFocus, &previousRevert);
        XMapRaised(mDisplay, mWindow);
        std::optional<int32_t> answer;
        // XNextEvent sends what is waiting and then blocks, so the calling thread stays here until
        // Handle gives an answer.
        while (!answer) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (event.xany.window != mWindow)
                continue;
            answer = Handle(event);
        }
        // The keyboard goes back where it was when nobody else took it meanwhile; a
        // window manager gives it on by itself.
        IgnoredErrors ignored(mDisplay);
        Window focus = None;
        int revert = RevertToPointerRoot;
        XGetInputFocus(mDisplay, &focus, &revert);
        // The window still exists here; the destructor removes it later. The earlier focus window
        // may be gone by now, which is why the errors are ignored.
        if (focus == mWindow && previousFocus != None)
            XSetInputFocus(mDisplay, previousFocus, previousRevert, CurrentTime);
        return *answer;
    }

private:
    void Describe(unsigned long owner, const std::string& className, int32_t x, int32_t y)
    {
        const std::string caption = Imaging::Utf16ToUtf8(mContent.caption);
        const Atom utf8 = XInternAtom(mDisplay, "UTF8_STRING", False);
        // WM_NAME as Latin-1 where the caption is, else as UTF-8 (which managers read
        // from _NET_WM_NAME anyway).
        XTextProperty name{};
        char* list[] = {const_cast<char*>(caption.c_str())};
        // The function returns a negative number on failure and a positive one when some
        // characters could not be converted. The property is usable in the second case too, hence
        // >= and not ==.
        if (Xutf8TextListToTextProperty(mDisplay, list, 1, XStdICCTextStyle, &name) >= Success) {
            XSetWMName(mDisplay, mWindow, &name);
            XFree(name.value);
        }
        // The size is in bytes and leaves out the closing zero, as properties carry their own
        // length.
        XChangeProperty(mDisplay, mWindow, XInternAtom(mDisplay, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));

        XClassHint classHint{};
        // A writable copy, because the hint's fields are plain char pointers; it has to live until
        // XSetClassHint has read it.
        std::string classText = className.empty() ? std::string("MessageBox") : className;
        classHint.res_name = classText.data();
        classHint.res_class = classText.data();
        XSetClassHint(mDisplay, mWindow, &classHint);

        // Its own size, not the user's to change; where it was placed.
        XSizeHints* size = XAllocSizeHints();
        if (size != nullptr) {
            size->flags = PPosition | USPosition | PMinSize | PMaxSize;
            size->x = x;
            size->y = y;
            // Equal least and greatest sizes tell the window manager that the box cannot be
            // resized, which the fixed layout and image depend on.
            size->min_width = size->max_width = mPainter.Width();
            size->min_height = size->max_height = mPainter.Height();
            XSetWMNormalHints(mDisplay, mWindow, size);
            XFree(size);
        }
        XWMHints* hints = XAllocWMHints();
        if (hints != nullptr) {
            hints->flags = InputHint | StateHint;
            // Tells the window manager that the box wants the keyboard given to it.
            hints->input = True;
            hints->initial_state = NormalState;
            XSetWMHints(mDisplay, mWindow, hints);
            XFree(hints);
        }
        // By taking part in this protocol the box gets a message when its close button is used,
        // which Handle answers as cancel; otherwise a window manager may simply cut the
        // connection.
        mDeleteWindow = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
        mProtocols = XInternAtom(mDisplay, "WM_PROTOCOLS", False);
        XSetWMProtocols(mDisplay, mWindow, &mDeleteWindow, 1);

        // Xlib takes 32-bit property values as an array of long, even where long has 64 bits. Atom
        // has that size, and the process id below is made a long for the same reason.
        const Atom dialog = XInternAtom(mDisplay, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(mDisplay, mWindow, XInternAtom(mDisplay, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
        const long pid = static_cast<long>(::getpid());
        XChangeProperty(mDisplay, mWindow, XInternAtom(mDisplay, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        if (owner != 0) {
            XSetTransientForHint(mDisplay, mWindow, owner);
            // Written straight into the property, which is right only while the window is
            // unmapped; once it is mapped, state changes go through the window manager.
            const Atom modal = XInternAtom(mDisplay, "_NET_WM_STATE_MODAL", False);
            XChangeProperty(mDisplay, mWindow, XInternAtom(mDisplay, "_NET_WM_STATE", False), XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&modal), 1);
        }
    }

    // The picture of the state into the window's image.
    bool Render()
    {
        // Draws mState, so a new state must be stored before the call. When no picture can be made
        // the image keeps its old pixels.
        std::unique_ptr<Bitmap> picture = mPainter.Paint(mState);
        if (!picture)
            return false;
        const std::vector<uint32_t> pixels = picture->ToArgbPixels();
        const int32_t width = mPainter.Width();
        for (int32_t y = 0; y < mPainter.Height(); ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t argb =
                    pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                // XPutPixel takes care of the image's depth and byte order. The alpha byte is
                // dropped, as the body colour already fills the whole picture.
                XPutPixel(mImage, x, y,
                          Channel((argb >> 16) & 0xFFu, mVisual->red_mask) |
                              Channel((argb >> 8) & 0xFFu, mVisual->green_mask) |
                              Channel(argb & 0xFFu, mVisual->blue_mask));
            }
        }
        return true;
    }

    void Show(int x, int y, int width, int height)
    {
        // The image has the window's size, so the same rectangle is source and target. Nothing is
        // drawn anew, which makes an Expose cheap.
        XPutImage(mDisplay, mWindow, mGc, mImage, x, y, x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        XFlush(mDisplay);
    }

    void Change(const ButtonState& state)
    {
        // Pointer motion within one button comes here at every step and changes nothing; leaving
        // early saves a full repaint and upload.
        if (state.focused == mState.focused && state.hovered == mState.hovered && state.pressed == mState.pressed)
            return;
        mState = state;
        Render();
        Show(0, 0, mPainter.Width(), mPainter.Height());
    }

    void TakeFocus()
    {
        IgnoredErrors ignored(mDisplay);
        XWindowAttributes attributes;
        // The server refuses the focus to a window that is not viewable. The window can still
        // vanish between the check and the request, so errors are ignored as well.
        if (XGetWindowAttributes(mDisplay, mWindow, &attributes) && attributes.map_state == IsViewable)
            XSetInputFocus(mDisplay, mWindow, RevertToPointerRoot, CurrentTime);
    }

    int32_t AnswerOf(size_t button) const { return mContent.buttons[button].answer; }

    // Works on a copy of the state and returns the answer as soon as there is one; otherwise
    // Change at the end stores and shows what differs.
    std::optional<int32_t> Handle(XEvent& event)
    {
        // At least 1, as RunX11MessageBox turns away content without buttons; the remainders and
        // count - 1 below need that.
        const size_t count = mContent.buttons.size();
        ButtonState next = mState;
        switch (event.type) {
        case Expose:
            Show(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
            break;
        case MapNotify:
            // Without a window manager nobody else gives the box the keyboard.
            TakeFocus();
            break;
        case KeyPress: {
            // Index 0 gives the key without its shifted meaning, so Shift+Tab may come as plain
            // Tab, and the shift state is looked at separately.
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            const bool shift = (event.xkey.state & ShiftMask) != 0;
            switch (key) {
            case XK_Return:
            case XK_KP_Enter:
            case XK_space:
                return AnswerOf(mState.focused);
            case XK_Escape:
                return AnswerOf(mContent.cancelButton);
            case XK_Tab:
            case XK_ISO_Left_Tab:
                // Tab goes round. Backwards, count is added first because the index is unsigned:
                // from 0 of 3 buttons, (0 + 3 - 1) % 3 = 2.
                next.focused = (shift || key == XK_ISO_Left_Tab) ? (mState.focused + count - 1) % count
                                                                 : (mState.focused + 1) % count;
                break;
            case XK_Right:
            case XK_Down:
                // The arrow keys stop at the first and last button instead of going round.
                next.focused = std::min(mState.focused + 1, count - 1);
                break;
            case XK_Left:
            case XK_Up:
                next.focused = mState.focused > 0 ? mState.focused - 1 : 0;
                break;
            default:
                break;
            }
            break;
        }
        case ButtonPress:
            if (event.xbutton.button == Button1) {
                // The button under the press is also taken as hovered, so it shows as held at
                // once, even if no motion was reported before. A press beside the buttons leaves
                // the focus where it was.
                next.hovered = mPainter.ButtonAt(event.xbutton.x, event.xbutton.y);
                next.pressed = next.hovered;
                if (next.pressed)
                    next.focused = *next.pressed;
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1) {
                // While a mouse button is down the server sends the pointer's events to this
                // window, so the release arrives even from outside it, where no button is found.
                const std::optional<size_t> under = mPainter.ButtonAt(event.xbutton.x, event.xbutton.y);
                // A press moved off its button before the release answers nothing.
                if (under && under == mState.pressed)
                    return AnswerOf(*under);
                next.pressed.reset();
                next.hovered = under;
            }
            break;
        case MotionNotify:
            // `pressed` is left as it is, so dragging off a held button and back again shows it
            // held again.
            next.hovered = mPainter.ButtonAt(event.xmotion.x, event.xmotion.y);
            break;
        case LeaveNotify:
            next.hovered.reset();
            break;
        case ClientMessage:
            if (event.xclient.message_type == mProtocols && static_cast<Atom>(event.xclient.data.l[0]) == mDeleteWindow)
                return AnswerOf(mContent.cancelButton);
            break;
        case DestroyNotify:
            // Without its window no further input can come, so the loop has to end here, with the
            // cancel answer.
            return AnswerOf(mContent.cancelButton);
        default:
            break;
        }
        Change(next);
        return std::nullopt;
    }

    Display* mDisplay;
    const BoxPainter& mPainter;
    const MessageBoxContent& mContent;
    Visual* mVisual = nullptr;
    Window mWindow = 0;
    GC mGc = nullptr;
    XImage* mImage = nullptr;
    Atom mDeleteWindow = None;
    Atom mProtocols = None;
    // The state the image shows; Change replaces it.
    ButtonState mState;
};

} // namespace

MessageBoxContent MessageBoxContent::ForStyle(const std::u16string& caption, const std::u16string& text,
                                              uint32_t style)
{
    MessageBoxContent content;
    content.caption = caption;
    content.text = text;
    content.icon = style & kBoxIconMask;
    // The low four bits choose the set of buttons, separately from the icon bits. The order of the
    // list is the order on the screen, and cancelButton is an index into it, used for Escape and
    // for closing the window.
    switch (style & 0xFu) {
    case kBoxOkCancel:
        content.buttons = {{kBoxAnswerOk, u"OK"}, {kBoxAnswerCancel, u"Cancel"}};
        content.cancelButton = 1;
        break;
    case kBoxYesNoCancel:
        content.buttons = {{kBoxAnswerYes, u"Yes"}, {kBoxAnswerNo, u"No"}, {kBoxAnswerCancel, u"Cancel"}};
        content.cancelButton = 2;
        break;
    case kBoxYesNo:
        content.buttons = {{kBoxAnswerYes, u"Yes"}, {kBoxAnswerNo, u"No"}};
        // There is no cancel button in this set, so Escape and closing answer No.
        content.cancelButton = 1;
        break;
    // Any other set becomes a single OK, which is then also the answer to Escape and closing.
    default:
        content.buttons = {{kBoxAnswerOk, u"OK"}};
        content.cancelButton = 0;
        break;
    }
    return content;
}

// Draws the box as it first appears, with no X connection involved. Without a font the image stays
// null and the button list empty.
MessageBoxPicture DrawMessageBox(const MessageBoxContent& content)
{
    MessageBoxPicture picture;
    if (const std::unique_ptr<BoxPainter> painter = BoxPainter::Make(content)) {
        picture.image = painter->Paint(ButtonState{});
        picture.buttons = painter->Buttons();
    }
    return picture;
}

// Shows the box and blocks until it is answered. An empty result means that it could not be shown,
// for lack of usable content, a font, a connection or a window; MessageBox then writes the text to
// the error stream.
std::optional<int32_t> RunX11MessageBox(_XDisplay* sameServerAs, unsigned long ownerWindow,
                                        const std::string& className, const MessageBoxContent& content)
{
    // Checked once here, because the focus arithmetic and the cancel answer index the buttons
    // without checking.
    if (content.buttons.empty() || content.cancelButton >= content.buttons.size())
        return std::nullopt;
    const std::unique_ptr<BoxPainter> painter = BoxPainter::Make(content);
    if (!painter)
        return std::nullopt;
    // Opened by the name of the given connection, so the box comes up on the same server; a null
    // name makes Xlib use the DISPLAY variable. With a connection of its own, the box's loop takes
    // no events meant for SDL.
    Display* display = XOpenDisplay(sameServerAs != nullptr ? DisplayString(sameServerAs) : nullptr);
    if (display == nullptr)
        return std::nullopt;
    std::optional<int32_t> answer;
    {
        // The inner scope ends before XCloseDisplay, because the window's destructor still sends
        // requests on this connection.
        BoxWindow window(display, *painter, content);
        if (window.Create(ownerWindow, className))
            answer = window.Run();
    }
    XCloseDisplay(display);
    return answer;
}

} // namespace Platform::Sdl
