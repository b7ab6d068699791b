/*
 * Checks the text of the framework's exceptions and the standard types that catch them. MessageOf
 * runs a throwing call and returns the text it caught, which the tests compare mostly by its
 * start, because the end holds a line number that moves with every edit. Other tests call the
 * helpers for single fields directly: SourcePath for the file, QualifiedFunctionName for the
 * function and FormatResultCode for a result.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "QSFramework/ObjectBase/Exception.h"

namespace QS {
namespace ExceptionTests {

// Catch is the type the exception must be caught as; one of another type passes through and fails
// the test that called.
template <class Catch, class Call>
std::string MessageOf(Call call)
{
    try {
        call();
    } catch (const Catch& e) {
        // Code holding only the framework base reads the same text.
        if (auto* base = dynamic_cast<const ExceptionBase*>(&e)) {
            EXPECT_STREQ(base->What(), e.what());
        }
        // Returned as a string, so the text is copied while the exception that owns it still
        // exists.
        return e.what();
    }
    // ADD_FAILURE records the failure without leaving the function, so an empty text is returned
    // for the caller to go on with.
    ADD_FAILURE() << "nothing thrown";
    return {};
}

// Gives the messages a class and a method to name. The empty text in Fail leaves its field out
// altogether, and the expected name of FailTemplate<int> carries no template argument.
struct LSample {
    void Fail() { QS_THROW(RuntimeError, ""); }
    template <class T>
    void FailTemplate() { QS_THROW(OutOfRange, "bad index"); }
};

TEST(Exception, MessageFieldsInOrder)
{
    // The source field comes without its extension, and the string stops before the line number.
    const std::string file = " : tests/QSFramework/ObjectBase/ExceptionTest : Line ";
    struct Case {
        const char* name;
        std::string message;
        std::string expectedStart;
    };
    const Case cases[] = {
        {"four fields without text", MessageOf<std::runtime_error>([] { LSample().Fail(); }),
         "Runtime Error : QS::ExceptionTests::LSample::Fail" + file},
        {"five fields with text", MessageOf<std::out_of_range>([] { LSample().FailTemplate<int>(); }),
         "Out of Range : bad index : QS::ExceptionTests::LSample::FailTemplate" + file},
        {"six fields with the null detail",
         MessageOf<std::runtime_error>([] {
             // This throws from inside a lambda, whose printed name differs between compilers, so
             // the expected start ends before the function field.
             int* missing = nullptr;
             THROW_IF_NULL(missing, "Child Control Not Found");
         }),
         "Runtime Error : Null Pointer : Child Control Not Found : "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // rfind with position 0 can match only at the very start, so this is a test for a prefix.
        EXPECT_EQ(c.message.rfind(c.expectedStart, 0), 0u) << c.message;
        EXPECT_NE(c.message.find(file), std::string::npos) << c.message;
    }
}

// The message names a source by its path under the tree however the build named the
// files: mapped by the build, absolute, or relative to the build folder as a compiler
// cache under a base folder hands them over. The header is named the same way as the
// files the unit was given; a unity source is included by its absolute path, which the
// build maps, while the header comes through the relative include folder.
TEST(Exception, SourcePathIsThePathUnderTheTreeHoweverTheBuildNamedIt)
{
    // The header shows how this build spells a path inside the tree: what stands before
    // QSFramework/ObjectBase/Exception.h is the prefix to take off the file. With a header under
    // ../../src/koldivant/, the file ../../src/koldivant/tests/Lissek/DeviceLocalTest.cpp becomes
    // tests/Lissek/DeviceLocalTest.
    struct Case {
        const char* name;
        std::string_view file;
        std::string_view header;
        std::string_view expected;
    };
    // A file that does not begin with the header's prefix keeps its path and loses only its
    // extension. Slashes and backslashes count as equal when the prefix is matched, but the result
    // keeps the file's own. In v1.2/Makefile the dot belongs to a folder, so nothing is cut there.
    constexpr Case cases[] = {
        {"mapped", "QSFramework/Controls/ListBox.cpp", "QSFramework/ObjectBase/Exception.h",
         "QSFramework/Controls/ListBox"},
        {"absolute", "/src/koldivant/QSFramework/Controls/ListBox.cpp",
         "/src/koldivant/QSFramework/ObjectBase/Exception.h", "QSFramework/Controls/ListBox"},
        {"relative to the build folder", "../../QSFramework/Utilities/Storage/RCPtrQueue.h",
         "../../QSFramework/ObjectBase/Exception.h", "QSFramework/Utilities/Storage/RCPtrQueue"},
        {"a build folder outside the tree", "../../src/koldivant/tests/Lissek/DeviceLocalTest.cpp",
         "../../src/koldivant/QSFramework/ObjectBase/Exception.h", "tests/Lissek/DeviceLocalTest"},
        {"a mapped unity source beside a relative header", "QSFramework/Controls/ListBox.cpp",
         "../../QSFramework/ObjectBase/Exception.h", "QSFramework/Controls/ListBox"},
        {"backslashes", "C:\\src\\QSFramework\\ObjectBase\\RefCountedObject.h",
         "C:/src/QSFramework/ObjectBase/Exception.h", "QSFramework\\ObjectBase\\RefCountedObject"},
        {"a file outside the tree keeps its path", "/usr/include/c++/12/bits/stl_vector.h",
         "/src/koldivant/QSFramework/ObjectBase/Exception.h", "/usr/include/c++/12/bits/stl_vector"},
        {"a dot in a folder only", "../../QSFramework/v1.2/Makefile", "../../QSFramework/ObjectBase/Exception.h",
         "QSFramework/v1.2/Makefile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Detail::SourcePath(c.file, c.header), c.expected);
    }
    // This very file, as this build named it.
    EXPECT_EQ(Detail::SourcePath(__FILE__), "tests/QSFramework/ObjectBase/ExceptionTest");
}

TEST(Exception, KindsAreCaughtByTheirStandardBases)
{
    EXPECT_THROW(ThrowLogicError("x"), std::logic_error);
    EXPECT_THROW(ThrowOutOfRange("x"), std::logic_error);
    EXPECT_THROW(ThrowDomainError("x"), std::logic_error);
    EXPECT_THROW(ThrowInvalidArgument("x"), std::logic_error);
    EXPECT_THROW(ThrowRuntimeError("x"), std::runtime_error);
    // std::bad_alloc derives directly from std::exception, so handlers for logic or runtime errors
    // do not see this kind.
    EXPECT_THROW(ThrowBadAlloc("x"), std::bad_alloc);
    // A failed result is not a runtime error, only an exception.
    bool caughtAsRuntime = false;
    // The inner handler must let the exception pass to the outer one; the flag records whether it
    // stopped it instead.
    try {
        try {
            ThrowFailedResult("Failed Result : QSRESULT = 80004005");
        } catch (const std::runtime_error&) {
            caughtAsRuntime = true;
        }
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Failed Result : QSRESULT = 80004005");
    }
    EXPECT_FALSE(caughtAsRuntime);
}

TEST(Exception, BadAllocKeepsTheStandardText)
{
    // The text given to QS_THROW does not appear in what() for this kind.
    EXPECT_EQ(MessageOf<std::bad_alloc>([] { QS_THROW(BadAlloc, "out of pool"); }), "bad allocation");
}

TEST(Exception, FormatResultCode)
{
    EXPECT_EQ(FormatResultCode(0), "QSRESULT = 0");
    // Printed as the 32-bit pattern in lowercase hex, with no sign, no 0x and no leading zeros.
    EXPECT_EQ(FormatResultCode(QS_E_FAIL), "QSRESULT = 80004005");
    EXPECT_EQ(FormatResultCode(0x1234AB), "QSRESULT = 1234ab");
}

TEST(Exception, VerifySucceeded)
{
    EXPECT_NO_THROW(VERIFY_SUCCEEDED(QS_S_OK));
    // QS_S_FALSE is a success code as well, so the macro must not treat everything other than
    // QS_S_OK as a failure.
    EXPECT_NO_THROW(VERIFY_SUCCEEDED(QS_S_FALSE));
    std::string message = MessageOf<std::exception>([] { VERIFY_SUCCEEDED(QS_E_FAIL); });
    EXPECT_EQ(message.rfind("Failed Result : QSRESULT = 80004005 : ", 0), 0u) << message;
}

TEST(Exception, QualifiedFunctionNames)
{
    // The input has the form of the compilers' __PRETTY_FUNCTION__ text.
    struct Case {
        const char* pretty;
        const char* expected;
    };
    // Return type, specifiers, arguments and a trailing const all go. GCC prints parameter names
    // and lists their values after "with", so ConstRCPtr<T, P> has to be filled in from that list,
    // and "unsigned int G = 1" yields just 1. Clang has already filled them in, so its list is
    // simply dropped. In operator()(int) the first pair of parentheses belongs to the name and
    // stays.
    const Case cases[] = {
        {"void QS::LRefCountedObject::Undo()", "QS::LRefCountedObject::Undo"},
        {"static void QS::ConstRCPtr<T, P>::ThrowUnshareFailure() [with T = QS::LControl; P = const QS::LControl*]",
         "QS::ConstRCPtr<QS::LControl, const QS::LControl*>::ThrowUnshareFailure"},
        {"void QS::ConstRCPtr<QS::LControl, const QS::LControl *>::Unshare() [T = QS::LControl, P = const QS::LControl *]",
         "QS::ConstRCPtr<QS::LControl, const QS::LControl *>::Unshare"},
        {"QS::RCPtr<T> QS::RCPtrArray<T, G, S>::RemoveItem(unsigned int) [with T = QS::LItem; unsigned int G = 1; unsigned int S = 0]",
         "QS::RCPtrArray<QS::LItem, 1, 0>::RemoveItem"},
        {"bool QS::LThing::operator()(int) const", "QS::LThing::operator()"},
        {"int main()", "main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pretty);
        EXPECT_EQ(Detail::QualifiedFunctionName(c.pretty), c.expected);
    }
}

} // namespace ExceptionTests
} // namespace QS
