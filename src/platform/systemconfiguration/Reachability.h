// The network-reachability stand-in (SystemConfiguration).
//
// A target is a host name or an IPv4 address. Its flags come from a
// provider: by default the machine's interfaces and routes (/proc/net/route
// and /proc/net/ipv6_route), so nothing is sent on the network to answer.
//  - 127.0.0.0/8, "localhost" and "::1": reachable, local and direct, always.
//  - an IPv4 address: reachable when a route leads there (the longest prefix
//    wins); direct when that route has no gateway. 0.0.0.0 therefore asks
//    for a default route.
//  - any other host name (it is not resolved): reachable when an IPv4 or
//    IPv6 default route exists.
// Tests install their own provider with setProvider(); every scheduled
// target is then judged again and told of a change.
//
// Notices: a target scheduled on a run loop (scheduleWithRunLoop) watches the
// kernel's link, address and route messages (a netlink socket read by that
// loop) and calls its callback on that loop when its flags change.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace ns {
class RunLoop;
}

namespace ns::sc {

using ReachabilityFlags = std::uint32_t;
inline constexpr ReachabilityFlags kReachabilityTransientConnection = 1 << 0;
inline constexpr ReachabilityFlags kReachabilityReachable = 1 << 1;
inline constexpr ReachabilityFlags kReachabilityConnectionRequired = 1 << 2;
inline constexpr ReachabilityFlags kReachabilityConnectionOnTraffic = 1 << 3;
inline constexpr ReachabilityFlags kReachabilityInterventionRequired = 1 << 4;
inline constexpr ReachabilityFlags kReachabilityConnectionOnDemand = 1 << 5;
inline constexpr ReachabilityFlags kReachabilityIsLocalAddress = 1 << 16;
inline constexpr ReachabilityFlags kReachabilityIsDirect = 1 << 17;
inline constexpr ReachabilityFlags kReachabilityIsWWAN = 1 << 18;

// What a target is: a host name, or an address (network byte order).
struct ReachabilityTarget {
    std::optional<std::string> hostName;
    in_addr address{};
};

class ReachabilityProvider {
public:
    virtual ~ReachabilityProvider() = default;
    // The flags of the target; nullopt when they cannot be read.
    virtual std::optional<ReachabilityFlags> flags(const ReachabilityTarget& target) = 0;
};

// The machine's own view (interfaces and routes).
std::shared_ptr<ReachabilityProvider> systemProvider();
// Replaces the provider for every target (nullptr: the system's again) and
// has every scheduled target judged again.
void setProvider(std::shared_ptr<ReachabilityProvider> provider);
std::shared_ptr<ReachabilityProvider> provider();

// The flags of a host name as the provider sees it (the URL loader asks this
// before it connects; loopback names are always reachable).
std::optional<ReachabilityFlags> flagsForHost(const std::string& host);

class NetworkReachability : public Object {
public:
    using Callback = std::function<void(NetworkReachability*, ReachabilityFlags)>;

    // Owned (+1); nullptr for an empty host name.
    static NetworkReachability* createWithName(const std::string& hostName);
    static NetworkReachability* createWithAddress(const sockaddr_in& address);

    const ReachabilityTarget& target() const { return target_; }
    // False when the flags cannot be read.
    bool getFlags(ReachabilityFlags& flags) const;

    // The callback runs on the run loop the target is scheduled on.
    void setCallback(Callback callback);
    // False when already scheduled or the kernel's notices cannot be watched.
    bool scheduleWithRunLoop(RunLoop& loop);
    bool unscheduleFromRunLoop(RunLoop& loop);
    bool isScheduled() const { return scheduled_ != nullptr; }

    // Judges the flags again and calls the callback when they changed
    // (called on the scheduling loop).
    void reevaluate();

protected:
    ~NetworkReachability() override;

private:
    NetworkReachability() = default;
    struct Schedule;
    ReachabilityTarget target_;
    Callback callback_;
    std::unique_ptr<Schedule> scheduled_;
    std::optional<ReachabilityFlags> last_;
};

}  // namespace ns::sc
