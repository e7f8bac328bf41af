// What the controller, the web view host and the command table share: the
// publisher's token, the cached bundles page's token, the test flag and the
// bootstrap's outcome. Any thread (one lock inside).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "promo/PTStringUtil.h"

class PTOperationData {
public:
    PTOperationData(std::string publisherToken, bool shouldTestPortalis)
        : publisherToken_(std::move(publisherToken)), test_(shouldTestPortalis) {}

    std::string publisherToken() const;
    std::optional<std::string> bundleToken() const;
    void setBundleToken(std::optional<std::string> token);
    bool shouldTestPortalis() const;
    bool bootstrapped() const;
    void setBootstrapped(bool b);
    bool errorBootstrapped() const;
    void setErrorBootstrapped(bool b);
    // What signs a query now.
    PTSigningData signingData() const;

    // Equal: both tokens present and equal on both sides, same test flag
    // (the bootstrap flags take no part).
    bool isEqualToData(const PTOperationData* other) const;
    // Same tokens and flag, bootstrap flags cleared.
    std::shared_ptr<PTOperationData> freshCopy() const;

private:
    mutable std::mutex mutex_;
    std::string publisherToken_;
    std::optional<std::string> bundleToken_;
    bool test_ = false;
    bool bootstrapped_ = false, errorBootstrapped_ = false;
};
