// Skeleton texts from arbitrary templates and class and child names. The input is NUL-
// separated fields: header template, source template, implementing class, base class,
// then a name and an implementing class per child.
//
// Oracle: a text is made only for names that keep the skeleton's files inside its folder
// and stand as code; it equals a model that marks each replacement apart from the
// template, so no placeholder of the template is left and nothing a replacement brought
// in is replaced again; and every child name's literal reads back as the name.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/GeneratedCodeText.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace {

using QS::NString;
using QS::SkinUtils;

constexpr char kMark = '\x01';

std::string Std(const NString& text)
{
    return std::string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

NString Narrow(const std::string& text)
{
    NString result;
    result.AssignN(text.data(), static_cast<uint32_t>(text.size()));
    return result;
}

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

bool IsIdentifier(std::string_view text)
{
    if (text.empty() || (text[0] >= '0' && text[0] <= '9'))
        return false;
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

bool IsOneLName(std::string_view text)
{
    return text.size() >= 2 && text[0] == 'L' && IsIdentifier(text);
}

// The bytes a C++ literal body stands for; false for an escape the body may not hold.
bool Unescape(std::string_view body, std::string& bytes)
{
    bytes.clear();
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
        if (c != '\\') {
            bytes.push_back(c);
            continue;
        }
        if (++i == body.size())
            return false;
        const char e = body[i];
        if (e == '\\' || e == '"' || e == '?') {
            bytes.push_back(e);
        } else if (e >= '0' && e <= '7' && i + 2 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7' &&
                   body[i + 2] >= '0' && body[i + 2] <= '7') {
            bytes.push_back(static_cast<char>(((e - '0') << 6) | ((body[i + 1] - '0') << 3) | (body[i + 2] - '0')));
            i += 2;
        } else {
            return false;
        }
    }
    // A "??" left in the body could form a trigraph.
    return body.find("??") == std::string_view::npos;
}

std::string ReplaceAllFlat(std::string text, std::string_view search, std::string_view replacement)
{
    size_t at = 0;
    while ((at = text.find(search, at)) != std::string::npos) {
        text.replace(at, search.size(), replacement);
        at += replacement.size();
    }
    return text;
}

// The template with each placeholder, in order, made a mark of its own that no
// placeholder can match or straddle; then the marks made the values. The marked text
// must hold no placeholder of the list any more.
std::string Model(std::string text, const std::vector<std::pair<std::string, std::string>>& replacements)
{
    for (size_t i = 0; i < replacements.size(); ++i)
        text = ReplaceAllFlat(std::move(text), replacements[i].first,
                              std::string{kMark, static_cast<char>('A' + i), kMark});
    for (const auto& [placeholder, value] : replacements)
        Check(text.find(placeholder) == std::string::npos);
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kMark) {
            result += replacements[static_cast<size_t>(text[i + 1] - 'A')].second;
            i += 2;
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

std::string Member(const std::string& name)
{
    std::string member;
    for (const char c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        member.push_back(kept ? c : '_');
    }
    if (member.empty() || (member[0] >= '0' && member[0] <= '9'))
        member.insert(member.begin(), '_');
    member[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(member[0])));
    return member;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back().push_back(static_cast<char>(data[i]));
    }
    fields.resize(std::max<size_t>(fields.size(), 4));
    // The model's mark may not occur in a template.
    for (size_t f = 0; f < 2; ++f)
        for (char& c : fields[f])
            if (c == kMark)
                c = '\x02';

    const SkinUtils::ControlClassInfo entry{NString("App.Class"), Narrow(fields[2]), Narrow(fields[3])};
    QS::Array<SkinUtils::SkeletonChild> children;
    bool childrenStand = true;
    for (size_t f = 4; f + 1 < fields.size(); f += 2) {
        children.Add(SkinUtils::SkeletonChild{Narrow(fields[f]), Narrow(fields[f + 1])});
        const std::string& implementing = fields[f + 1];
        childrenStand = childrenStand && IsIdentifier(implementing) && IsIdentifier(implementing.substr(1) + "RCPtr");
    }
    QS::StringArrayT<QS::WChar, char> frameworkClasses;
    frameworkClasses.Add(QS::WString(QSW("LButton")));
    frameworkClasses.Add(QS::WString(QSW("LDialog")));

    const std::string& className = fields[2];
    const std::string& baseName = fields[3];
    const bool namesStand = IsOneLName(className) && IsOneLName(baseName) && childrenStand;
    Check(SkinUtils::IsSkeletonEligible(entry) == (IsOneLName(className) && IsOneLName(baseName)));

    std::string declarations, handlerDeclarations, bindings, registrations, bodies;
    const std::string arguments =
        "(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr & notificationRCPtr)";
    if (namesStand) {
        for (uint32_t i = 0; i < children.GetCount(); ++i) {
            const std::string name = Std(children[i].name);
            const std::string implementing = Std(children[i].implementingClass);
            const std::string member = Member(name);
            const std::string literal = QS::CppStringLiteralBody(name);
            std::string unescaped;
            Check(Unescape(literal, unescaped) && unescaped == name);
            declarations += "\tRCPtr<class " + implementing + ">\t\t\t\tm" + member + "RCPtr;\n";
            handlerDeclarations += "\tNHRESULT On" + member + "Notification" + arguments + ";\n";
            bindings += "\t\tTHROW_IF_NULL(m" + member + "RCPtr = " + implementing.substr(1) +
                        "RCPtr::Downcast(GetChild(_T(\"" + literal + "\"))), \"Child Control Not Found\");\n";
            registrations += "\t\tVERIFY_SUCCEEDED(mNotificationHandlerRCPtr->RegisterForNotification(&" + className +
                             "::On" + member + "Notification, m" + member + "RCPtr, NID_VALUE_CHANGE)); \n";
            bodies += "NHRESULT " + className + "::On" + member + "Notification" + arguments +
                      "\n{\n\treturn NH_FORWARD_TO_BASE;\n}\n\n\n";
        }
    }

    // The header.
    {
        NString text;
        QS::WString reason;
        const QS::Result made =
            SkinUtils::MakeHeaderSkeletonText(Narrow(fields[0]), entry, children, frameworkClasses, text, reason);
        const bool expected = namesStand && !fields[0].empty();
        Check((made == QS::QS_S_OK) == expected);
        Check(reason.IsEmpty() == expected);
        if (expected) {
            std::string source = fields[0];
            if (baseName == "LButton" || baseName == "LDialog")
                source = ReplaceAllFlat(std::move(source), "#include \"$BaseNameNoL$.h\"\n", "");
            std::string upper = className.substr(1);
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            Check(Std(text) == Model(source, {{"$CLASSNAMENOLTOUPPER$", upper},
                                              {"$ClassNameNoL$", className.substr(1)},
                                              {"$ClassName$", className},
                                              {"$BaseNameNoL$", baseName.substr(1)},
                                              {"$BaseName$", baseName},
                                              {"$ChildrenDeclarations$", declarations},
                                              {"$ChildrenNotificationDeclarations$", handlerDeclarations}}));
        }
    }
    // The source.
    {
        NString text;
        QS::WString reason;
        const QS::Result made = SkinUtils::MakeSourceSkeletonText(Narrow(fields[1]), entry, children, text, reason);
        const bool expected = namesStand && !fields[1].empty();
        Check((made == QS::QS_S_OK) == expected);
        if (expected) {
            Check(Std(text) == Model(fields[1], {{"$ClassNameNoL$", className.substr(1)},
                                                 {"$ClassName$", className},
                                                 {"$ChildrenDefinitions$", bindings},
                                                 {"$ChildrenNotifiations$", registrations},
                                                 {"$ChildrenNotificationMethods$", bodies}}));
        }
    }
    // The file names the skeletons would get are plain names in the skeleton folder.
    if (SkinUtils::IsSkeletonEligible(entry))
        Check(className.substr(1).find_first_of("/\\.") == std::string::npos);
    return 0;
}
