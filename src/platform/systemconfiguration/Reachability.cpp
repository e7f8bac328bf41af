/*
 * Answers whether a host name or IPv4 address can be reached, by reading the kernel's routing
 * tables or by asking a replaceable provider. A NetworkReachability target scheduled on a run loop
 * opens a netlink socket that wakes on link, address and route changes. Each wakeup reevaluates
 * the target, and its callback runs only when the flags differ from the last ones seen. A
 * mutex-guarded registry holds the current provider and every scheduled target with its loop, so
 * setProvider can post a reevaluation to each loop. Unscheduling has to name the same loop that
 * the target was scheduled on.
 */
#include "platform/systemconfiguration/Reachability.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/route.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/foundation/Ref.h"
#include "platform/foundation/RunLoop.h"

namespace ns::sc {
namespace {

constexpr ReachabilityFlags kLoopbackFlags = kReachabilityReachable | kReachabilityIsLocalAddress | kReachabilityIsDirect;

bool isLoopbackName(const std::string& host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") return true;
    in_addr a{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

struct Route {
    // Kept in network byte order so they can be masked and compared directly against
    // in_addr::s_addr.
    std::uint32_t dest = 0, mask = 0, gateway = 0;  // network byte order
};

// Returns the IPv4 routes that are up and not rejecting, ignoring the lo interface. If the file
// cannot be read, or a line has fewer than eight fields, those routes are simply missing.
std::vector<Route> ipv4Routes() {
    std::vector<Route> routes;
    std::ifstream in("/proc/net/route");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, dest, gw, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> dest >> gw >> flags >> refcnt >> use >> metric >> mask)) continue;
        if (iface == "lo") continue;
        unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        if (!(f & RTF_UP) || (f & RTF_REJECT)) continue;
        // The kernel prints the raw 32-bit words: network byte order as read
        // back into memory on this machine.
        routes.push_back(Route{static_cast<std::uint32_t>(std::strtoul(dest.c_str(), nullptr, 16)),
                               static_cast<std::uint32_t>(std::strtoul(mask.c_str(), nullptr, 16)),
                               static_cast<std::uint32_t>(std::strtoul(gw.c_str(), nullptr, 16))});
    }
    return routes;
}

// True when some non-lo route is up, is not rejecting, and is the default ::/0, meaning a prefix
// length of hex "00" and an all-zero destination.
bool ipv6DefaultRoute() {
    std::ifstream in("/proc/net/ipv6_route");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string dest, plen, src, splen, next, metric, refcnt, use, flags, iface;
        if (!(fields >> dest >> plen >> src >> splen >> next >> metric >> refcnt >> use >> flags >> iface)) continue;
        unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        if (iface != "lo" && plen == "00" && dest == std::string(32, '0') && (f & RTF_UP) && !(f & RTF_REJECT))
            return true;
    }
    return false;
}

class SystemProvider : public ReachabilityProvider {
public:
    // Names other than loopback and numeric IPv4 are never resolved. They count as plainly
    // reachable, with no IsDirect flag, whenever any default route exists. This provider never
    // returns nullopt.
    std::optional<ReachabilityFlags> flags(const ReachabilityTarget& target) override {
        if (target.hostName) {
            if (isLoopbackName(*target.hostName)) return kLoopbackFlags;
            in_addr a{};
            if (inet_pton(AF_INET, target.hostName->c_str(), &a) == 1) return forAddress(a);
            ReachabilityFlags v4 = forAddress(in_addr{});
            if (v4 || ipv6DefaultRoute()) return kReachabilityReachable;
            return 0;
        }
        return forAddress(target.address);
    }

private:
    static ReachabilityFlags forAddress(in_addr a) {
        if ((ntohl(a.s_addr) >> 24) == 127) return kLoopbackFlags;
        const Route* best = nullptr;
        auto routes = ipv4Routes();
        for (const auto& r : routes) {
            if ((a.s_addr & r.mask) != r.dest) continue;
            if (!best || std::popcount(r.mask) > std::popcount(best->mask)) best = &r;
        }
        if (!best) return 0;
        return kReachabilityReachable | (best->gateway == 0 ? kReachabilityIsDirect : 0);
    }
};

// Guards both currentProvider and scheduledTargets.
std::mutex registryMutex;
std::shared_ptr<ReachabilityProvider> currentProvider;
// Scheduled targets and their loops, so a new provider can reach them.
std::set<std::pair<NetworkReachability*, RunLoop*>> scheduledTargets;

