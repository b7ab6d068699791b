/*
 * Turns a failure into one line of text and throws the exception class that matches its kind.
 * ThrowFailure takes the kind, two optional texts and the throw site, lets FormatFailure join
 * them, and hands the line to the Throw function for that kind. On the way QualifiedFunctionName
 * cuts the compiler's signature down to a name, using ParseBindings and SubstituteParameters to
 * fill in template arguments. The functions keep no shared state and work on their arguments and
 * local strings.
 */
#include "QSFramework/ObjectBase/Exception.h"

#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

namespace QS {

// The cast goes sideways: the exception classes inherit both this base and a standard exception,
// and only the complete object links the two. The text belongs to the exception, so it must not be
// used after the exception is gone.
const char* ExceptionBase::What() const
{
    if (auto* standard = dynamic_cast<const std::exception*>(this))
        return standard->what();
    // Reached when the object has no standard exception among its bases; callers get an empty
    // text, not null.
    return "";
}

void ThrowLogicError(const std::string& message) { throw LogicErrorException(message); }
void ThrowRuntimeError(const std::string& message) { throw RuntimeErrorException(message); }
void ThrowOutOfRange(const std::string& message) { throw OutOfRangeException(message); }
void ThrowDomainError(const std::string& message) { throw DomainErrorException(message); }
void ThrowInvalidArgument(const std::string& message) { throw InvalidArgumentException(message); }
void ThrowBadAlloc(const std::string& message) { throw BadAllocException(message); }
void ThrowFailedResult(const std::string& message) { throw FailedResultErrorException(message); }

// The code is printed as its unsigned bit pattern without padding: -1 gives "QSRESULT = ffffffff"
// and 1 gives "QSRESULT = 1". Eight digits and the terminator fit the buffer.
std::string FormatResultCode(Result code)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(static_cast<uint32_t>(code)));
    return std::string("QSRESULT = ") + digits;
}

const char* FailureKindWord(FailureKind kind)
{
    switch (kind) {
    case FailureKind::LogicError: return "Logic Error";
    case FailureKind::RuntimeError: return "Runtime Error";
    case FailureKind::OutOfRange: return "Out of Range";
    case FailureKind::DomainError: return "Domain Error";
    case FailureKind::InvalidArgument: return "Invalid Argument";
    case FailureKind::BadAlloc: return "Bad Alloc";
    case FailureKind::FailedResult: return "Failed Result";
    }
    // Only a value cast from outside the enumerators gets here; ThrowFailure falls back to the
    // same kind.
    return "Runtime Error";
}

namespace Detail {

namespace {

// The cast matters where char is signed: isalnum is undefined for negative values other than EOF.
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Replaces whole identifiers of the name by their bound template arguments.
std::string SubstituteParameters(const std::string& name, const std::vector<std::pair<std::string, std::string>>& bindings)
{
    std::string out;
    for (size_t i = 0; i < name.size();) {
        if (IsIdentifierChar(name[i]) && (i == 0 || !IsIdentifierChar(name[i - 1]))) {
            size_t end = i;
            while (end < name.size() && IsIdentifierChar(name[end]))
                ++end;
            std::string word = name.substr(i, end - i);
            // A word after "::" names a member of that scope, not a parameter: with T = int,
            // "Box<T>::T" becomes "Box<int>::T".
            bool preceededByScope = i >= 2 && name[i - 1] == ':' && name[i - 2] == ':';
            bool replaced = false;
            if (!preceededByScope)
                for (const auto& [parameter, argument] : bindings)
                    if (parameter == word) {
                        // The argument goes straight to the output and is not scanned again, so
                        // parameter names that occur inside it stay as they are.
                        out += argument;
                        replaced = true;
                        break;
                    }
            if (!replaced)
                out += word;
            i = end;
        } else {
            out += name[i++];
        }
    }
    return out;
}

std::string Trim(std::string_view text)
{
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    // An empty or all-blank text has no first character to keep and gives an empty string.
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first, last - first + 1));
}

