/*
 * Exercises the COM object base, its creation helpers, the module lock count and the class factory
 * through small classes defined here. Sample reports its teardown to a Journal and can be told to
 * fail while being created, Channel decides per object which interfaces it answers, and Mapped
 * replaces the interface map. Live objects raise the lock count of the module that the tests
 * share, so the tests compare it with a value read at their start instead of with zero.
 */
#include "platform/com/ComObject.h"

#include "platform/com/ClassFactory.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {
struct IFirst : IUnknown {
    static constexpr IID kIid = MakeGuid("11111111-0000-4000-8000-000000000001");
    virtual int First() = 0;

protected:
    // Protected and not virtual: an object can't be deleted through an interface pointer, so its
    // life has to end through Release.
    ~IFirst() = default;
};

struct ISecond : IUnknown {
    static constexpr IID kIid = MakeGuid("11111111-0000-4000-8000-000000000002");
    virtual int Second() = 0;

protected:
    ~ISecond() = default;
};

// Sample does not derive from this interface, which makes it the IID for refused queries.
struct IThird : IUnknown {
    static constexpr IID kIid = MakeGuid("11111111-0000-4000-8000-000000000003");

protected:
    ~IThird() = default;
};

// Records what happens to objects of the tests.
struct Journal {
    std::vector<std::string> events;
};

class Sample final : public ComObject<Sample, IFirst, ISecond> {
public:
    // The two failure arguments cover different stages: a throw means the object never existed,
    // while a failing construct code is returned by FinalConstruct from an object that is fully
    // built.
    explicit Sample(Journal* journal = nullptr, bool throwInConstructor = false, HRESULT construct = S_OK)
        : m_journal(journal), m_construct(construct) {
        if (throwInConstructor)
            throw std::runtime_error("no resources");
    }
    int First() override { return 1; }
    int Second() override { return 2; }
    HRESULT FinalConstruct() override { return m_construct; }

private:
    ~Sample() override {
        if (m_journal)
            m_journal->events.push_back("destroyed");
    }
    void FinalRelease() override {
        if (!m_journal)
            return;
        m_journal->events.push_back("final release");
        // A reference taken and dropped while tearing down must not destroy twice.
        ComPtr<IFirst> again;
        // The reference is dropped again when the local pointer goes out of scope, while the
        // object is still being torn down. That takes the count up and back down a second time,
        // and the journal would show a repeated teardown.
        QueryInterface(IidOf<IFirst>(), again.PutVoid());
    }
    // Borrowed, and read as late as the destructor, so the journal must outlive the object. It may
    // be null, in which case nothing is recorded.
    Journal* m_journal;
    HRESULT m_construct;
};

TEST(ComObject, AnswersTheInterfaceMap) {
    const auto sample = CreateComObject<Sample>();
    ASSERT_TRUE(sample);
    IFirst* first = sample.Get();
    struct Case {
        const IID* iid;
        HRESULT expected;
        // IFirst and ISecond are separate base subobjects with addresses of their own, so the
        // expected pointer is cast to the exact interface before it is stored as void.
        void* pointer;
    };
    const Case cases[] = {
        {&IID_IUnknown, S_OK, static_cast<IFirst*>(sample.Get())}, // the first row answers IUnknown
        {&IFirst::kIid, S_OK, static_cast<IFirst*>(sample.Get())},
        {&ISecond::kIid, S_OK, static_cast<ISecond*>(sample.Get())},
        {&IThird::kIid, E_NOINTERFACE, nullptr},
        {&IID_IDispatch, E_NOINTERFACE, nullptr},
    };
    for (const auto& c : cases) {
        // Starts as a non-null junk value, so that a refused query passes only if it clears the
        // output.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(first->QueryInterface(*c.iid, &out), c.expected) << StringFromCLSID(*c.iid);
        EXPECT_EQ(out, c.pointer);
        // A successful query hands out a reference of its own, which must be given back or the
        // sample would outlive the test.
        if (out)
            static_cast<IUnknown*>(out)->Release();
    }
    EXPECT_EQ(first->QueryInterface(IidOf<ISecond>(), nullptr), E_POINTER);

    // Identity: IUnknown is the same pointer whichever interface is asked.
    ComPtr<IUnknown> viaFirst, viaSecond;
    first->QueryInterface(IID_IUnknown, viaFirst.PutVoid());
    static_cast<ISecond*>(sample.Get())->QueryInterface(IID_IUnknown, viaSecond.PutVoid());
    EXPECT_EQ(viaFirst, viaSecond);
}

