#pragma once
// The platform services that downloading and installing an update needs.
#include <memory>
#include <string>

#include "platform/Archive.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "platform/Processes.h"

namespace platform {

struct UpdateServices {
    virtual ~UpdateServices() = default;
    virtual HttpClient& http() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual Dispatch& dispatch() = 0;
    virtual ArchiveExtractor& archives() = 0;
    virtual Processes& processes() = 0;
    // The user's temporary folder.
    virtual std::string temporaryFolder() = 0;
};

// The native backend's services; the toolkit must be running for dialogs and HTTP.
std::unique_ptr<UpdateServices> makeNativeUpdateServices();

} // namespace platform