// "[with T = A; P = B*]" (g++) or "[T = A, P = B *]" (clang), nesting respected.
std::vector<std::pair<std::string, std::string>> ParseBindings(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> bindings;
    if (text.substr(0, 5) == "with ")
        text.remove_prefix(5);
    // Separators count only at depth 0: "T = Pair<int, char>; N = 3" splits at the semicolon
    // alone, giving T as "Pair<int, char>" and N as "3".
    int depth = 0;
    size_t start = 0;
    auto take = [&](size_t end) {
        std::string_view item = text.substr(start, end - start);
        size_t eq = item.find(" = ");
        if (eq == std::string_view::npos)
            return;
        // A non-type parameter comes with its type ("unsigned int G"): the name is the
        // last word.
        std::string parameter = Trim(item.substr(0, eq));
        if (size_t blank = parameter.rfind(' '); blank != std::string::npos)
            parameter.erase(0, blank + 1);
        bindings.emplace_back(parameter, Trim(item.substr(eq + 3)));
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<' || c == '(' || c == '[')
            ++depth;
        else if (c == '>' || c == ')' || c == ']')
            --depth;
        else if ((c == ';' || c == ',') && depth == 0) {
            take(i);
            start = i + 1;
        }
    }
    // The last binding has no separator after it, so the loop leaves it to be taken here.
    take(text.size());
    return bindings;
}

} // namespace

// Needs a non-null, terminated signature. For "void QS::Box<T>::Set(int) [with T = char]" the
// bracketed tail is split off, the name is cut to "QS::Box<T>::Set", and the substitution yields
// "QS::Box<char>::Set".
std::string QualifiedFunctionName(const char* prettyFunction)
{
    std::string_view pretty(prettyFunction);
    std::string_view bindings;
    if (size_t open = pretty.rfind(" ["); open != std::string_view::npos && pretty.back() == ']') {
        bindings = pretty.substr(open + 2, pretty.size() - open - 3);
        pretty = pretty.substr(0, open);
    }
    // The name ends at the parameter list: the first '(' outside template brackets
    // that is not part of "operator()".
    int depth = 0;
    // Without a parameter list the name runs to the end of the signature.
    size_t nameEnd = pretty.size();
    for (size_t i = 0; i < pretty.size(); ++i) {
        char c = pretty[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == '(' && depth == 0) {
            // In "bool Less::operator()(int) const" the first parenthesis belongs to the name, so
            // the scan goes on to the second.
            if (i >= 8 && pretty.substr(i - 8, 8) == "operator" && i + 1 < pretty.size() && pretty[i + 1] == ')')
                continue;
            nameEnd = i;
            break;
        }
    }
    // It starts after the return type: the last blank outside template brackets.
    depth = 0;
    // Each later blank overwrites this, so specifiers such as "static const" fall away with the
    // return type.
    size_t nameStart = 0;
    for (size_t i = 0; i < nameEnd; ++i) {
        char c = pretty[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0)
            nameStart = i + 1;
    }
    std::string name(pretty.substr(nameStart, nameEnd - nameStart));
    // In "const char *QS::Name()" the star follows the last blank and would otherwise stick to the
    // name.
    while (!name.empty() && (name.front() == '*' || name.front() == '&'))
        name.erase(0, 1);
    // Substituting before the respelling below lets unnamed namespaces inside the arguments be
    // respelled too.
    if (!bindings.empty())
        name = SubstituteParameters(name, ParseBindings(bindings));
    // Spell unnamed namespaces as the type names of the run-time type information do.
    for (size_t at; (at = name.find("{anonymous}")) != std::string::npos;)
        name.replace(at, 11, "(anonymous namespace)");
    return name;
}

std::string FormatFailure(FailureKind kind, std::string_view detail, std::string_view text, const ThrowSite& site)
{
    std::string message = FailureKindWord(kind);
    if (!detail.empty())
        message.append(" : ").append(detail);
    if (!text.empty())
        message.append(" : ").append(text);
    message.append(" : ").append(QualifiedFunctionName(site.prettyFunction));
    message.append(" : ").append(site.source);
    message.append(" : Line ").append(std::to_string(site.line));
    return message;
}

void ThrowFailure(FailureKind kind, std::string_view detail, std::string_view text, const ThrowSite& site)
{
    std::string message = FormatFailure(kind, detail, text, site);
    // The cases need no break because none of the functions they call returns.
    switch (kind) {
    case FailureKind::LogicError: ThrowLogicError(message);
    case FailureKind::RuntimeError: ThrowRuntimeError(message);
    case FailureKind::OutOfRange: ThrowOutOfRange(message);
    case FailureKind::DomainError: ThrowDomainError(message);
    case FailureKind::InvalidArgument: ThrowInvalidArgument(message);
    case FailureKind::BadAlloc: ThrowBadAlloc(message);
    case FailureKind::FailedResult: ThrowFailedResult(message);
    }
    // Keeps the promise not to return even for a kind outside the enumerators.
    ThrowRuntimeError(message);
}

} // namespace Detail
} // namespace QS
