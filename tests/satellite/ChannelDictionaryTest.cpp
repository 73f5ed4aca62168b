// The satellite library's channel dictionary: by name, by position, replaced, emptied.
#include "satellite/ChannelDictionary.h"

#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

namespace {

// Serves only as an identity to compare: each dispatch method answers E_NOTIMPL. The private
// destructor keeps the object off the stack, so its life is governed by reference counting.
class Item final : public ComObject<Item, IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

private:
    ~Item() override = default;
};

// COM promises one IUnknown pointer per object only through QueryInterface, so the item is asked
// for IID_IUnknown and the tests can compare raw pointers. The temporary from CreateComObject
// drops its own reference when the statement ends.
ComPtr<IUnknown> NewItem() {
    ComPtr<IUnknown> item;
    CreateComObject<Item>()->QueryInterface(IID_IUnknown, item.PutVoid());
    return item;
}

TEST(ChannelDictionary, FindsByNameAndPositionAndReplacesInPlace) {
    const ComPtr<CChannelDictionary> object = CreateComObject<CChannelDictionary>();
    const ComPtr<IChannelDictionary> dictionary = object.As<IChannelDictionary>();
    const ComPtr<IChannelDictionaryAdministration> administration =
        object.As<IChannelDictionaryAdministration>();
    ASSERT_TRUE(dictionary && administration);
    const ComPtr<IUnknown> first = NewItem(), second = NewItem(), replacement = NewItem();
    ASSERT_EQ(administration->Add(Bstr(L"PV").Get(), first.Get()), S_OK);
    ASSERT_EQ(administration->Add(Bstr(L"SV").Get(), second.Get()), S_OK);
    // The second PV takes over the first one's place: the count stays 2 and position 1 then yields
    // the replacement.
    ASSERT_EQ(administration->Add(Bstr(L"PV").Get(), replacement.Get()), S_OK);
    EXPECT_EQ(administration->Add(Bstr(L"X").Get(), nullptr), E_POINTER);

    LONG count = 0;
    ASSERT_EQ(dictionary->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    struct Case {
        Variant key;
        HRESULT result;
        IUnknown* item;
    };
    // Text keys match case exactly, so "pv" misses. Integer keys are positions from 1, so 0 and 3
    // miss with S_FALSE. The double 2.0 is refused by its type, although position 2 exists.
    const Case cases[] = {
        {Variant(L"PV"), S_OK, replacement.Get()},
        {Variant(L"SV"), S_OK, second.Get()},
        {Variant(L"pv"), S_FALSE, nullptr},
        {Variant(1), S_OK, replacement.Get()},
        {Variant(2), S_OK, second.Get()},
        {Variant(0), S_FALSE, nullptr},
        {Variant(3), S_FALSE, nullptr},
        {Variant(2.0), E_INVALIDARG, nullptr},
    };
    for (const Case& c : cases) {
        // A new pointer per case keeps an earlier hit from passing for the result of a miss.
        ComPtr<IUnknown> found;
        EXPECT_EQ(dictionary->GetItem(c.key, found.Put()), c.result);
        EXPECT_EQ(found.Get(), c.item);
    }
    EXPECT_EQ(dictionary->GetItem(Variant(1), nullptr), E_POINTER);

    ASSERT_EQ(administration->RemoveAll(), S_OK);
    ASSERT_EQ(dictionary->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

} // namespace