// Returns a non-blocking route socket joined to the change groups, or -1 if it cannot be created
// or bound.
int openNetlink() {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::shared_ptr<ReachabilityProvider> systemProvider() {
    static auto provider = std::make_shared<SystemProvider>();
    return provider;
}

// When no provider has been set, or it was reset with nullptr, the system provider is used.
std::shared_ptr<ReachabilityProvider> provider() {
    std::lock_guard<std::mutex> g(registryMutex);
    return currentProvider ? currentProvider : systemProvider();
}

// Targets are copied into Refs under the lock so they stay alive until the posted blocks run. The
// blocks are posted only after the lock is released.
void setProvider(std::shared_ptr<ReachabilityProvider> p) {
    std::vector<std::pair<Ref<NetworkReachability>, RunLoop*>> targets;
    {
        std::lock_guard<std::mutex> g(registryMutex);
        currentProvider = std::move(p);
        for (const auto& [target, loop] : scheduledTargets) targets.emplace_back(target, loop);
    }
    for (auto& [target, loop] : targets) loop->perform([t = target] { t->reevaluate(); });
}

// The loopback shortcut applies only when no provider has been set.
std::optional<ReachabilityFlags> flagsForHost(const std::string& host) {
    if (isLoopbackName(host)) {
        // Loopback is never unreachable on the machine itself; a test
        // provider may still say otherwise.
        std::shared_ptr<ReachabilityProvider> p;
        {
            std::lock_guard<std::mutex> g(registryMutex);
            p = currentProvider;
        }
        if (!p) return kLoopbackFlags;
    }
    return provider()->flags(ReachabilityTarget{host, {}});
}

// ---------------------------------------------------------------- targets

struct NetworkReachability::Schedule {
    RunLoop* loop = nullptr;
    // Stays -1 when netlink is unavailable, and the source is meaningful only when netlink is 0 or
    // above.
    int netlink = -1;
    RunLoop::SourceId source = 0;
};

// An empty name gives nullptr.
NetworkReachability* NetworkReachability::createWithName(const std::string& hostName) {
    if (hostName.empty()) return nullptr;
    auto* r = new NetworkReachability();
    r->target_.hostName = hostName;
    return r;
}

NetworkReachability* NetworkReachability::createWithAddress(const sockaddr_in& address) {
    auto* r = new NetworkReachability();
    // Only the address is kept; the port is ignored.
    r->target_.address = address.sin_addr;
    return r;
}

NetworkReachability::~NetworkReachability() {
    if (scheduled_) unscheduleFromRunLoop(*scheduled_->loop);
}

// When the provider gives nullopt this returns false and leaves flags untouched.
bool NetworkReachability::getFlags(ReachabilityFlags& flags) const {
    auto f = provider()->flags(target_);
    if (!f) return false;
    flags = *f;
    return true;
}

void NetworkReachability::setCallback(Callback callback) { callback_ = std::move(callback); }

// Refuses a second schedule on any loop. last_ is seeded first, so the callback fires only on a
// later change.
bool NetworkReachability::scheduleWithRunLoop(RunLoop& loop) {
    if (scheduled_) return false;
    scheduled_ = std::make_unique<Schedule>();
    scheduled_->loop = &loop;
    ReachabilityFlags f = 0;
    last_ = getFlags(f) ? std::optional<ReachabilityFlags>(f) : std::nullopt;
    // Without netlink (a sandbox) the kernel's changes go unseen, but a new
    // provider is still noticed.
    scheduled_->netlink = openNetlink();
    if (scheduled_->netlink >= 0) {
        int fd = scheduled_->netlink;
        // Drains every pending message, whose contents are ignored, because one reevaluation
        // covers a burst. The Ref keeps the target alive if the callback releases it.
        scheduled_->source = loop.addReadSource(fd, [this, fd] {
            char buf[8192];
            while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
            }
            Ref<NetworkReachability> hold(this);
            reevaluate();
        });
    }
    std::lock_guard<std::mutex> g(registryMutex);
    scheduledTargets.emplace(this, &loop);
    return true;
}

// Leaves the registry first so setProvider stops posting to this target, then removes the source
// and closes the socket.
bool NetworkReachability::unscheduleFromRunLoop(RunLoop& loop) {
    if (!scheduled_ || scheduled_->loop != &loop) return false;
    {
        std::lock_guard<std::mutex> g(registryMutex);
        scheduledTargets.erase({this, &loop});
    }
    if (scheduled_->netlink >= 0) {
        loop.removeSource(scheduled_->source);
        ::close(scheduled_->netlink);
    }
    scheduled_.reset();
    return true;
}

void NetworkReachability::reevaluate() {
    // A block posted before unscheduling does nothing once it runs.
    if (!scheduled_) return;
    ReachabilityFlags f = 0;
    auto now = getFlags(f) ? std::optional<ReachabilityFlags>(f) : std::nullopt;
    if (now == last_) return;
    last_ = now;
    // A change to unavailable updates last_ without any callback. The callback is copied so that
    // calling setCallback from inside it cannot destroy the function that is running.
    if (callback_ && now) {
        Ref<NetworkReachability> hold(this);
        auto cb = callback_;
        cb(this, *now);
    }
}

}  // namespace ns::sc
