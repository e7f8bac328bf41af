/*
 * Wraps a platform reachability target so callers can read a reachability status or have it pushed
 * to observers, and keeps a process-wide count of network users that drives the activity
 * indicator. A KOVAReachability is made by a factory, reads its target's flags on demand, and
 * turns them into a KOVANetworkStatus by one of two rules chosen at creation. The first added
 * observer registers the platform callback on the current run loop, and removing the last one
 * unregisters it. KOVANetworkUse is a locked singleton: adding the first user or removing the last
 * one notifies its retained observers outside the lock.
 */
#include "kova/KOVAReachability.h"

#include <arpa/inet.h>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"
#include "platform/network/NetworkActivity.h"

using namespace ns::sc;

// ---------------------------------------------------------------- reachability

KOVAReachability* KOVAReachability::withTarget(NetworkReachability* owned, bool localWiFi) {
    // A null target yields nullptr, so the factories below pass creation failure straight to the
    // caller.
    if (!owned) return nullptr;
    auto* r = new KOVAReachability();
    // The wrapper takes over the caller's reference instead of adding one.
    r->reachabilityRef_ = ns::adopt(owned);
    r->localWiFiRef_ = localWiFi;
    return ns::autoreleased(r);
}

KOVAReachability* KOVAReachability::reachabilityForHostName(const std::string& hostName) {
    return withTarget(NetworkReachability::createWithName(hostName), false);
}

KOVAReachability* KOVAReachability::reachabilityForAddress(const sockaddr_in& address) {
    return withTarget(NetworkReachability::createWithAddress(address), false);
}

KOVAReachability* KOVAReachability::reachabilityForInternetConnection() {
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    return reachabilityForAddress(zero);
}

KOVAReachability* KOVAReachability::reachabilityForLocalWiFi() {
    sockaddr_in linkLocal{};
    linkLocal.sin_family = AF_INET;
    linkLocal.sin_addr.s_addr = htonl(0xA9FE0000);  // 169.254.0.0
    // The flag makes status queries use the direct-link rule of localWiFiStatusForFlags.
    return withTarget(NetworkReachability::createWithAddress(linkLocal), true);
}

KOVAReachability::~KOVAReachability() { stopNotifer(); }

// WWAN is tested before connection-required, so a cellular route always wins. With
// Reachable|ConnectionRequired|ConnectionOnTraffic the result is WiFi, because the connection
// comes up by itself; adding InterventionRequired makes it NotReachable.
int KOVAReachability::networkStatusForFlags(ReachabilityFlags flags) {
    if (!(flags & kReachabilityReachable)) return KOVANotReachable;
    if (flags & kReachabilityIsWWAN) return KOVAReachableViaWWAN;
    if (flags & kReachabilityConnectionRequired) {
        bool automatic = (flags & (kReachabilityConnectionOnTraffic | kReachabilityConnectionOnDemand)) != 0;
        return automatic && !(flags & kReachabilityInterventionRequired) ? KOVAReachableViaWiFi : KOVANotReachable;
    }
    return KOVAReachableViaWiFi;
}

int KOVAReachability::localWiFiStatusForFlags(ReachabilityFlags flags) {
    return (flags & kReachabilityReachable) && (flags & kReachabilityIsDirect) ? KOVAReachableViaWiFi : KOVANotReachable;
}

