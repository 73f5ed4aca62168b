/*
 * Checks two contracts of the framework's interfaces through test doubles: a status object also
 * reaches the frame's interface access by a cast, and a function object deleted through its
 * interface runs its own clean-up.
 */
#include "framework/FrameworkDoubles.h"

#include <gtest/gtest.h>

namespace {
TEST(FrameworkInterfaces, StatusCrossCastsToTheFrameInterfaceAccess) {
    test::StubDTMStatus stub;
    IDTMStatus* status = &stub;
    // A sideways cast between two bases of the stub.
    auto* access = dynamic_cast<IFdtInterfaceAccess*>(status);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->GetFdtCommunication(), nullptr);
    status->SetState(EDTMState::Online, false, L"");
    EXPECT_EQ(status->GetState(), EDTMState::Online);
}

TEST(FrameworkInterfaces, FunctionObjectIsDeletedThroughItsInterface) {
    bool ran = false, destroyed = false;
    std::unique_ptr<IDecoupledFunctionObject> object =
        std::make_unique<test::CallbackFunctionObject>([&] { ran = true; }, [&] { destroyed = true; });
    object->Execute();
    object.reset();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(destroyed);
}
} // namespace
