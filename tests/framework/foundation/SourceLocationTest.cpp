/*
 * Checks how a compiler's function signature is cut down to a class and method name, first on
 * fixed texts and then on the locations that real methods produce. The fixed texts cover the
 * spellings of clang and g++, so both forms are tested whichever compiler builds the test.
 */
#include "framework/foundation/SourceLocation.h"

#include <gtest/gtest.h>

#include "platform/system/TextConversion.h"

namespace {

TEST(MethodOfSignature, CutsTheQualifiedMethodOutOfEitherCompilersSignature) {
    // At most the last two name parts remain, so CDTMBase::CallScope::CallScope becomes
    // CallScope::CallScope. Return types, parameters and template arguments go, and an operator()
    // is kept for a named class but dropped for a lambda.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"void CDTMBase::Initialize(IDtm *)", L"CDTMBase::Initialize"},
        {"CDTMBase::~CDTMBase()", L"CDTMBase::~CDTMBase"},
        {"HRESULT CDTMBase::_InitNew(BSTR, BSTR)", L"CDTMBase::_InitNew"},
        {"CDTMBase::CallScope::CallScope(CDTMBase &)", L"CallScope::CallScope"},
        // Templates: clang and g++.
        {"void Threading::CWorkerQueue<CUIManager, _Notification>::Stop(bool) [Owner = CUIManager, Item = "
         "_Notification]",
         L"CWorkerQueue::Stop"},
        {"void Threading::CWorkerQueue<Owner, Item>::Stop(bool) [with Owner = CUIManager; Item = "
         "_Notification]",
         L"CWorkerQueue::Stop"},
        {"std::unique_ptr<Item> Threading::CWorkerQueue<Owner, Item>::GetNextItem() [with Item = X]",
         L"CWorkerQueue::GetNextItem"},
        // Lambdas name the method they are written in: clang and g++.
        {"auto CEditSessions::Accept(int)::(anonymous class)::operator()() const", L"CEditSessions::Accept"},
        {"CEditSessions::Accept(int)::<lambda()>", L"CEditSessions::Accept"},
        // Anonymous namespaces and free functions.
        {"auto (anonymous namespace)::A::f(int)::(anonymous class)::operator()() const", L"A::f"},
        {"{anonymous}::A::f<int>(int)::<lambda()>", L"A::f"},
        {"int (anonymous namespace)::Parse(const std::wstring &)", L"Parse"},
        {"int Counter::operator()(int)", L"Counter::operator()"},
        {"", L""},
    };
    for (const auto& [signature, method] : cases)
        EXPECT_EQ(MethodOfSignature(signature), method) << signature;
}

class Located {
public:
    static std::wstring Where() { return ZELMAR_HERE(); }
    std::wstring FromLambda() {
        // The macro expands inside the lambda, so the signature it sees is that of the lambda's
        // call operator, and the enclosing method has to be recovered from it.
        return [] { return ZELMAR_HERE(); }();
    }
};

TEST(MethodOfSignature, LocationsNameTheMethodTheyAreWrittenIn) {
    const std::pair<std::wstring, const wchar_t*> cases[] = {
        {Located::Where(), L"Located::Where ("}, {Located().FromLambda(), L"Located::FromLambda ("}};
    // The blank and bracket after the name prove that nothing else follows the method. The line
    // number is not compared, so the code above may move.
    for (const auto& [location, method] : cases) {
        EXPECT_TRUE(location.starts_with(method)) << WideToUtf8(location);
        EXPECT_NE(location.find(L"SourceLocationTest.cpp:"), std::wstring::npos) << WideToUtf8(location);
    }
}

} // namespace
