/*
 * Compares two descriptor trees field by field and describes the first difference as a path with
 * both values, or gives an empty string when there is none. Each public overload starts a fresh
 * Walk at its own level of the tree. The comparison methods return false at a difference, and the
 * chains of && and || stop there and carry the false upwards, so nothing overwrites the stored
 * text. Step objects lengthen the shared path on the way down and shorten it on the way back.
 */
#include "tests/Support/DescriptorCompare.h"

#include <sstream>
#include <string>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlIdentifier.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/SkinIdentifier.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"

namespace TestSupport {

using namespace QS;

namespace {

// The quotes keep an empty string visible in a message, as in "" != "Arial".
std::string Text(const WString& value) { return '"' + std::string(value.ToUtf8().GetString()) + '"'; }
// On an exact match a plain function wins over the template below, so a bool reads true or false
// and not 1 or 0.
std::string Text(bool value) { return value ? "true" : "false"; }
template <class Number>
std::string Text(Number value)
{
    std::ostringstream out;
    // Nine significant digits tell any two different floats apart. With the stream's default of
    // six, 0.1f and the next float above it would both print as 0.1.
    out.precision(9);
    // The unary plus promotes a byte-sized integer to int, so 65 prints as 65 and not as the
    // letter A.
    out << +value;
    return out.str();
}

// Walks two trees side by side; the first difference stops the walk and is kept with
// the path that leads to it.
class Walk {
public:
    // Empty for as long as no difference was found; Run hands it out as the result.
    std::string difference;

    // One step down the path for the life of the object.
    class Step {
    public:
        // Remembers the path's length before adding to it. Names are joined by a dot, except at
        // the start and before an index: "font" below "skins[0]" gives "skins[0].font", while
        // "[1]" below "children" gives "children[1]".
        Step(Walk& walk, const std::string& name) : mWalk(walk), mLength(walk.mPath.size())
        {
            // An empty name leaves the path alone, for callers that have already added an index
            // step. The test must also come before front(), which is undefined on an empty string.
            if (name.empty())
                return;
            if (!walk.mPath.empty() && name.front() != '[')
                walk.mPath += '.';
            walk.mPath += name;
        }
        // Cutting back to the old length is right because steps are locals that end in reverse
        // order of their creation. A step that outlived its parent would restore the wrong path.
        ~Step() { mWalk.mPath.resize(mLength); }
        // A copy would cut the path a second time, perhaps after other steps had changed it.
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        Walk& mWalk;
        size_t mLength;
    };

    // Index 2 with the name Blue gives "[2](Blue)"; without a name it is "[2]".
    static std::string Indexed(uint32_t index, const WString& name = WString())
    {
        std::string step = "[" + std::to_string(index) + "]";
        if (!name.IsEmpty())
            step += "(" + std::string(name.ToUtf8().GetString()) + ")";
        return step;
    }

    // Both values must have the same type, as one template parameter is deduced from the two. They
    // are turned into text only once they differ, so equal fields cost just the comparison.
    template <class Value>
    bool Same(const char* field, const Value& expected, const Value& actual)
    {
        if (expected == actual)
            return true;
        return Differ(field, Text(expected), Text(actual));
    }

    // Records the difference under the current path plus the field, as in
    // "controls[0](Ok).layout.tabStop: true != false", with the expected value first. It returns
    // false so that a caller can pass the result straight on and end the walk.
    bool Differ(const char* field, const std::string& expected, const std::string& actual)
    {
        Step step(*this, field);
        difference = mPath + ": " + expected + " != " + actual;
        return false;
    }

    // Both null (equal) or both present (compared by `compare`).
    template <class Pointer, class Compare>
    bool Optional(const char* field, const Pointer& expected, const Pointer& actual, Compare compare)
    {
        // With one side null neither pointer is dereferenced, and the message reads "present !=
        // none" or the reverse.
        if (!expected || !actual) {
            if (!expected && !actual)
                return true;
            return Differ(field, expected ? "present" : "none", actual ? "present" : "none");
        }
        // Added only after the null case, since Differ adds the field itself and the name would
        // otherwise stand in the path twice.
        Step step(*this, field);
        return compare(*expected, *actual);
    }