int KOVAReachability::currentReachabilityStatus() const {
    NS_ASSERT(reachabilityRef_, "currentNetworkStatus called with NULL reachabilityRef");
    ReachabilityFlags flags = 0;
    // Flags that cannot be read count as not reachable instead of leaving the zero flags to be
    // judged.
    if (!reachabilityRef_->getFlags(flags)) return KOVANotReachable;
    return localWiFiRef_ ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool KOVAReachability::isConnectionRequired() const {
    NS_ASSERT(reachabilityRef_, "connectionRequired called with NULL reachabilityRef");
    ReachabilityFlags flags = 0;
    if (!reachabilityRef_->getFlags(flags)) return false;
    return (flags & kReachabilityConnectionRequired) != 0;
}

// The platform target and flags are ignored: the status is read afresh from the target.
void KOVAReachability::reachabilityCallback(NetworkReachability*, ReachabilityFlags, ns::Object* info) {
    NS_ASSERT(info != nullptr, "info was NULL in ReachabilityCallback");
    auto* self = dynamic_cast<KOVAReachability*>(info);
    NS_ASSERT(self != nullptr, "info was wrong class in ReachabilityCallback");
    // The pool and the extra reference keep this object alive while observers run, even if one of
    // them releases its last outside reference.
    ns::AutoreleasePool pool;
    ns::Ref<KOVAReachability> hold(self);
    self->notifyObservers(self->currentReachabilityStatus());
}

// Repeated calls return true without registering again. The callback is set before scheduling; the
// notifier counts as started only if scheduling on the current run loop succeeds, and that loop is
// remembered for stopNotifer.
bool KOVAReachability::startNotifer() {
    if (callbackRegistered_) return true;
    KOVAReachability* self = this;  // the context is not retained, as on the platform
    reachabilityRef_->setCallback([self](NetworkReachability* target, ReachabilityFlags flags) {
        reachabilityCallback(target, flags, self);
    });
    ns::RunLoop& loop = ns::RunLoop::current();
    if (reachabilityRef_->scheduleWithRunLoop(loop)) {
        callbackRegistered_ = true;
        scheduledOn_ = &loop;
    }
    return callbackRegistered_;
}

void KOVAReachability::stopNotifer() {
    // No target, nothing to unregister; calling it repeatedly is harmless because the loop pointer
    // is cleared.
    if (!reachabilityRef_) return;
    if (scheduledOn_) reachabilityRef_->unscheduleFromRunLoop(*scheduledOn_);
    reachabilityRef_->setCallback(nullptr);
    scheduledOn_ = nullptr;
    callbackRegistered_ = false;
}

void KOVAReachability::addObserver(KOVAReachabilityObserver* observer) {
    if (!observer) return;
    // Only the first observer starts notifications; a second insert of the same pointer changes
    // nothing in the set.
    if (observers_.empty()) startNotifer();
    observers_.insert(observer);
}

void KOVAReachability::removeObserver(KOVAReachabilityObserver* observer) {
    // Removing an unknown observer while none are left calls stopNotifer again, which does nothing
    // more.
    observers_.erase(observer);
    if (observers_.empty()) stopNotifer();
}

void KOVAReachability::notifyObservers(int status) {
    // Iterating over a copy lets observers add or remove observers from inside the callback; the
    // membership check skips one removed by an earlier callback.
    auto copy = observers_;
    for (auto* o : copy) {
        if (observers_.count(o)) o->reachabilityChanged(status);
    }
}

// ---------------------------------------------------------------- network use

namespace {
KOVANetworkUse* sharedUse = nullptr;
std::mutex sharedUseLock;
}  // namespace

KOVANetworkUse* KOVANetworkUse::instance() {
    // The mutex makes the first call create exactly one instance when called from several threads.
    std::lock_guard<std::mutex> g(sharedUseLock);
    if (!sharedUse) {
        sharedUse = new KOVANetworkUse();
        sharedUse->initSingleton();
    }
    return sharedUse;
}

// Public construction is refused; the instance is set up through initSingleton instead.
bool KOVANetworkUse::init() {
    throw ns::Exception("Invalid method call", "This is a singleton class, you cannot instantiate it");
}

bool KOVANetworkUse::initSingleton() { return true; }

void KOVANetworkUse::addObserverObject(ns::Object* object, KOVANetworkUseObserver* observer) {
    if (!object || !observer) return;
    std::lock_guard<std::mutex> g(lock_);
    // An object already registered keeps its first observer pointer; the new one is ignored.
    for (const auto& [o, _] : observers_) {
        if (o.get() == object) return;
    }
    observers_.emplace_back(object, observer);
}

void KOVANetworkUse::removeObserver(ns::Object* observer) {
    // Declared before the lock guard, so the removed references are released after the lock is let
    // go.
    std::vector<std::pair<ns::Ref<ns::Object>, KOVANetworkUseObserver*>> gone;
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = observers_.begin(); it != observers_.end();) {
        if (it->first.get() == observer) {
            gone.push_back(std::move(*it));
            it = observers_.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t KOVANetworkUse::observerCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return observers_.size();
}

std::vector<std::pair<ns::Ref<ns::Object>, KOVANetworkUseObserver*>> KOVANetworkUse::liveObservers() {
    std::vector<std::pair<ns::Ref<ns::Object>, KOVANetworkUseObserver*>> dropped, live;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = observers_.begin(); it != observers_.end();) {
            // Held by the set alone: nobody wants to hear any more.
            if (it->first->retainCount() <= 1) {
                dropped.push_back(std::move(*it));
                it = observers_.erase(it);
            } else {
                ++it;
            }
        }
        // A copy is returned so callbacks run without the lock and may add or remove observers.
        live = observers_;
    }
    return live;  // `dropped` lets go here, outside the lock
}

void KOVANetworkUse::addUser(const void* user) {
    bool started;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A user added twice is counted once and triggers no notifications.
        if (!users_.insert(user).second) return;
        started = users_.size() == 1;
    }
    auto observers = liveObservers();
    for (auto& [o, obs] : observers) obs->networkUserAdded(user);
    if (started) {
        // The indicator is shown before observers hear that use started.
        ns::application::setNetworkActivityIndicatorVisible(true);
        for (auto& [o, obs] : observers) obs->networkUseStarted();
    }
}

void KOVANetworkUse::removeUser(const void* user) {
    bool ended;
    {
        std::lock_guard<std::mutex> g(lock_);
        users_.erase(user);
        // The end is reported whenever the set is empty afterwards, also when the user removed was
        // never added.
        ended = users_.empty();
    }
    if (!ended) return;
    auto observers = liveObservers();
    for (auto& [o, obs] : observers) obs->networkUseEnded();
    ns::application::setNetworkActivityIndicatorVisible(false);
}

std::size_t KOVANetworkUse::activeUsers() const {
    std::lock_guard<std::mutex> g(lock_);
    return users_.size();
}

void KOVANetworkUse::resetForTesting() {
    // As in removeObserver, the swapped-out observers are released after the lock.
    std::vector<std::pair<ns::Ref<ns::Object>, KOVANetworkUseObserver*>> gone;
    std::lock_guard<std::mutex> g(lock_);
    users_.clear();
    gone.swap(observers_);
    ns::application::setNetworkActivityIndicatorVisible(false);
}
