/*
 * Keeps one process-wide configuration behind a mutex. setCurrent installs a copy, and current
 * returns a copy of it; when nothing is installed, or after reset, current builds fresh defaults
 * from the build-time server macros.
 */
#include "ads/AdWispConfig.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#ifndef VELMORA_ADWISP_AD_SERVER
#define VELMORA_ADWISP_AD_SERVER "http://ads.adwisp.test:47180"
#endif
#ifndef VELMORA_ADWISP_STATIC_SERVER
#define VELMORA_ADWISP_STATIC_SERVER "http://static.adwisp.test:47180"
#endif

namespace {
std::mutex configMutex;
std::optional<AdWispConfig> installed;

std::string hostOf(const std::string& base) {
    auto start = base.find("://");
    if (start == std::string::npos) return {};
    start += 3;
    auto end = base.find_first_of(":/", start);
    return base.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
}  // namespace

std::vector<std::string> AdWispConfig::loopbackHosts() const {
    std::vector<std::string> hosts{hostOf(adServer), hostOf(staticServer), affiliateHost};
    hosts.insert(hosts.end(), storeHosts.begin(), storeHosts.end());
    // Drops empty names, such as those from a base URL without a scheme or from an unset affiliate
    // host.
    std::erase(hosts, std::string());
    return hosts;
}

AdWispConfig AdWispConfig::defaults() {
    AdWispConfig c;
    c.adServer = VELMORA_ADWISP_AD_SERVER;
    c.staticServer = VELMORA_ADWISP_STATIC_SERVER;
    c.storeHosts = {"itunes.store.test", "phobos.store.test", "apps.store.test", "music.store.test"};
    c.affiliateHost = "click.affiliate.test";
    return c;
}

AdWispConfig AdWispConfig::current() {
    std::lock_guard<std::mutex> g(configMutex);
    return installed ? *installed : defaults();
}

void AdWispConfig::setCurrent(const AdWispConfig& config) {
    std::lock_guard<std::mutex> g(configMutex);
    installed = config;
}

void AdWispConfig::reset() {
    std::lock_guard<std::mutex> g(configMutex);
    installed.reset();
}

bool AdWispConfig::demoTimerRequested() {
#ifdef VELMORA_ADS_DEMO
    // Only the exact value "1" switches the timer on; an unset variable or any other text answers
    // false.
    const char* v = std::getenv("VELMORA_ADS_DEMO");
    return v && std::strcmp(v, "1") == 0;
#else
    return false;
#endif
}