    bool Application(const LApplicationDescriptor& a, const LApplicationDescriptor& b)
    {
        // The counts are compared before the loop because it indexes both lists up to the expected
        // side's count.
        if (!Same("name", a.GetName(), b.GetName()) || !Same("locales.count", a.GetLocales().GetCount(),
                                                                b.GetLocales().GetCount()))
            return false;
        for (uint32_t i = 0; i < a.GetLocales().GetCount(); ++i) {
            Step step(*this, "locales" + Indexed(i));
            if (!Same("value", a.GetLocales()[i], b.GetLocales()[i]))
                return false;
        }
        if (!Same("currentLocale", a.GetCurrentLocale(), b.GetCurrentLocale()) ||
            !Optional("font", a.GetFont(), b.GetFont(), [this](auto& x, auto& y) { return Font(x, y); }) ||
            !Same("skins.count", a.GetSkins().GetCount(), b.GetSkins().GetCount()))
            return false;
        for (uint32_t i = 0; i < a.GetSkins().GetCount(); ++i) {
            Step step(*this, "skins" + Indexed(i, a.GetSkins()[i]->GetSkinName().name));
            if (!Optional("", a.GetSkins()[i], b.GetSkins()[i], [this](auto& x, auto& y) { return AppSkin(x, y); }))
                return false;
        }
        return true;
    }

    // Font and string table may be missing, provided they are missing on both sides. The controls
    // come last, so a difference in the skin's own data is reported ahead of one inside a control.
    bool AppSkin(const LAppSkin& a, const LAppSkin& b)
    {
        if (!Same("name", a.GetSkinName().name, b.GetSkinName().name) ||
            !Strings("suffixes", a.GetSkinName().suffixes, b.GetSkinName().suffixes) ||
            !Optional("font", a.GetFont(), b.GetFont(), [this](auto& x, auto& y) { return Font(x, y); }) ||
            !Optional("stringTable", a.GetStringTable(), b.GetStringTable(),
                      [this](auto& x, auto& y) { return Table(x, y); }))
            return false;
        return Controls("controls", a.GetDescriptors(), b.GetDescriptors());
    }

    // Serves the control list of an application skin and the children of a control's skin. Entries
    // are paired by position, so the same controls in another order count as different.
    template <class List>
    bool Controls(const char* field, const List& a, const List& b)
    {
        Step step(*this, field);
        if (!Same("count", a.GetCount(), b.GetCount()))
            return false;
        for (uint32_t i = 0; i < a.GetCount(); ++i) {
            // The name in the path comes from the expected side, and a null entry gets a bare
            // index. If the names differ, the message reads like "controls[0](Ok).name: "Ok" !=
            // "Cancel"".
            Step item(*this, Indexed(i, a[i] ? a[i]->GetName() : WString()));
            // The index step above already names the entry, so the field is empty and the path
            // gets nothing twice.
            if (!Optional("", a[i], b[i], [this](auto& x, auto& y) { return Control(x, y); }))
                return false;
        }
        return true;
    }

    // Name and class are compared first, so a control that was swapped or moved shows up as such
    // and not as some odd difference deep in its layout. The skin, which may hold further
    // controls, comes last.
    bool Control(const LControlDescriptor& a, const LControlDescriptor& b)
    {
        return Same("name", a.GetName(), b.GetName()) && Same("class", a.GetClassName(), b.GetClassName()) &&
               Optional("identifier", a.GetIdentifier(), b.GetIdentifier(),
                        [this](auto& x, auto& y) { return Same("text", x.GetText(), y.GetText()); }) &&
               Optional("layout", a.GetLayout(), b.GetLayout(), [this](auto& x, auto& y) { return Layout(x, y); }) &&
               Optional("createParams", a.GetCreateParams(), b.GetCreateParams(),
                        [this](auto& x, auto& y) { return Params(x, y); }) &&
               Optional("stringTable", a.GetStringTable(), b.GetStringTable(),
                        [this](auto& x, auto& y) { return Table(x, y); }) &&
               Optional("font", a.GetFont(), b.GetFont(), [this](auto& x, auto& y) { return Font(x, y); }) &&
               Same("fontInheritsFromParent", a.GetFontInheritsFromParent(), b.GetFontInheritsFromParent()) &&
               Optional("skin", a.GetControlSkin(), b.GetControlSkin(),
                        [this](auto& x, auto& y) { return ControlSkin(x, y); });
    }

