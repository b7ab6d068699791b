#pragma once
// One visual state of a control (normal, pressed, highlighted...): built from a look
// list entry, it lays out for the control's size and display scale a client area filled
// by the client part, frame pieces pinned to the edges or centred, and a text box for
// the label; it draws them per dirty rectangle and answers the colour under a point for
// transparency hit testing.
//
//   RCPtr<LLook> lookRCPtr = LLook::Create(entryRCPtr, false);
//   lookRCPtr->SetScale(1.5f);
//   lookRCPtr->SetSize(100, 40);          // client rect, frame rects, text box
//   lookRCPtr->SetLabelText(QSW("Volume"));
//   lookRCPtr->DrawClientPart(renderer, dirty);
//   lookRCPtr->DrawParts(renderer, dirty);
//   lookRCPtr->DrawLabelText(renderer, dirty, {0.0, 0.0});
//
// The renderer's origin is the control's top-left while a look draws. Skin data the
// drawing cannot honour (a label part that is a bitmap or a gradient) draws nothing and
// is reported once per look on the debug output: the paint path never throws.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Graphics/Region.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LBitmap;
class LDockedPart;
class LFont;
class LFontText;
class LLookDescriptor;
class LLookTextDescriptor;
class LNonClientList;
class LRenderer;
class LStencil;
class LVisualPart;

class LLook : public virtual LRefCountedObject {
public:
    // A look on which ApplyDescriptor has run; wrap is the label's wrap flag (the
    // control's x overflow is wrap). A null descriptor gives a look with no parts.
    static RCPtr<LLook> Create(const RCPtr<LLookDescriptor>& descriptorRCPtr, bool wrap);

    LLook();
    ~LLook() override;
    LLook(const LLook&) = delete;
    LLook& operator=(const LLook&) = delete;

    // Takes the entry's effective client part, non-client list and text; lays out again
    // for the size held. Always 0.
    int32_t ApplyDescriptor(const RCPtr<LLookDescriptor>& descriptorRCPtr, bool wrap);
    // Lays out for the control size. 1, also when the size is the one held.
    int32_t SetSize(int32_t width, int32_t height);
    // 1 when unchanged, else 0 (laid out again when a size is held).
    int32_t SetScale(float scale);
    // 1 without label text or when face, size or style changed, else 0.
    int32_t SetLabelFont(const ConstRCPtr<LFont>& fontRCPtr);
    // 1 without label text or when the text changed; 0 when equal.
    int32_t SetLabelText(const WString& text);
    // The text box for a control size, in pixels at the look's scale; all zero for a
    // look without text.
    FloatRect GetTextRect(float width, float height) const;
    // The text box's relative width and height (end factor minus start factor); zeros
    // without text.
    FloatPoint GetTextRelativeSize() const;
    // 0xAARRGGBB under a point of the look: the first frame piece that is opaque there,
    // else the bitmap part when opaque, else the client part; 0x00FFFFFF for nothing.
    uint32_t GetColorAtPoint(int32_t x, int32_t y);

    // The frame pieces in list order, each clipped to every dirty rectangle that
    // touches it. 1 when a part's drawing reported non-zero, else 0.
    virtual int32_t DrawParts(LRenderer& renderer, const LRegion& dirtyRegion);
    // The client rectangle: the bitmap part when one is put in, else the client part.
    virtual int32_t DrawClientPart(LRenderer& renderer, const LRegion& dirtyRegion);
    // The label's lines in the text part's solid colour, moved by minus the offset. 1
    // without label text, else 0.
    virtual int32_t DrawLabelText(LRenderer& renderer, const LRegion& dirtyRegion, const DoublePoint& offset);

    // Puts a bitmap into the look in place of the client part; null takes it out. 1
    // when nothing changed, else 0.
    int32_t SetBitmapPart(const RCPtr<LBitmap>& bitmapRCPtr, int32_t resizeType);
    // The label's foreground part; only its solid colour is used.
    void SetTextPart(const RCPtr<LVisualPart>& partRCPtr);

    // Where the look draws, in the control's coordinates: empty means everywhere.
    const LRegion& GetRegion() const { return mRegion; }
    void SetRegion(const LRegion& region);
    void ClearRegion() { mRegion.Clear(); }

    const RCPtr<LLookDescriptor>& GetDescriptor() const { return mDescriptorRCPtr; }
    // The entry's effective text, null without one.
    const RCPtr<LLookTextDescriptor>& GetTextDescriptor() const { return mTextDescriptorRCPtr; }
    // Null when the entry has no text.
    const RCPtr<LFontText>& GetFontText() const { return mFontTextRCPtr; }
    const IntRect& GetClientRect() const { return mClientRect; }
    const Array<IntRect>& GetFrameRects() const { return mFrameRects; }
    const RCPtrArray<LVisualPart>& GetFrameParts() const { return mFrameParts; }
    const RCPtr<LVisualPart>& GetClientPart() const { return mClientPartRCPtr; }
    const RCPtr<LVisualPart>& GetTextPart() const { return mTextPartRCPtr; }
    const RCPtr<LVisualPart>& GetBitmapPart() const { return mBitmapPartRCPtr; }
    const IntPoint& GetTextOrigin() const { return mTextOrigin; }
    IntPoint GetSize() const { return {mWidth, mHeight}; }
    float GetScale() const { return mScale; }

private:
    // Runs draw once per rectangle of the draw list that overlaps the piece and the
    // renderer's clip, inside a clip state with the origin rectangle as origin.
    template <class DrawPiece>
    void ForEachDirtyPiece(LRenderer& renderer, const LRegion& dirtyRegion, const IntRect& piece,
                           const DoubleRect& origin, const ConstRCPtr<LStencil>& stencil, DrawPiece&& draw);
    // A part that is a plain fill, drawn at the piece's size: at each dirty rectangle,
    // its fill cut to that rectangle and the piece, under the renderer's clip as it is.
    // The pixels are those of the part drawn inside a clip of that rectangle, without
    // the clip. False, with nothing drawn, where the part, the look's own region or an
    // origin off whole pixels needs the clip.
    bool FillPlainPiece(LRenderer& renderer, const LRegion& dirtyRegion, const LVisualPart& part,
                        const IntRect& piece, const FloatPoint& size) const;

    RCPtr<LLookDescriptor> mDescriptorRCPtr;
    RCPtr<LDockedPart> mClientDockedPartRCPtr;
    RCPtr<LNonClientList> mNonClientListRCPtr;
    RCPtr<LLookTextDescriptor> mTextDescriptorRCPtr;
    RCPtr<LVisualPart> mTextPartRCPtr;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    IntRect mClientRect{0, 0, 0, 0};
    Array<IntRect> mFrameRects;
    RCPtrArray<LVisualPart> mFrameParts;
    RCPtr<LVisualPart> mClientPartRCPtr;
    RCPtr<LVisualPart> mBitmapPartRCPtr;
    bool mUseBitmapPart = false;
    ConstRCPtr<LStencil> mStencil;
    RCPtr<LFontText> mFontTextRCPtr;
    IntPoint mTextOrigin{0, 0};
    LRegion mRegion;
    float mScale = 1.0f;
    // Unusable label parts are reported once per look.
    bool mReportedBitmapText = false;
    bool mReportedGradientText = false;
};

using LookRCPtr = RCPtr<LLook>;

} // namespace QS
