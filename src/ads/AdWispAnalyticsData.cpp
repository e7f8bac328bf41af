/*
 * Posts one form-encoded visit record per recordVisit call to the ad server's "/ad_source.php".
 * Each download is kept in a map keyed by its raw pointer, and the map's Ref owns the download
 * until it ends; the destructor cancels whatever is still running. An object set up without a site
 * id or host still counts visits and builds bodies, but never posts.
 */
#include "ads/AdWispAnalyticsData.h"

#include "ads/AdWispConfig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"

bool AdWispAnalyticsData::initWithID(std::optional<std::string> siteID, std::string publisherID,
                                     std::optional<std::string> httpHost) {
    // Both values are needed to switch posting on; without either one the object stays
    // uninitialised, and the call returns true either way.
    if (siteID && httpHost) {
        initialised_ = true;
        siteID_ = std::move(*siteID);
        publisherID_ = std::move(publisherID);
        host_ = std::move(*httpHost);
    }
    return true;
}

AdWispAnalyticsData::~AdWispAnalyticsData() {
    for (const auto& [p, d] : activeDownloads_) d->cancel();
}

std::string AdWispAnalyticsData::visitBody(const std::string& path, const AdWispParams& extraParams) const {
    // Each %% yields a literal percent sign, so the header keys go out already percent-encoded, as
    // h%5BHTTP_HOST%5D.
    std::string body =
        ns::format("rt=1&ex=1&a=%@&p=%@&o=%@&v=%@&z=%f&h%%5BHTTP_HOST%%5D=%@&h%%5BHTTP_REFERER%%5D=http%%3A%%2F%%2F%@",
                   siteID_, AdWispURLDownload::encodeURL(path), AdWispURLDownload::hashedISU(),
                   "02387460-fXIT-4788rb712jsiwm48", ns::wallNow(), AdWispURLDownload::encodeURL(host_), publisherID_);
    // Extra parameters follow the fixed fields, with each key and value URL-encoded, in the
    // iteration order of extraParams.
    for (const auto& [key, value] : extraParams)
        body += "&" + AdWispURLDownload::encodeURL(key) + "=" + AdWispURLDownload::encodeURL(value);
    return body;
}

void AdWispAnalyticsData::recordVisit(const std::optional<std::string>& path, const AdWispParams& extraParams) {
    if (!path) return;
    std::string body = visitBody(*path, extraParams);
    // The counter rises before the initialised check, so the first call with a path carries
    // startvisit=1 whether or not anything is posted.
    ++visitsRecorded_;
    if (visitsRecorded_ == 1) body += "&startvisit=1";
    if (!initialised_) return;
    auto download = ns::makeRef<AdWispURLDownload>();
    download->setDelegate(this);
    download->setIdentifier(*path);
    download->setCachePolicy(4);
    activeDownloads_[download.get()] = download;
    download->loadContentsOfURLAtString(AdWispConfig::current().adServer + "/ad_source.php",
                                        std::vector<std::uint8_t>(body.begin(), body.end()));
}

void AdWispAnalyticsData::ended(AdWispURLDownload* download) {
    // Holds the download so that erasing its map entry cannot free it before the delegate call and
    // the cancel below.
    ns::Ref<AdWispURLDownload> keep(download);
    activeDownloads_.erase(download);
    if (delegate_) delegate_->analyticsProcesssedVisit(download->identifier());
    download->cancel();
}
