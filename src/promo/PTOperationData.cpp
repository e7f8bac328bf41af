/*
 * Holds the signing values (a publisher token, an optional bundle token and the test flag) and two
 * bootstrap flags behind one mutex, each getter and setter locking it. signingData reads all three
 * signing values under a single lock; the comparison and the copy work from such snapshots.
 */
#include "promo/PTOperationData.h"

std::string PTOperationData::publisherToken() const {
    std::lock_guard lock(mutex_);
    return publisherToken_;
}

std::optional<std::string> PTOperationData::bundleToken() const {
    std::lock_guard lock(mutex_);
    return bundleToken_;
}

void PTOperationData::setBundleToken(std::optional<std::string> token) {
    std::lock_guard lock(mutex_);
    bundleToken_ = std::move(token);
}

bool PTOperationData::shouldTestPortalis() const {
    std::lock_guard lock(mutex_);
    return test_;
}

bool PTOperationData::bootstrapped() const {
    std::lock_guard lock(mutex_);
    return bootstrapped_;
}

void PTOperationData::setBootstrapped(bool b) {
    std::lock_guard lock(mutex_);
    bootstrapped_ = b;
}

bool PTOperationData::errorBootstrapped() const {
    std::lock_guard lock(mutex_);
    return errorBootstrapped_;
}

void PTOperationData::setErrorBootstrapped(bool b) {
    std::lock_guard lock(mutex_);
    errorBootstrapped_ = b;
}

PTSigningData PTOperationData::signingData() const {
    std::lock_guard lock(mutex_);
    return PTSigningData{publisherToken_, bundleToken_, test_};
}

bool PTOperationData::isEqualToData(const PTOperationData* other) const {
    if (!other) return false;
    // Compared with itself, it is equal only when it has a bundle token and a non-empty publisher
    // token, the same rule the two-sided check keeps.
    if (other == this) return bundleToken().has_value() && !publisherToken().empty();
    // Each side is read under its own lock in turn, so the two mutexes are never held together.
    auto a = signingData(), b = other->signingData();
    return a.bundleToken && b.bundleToken && *a.bundleToken == *b.bundleToken && !a.publisherToken.empty() &&
           a.publisherToken == b.publisherToken && a.shouldTestPortalis == b.shouldTestPortalis;
}

std::shared_ptr<PTOperationData> PTOperationData::freshCopy() const {
    auto s = signingData();
    // Only the signing values are carried over; the bootstrap flags are left as the constructor
    // sets them.
    auto copy = std::make_shared<PTOperationData>(s.publisherToken, s.shouldTestPortalis);
    copy->setBundleToken(s.bundleToken);
    return copy;
}
