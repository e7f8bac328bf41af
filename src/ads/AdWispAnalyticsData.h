// AdWispAnalyticsData: posts page-visit records of a landing page to the ad
// server's "/ad_source.php" (form body, asynchronous), one download per
// visit; the first visit of an object carries "startvisit=1". An object made
// without a site id or host never posts.
#pragma once
#include <map>
#include <optional>
#include <string>

#include "ads/AdWispURLDownload.h"

class AdWispAnalyticsDataDelegate {
public:
    virtual ~AdWispAnalyticsDataDelegate() = default;
    // After each post ended, whether it worked or not.
    virtual void analyticsProcesssedVisit(const std::string& visitPath) = 0;  // sic
};

class AdWispAnalyticsData : public ns::Object, public AdWispURLDownloadDelegate {
public:
    bool initWithID(std::optional<std::string> siteID, std::string publisherID, std::optional<std::string> httpHost);
    bool init(std::optional<std::string> siteID, std::string publisherID, std::optional<std::string> httpHost) {
        return initWithID(std::move(siteID), std::move(publisherID), std::move(httpHost));
    }
    // Not retained.
    void setDelegate(AdWispAnalyticsDataDelegate* delegate) { delegate_ = delegate; }
    void recordVisit(const std::optional<std::string>& path, const AdWispParams& extraParams = {});
    int visitsRecorded() const { return visitsRecorded_; }
    const std::string& httpHostName() const { return host_; }
    // The body of a visit record (before it is posted).
    std::string visitBody(const std::string& path, const AdWispParams& extraParams) const;

    void downloadDidSucceed(AdWispURLDownload* download) override { ended(download); }
    void downloadDidFail(AdWispURLDownload* download) override { ended(download); }

    ~AdWispAnalyticsData() override;

private:
    void ended(AdWispURLDownload* download);
    bool initialised_ = false;
    std::string siteID_, publisherID_, host_;
    AdWispAnalyticsDataDelegate* delegate_ = nullptr;  // not retained
    std::map<AdWispURLDownload*, ns::Ref<AdWispURLDownload>> activeDownloads_;
    int visitsRecorded_ = 0;
};
