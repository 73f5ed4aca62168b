#pragma once
// CWorkInHand: marks, for its lifetime, the communication service's work in
// hand as first asked for at a stamp (ICommunication::BeginWork), however
// the scope is left.
// Thread: the thread that executes the work. Owner: the scope; the service
// is borrowed and may be null (nothing is marked).
#include "DeviceModel/commands/ICommunication.h"

class CWorkInHand {
public:
    CWorkInHand(ICommunication* service, EditStamp askedAt) : m_service(service) {
        if (m_service)
            m_service->BeginWork(askedAt);
    }
    ~CWorkInHand() {
        if (m_service)
            m_service->EndWork();
    }
    CWorkInHand(const CWorkInHand&) = delete;
    CWorkInHand& operator=(const CWorkInHand&) = delete;

private:
    ICommunication* m_service;
};
