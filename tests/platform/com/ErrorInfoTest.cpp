/*
 * Checks error information objects and the per-thread slot that carries them from the place of an
 * error to its caller. An object is filled through ICreateErrorInfo and read through IErrorInfo;
 * SetErrorInfo puts it in the slot, and GetErrorInfo or ComErrorFromErrorInfo takes it out again.
 * Taking empties the slot. The tests share that state when they run on one thread, so a test that
 * leaves something behind would disturb the next one.
 */
#include "platform/com/ErrorInfo.h"

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
// Fills the object through its writing interface, then returns it through the reading one. The
// casts are needed because the setters take non-const strings.
ComPtr<IErrorInfo> MakeErrorInfo(const wchar_t* description, const wchar_t* source) {
    ComPtr<ICreateErrorInfo> create;
    EXPECT_EQ(CreateErrorInfo(create.Put()), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetSource(const_cast<LPOLESTR>(source));
    return create.As<IErrorInfo>();
}

TEST(ErrorInfo, KeepsWhatWasSetAndNullForWhatWasNot) {
    constexpr GUID kInterface = MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF");
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
    create->SetGUID(kInterface);
    create->SetDescription(const_cast<LPOLESTR>(L"Broken"));
    create->SetHelpContext(42);
    const auto info = create.As<IErrorInfo>();
    ASSERT_TRUE(info);

    GUID guid{};
    DWORD context = 0;
    Bstr description, source, helpFile;
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, kInterface);
    EXPECT_EQ(info->GetDescription(description.Put()), S_OK);
    EXPECT_EQ(description.Str(), L"Broken");
    EXPECT_EQ(info->GetSource(source.Put()), S_OK);
    // A field that was not set still reads with S_OK; the null string, not the result code, tells
    // the caller that it is missing.
    EXPECT_TRUE(source.IsNull());
    EXPECT_EQ(info->GetHelpFile(helpFile.Put()), S_OK);
    EXPECT_TRUE(helpFile.IsNull());
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 42u);
    EXPECT_EQ(info->GetDescription(nullptr), E_INVALIDARG);
    EXPECT_FALSE(info.As<ISupportErrorInfo>());
}

TEST(ErrorInfo, TakingTheThreadsInformationClearsIt) {
    ComPtr<IErrorInfo> taken;
    // Relies on the slot being empty when the test starts.
    EXPECT_EQ(GetErrorInfo(0, taken.Put()), S_FALSE);
    EXPECT_FALSE(taken);

    const auto info = MakeErrorInfo(L"first", L"test");
    ASSERT_EQ(SetErrorInfo(0, info.Get()), S_OK);
    ASSERT_EQ(SetErrorInfo(0, MakeErrorInfo(L"second", L"test").Get()), S_OK); // replaces
    ASSERT_EQ(GetErrorInfo(0, taken.Put()), S_OK);
    Bstr description;
    taken->GetDescription(description.Put());
    EXPECT_EQ(description.Str(), L"second");
    EXPECT_EQ(GetErrorInfo(0, taken.Put()), S_FALSE);
    EXPECT_FALSE(taken);

    // The object can be set again after being replaced, because the local pointer has held a
    // reference throughout.
    SetErrorInfo(0, info.Get());
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK); // null clears
    EXPECT_EQ(GetErrorInfo(0, taken.Put()), S_FALSE);

    // The first parameter is reserved and must be 0.
    EXPECT_EQ(SetErrorInfo(1, info.Get()), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST(ErrorInfo, BelongsToTheThreadThatSetIt) {
    SetErrorInfo(0, MakeErrorInfo(L"main", L"test").Get());
    // Starts with a code that differs from the expected one, so S_FALSE must come from the call on
    // the other thread.
    HRESULT seenByOther = E_FAIL;
    std::thread other([&] {
        ComPtr<IErrorInfo> info;
        seenByOther = GetErrorInfo(0, info.Put());
        // Left set at thread end: released with the thread.
        SetErrorInfo(0, MakeErrorInfo(L"other", L"test").Get());
    });
    // Joining first makes the result ready to read and ends the other thread, with its own
    // information still set, before this thread's slot is checked.
    other.join();
    EXPECT_EQ(seenByOther, S_FALSE);
    // Shows that the other thread did not replace the information here, and also empties the slot
    // for later tests.
    const ComError error = ComErrorFromErrorInfo(E_FAIL);
    EXPECT_EQ(error.Description(), L"main");
}

TEST(ErrorInfo, AComErrorTakesTheThreadsInformation) {
    ASSERT_EQ(SetErrorInfo(0, MakeErrorInfo(L"Bad value", L"Zelmar.Test").Get()), S_OK);
    // The code comes from the argument, while description and source come from the slot.
    const ComError error = ComErrorFromErrorInfo(E_INVALIDARG);
    EXPECT_EQ(error.Error(), E_INVALIDARG);
    EXPECT_EQ(error.Description(), L"Bad value");
    EXPECT_EQ(error.Source(), L"Zelmar.Test");
    // Taken: a second reading finds nothing.
    EXPECT_EQ(ComErrorFromErrorInfo(E_FAIL).Description(), L"");
}
// The runtime counts its own objects: error information set by a component
// must not keep that component's library loaded.
TEST(ErrorInfo, DoesNotLockTheModuleOfItsCreator) {
    const LONG before = ThisModule().LockCount();
    const auto info = MakeErrorInfo(L"held", L"test");
    ASSERT_TRUE(info);
    // Read while the object is still held, since a count taken after its release would prove
    // nothing.
    EXPECT_EQ(ThisModule().LockCount(), before);
}
} // namespace