    // The two identifiers are compared by their text alone. Whether the skin is stored separately
    // counts as well, so two skins of equal content can still differ.
    bool ControlSkin(const LSkinDescriptor& a, const LSkinDescriptor& b)
    {
        if (!Optional("identifier", a.GetSkinIdentifier(), b.GetSkinIdentifier(),
                      [this](auto& x, auto& y) { return Same("text", x.GetText(), y.GetText()); }) ||
            !Optional("controlIdentifier", a.GetControlIdentifier(), b.GetControlIdentifier(),
                      [this](auto& x, auto& y) { return Same("text", x.GetText(), y.GetText()); }) ||
            !Same("storedSeparately", a.IsStoredSeparately(), b.IsStoredSeparately()) ||
            !Strings("suffixes", a.GetStringList(), b.GetStringList()))
            return false;
        if (!Optional("looks", a.GetLooks(), b.GetLooks(), [this](auto& x, auto& y) { return Looks(x, y); }))
            return false;
        // Here the walk recurses: each child is compared as a control, with its own skin and
        // children, and the path grows by "skin.children[i]" at each level.
        return Controls("children", a.GetChildren(), b.GetChildren());
    }

    bool Looks(const LookDescriptorList& a, const LookDescriptorList& b)
    {
        if (!Same("count", a.GetCount(), b.GetCount()))
            return false;
        for (uint32_t i = 0; i < a.GetCount(); ++i) {
            // The name sits in the look's base, so entry and base are both checked for null before
            // it is read; without either, the step is just the index.
            Step step(*this, Indexed(i, a[i] && a[i]->GetBase() ? a[i]->GetBase()->GetName() : WString()));
            if (!Optional("", a[i], b[i], [this](auto& x, auto& y) { return LookEntry(x, y); }))
                return false;
        }
        return true;
    }

    // Base and overrides are compared separately and not as the look they add up to. A part moved
    // from the base to an override is therefore a difference, even if both sides would draw the
    // same.
    bool LookEntry(const LLookDescriptor& a, const LLookDescriptor& b)
    {
        return Optional("base", a.GetBase(), b.GetBase(), [this](auto& x, auto& y) { return LookBase(x, y); }) &&
               Optional("clientPartOverride", a.GetClientPartOverride(), b.GetClientPartOverride(),
                        [this](auto& x, auto& y) { return Docked(x, y); }) &&
               Optional("nonClientListOverride", a.GetNonClientListOverride(), b.GetNonClientListOverride(),
                        [this](auto& x, auto& y) { return NonClient(x, y); }) &&
               Optional("textOverride", a.GetTextOverride(), b.GetTextOverride(),
                        [this](auto& x, auto& y) { return LookText(x, y); });
    }

    // Adds no step of its own: the path starts at "name" when a base is compared directly, and at
    // "base.name" below a look entry.
    bool LookBase(const LLookDescriptorBase& a, const LLookDescriptorBase& b)
    {
        return Same("name", a.GetName(), b.GetName()) &&
               Optional("clientPart", a.GetClientPart(), b.GetClientPart(),
                        [this](auto& x, auto& y) { return Docked(x, y); }) &&
               Optional("nonClientList", a.GetNonClientList(), b.GetNonClientList(),
                        [this](auto& x, auto& y) { return NonClient(x, y); }) &&
               Optional("text", a.GetText(), b.GetText(), [this](auto& x, auto& y) { return LookText(x, y); });
    }

    // Parts are paired by index, so their order is part of the comparison.
    bool NonClient(const LNonClientList& a, const LNonClientList& b)
    {
        if (!Same("name", a.GetName(), b.GetName()) || !Same("parts.count", a.GetPartCount(), b.GetPartCount()))
            return false;
        for (uint32_t i = 0; i < a.GetPartCount(); ++i) {
            Step step(*this, "parts" + Indexed(i));
            if (!Optional("", a.GetPart(i), b.GetPart(i), [this](auto& x, auto& y) { return Docked(x, y); }))
                return false;
        }
        return true;
    }

