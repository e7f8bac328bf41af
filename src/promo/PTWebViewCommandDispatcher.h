// The web view's dispatcher: the command table with the client's standing
// commands (bundles and error templates, template rendering, signing and
// validation, log writes, opening addresses). The bootstrap and service
// operations bind their own commands while they run.
#pragma once

#include <memory>

#include "promo/PTCommandDispatcher.h"
#include "promo/PTOperationData.h"

class PTWebViewCommandDispatcher : public PTCommandDispatcher {
public:
    explicit PTWebViewCommandDispatcher(std::shared_ptr<PTOperationData> data);
    const std::shared_ptr<PTOperationData>& data() const { return data_; }

    // "signature:<secret>:<code>" as a Base64 digest.
    static std::string signApplication(std::string_view code);

private:
    std::shared_ptr<PTOperationData> data_;
};
