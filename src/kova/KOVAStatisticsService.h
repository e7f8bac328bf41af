// KOVAStatisticsService: the launch statistics report to the message server,
// and KOVAAdWispService: the app-open report to the advertising network.
// Both are fire-and-forget GET requests on plain HTTP whose reply body is
// not read; each service keeps itself alive until its request ends.
//
// Statistics: GET "/app_messages/survey.php" with
//   d   the device's unique identifier      v   "CFBundleVersion"
//   a   the application name                cc  crash count   lc  launch count
//   la  the locale's language code          co  the locale's country code
//   os  "<system name> <system version>"    dt  the device model
//   vr  the check value: SHA-1 of "copper lanterns" "survey" d cc lc (40
//       lower-case hex digits), over the raw values; without a device
//       identifier ("d" empty) the text "(null)" stands in for it.
// Crash count = launches - clean exits - 1, never below 0.
//
// KOVAStats hands its reports here once installAsStatisticsReporter() has
// run (the application does it at launch, before the first report).
#pragma once

#include <string>

#include "kova/KOVARequestFactory.h"
#include "kova/KOVAService.h"

class KOVAStatisticsClient {
public:
    virtual ~KOVAStatisticsClient() = default;
    virtual void statisticsReported() {}
    virtual void statisticsReportFailed(ns::Error* error) {}
};

class KOVAStatisticsService : public KOVAService {
public:
    static constexpr const char* kPath = "/app_messages/survey.php";
    static constexpr const char* kSalt = "copper lanterns";
    static constexpr double kTimeout = 30.0;
    // What the check value holds in place of a missing device identifier.
    static inline const std::string kMissingDeviceID = "(null)";

    bool init() override;

    KOVAStatisticsClient* client() const { return client_; }
    // Not retained.
    void setClient(KOVAStatisticsClient* client) { client_ = client; }
    KOVARequestFactory* requestFactory() const { return factory_.get(); }

    void reportStatisticsWithAppName(const std::string& appName, int launchCount, int cleanExitCount);
    // Takes "d", "lc" and "cc" (and whatever else) as they are, adds "vr"
    // computed from them (the counts read as integers) and sends them.
    void reportStatisticsWithParameters(KOVAParameters parameters);

    static int crashCount(int launchCount, int cleanExitCount);
    static std::string createHashString(int launchCount, int crashCount, const std::string& deviceID);
    static std::string createHash(int launchCount, int crashCount, const std::string& deviceID);

    // Makes KOVAStats send its reports through a new service each (without
    // a client).
    static void installAsStatisticsReporter();

    void didFinishLoadingWithResult(const ns::plist::Value& result) override;
    void didFailWithError(ns::Error* error) override;

private:
    ns::Ref<KOVARequestFactory> factory_;
    KOVAStatisticsClient* client_ = nullptr;  // not retained
};

class KOVAAdWispService;

// Both callbacks are required.
class KOVAAdWispClient {
public:
    virtual ~KOVAAdWispClient() = default;
    virtual void adWispServiceDidReportOpen() = 0;
    virtual void adWispServiceDidFailWithError(KOVAAdWispService* service, ns::Error* error) = 0;
};

class KOVAAdWispService : public KOVAService {
public:
    static constexpr const char* kPath = "/f0";
    static constexpr double kTimeout = 20.0;

    bool init() override;

    KOVAAdWispClient* client() const { return client_; }
    // Not retained.
    void setClient(KOVAAdWispClient* client) { client_ = client; }
    KOVARequestFactory* requestFactory() const { return factory_.get(); }

    // GET "/f0" with "isu" = the device's identifier and "site_id" (or
    // "app_id") = the identifier given.
    void reportOpenWithSideId(const std::string& siteId);
    void reportOpenWithAppId(const std::string& appId);

    void didFinishLoadingWithResult(const ns::plist::Value& result) override;
    void didFailWithError(ns::Error* error) override;

private:
    void reportOpen(const char* key, const std::string& id);
    ns::Ref<KOVARequestFactory> factory_;
    KOVAAdWispClient* client_ = nullptr;  // not retained
};