    // Width and height are compared even when hasWidth or hasHeight is false on both sides, so a
    // leftover number in an unused field is still reported.
    bool Docked(const LDockedPart& a, const LDockedPart& b)
    {
        const DockPlacement& p = a.GetPlacement();
        const DockPlacement& q = b.GetPlacement();
        return Same("edges", p.edges, q.edges) && Same("offsetLeft", p.offsetLeft, q.offsetLeft) &&
               Same("offsetTop", p.offsetTop, q.offsetTop) && Same("offsetRight", p.offsetRight, q.offsetRight) &&
               Same("offsetBottom", p.offsetBottom, q.offsetBottom) && Same("hasWidth", p.hasWidth, q.hasWidth) &&
               Same("width", p.width, q.width) && Same("hasHeight", p.hasHeight, q.hasHeight) &&
               Same("height", p.height, q.height) &&
               Optional("part", a.GetPart(), b.GetPart(), [this](auto& x, auto& y) { return Part(x, y); });
    }

    bool LookText(const LLookTextDescriptor& a, const LLookTextDescriptor& b)
    {
        {
            const LookTextRect& r = a.GetRect();
            const LookTextRect& s = b.GetRect();
            // The enclosing block ends this step before part and font are compared; otherwise
            // their paths would wrongly begin with "rect".
            Step step(*this, "rect");
            if (!Same("xStartRel", r.xStartRel, s.xStartRel) || !Same("xStartAbs", r.xStartAbs, s.xStartAbs) ||
                !Same("xEndRel", r.xEndRel, s.xEndRel) || !Same("xEndAbs", r.xEndAbs, s.xEndAbs) ||
                !Same("xAlignment", r.xAlignment, s.xAlignment) || !Same("yStartRel", r.yStartRel, s.yStartRel) ||
                !Same("yStartAbs", r.yStartAbs, s.yStartAbs) || !Same("yEndRel", r.yEndRel, s.yEndRel) ||
                !Same("yEndAbs", r.yEndAbs, s.yEndAbs) || !Same("yAlignment", r.yAlignment, s.yAlignment))
                return false;
        }
        return Optional("part", a.GetPart(), b.GetPart(), [this](auto& x, auto& y) { return Part(x, y); }) &&
               Optional("font", a.GetFont(), b.GetFont(), [this](auto& x, auto& y) { return Font(x, y); });
    }

    // Shared by docked parts, look texts and the overload that compares a single part. Image and
    // mask are held by value, so they are compared without a null case.
    bool Part(const LVisualPartDescriptor& a, const LVisualPartDescriptor& b)
    {
        return Same("name", a.GetName(), b.GetName()) && Image("image", a.GetImage(), b.GetImage()) &&
               Same("width", a.GetWidth(), b.GetWidth()) && Same("height", a.GetHeight(), b.GetHeight()) &&
               Same("resize", a.GetResizeType(), b.GetResizeType()) &&
               Optional("colorizer", a.GetColorizer(), b.GetColorizer(),
                        [this](auto& x, auto& y) { return Colorizer(x, y); }) &&
               Same("alphaModifier", a.GetAlphaModifier(), b.GetAlphaModifier()) &&
               Image("mask", a.GetMask(), b.GetMask()) &&
               Same("explicitBitmap", a.HasExplicitBitmap(), b.HasExplicitBitmap());
    }

    // Compares the reference, meaning the file name and the rectangle, and does not look at
    // pixels: two files with the same picture differ by name.
    bool Image(const char* field, const ImageRef& a, const ImageRef& b)
    {
        Step step(*this, field);
        return Same("file", a.file, b.file) && Same("x", a.x, b.x) && Same("y", a.y, b.y) &&
               Same("width", a.width, b.width) && Same("height", a.height, b.height);
    }

    // All fields are compared whatever the type is, so an end colour or end point counts even for
    // a type that might not use it.
    bool Colorizer(const LColorizer& a, const LColorizer& b)
    {
        return Same("name", a.GetName(), b.GetName()) && Same("type", a.GetType(), b.GetType()) &&
               Colour("color", a.GetColor(), b.GetColor()) && Colour("endColor", a.GetEndColor(), b.GetEndColor()) &&
               Same("startX", a.GetStartX(), b.GetStartX()) && Same("startY", a.GetStartY(), b.GetStartY()) &&
               Same("endX", a.GetEndX(), b.GetEndX()) && Same("endY", a.GetEndY(), b.GetEndY());
    }

