/*
 * Turns a list of control classes into two texts, a JSON document and a C++ registration function,
 * and reads the JSON one back. Strings cross between NString and the standard library as counted
 * bytes, through View and Narrow. Parse and Format let the helpers and the JSON library throw, and
 * turn a std::exception into a reason and QS_E_FAIL at their own edge; FormatRegistrations tests
 * the type names itself and returns the failure directly. Results are gathered in locals and
 * handed over last, so a rejected entry leaves the caller's list or text as it was.
 */
#include "QSFramework/Controls/ControlClassListText.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "QSFramework/ControlBase/GeneratedCodeText.h"

namespace QS::ControlClassListText {

namespace {

// Borrows the string's buffer without copying, so the view holds only while `text` lives
// unchanged.
std::string_view View(const NString& text)
{
    return std::string_view(text.GetString(), static_cast<size_t>(text.GetLength()));
}

NString Narrow(const std::string& bytes)
{
    NString text;
    text.AssignN(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return text;
}

// The member as a string; the reader's own exceptions for a missing member or another
// type, so the reason names what was wrong.
std::string RequiredText(const nlohmann::json& entry, const char* member)
{
    // at() throws for a missing member and get() for a value of another type; both exceptions
    // derive from std::exception, which Parse catches.
    std::string value = entry.at(member).get<std::string>();
    if (value.find('\0') != std::string::npos)
        throw std::invalid_argument(std::string("the value of '") + member + "' holds a NUL character");
    return value;
}

// The value as a JSON string literal; the strict handler refuses invalid UTF-8.
std::string JsonString(const NString& value)
{
    const std::string_view bytes = View(value);
    if (bytes.find('\0') != std::string_view::npos)
        throw std::invalid_argument("a value holds a NUL character");
    // dump() supplies the surrounding quotes as well as the escapes, so Format adds none: a"b
    // comes back as "a\"b".
    return nlohmann::json(std::string(bytes)).dump();
}

} // namespace

Result Parse(std::string_view bytes, Array<SkinUtils::ControlClassInfo>& list, std::string& reason)
{
    try {
        const nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end());
        // Filled first and copied to `list` after the loop: if the third entry throws, the first
        // two are not left behind in `list`.
        Array<SkinUtils::ControlClassInfo> entries;
        // The contains() test has to come first, because operator[] on a const JSON object must
        // not be given a missing key.
        if (document.is_object() && document.contains("classes")) {
            const nlohmann::json& classes = document["classes"];
            if (!classes.is_array()) {
                reason = "\"classes\" is not an array";
                return QS_E_FAIL;
            }
            for (const nlohmann::json& entry : classes) {
                SkinUtils::ControlClassInfo info;
                info.name = Narrow(RequiredText(entry, "Name"));
                info.implementingClass = Narrow(RequiredText(entry, "C++ Class"));
                info.baseClass = Narrow(RequiredText(entry, "C++ Base Class"));
                entries.Add(info);
            }
        }
        for (uint32_t i = 0; i < entries.GetCount(); ++i)
            list.Add(entries[i]);
        return QS_S_OK;
    } catch (const std::exception& failure) {
        reason = failure.what();
        return QS_E_FAIL;
    }
}

Result Format(const Array<SkinUtils::ControlClassInfo>& list, std::string& text, std::string& reason)
{
    try {
        // Written by hand to fix the member order and layout; a default nlohmann object would dump
        // its keys sorted, "classes" before "version".
        std::string out = "{\n \"version\": 1,\n \"classes\":\n [\n";
        for (uint32_t i = 0; i < list.GetCount(); ++i) {
            const SkinUtils::ControlClassInfo& info = list[i];
            // The separator goes before an entry, not after it, so no trailing comma can arise; an
            // empty list leaves just blank space between the brackets, which is still valid JSON.
            if (i > 0)
                out += ",\n";
            out += "  {\n   \"Name\": " + JsonString(info.name);
            out += ",\n   \"C++ Class\": " + JsonString(info.implementingClass);
            out += ",\n   \"C++ Base Class\": " + JsonString(info.baseClass);
            out += "\n  }";
        }
        out += "\n ]\n}";
        text = std::move(out);
        return QS_S_OK;
    } catch (const std::exception& failure) {
        reason = failure.what();
        return QS_E_FAIL;
    }
}

Result FormatRegistrations(const Array<SkinUtils::ControlClassInfo>& list, std::string& text, std::string& reason)
{
    std::string out = "static void RegisterControlClasses(const ControlFactoryRCPtr & controlFactoryRCPtr)\n{\n";
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        const SkinUtils::ControlClassInfo& info = list[i];
        const std::string_view implementing = View(info.implementingClass);
        // Either would stand in the application's code as written.
        if (!IsCppTypeName(implementing)) {
            reason = "the C++ class \"" + std::string(implementing) + "\" of \"" + std::string(View(info.name)) +
                     "\" is not a C++ type name";
            return QS_E_FAIL;
        }
        if (!IsCppTypeName(View(info.baseClass))) {
            reason = "the C++ base class \"" + std::string(View(info.baseClass)) + "\" of \"" +
                     std::string(View(info.name)) + "\" is not a C++ type name";
            return QS_E_FAIL;
        }
        // An entry named Foo with the class LFoo gives RegisterControlClass(_T("Foo"),
        // LControl::Create<LFoo>). The name is escaped because it sits inside a literal, while the
        // class stands bare and so had to pass the type name test.
        out += "\tcontrolFactoryRCPtr->RegisterControlClass(_T(\"" + CppStringLiteralBody(View(info.name)) +
               "\"), LControl::Create<" + std::string(implementing) + ">);\n";
    }
    out += "}\n";
    text = std::move(out);
    return QS_S_OK;
}

} // namespace QS::ControlClassListText