TEST(ComObject, CountsReferencesAndDestroysOnceAfterFinalRelease) {
    // Declared outside the block because the sample writes to it when the last pointer goes away
    // at the closing brace.
    Journal journal;
    {
        auto sample = CreateComObject<Sample>(&journal);
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->AddRef(), 2u);
        EXPECT_EQ(sample->Release(), 1u);
        ComPtr<ISecond> second;
        ASSERT_EQ(sample.As(second), S_OK);
        // The ISecond pointer still holds a reference, so dropping the first pointer must not
        // start the teardown.
        sample = nullptr;
        EXPECT_TRUE(journal.events.empty());
    }
    EXPECT_EQ(journal.events, (std::vector<std::string>{"final release", "destroyed"}));
}

TEST(ComObject, LiveObjectsLockTheirModule) {
    ComModule& module = ThisModule();
    const LONG before = module.LockCount();
    {
        auto a = CreateComObject<Sample>();
        auto b = CreateComObject<Sample>();
        EXPECT_EQ(module.LockCount(), before + 2);
        EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(module.LockCount(), before);

    // A module of its own starts at zero, whatever other objects are alive in the shared one.
    ComModule other;
    EXPECT_EQ(other.CanUnloadNow(), S_OK);
    other.Lock();
    EXPECT_EQ(other.CanUnloadNow(), S_FALSE);
    other.Unlock();
    other.Unlock(); // one unlock too many leaves the count at zero
    EXPECT_EQ(other.LockCount(), 0);
}

TEST(ComObject, CreationReportsFailuresAndLeavesNothingBehind) {
    const LONG before = ThisModule().LockCount();
    Journal journal;
    void* out = reinterpret_cast<void*>(1);
    // The constructor throws std::runtime_error, and the caller sees E_OUTOFMEMORY instead of an
    // exception.
    EXPECT_EQ(CreateInstance<Sample>(IidOf<IFirst>(), &out, &journal, true), E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(CreateComObject<Sample>(&journal, true));
    EXPECT_TRUE(journal.events.empty()); // never constructed, so never destroyed

    out = reinterpret_cast<void*>(1);
    // Here the constructor succeeds and FinalConstruct fails. The object exists by then, so it
    // goes through the normal teardown and leaves both events, while the caller gets the original
    // error code and a null pointer.
    EXPECT_EQ(CreateInstance<Sample>(IidOf<IFirst>(), &out, &journal, false, E_ACCESSDENIED), E_ACCESSDENIED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"final release", "destroyed"}));

    // The object is created before the query for IThird fails; the lock count below shows that it
    // was released again.
    EXPECT_EQ(CreateInstance<Sample>(IidOf<IThird>(), &out), E_NOINTERFACE);
    EXPECT_EQ(CreateInstance<Sample>(IidOf<IFirst>(), nullptr), E_POINTER);
    EXPECT_EQ(ThisModule().LockCount(), before);
}

// Answers ISecond only for one kind, and IThird through the hook after the map.
class Channel final : public ComObject<Channel, IFirst, ISecond> {
public:
    explicit Channel(int kind) : m_kind(kind) {}
    int First() override { return m_kind; }
    int Second() override { return m_kind; }

private:
    ~Channel() override = default;
    // Runs ahead of the map and can veto a row: ISecond is in the map, yet it is refused unless
    // the kind is 2. Other IIDs go on to the map.
    InterfaceQuery BeforeInterfaceMap(REFIID iid, void**) override {
        return iid == IidOf<ISecond>() && m_kind != 2 ? InterfaceQuery::kRefuse : InterfaceQuery::kUseMap;
    }
    HRESULT AfterInterfaceMap(REFIID iid, void** object) override {
        if (iid != IidOf<IThird>() || m_kind != 3)
            return E_NOINTERFACE;
        *object = static_cast<IFirst*>(this); // stands in for a tear-off
        // The hook hands out the pointer itself, so it must also count the reference that the
        // caller will release.
        AddRef();
        return S_OK;
    }
    int m_kind;
};

