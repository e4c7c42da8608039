/*
 * Follows a failure from a raised structured exception to the result code that leaves the frame.
 * One part raises codes under a ScopedTranslator and inspects the C++ exception that arrives;
 * another throws C++ exceptions of many kinds and converts them with currentExceptionResult inside
 * a catch-all handler. Between them, a test checks that the translator is put back when its scope
 * ends. Both main parts run from tables, so a new code or kind of failure is a new row.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "frame/exception_boundary.h"
#include "frame/scoped_translator.h"
#include "frame/seh.h"
#include "frame/throw_code.h"
#include "model/fmt_exception.h"
#include "qdplatform/comdef.h"

namespace {

// The type_info reference stays valid because such objects live as long as the program.
struct TranslationCase {
    DWORD code;
    const std::type_info& type;
    const char* description;
};

// The last three codes have no class of their own: they arrive as the plain base class, but still
// carry their code.
const TranslationCase translationCases[] = {
    {0xC0000005u, typeid(SEH::SE_AccessViolation), "Access Violation"},
    {0xC0000094u, typeid(SEH::SE_IntDivideByZero), "Integer div. by 0"},
    {0xC000008Eu, typeid(SEH::SE_FltDivideByZero), "Float div. by 0"},
    {0xC0000095u, typeid(SEH::SE_Exception), "Unknown Exception"},
    {0xE06D7363u, typeid(SEH::SE_Exception), "Unknown Exception"},
    {0x00000000u, typeid(SEH::SE_Exception), "Unknown Exception"},
};

class Translation : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(Translation, RaisedCodeArrivesAsItsClassWithCodeAndDescription) {
    const TranslationCase& c = GetParam();
    // Must be in force before the raise, or no C++ exception would reach the handler below.
    ScopedTranslator translator;
    try {
        RaiseException(c.code, 0, 0, nullptr);
        FAIL() << "RaiseException returned";
    } catch (const SEH::SE_Exception& e) {
        // typeid on the reference gives the class actually thrown, so a derived class fails where
        // the base is expected.
        EXPECT_EQ(typeid(e), c.type);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(*e.description(), c.description);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, Translation, ::testing::ValuesIn(translationCases));

TEST(Translation, BreakpointClassHasItsCodeAndDescription) {
    // The platform never offers a breakpoint to a translator, so the class is checked on its own.
    SEH::SE_Breakpoint breakpoint;
    EXPECT_EQ(breakpoint.code(), 0x80000003u);
    EXPECT_EQ(*breakpoint.description(), "Breakpoint");
    // Calls the translator directly, with no exception pointers, to reach the breakpoint branch.
    EXPECT_THROW(translateStructuredException(0x80000003u, nullptr), SEH::SE_Breakpoint);
}

void otherTranslator(unsigned int, EXCEPTION_POINTERS*) {
    throw 42;
}

TEST(ScopedTranslatorTest, InstallsForItsScopeAndRestoresThePreviousOne) {
    _se_translator_function before = _set_se_translator(otherTranslator);
    {
        ScopedTranslator translator;
        // Setting the same function again returns the current one and changes nothing.
        EXPECT_EQ(_set_se_translator(translateStructuredException), &translateStructuredException);
    }
    // Reads the translator left after the scope and restores the thread's original in one call.
    EXPECT_EQ(_set_se_translator(before), &otherTranslator);
}

struct BoundaryCase {
    const char* name;
    void (*raise)();
    FilterResult expected;
};

// The type decides before the value does: a thrown ResultCodeException of 0x10004 gives 4 and one
// of -2 gives 0xFFFE, yet a COM error holding 4 gives ResultFailed.
const BoundaryCase boundaryCases[] = {
    {"result code", [] { throwCode(ResultFileError); }, ResultFileError},
    {"result code 11", [] { throwCode(ResultParseError); }, ResultParseError},
    {"out of memory", [] { throwOutOfMemory(16); }, ResultNoMemory},
    {"wide integer keeps its low 16 bits", [] { throw static_cast<ResultCodeException>(0x10004); },
     ResultNoSource},
    {"standard exception", [] { throw std::string().at(3); }, ResultFailed},
    {"structured exception", [] { throw SEH::SE_AccessViolation(); }, ResultFailed},
    {"structured exception with another code", [] { throw SEH::SE_Exception(0x1234); }, ResultFailed},
    {"negative integer keeps its low 16 bits", [] { throw static_cast<ResultCodeException>(-2); }, 0xFFFE},
    {"COM failure", [] { _com_issue_error(E_FAIL); }, ResultFailed},
    {"COM failure whose code looks like a result", [] { _com_issue_error(4); }, ResultFailed},
    {"model failure", [] { throw FmtException("too long"); }, ResultFailed},
    {"anything else", [] { throw 2.5; }, ResultFailed},
};

TEST(ExceptionBoundary, MapsEveryKindOfFailureToItsResult) {
    for (const BoundaryCase& c : boundaryCases) {
        // No row expects 0xFFFF, so a raise that returned without throwing would show up as a
        // mismatch.
        FilterResult result = 0xFFFF;
        try {
            c.raise();
        } catch (...) {
            // Takes no argument and works on the exception being handled, so it belongs inside the
            // handler.
            result = currentExceptionResult();
        }
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

}  // namespace