    // Compares channel by channel, so the message names the one that differs, as in "color.red".
    bool Colour(const char* field, const Color& a, const Color& b)
    {
        Step step(*this, field);
        return Same("red", a.red, b.red) && Same("green", a.green, b.green) && Same("blue", a.blue, b.blue) &&
               Same("alpha", a.alpha, b.alpha);
    }

    // The size and its relative flag are separate fields: equal numbers still differ when one is
    // relative and the other is not.
    bool Font(const LFontDescriptor& a, const LFontDescriptor& b)
    {
        return Same("family", a.GetFamily(), b.GetFamily()) && Same("secondName", a.GetSecondName(), b.GetSecondName()) &&
               Same("style", a.GetStyle(), b.GetStyle()) && Same("size", a.GetSize(), b.GetSize()) &&
               Same("sizeIsRelative", a.GetSizeIsRelative(), b.GetSizeIsRelative()) &&
               Same("xOverflow", a.GetXOverflow(), b.GetXOverflow()) &&
               Same("yOverflow", a.GetYOverflow(), b.GetYOverflow());
    }

    bool Layout(const LLayoutDescriptor& a, const LLayoutDescriptor& b)
    {
        if (!Same("lOrder", a.lOrder, b.lOrder) || !Same("tabStop", a.tabStop, b.tabStop) ||
            !Same("zOrder", a.zOrder, b.zOrder) || !Same("clip", a.clip, b.clip) ||
            !Same("visible", a.visible, b.visible) || !Same("enabled", a.enabled, b.enabled) ||
            !Same("isScaled", a.isScaled, b.isScaled))
            return false;
        // Position, docking and sizes are stored per axis, index 0 for x and 1 for y, which gives
        // paths such as "y.minSize.absOffset".
        for (int axis = 0; axis < 2; ++axis) {
            Step step(*this, axis == 0 ? "x" : "y");
            const auto& p = a.position[axis];
            const auto& q = b.position[axis];
            if (!Same("docked", a.docked[axis], b.docked[axis]))
                return false;
            {
                // Scoped to its own block so that the sizes below are reported as "x.size" and not
                // as "x.position.size".
                Step position(*this, "position");
                // The reference is cast to an integer here and in Extent, so a difference shows
                // its numeric value.
                if (!Same("anchor", p.anchor, q.anchor) ||
                    !Same("reference", static_cast<int32_t>(p.reference), static_cast<int32_t>(q.reference)) ||
                    !Same("name", p.name, q.name) || !Same("relOffset", p.relOffset, q.relOffset) ||
                    !Same("absOffset", p.absOffset, q.absOffset))
                    return false;
            }
            if (!Extent("size", a.size[axis], b.size[axis]) || !Extent("minSize", a.minSize[axis], b.minSize[axis]) ||
                !Extent("maxSize", a.maxSize[axis], b.maxSize[axis]))
                return false;
        }
        return true;
    }

    // A template, so that size, minSize and maxSize can share it whatever record type each has, as
    // long as the four fields are there.
    template <class Record>
    bool Extent(const char* field, const Record& a, const Record& b)
    {
        Step step(*this, field);
        return Same("reference", static_cast<int32_t>(a.reference), static_cast<int32_t>(b.reference)) &&
               Same("name", a.name, b.name) && Same("relOffset", a.relOffset, b.relOffset) &&
               Same("absOffset", a.absOffset, b.absOffset);
    }

    bool Params(const LCreateParamTable& a, const LCreateParamTable& b)
    {
        const LCreateParamTable::ParamMap& p = a.GetParams();
        const LCreateParamTable::ParamMap& q = b.GetParams();
        // Equal sizes are what allow the loop below to test just the first iterator for its end;
        // the second would otherwise run past its own.
        if (!Same("count", static_cast<uint32_t>(p.size()), static_cast<uint32_t>(q.size())))
            return false;
        for (auto i = p.begin(), j = q.begin(); i != p.end(); ++i, ++j) {
            Step step(*this, "[" + std::string(i->first.ToUtf8().GetString()) + "]");
            // The keys must be compared too, since the entries are paired by their place. Keys met
            // as a, c against a, b stop at the second pair with "[c].id: "c" != "b"".
            if (!Same("id", i->first, j->first) || !Same("value", i->second.first, j->second.first) ||
                !Same("type", i->second.second, j->second.second))
                return false;
        }
        return true;
    }

