/*
 * Tests writing server classes to the registry, removing them, and finding a class object through
 * a static ServerClass table. The registration tests each hold a TemporaryRegistry for their whole
 * length and build on the state left by their earlier steps, so the order of calls matters. The
 * lookup test needs no registry, since it works on the table alone.
 */
#include "platform/com/ServerRegistration.h"

#include "fixtures/TemporaryRegistry.h"
#include "platform/com/Unknown.h"
#include "platform/system/RegistryKey.h"

#include <gtest/gtest.h>

namespace {
constexpr CLSID kClass = MakeGuid("5A0C7E21-9B44-4F13-8C6D-2E7F1B3A9D05");
constexpr CATID kCategories[] = {MakeGuid("036D1490-0000-4000-8000-000000000001"),
                                 MakeGuid("036D1491-0000-4000-8000-000000000002")};

// Refuses with a code other than CLASS_E_CLASSNOTAVAILABLE, which lets the lookup test tell a
// class that was found from one that is not in the table.
HRESULT NoClassObject(REFIID, void** object) {
    *object = nullptr;
    return E_NOINTERFACE;
}

constexpr ServerClass kClasses[] = {
    {kClass, &NoClassObject, L"Plain Class", nullptr, nullptr, nullptr, {}},
};

// Uses the same CLSID as kClasses but fills in the fields that are null or empty there, so one
// registration has many more entries to write.
constexpr ServerClass kNamedClasses[] = {
    {kClass, &NoClassObject, L"Named Class", L"Zelmar.Named.1", L"Zelmar.Named", L"Apartment", kCategories},
};

// Any failure to open counts as a missing key, not only the absence of the path.
bool HasKey(const std::wstring& path) {
    RegistryKey key;
    return key.Open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS;
}

TEST(ServerRegistration, WritesCategoriesAndClassesWithoutProgIds) {
    const TemporaryRegistry registry;
    ASSERT_EQ(RegisterServerClasses(kClasses, L"/opt/zelmar/libPlain.so"), S_OK);
    const std::wstring classKey = L"CLSID\\" + StringFromCLSID(kClass);
    RegistryKey server;
    ASSERT_EQ(server.Open(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32"), ERROR_SUCCESS);
    EXPECT_EQ(server.QueryString(L""), L"/opt/zelmar/libPlain.so");
    // A null threading model leaves the value out altogether instead of writing an empty string.
    EXPECT_EQ(server.QueryString(L"ThreadingModel"), std::nullopt);
    EXPECT_FALSE(HasKey(classKey + L"\\ProgID"));

    // The table entry carries no categories, so they are added by a separate call under the class
    // key that already exists.
    ASSERT_EQ(RegisterClassImplCategories(kClass, kCategories), S_OK);
    const std::wstring implemented = classKey + L"\\Implemented Categories\\";
    EXPECT_TRUE(HasKey(implemented + StringFromCLSID(kCategories[0])));
    EXPECT_TRUE(HasKey(implemented + StringFromCLSID(kCategories[1])));

    EXPECT_EQ(RegisterServerClasses(kClasses, L"relative/libPlain.so"), E_INVALIDARG);
    ASSERT_EQ(UnregisterServerClasses(kClasses), S_OK);
    // The whole class key must go, including the category subkeys that RegisterServerClasses did
    // not write.
    EXPECT_FALSE(HasKey(classKey));
    EXPECT_EQ(UnregisterServerClasses(kClasses), S_OK); // nothing left to remove
}

// However many keys a registration writes, the file is rewritten once; a
// registration that finds itself in place and an unregistration that finds
// nothing to remove leave it alone.
TEST(ServerRegistration, RewritesTheRegistryFileOncePerRegistration) {
    const TemporaryRegistry registry;
    const struct {
        const char* what;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        HRESULT (*step)();
        int rewrites;
    } steps[] = {
        {"registration", [] { return RegisterServerClasses(kNamedClasses, L"/opt/zelmar/libNamed.so"); }, 1},
        {"registration again",
         [] { return RegisterServerClasses(kNamedClasses, L"/opt/zelmar/libNamed.so"); }, 0},
        {"registration elsewhere",
         [] { return RegisterServerClasses(kNamedClasses, L"/opt/other/libNamed.so"); }, 1},
        {"unregistration", [] { return UnregisterServerClasses(kNamedClasses); }, 1},
        {"unregistration of nothing", [] { return UnregisterServerClasses(kNamedClasses); }, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(s.step(), S_OK) << s.what;
        // The expected numbers are per step and not running totals: the second step expects 0
        // right after the first expected 1. Rewrites is therefore asked exactly once after each
        // step.
        EXPECT_EQ(registry.Rewrites(), s.rewrites) << s.what;
    }
}

TEST(ServerRegistration, ClassTableAnswersOnlyItsClasses) {
    // A non-null start value shows that a failed lookup clears the caller's pointer.
    void* object = reinterpret_cast<void*>(1);
    // A category id serves here as a class id that the table does not contain.
    EXPECT_EQ(GetClassObjectFromTable(kClasses, kCategories[0], IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    // This result comes from NoClassObject, which proves that the lookup reached the entry's
    // function and passed its answer on.
    EXPECT_EQ(GetClassObjectFromTable(kClasses, kClass, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(GetClassObjectFromTable(kClasses, kClass, IID_IClassFactory, nullptr), E_POINTER);
}
} // namespace