TEST(ComObject, TheHookDecidesPerObject) {
    struct Case {
        int kind;
        bool second;
        bool third;
    };
    // Kind 1 gets neither optional interface, kind 2 passes the veto for ISecond, and kind 3 is
    // refused ISecond but gets IThird from the later hook. IFirst comes from the map for all
    // three.
    const Case cases[] = {{1, false, false}, {2, true, false}, {3, false, true}};
    for (const auto& c : cases) {
        const auto channel = CreateComObject<Channel>(c.kind);
        ComPtr<IUnknown> out;
        EXPECT_EQ(SUCCEEDED(channel->QueryInterface(IidOf<ISecond>(), out.PutVoid())), c.second) << c.kind;
        EXPECT_EQ(SUCCEEDED(channel->QueryInterface(IidOf<IThird>(), out.PutVoid())), c.third) << c.kind;
        EXPECT_EQ(channel->QueryInterface(IidOf<IFirst>(), out.PutVoid()), S_OK) << c.kind;
    }
}

// A map of its own: IUnknown through ISecond, and a second IID for the same part.
class Mapped final : public ComObject<Mapped, IFirst, ISecond> {
public:
    static std::span<const InterfaceEntry<Mapped>> InterfaceMap() {
        // The order matters, since the first row also answers IUnknown. The second row reuses the
        // cast of the first, so IThird yields the ISecond pointer. The array is static because the
        // returned span refers to it after the call.
        static constexpr InterfaceEntry<Mapped> kMap[] = {
            InterfaceOf<Mapped, ISecond>(), {&IThird::kIid, InterfaceOf<Mapped, ISecond>().cast}};
        return kMap;
    }
    int First() override { return 1; }
    int Second() override { return 2; }

private:
    ~Mapped() override = default;
};

TEST(ComObject, AClassMayDeclareItsOwnMap) {
    const auto mapped = CreateComObject<Mapped>();
    ComPtr<IUnknown> out;
    ASSERT_EQ(mapped->QueryInterface(IID_IUnknown, out.PutVoid()), S_OK);
    EXPECT_EQ(static_cast<void*>(out.Get()), static_cast<void*>(static_cast<ISecond*>(mapped.Get())));
    ASSERT_EQ(mapped->QueryInterface(IidOf<IThird>(), out.PutVoid()), S_OK);
    EXPECT_EQ(static_cast<void*>(out.Get()), static_cast<void*>(static_cast<ISecond*>(mapped.Get())));
    // Deriving from IFirst is not enough: the map has no row for it, so the query is refused.
    EXPECT_EQ(mapped->QueryInterface(IidOf<IFirst>(), out.PutVoid()), E_NOINTERFACE);
}

TEST(ClassFactory, CreatesPlainInstancesAndCountsServerLocks) {
    const LONG before = ThisModule().LockCount();
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(ClassFactory<Sample>::GetClassObject(IID_IClassFactory, factory.PutVoid()), S_OK);
    EXPECT_EQ(ThisModule().LockCount(), before + 1); // a held factory keeps its library loaded

    ComPtr<IFirst> first;
    ASSERT_EQ(factory->CreateInstance(nullptr, IidOf<IFirst>(), first.PutVoid()), S_OK);
    EXPECT_EQ(first->First(), 1);
    EXPECT_EQ(ThisModule().LockCount(), before + 2);
    first = nullptr;

    void* out = reinterpret_cast<void*>(1);
    // A non-null first argument asks for aggregation, which the factory refuses, clearing the
    // output.
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // One count is for the held factory and one for the server lock; the instance made earlier has
    // already gone.
    EXPECT_EQ(ThisModule().LockCount(), before + 2);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory = nullptr;
    EXPECT_EQ(ThisModule().LockCount(), before);
}
} // namespace
