#pragma once
// Framework failures. Every failure is one of seven kinds, thrown with one line of
// text: the kind, an optional detail ("Null Pointer"), an optional text, the qualified
// name of the throwing function, the source path under the tree and "Line " with the
// line number, joined by " : ". The classes derive from the standard exceptions so
// callers catch them by the standard types; at a deliverable's boundary they become
// result codes.
//
//   QS_THROW(LogicError, "Undo() not implemented for RefCountedObject");
//   THROW_IF_NULL(child = Downcast(found), "Child Control Not Found");
//   VERIFY_SUCCEEDED(store.Flush());
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "QSFramework/ObjectBase/Result.h"

namespace QS {

struct ExceptionBase {
    virtual ~ExceptionBase() = default;
    // The same text as the standard what(), for code that holds only this base.
    virtual const char* What() const;
};

class FailedResultException : public std::exception {
public:
    explicit FailedResultException(std::string message) : mMessage(std::move(message)) {}
    const char* what() const noexcept override { return mMessage.c_str(); }

private:
    std::string mMessage;
};

template <class E>
class Exception : public E, public ExceptionBase {
public:
    explicit Exception(const char* message) : E(message) {}
    explicit Exception(const std::string& message) : E(message) {}
};

// The allocation failure keeps the standard's fixed text, not the message given to it.
template <>
class Exception<std::bad_alloc> : public std::bad_alloc, public ExceptionBase {
public:
    explicit Exception(const char*) {}
    explicit Exception(const std::string&) {}
    const char* what() const noexcept override { return "bad allocation"; }
};

using LogicErrorException = Exception<std::logic_error>;
using RuntimeErrorException = Exception<std::runtime_error>;
using OutOfRangeException = Exception<std::out_of_range>;
using DomainErrorException = Exception<std::domain_error>;
using InvalidArgumentException = Exception<std::invalid_argument>;
using BadAllocException = Exception<std::bad_alloc>;
using FailedResultErrorException = Exception<FailedResultException>;

[[noreturn]] void ThrowLogicError(const std::string& message);
[[noreturn]] void ThrowRuntimeError(const std::string& message);
[[noreturn]] void ThrowOutOfRange(const std::string& message);
[[noreturn]] void ThrowDomainError(const std::string& message);
[[noreturn]] void ThrowInvalidArgument(const std::string& message);
[[noreturn]] void ThrowBadAlloc(const std::string& message);
[[noreturn]] void ThrowFailedResult(const std::string& message);

// "QSRESULT = " and the code as lower-case hexadecimal of its 32-bit pattern.
std::string FormatResultCode(Result code);

enum class FailureKind { LogicError, RuntimeError, OutOfRange, DomainError, InvalidArgument, BadAlloc, FailedResult };

// The opening word of a message of this kind, e.g. "Logic Error".
const char* FailureKindWord(FailureKind kind);

namespace Detail {

// Whether two paths are the same text, either separator matching the other.
constexpr bool SamePathText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool separators = (a[i] == '/' || a[i] == '\\') && (b[i] == '/' || b[i] == '\\');
        if (a[i] != b[i] && !separators)
            return false;
    }
    return true;
}

// The path of `file` under the source tree, without its extension. The build maps the
// tree's folder out of __FILE__, but a compiler cache under a base folder hands the
// compiler the sources and include folders relative to the build folder
// ("../../QSFramework/..."), where the map does not apply. Such a unit names this header
// the same way, so what comes before the header's own path under the tree in
// `thisHeader` (its __FILE__, expanded here) is the unit's name for the tree's folder,
// and is taken off a file under it.
constexpr std::string_view SourcePath(std::string_view file, std::string_view thisHeader = __FILE__)
{
    constexpr std::string_view kThisHeaderUnderTree = "QSFramework/ObjectBase/Exception.h";
    const size_t tail = kThisHeaderUnderTree.size();
    if (thisHeader.size() >= tail && SamePathText(thisHeader.substr(thisHeader.size() - tail), kThisHeaderUnderTree)) {
        const std::string_view tree = thisHeader.substr(0, thisHeader.size() - tail);
        if (file.size() >= tree.size() && SamePathText(file.substr(0, tree.size()), tree))
            file.remove_prefix(tree.size());
    }
    size_t slash = file.find_last_of("/\\");
    size_t dot = file.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        file = file.substr(0, dot);
    return file;
}

struct ThrowSite {
    const char* prettyFunction; // the compiler's full signature
    std::string_view source;
    int line;
};

// The qualified function name ("QS::LRefCountedObject::Undo") out of the compiler's
// full signature, with template parameters replaced by their arguments.
std::string QualifiedFunctionName(const char* prettyFunction);

// The whole message line; detail and text are left out when empty.
std::string FormatFailure(FailureKind kind, std::string_view detail, std::string_view text, const ThrowSite& site);

[[noreturn]] void ThrowFailure(FailureKind kind, std::string_view detail, std::string_view text, const ThrowSite& site);

} // namespace Detail
} // namespace QS

#define QS_THROW_SITE \
    (::QS::Detail::ThrowSite{__PRETTY_FUNCTION__, ::QS::Detail::SourcePath(__FILE__), __LINE__})

// Raises a failure of the given kind (LogicError, RuntimeError, OutOfRange, DomainError,
// InvalidArgument, BadAlloc, FailedResult) with a text; "" leaves the text out.
#define QS_THROW(kind, text) ::QS::Detail::ThrowFailure(::QS::FailureKind::kind, {}, (text), QS_THROW_SITE)

// Runtime Error with the detail "Null Pointer" when the expression is null.
#define THROW_IF_NULL(expression, text)                                                                   \
    do {                                                                                                  \
        if (!(expression))                                                                                \
            ::QS::Detail::ThrowFailure(::QS::FailureKind::RuntimeError, "Null Pointer", (text), QS_THROW_SITE); \
    } while (0)

// Failed Result carrying the code's text when the code is negative; S_OK and S_FALSE pass.
#define VERIFY_SUCCEEDED(expression)                                                                      \
    do {                                                                                                  \
        const ::QS::Result qsVerifyResult_ = (expression);                                                \
        if (qsVerifyResult_ < 0)                                                                          \
            ::QS::Detail::ThrowFailure(::QS::FailureKind::FailedResult, {},                               \
                                       ::QS::FormatResultCode(qsVerifyResult_), QS_THROW_SITE);           \
    } while (0)
