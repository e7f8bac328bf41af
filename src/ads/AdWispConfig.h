// AdWispConfig: where the advertising client's servers are. Deployment
// values: the ad server (ad requests, visit records), the static-asset
// server (icons, strings files), the four store hosts and the affiliate
// redirect host. Every one of these names is reached on loopback: the
// downloads connect each of them to 127.0.0.1 (the port of the URL), so
// nothing of the advertising client leaves the machine.
//
//   AdWispConfig c = AdWispConfig::current();
//   c.adServer = "http://ads.adwisp.test:" + std::to_string(port);
//   AdWispConfig::setCurrent(c);          // tests
#pragma once
#include <string>
#include <vector>

struct AdWispConfig {
    std::string adServer;      // base URL, no trailing "/"
    std::string staticServer;  // base URL, no trailing "/"
    std::vector<std::string> storeHosts;
    std::string affiliateHost;
    // Host names connected to 127.0.0.1 whatever they resolve to.
    std::vector<std::string> loopbackHosts() const;

    static AdWispConfig defaults();
    static AdWispConfig current();
    static void setCurrent(const AdWispConfig& config);
    static void reset();

    // The ad-timer switch of demonstration builds: true when the build was
    // configured with VELMORA_ADS_DEMO=ON and the environment has
    // VELMORA_ADS_DEMO=1. Normal builds always answer false (the game never
    // starts its ad timer).
    static bool demoTimerRequested();
};
