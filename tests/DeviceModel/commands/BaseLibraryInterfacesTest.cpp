// The bundle of framework objects and how a HART bundle is recognised.
#include "DeviceModel/commands/BaseLibraryInterfaces.h"

#include "DeviceModel/commands/HartTestDevice.h"
#include "framework/CaughtException.h"

#include <gtest/gtest.h>

namespace {

// HartAccessOf gives the access object for the HART bundle alone; a plain bundle and a null
// pointer both give null, so a caller can pass either without checking first.
TEST(BaseLibraryInterfaces, OnlyAHartBundleCarriesTheAccessObject) {
    test::RecordingNotification notification;
    test::RecordingUIManager ui;
    test::RecordingContainerServices container;
    test::StubDTMStatus status;
    CHartAccessSynchron access;

    const CBaseLibraryInterfaces plain(&notification, &ui, L"/opt/zelmar/", nullptr, &container, nullptr,
                                       &status, nullptr);
    EXPECT_EQ(HartAccessOf(&plain), nullptr);
    EXPECT_EQ(HartAccessOf(nullptr), nullptr);
    EXPECT_EQ(plain.m_moduleFolder, L"/opt/zelmar/");
    EXPECT_EQ(plain.m_dtmStatus, &status);

    // The same eight arguments as for the plain bundle, with the access object as a ninth.
    auto hart = std::make_unique<CHartBaseLibraryInterfaces>(&notification, &ui, L"/opt/zelmar/", nullptr,
                                                             &container, nullptr, &status, nullptr, &access);
    EXPECT_EQ(HartAccessOf(hart.get()), &access);
    // The bundle borrows: destroying it leaves the framework objects alone.
    hart.reset();
    notification.SignalError(L"still here");
    EXPECT_EQ(notification.Errors().size(), 1u);
}

TEST(BaseLibraryInterfaces, AServiceGivenAPlainBundleSendsNothing) {
    test::HartTestDevice device;
    test::RecordingDTMStatus status;
    CBaseLibraryInterfaces plain(&device.m_notification, &device.m_ui, L"./", nullptr, &device.m_container,
                                 nullptr, &status, nullptr);
    device.m_service.SetBaseLibraryInterfaces(&plain);
    // The plain bundle is declared after the device and so destroyed before it; the null call
    // takes it away from the service while it still exists.
    device.m_service.SetBaseLibraryInterfaces(nullptr);
    // With no HART access to work through, executing command 1, transaction 0, has to throw, and
    // the error code tells this apart from a communication failure.
    EXPECT_EQ(test::CaughtFrom([&] {
                  device.m_service.ExecuteCommand({1, 0});
              }).GetCode(),
              ErrorCode::kClassNotInitialized);
}

} // namespace
