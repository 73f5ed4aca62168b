#pragma once
// CCancellableWork: makes, for its lifetime, the communication service's
// work stop once its caller stops it (ICommunication::BeginCancellable),
// however the scope is left.
// Thread: the thread that executes the work. Owner: the scope; the service
// is borrowed and may be null (nothing is stopped).
#include "DeviceModel/commands/ICommunication.h"

#include <functional>
#include <utility>

class CCancellableWork {
public:
    CCancellableWork(ICommunication* service, std::function<FailureCause()> stopped) : m_service(service) {
        if (m_service)
            m_service->BeginCancellable(std::move(stopped));
    }
    ~CCancellableWork() {
        if (m_service)
            m_service->EndCancellable();
    }
    CCancellableWork(const CCancellableWork&) = delete;
    CCancellableWork& operator=(const CCancellableWork&) = delete;

private:
    ICommunication* m_service;
};
