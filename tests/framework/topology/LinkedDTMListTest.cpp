/*
 * Checks how a linked-children list reads its children's parameter documents through a container,
 * and how a proxy writes a new slave address into one child's document. Both tests run against
 * in-memory doubles: the container double maps system tags to children and counts how often they
 * are requested and released. Failures are compared by numeric code through CodeOf, so a changed
 * code breaks these tests.
 */
#include "framework/topology/LinkedDTMList.h"

#include "HART/SlaveAddressInfo.h"
#include "framework/CaughtException.h"
#include "framework/ChannelDoubles.h"
#include "platform/fdt/FdtProtocols.h"

#include <gtest/gtest.h>

namespace {

// Both arguments go into the XML unescaped. An empty busInformation yields a device with no
// BusInformation element at all.
std::wstring ChildParameters(const std::wstring& tag, const std::wstring& busInformation) {
    return L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<fdt:DtmDeviceType><fdt:VersionInformation name='Transmitter'/></fdt:DtmDeviceType>"
           L"<DtmDevice fdt:tag='" +
           tag + L"'>" + busInformation + L"<fdt:ChannelReferences/></DtmDevice></FDT>";
}

// A child that keeps what it is given, or keeps its own address.
class StubbornChild final : public ComObject<StubbornChild, DispatchImpl<IDtmParameter>> {
public:
    std::wstring m_document;
    std::wstring m_keptAddress;
    HRESULT GetParameters(BSTR, BSTR* parameters) override {
        *parameters = Bstr(m_document).Detach();
        return S_OK;
    }
    HRESULT SetParameters(BSTR, BSTR parameters, VARIANT_BOOL* accepted) override {
        m_document = Bstr(parameters).Str();
        if (!m_keptAddress.empty()) {
            const auto at = m_document.find(L"slaveAddress=");
            // The 14 skips the 13 characters of slaveAddress= and the opening quote, so only the
            // value changes: "6" becomes "7" when m_keptAddress is 7.
            m_document.replace(at + 14, m_document.find_first_of(L"'\"", at + 14) - at - 14, m_keptAddress);
        }
        *accepted = VARIANT_TRUE;
        // Success is reported even when the address was swapped, so the caller can notice only by
        // reading the document back.
        return S_OK;
    }

private:
    ~StubbornChild() override = default;
};

using test::CodeOf;

class LinkedDTMListTest : public ::testing::Test {
protected:
    void AddChild(const std::wstring& systemTag, const std::wstring& document) {
        auto child = CreateComObject<test::ChildDtm>();
        child->m_document = document;
        m_owner.m_children[systemTag] = child;
        m_owner.m_linked.push_back(systemTag);
    }
    test::ChannelOwnerDouble m_owner;
    // Declared after m_owner and so destroyed before it, since the list is given a pointer to the
    // owner.
    CLinkedDTMListImpl m_list;
};

TEST_F(LinkedDTMListTest, RefreshReadsEveryReadableChild) {
    EXPECT_EQ(CodeOf([&] { m_list.Refresh(L"a", L"b", kFdtHartProtocolId); }), 528);
    m_list.SetContainerServices(&m_owner);
    // An unknown protocol passes while nothing is linked; the same call gives 557 once there are
    // children.
    m_list.Refresh(L"a", L"b", L"unknown");
    EXPECT_EQ(m_list.GetCount(), 0);

    AddChild(L"first",
             ChildParameters(L"PT-1", L"<BusInformation><SlaveAddress slaveAddress='3'/></BusInformation>"));
    AddChild(L"broken", L"<FDT><unclosed></FDT>");
    AddChild(L"second", ChildParameters(L"PT-2", L""));
    // Linked by name only, with no entry in m_children.
    m_owner.m_linked.push_back(L"missing");
    EXPECT_EQ(CodeOf([&] { m_list.Refresh(L"a", L"b", L"unknown"); }), 557);
    m_list.Refresh(L"a", L"b", kFdtHartProtocolId);
    // Of four links, broken does not parse and missing has no child; the other two keep their link
    // order.
    ASSERT_EQ(m_list.GetCount(), 2);
    EXPECT_EQ(m_list.GetAt(0).GetTag(), L"PT-1");
    EXPECT_EQ(m_list.GetAt(0).GetDeviceTypeName(), L"Transmitter");
    EXPECT_NE(m_list.GetAt(0).GetBusInformation().find(L"slaveAddress=\"3\""), std::wstring::npos);
    EXPECT_EQ(m_list.GetAt(1).GetTag(), L"PT-2");
    EXPECT_EQ(CodeOf([&] { m_list.GetAt(2); }), 513);
    EXPECT_THROW(m_list.GetAt(-1), std::out_of_range);
    EXPECT_EQ(m_owner.m_childReleases, 3) << "each child read is given back";
}

TEST_F(LinkedDTMListTest, TheChildMustKeepTheAddressItWasGiven) {
    auto child = CreateComObject<StubbornChild>();
    child->m_document =
        ChildParameters(L"PT-1", L"<BusInformation><SlaveAddress slaveAddress='3'/></BusInformation>");
    CSlaveAddressInfo address;
    address.SetSlaveAddress(5);
    address.SetAccess(L"1", L"");

    // A test double of the container hands out the stubborn child.
    struct Container : test::ChannelOwnerDouble {
        ComPtr<StubbornChild> child;
        // Replaces the double's own lookup, so it must count the request itself for the final
        // balance check.
        ComPtr<IUnknown> GetDTMForSystemTag(const std::wstring&) override {
            ++m_childRequests;
            return ComPtr<IUnknown>(static_cast<IDtmParameter*>(child.Get()));
        }
    } container;
    container.child = child;

    CDTMProxy(container, L"child").SetBusInformation(address);
    EXPECT_NE(child->m_document.find(L"slaveAddress=\"5\""), std::wstring::npos);
    // The rewritten element must stay ahead of ChannelReferences, where ChildParameters puts it.
    EXPECT_LT(child->m_document.find(L"BusInformation"), child->m_document.find(L"ChannelReferences"));

    child->m_keptAddress = L"7";
    address.SetSlaveAddress(6);
    EXPECT_EQ(CodeOf([&] { CDTMProxy(container, L"child").SetBusInformation(address); }), 541);
    // Covers the call that failed with 541 too: the child is released on the error path.
    EXPECT_EQ(container.m_childRequests, container.m_childReleases);
}

} // namespace
