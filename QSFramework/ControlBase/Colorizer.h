#pragma once
// How an area is filled: one solid colour, or a linear or radial gradient between two
// colours along a line whose ends are fractions of the filled rectangle's width and
// height. Colorizers are interned: every live colorizer stands in one process-wide
// registry kept in the order of IsLess, and a request returns the registered colorizer
// with the same values, so equal fills share one object; a registered name always means
// one set of values. A colorizer leaves the registry when its last holder outside the
// registry lets it go.
//
//   RCPtr<LColorizer> red = LColorizer::Create(Color(1, 0, 0, 1), LColorizer::kSolid, Color(), 0, 0, 0, 0);
//   // red->GetName() is "*0:0xffff0000"; the same request returns the same object.
//
// Threading: the user-interface thread only; the registry has no lock.
#include <cstdint>

#include "QSFramework/ControlBase/InterningRegistry.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LColorizer : public virtual LTaggableObject {
public:
    static constexpr int32_t kSolid = 0;
    static constexpr int32_t kLinearGradient = 1;
    static constexpr int32_t kRadialGradient = 2;

    // The colorizer registered under exactly that name when its values are these; else
    // an anonymous one with these values, which takes the name; else a new one,
    // registered. Null, nothing registered, for an empty name, a name beginning with
    // "*", or a name registered with other values.
    static RCPtr<LColorizer> CreateNamed(const WString& name, const Color& color, int32_t type, const Color& endColor,
                                         float startX, float startY, float endX, float endY);
    // The registered colorizer with these values, whatever its name; otherwise a new
    // one named "*" and its text form, registered. Never null.
    static RCPtr<LColorizer> Create(const Color& color, int32_t type, const Color& endColor, float startX, float startY,
                                    float endX, float endY);

    const WString& GetName() const { return mName; }
    int32_t GetType() const { return mType; }
    const Color& GetColor() const { return mColor; }
    const Color& GetEndColor() const { return mEndColor; }
    float GetStartX() const { return mStartX; }
    float GetStartY() const { return mStartY; }
    float GetEndX() const { return mEndX; }
    float GetEndY() const { return mEndY; }

    // "type:colour", and for gradients ":end colour:start x:start y:end x:end y"; the
    // colours as hexadecimal text, the coordinates with six decimals. The name is not
    // part of it.
    WString ToString() const override;

    // The comparisons answer false for a null other.
    // Type and colour; for gradients the end colour and the points too (exact floats).
    bool HasSameValues(const LColorizer* other) const;
    // The same values and the same name (case-sensitive).
    bool IsEqual(const LColorizer* other) const;
    // The registry's order: type, packed colour, then for gradients packed end colour
    // and the points, then the name. Colours that pack alike but differ are unordered.
    bool IsLess(const LColorizer* other) const;
    bool IsLessOrEqual(const LColorizer* other) const;

    // Takes the colorizer out of the registry when only the registry still holds it.
    Result ReleaseInternalReferences() override;

    // The number of registered colorizers.
    static uint32_t GetRegisteredCount();
    static uint32_t FindInsertPosition(const LColorizer& colorizer);

private:
    friend class InterningRegistry<LColorizer>;

    // Only the creation functions make colorizers, so every one that leaves them is
    // registered. A solid colorizer stores zeros for the end colour and the points.
    LColorizer(const WString& name, int32_t type, const Color& color, const Color& endColor, float startX, float startY,
               float endX, float endY);

    void SetName(const WString& name) { mName = name; }

    WString mName;
    int32_t mType;
    Color mColor;
    Color mEndColor;
    float mStartX;
    float mStartY;
    float mEndX;
    float mEndY;
};

using ColorizerRCPtr = RCPtr<LColorizer>;
using ConstColorizerRCPtr = ConstRCPtr<LColorizer>;

} // namespace QS
