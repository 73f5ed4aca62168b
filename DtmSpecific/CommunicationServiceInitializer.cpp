/*
 * Hands the constant id tables to the two services, one call per id, so the table order becomes
 * the call order.
 */
#include "DtmSpecific/CommunicationServiceInitializer.h"

#include "DeviceModel/services/IDownloadService.h"
#include "DeviceModel/services/IUploadService.h"
#include "DtmSpecific/GuardedInitialize.h"
#include "DtmSpecific/ServiceTables.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"

#include <stdexcept>

void CCommunicationServiceInitializer::Initialize() {
    RunGuardedInitialize(ZELMAR_LOCATION(LocationText::kCCommunicationServiceInitializer_Initialize), [this] {
        IUploadService* upload = GetUploadService();
        IDownloadService* download = GetDownloadService();
        // Both are checked before either list is touched: without a download service the upload
        // list stays unfilled too.
        if (upload == nullptr || download == nullptr)
            throw std::invalid_argument("The upload or the download service is missing");
        // Nothing is rolled back: ids added before an exception stay in their list.
        for (std::int32_t id : dtm::kUploadList)
            upload->AddParameterId(id);
        for (std::int32_t id : dtm::kDownloadList)
            download->AddParameterId(id);
    });
}