    bool Table(const LStringTable& a, const LStringTable& b)
    {
        if (!Same("currentLocale", a.GetCurrentLocale(), b.GetCurrentLocale()) ||
            !Same("fallbackLocale", a.GetFallbackLocale(), b.GetFallbackLocale()))
            return false;
        // These lists serve to pair the ids. The text that comes with each id is not compared
        // here, because the full entries fetched below hold the texts of every locale.
        Array<LStringTable::IdAndText> p;
        Array<LStringTable::IdAndText> q;
        a.GetAllStrings(p);
        b.GetAllStrings(q);
        if (!Same("count", p.GetCount(), q.GetCount()))
            return false;
        for (uint32_t i = 0; i < p.GetCount(); ++i) {
            Step step(*this, "[" + std::string(p[i].first.ToUtf8().GetString()) + "]");
            if (!Same("id", p[i].first, q[i].first))
                return false;
            LStringTable::Entry x;
            LStringTable::Entry y;
            a.GetEntry(p[i].first.GetString(), x);
            b.GetEntry(q[i].first.GetString(), y);
            if (!Same("help", x.help, y.help) ||
                !Same("locales", static_cast<uint32_t>(x.texts.size()), static_cast<uint32_t>(y.texts.size())))
                return false;
            // The same lockstep as for parameters: the equal sizes checked above keep the second
            // iterator in range, and the locale is compared before the text. A difference reads
            // like "[greeting][1033].text: "Hi" != "Hello"".
            for (auto s = x.texts.begin(), t = y.texts.begin(); s != x.texts.end(); ++s, ++t) {
                Step locale(*this, "[" + std::to_string(s->first) + "]");
                if (!Same("locale", s->first, t->first) || !Same("text", s->second, t->second))
                    return false;
            }
        }
        return true;
    }

    // The order of the strings counts, so the same suffixes listed differently are a difference.
    bool Strings(const char* field, const Array<WString>& a, const Array<WString>& b)
    {
        Step step(*this, field);
        if (!Same("count", a.GetCount(), b.GetCount()))
            return false;
        for (uint32_t i = 0; i < a.GetCount(); ++i) {
            Step item(*this, Indexed(i));
            if (!Same("value", a[i], b[i]))
                return false;
        }
        return true;
    }

private:
    std::string mPath;
};

// Each comparison gets a new Walk, so it begins with an empty path and no earlier difference. The
// bool that the walk returns is not needed, as an empty text already means equal.
template <class Compare>
std::string Run(Compare compare)
{
    Walk walk;
    compare(walk);
    return walk.difference;
}

} // namespace

// The overloads differ in where the walk starts, and paths are relative to that place.
std::string DescriptorDifference(const LApplicationDescriptor& expected, const LApplicationDescriptor& actual)
{
    return Run([&](Walk& walk) { walk.Application(expected, actual); });
}

std::string DescriptorDifference(const LAppSkin& expected, const LAppSkin& actual)
{
    return Run([&](Walk& walk) { walk.AppSkin(expected, actual); });
}

// A tab stop that differs is reported as "layout.tabStop" here, but as
// "skins[0](Blue).controls[0](Ok).layout.tabStop" when whole applications are compared.
std::string DescriptorDifference(const LControlDescriptor& expected, const LControlDescriptor& actual)
{
    return Run([&](Walk& walk) { walk.Control(expected, actual); });
}

std::string DescriptorDifference(const LLookDescriptorBase& expected, const LLookDescriptorBase& actual)
{
    return Run([&](Walk& walk) { walk.LookBase(expected, actual); });
}

std::string DescriptorDifference(const LNonClientList& expected, const LNonClientList& actual)
{
    return Run([&](Walk& walk) { walk.NonClient(expected, actual); });
}

// The smallest tree that can be compared alone: one part with its images and colorizer.
std::string DescriptorDifference(const LVisualPartDescriptor& expected, const LVisualPartDescriptor& actual)
{
    return Run([&](Walk& walk) { walk.Part(expected, actual); });
}

} // namespace TestSupport
