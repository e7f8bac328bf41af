/*
 * Sends two GET reports through KOVAService: launch statistics to the message server and an
 * app-open report to the advertising server. Each service's init sets up a request factory on
 * plain HTTP with its own time-out. The statistics report gets a "vr" check value, the hex SHA-1
 * of a salted text built from the device identifier and the two counts, whether the parameters are
 * built here or supplied by the caller. Outcomes go to the client only when one is set.
 * installAsStatisticsReporter makes KOVAStats send each report through a new service.
 */
#include "kova/KOVAStatisticsService.h"

#include <charconv>
#include <string_view>

#include "kova/KOVAServers.h"
#include "kova/KOVAStats.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/commoncrypto/Digest.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"

namespace {

std::string bundleVersion() {
    const ns::plist::Value v = ns::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion");
    // A missing or non-string version gives an empty value.
    return v.isString() ? v.asString() : std::string();
}

// The leading integer of a parameter's text form (0 when it has none).
int leadingInt(const ns::plist::Value& value) {
    // Example: " +12abc" gives 12, while "x" gives 0, because from_chars leaves n untouched when
    // it finds no digits or the number is out of range.
    const std::string text = KOVARequestFactory::textForm(value);
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int n = 0;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
}

// A linear search that returns the first match; the pointer stays valid only while parameters is
// unchanged.
const ns::plist::Value* find(const KOVAParameters& parameters, std::string_view key) {
    for (const auto& [k, v] : parameters)
        if (k == key) return &v;
    return nullptr;
}

}  // namespace

// ---- statistics ----------------------------------------------------------------------------

bool KOVAStatisticsService::init() {
    if (!KOVAService::init()) return false;
    factory_ = ns::adopt(ns::make<KOVARequestFactory>(KOVAServers::host(KOVAServers::Server::Message)));
    factory_->setUseSSL(false);
    factory_->setTimeout(kTimeout);
    return true;
}

int KOVAStatisticsService::crashCount(int launchCount, int cleanExitCount) {
    // Computed in long long so extreme counts cannot overflow int. Example: 10 launches and 7
    // clean exits give 2; 1 launch and 0 clean exits give 0.
    const long long crashes = static_cast<long long>(launchCount) - cleanExitCount - 1;
    return crashes < 0 ? 0 : static_cast<int>(crashes);
}

std::string KOVAStatisticsService::createHashString(int launchCount, int crashCount, const std::string& deviceID) {
    // A device without an identifier sends "d" empty; the check value then
    // holds the text the server expects in its place.
    const std::string& device = deviceID.empty() ? kMissingDeviceID : deviceID;
    // The order is salt, "survey", device, crash count and then launch count, with the counts in
    // decimal.
    return std::string(kSalt) + "survey" + device + std::to_string(crashCount) + std::to_string(launchCount);
}

std::string KOVAStatisticsService::createHash(int launchCount, int crashCount, const std::string& deviceID) {
    return ns::crypto::hex(ns::crypto::sha1(createHashString(launchCount, crashCount, deviceID)));
}

void KOVAStatisticsService::reportStatisticsWithAppName(const std::string& appName, int launchCount,
                                                        int cleanExitCount) {
    const std::string device = ns::device::uniqueIdentifier();
    const int crashes = crashCount(launchCount, cleanExitCount);
    // "vr" is computed from the same device and crash values sent as "d" and "cc".
    const KOVAParameters parameters = {
        {"d", device},
        {"v", bundleVersion()},
        {"a", appName},
        {"cc", crashes},
        {"lc", launchCount},
        {"la", ns::locale::languageCode()},
        {"co", ns::locale::countryCode()},
        {"os", ns::device::systemName() + " " + ns::device::systemVersion()},
        {"dt", ns::device::model()},
        {"vr", createHash(launchCount, crashes, device)},
    };
    executeWithRequest(factory_->requestWithPath(kPath, parameters));
}

void KOVAStatisticsService::reportStatisticsWithParameters(KOVAParameters parameters) {
    const ns::plist::Value* d = find(parameters, "d");
    const ns::plist::Value* lc = find(parameters, "lc");
    const ns::plist::Value* cc = find(parameters, "cc");
    const std::string device = d ? KOVARequestFactory::textForm(*d) : std::string();
    // A missing "lc" or "cc" counts as 0, and a missing "d" as empty, which createHashString
    // replaces.
    const std::string check = createHash(lc ? leadingInt(*lc) : 0, cc ? leadingInt(*cc) : 0, device);
    // Any "vr" the caller supplied is removed, so only the computed value is sent, appended last.
    std::erase_if(parameters, [](const auto& p) { return p.first == "vr"; });
    parameters.emplace_back("vr", check);
    executeWithRequest(factory_->requestWithPath(kPath, parameters));
}

void KOVAStatisticsService::installAsStatisticsReporter() {
    KOVAStats::setStatisticsReporter([](const std::string& appName, int launches, int cleanExits) {
        auto* service = ns::make<KOVAStatisticsService>();
        service->reportStatisticsWithAppName(appName, launches, cleanExits);
        // Balances make; the self-retain taken by executeWithRequest keeps the service alive until
        // its outcome is delivered.
        service->release();  // it keeps itself alive until the request ends
    });
}

void KOVAStatisticsService::didFinishLoadingWithResult(const ns::plist::Value&) {
    // Without a client the outcome is dropped.
    if (client_) client_->statisticsReported();
}

void KOVAStatisticsService::didFailWithError(ns::Error* error) {
    if (client_) client_->statisticsReportFailed(error);
}

// ---- app-open report -------------------------------------------------------------------------

bool KOVAAdWispService::init() {
    if (!KOVAService::init()) return false;
    factory_ = ns::adopt(ns::make<KOVARequestFactory>(KOVAServers::host(KOVAServers::Server::AdWisp)));
    factory_->setUseSSL(false);
    factory_->setTimeout(kTimeout);
    return true;
}

void KOVAAdWispService::reportOpen(const char* key, const std::string& id) {
    // key is "site_id" or "app_id", supplied by the two callers below.
    executeWithRequest(factory_->requestWithPath(kPath, {{"isu", ns::device::uniqueIdentifier()}, {key, id}}));
}

void KOVAAdWispService::reportOpenWithSideId(const std::string& siteId) { reportOpen("site_id", siteId); }

void KOVAAdWispService::reportOpenWithAppId(const std::string& appId) { reportOpen("app_id", appId); }

void KOVAAdWispService::didFinishLoadingWithResult(const ns::plist::Value&) {
    if (client_) client_->adWispServiceDidReportOpen();
}

void KOVAAdWispService::didFailWithError(ns::Error* error) {
    if (client_) client_->adWispServiceDidFailWithError(this, error);
}
