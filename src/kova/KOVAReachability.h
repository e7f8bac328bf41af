// KOVAReachability watches whether a host, an address, the internet or the
// local Wi-Fi network can be reached, and tells its observers (on the run
// loop that was current when notifications started) when that changes.
// KOVANetworkUse counts the objects using the network and shows the
// network-activity indicator while there is at least one.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/RunLoop.h"
#include "platform/systemconfiguration/Reachability.h"

enum KOVANetworkStatus : int { KOVANotReachable = 0, KOVAReachableViaWiFi = 1, KOVAReachableViaWWAN = 2 };

class KOVAReachabilityObserver {
public:
    virtual ~KOVAReachabilityObserver() = default;
    virtual void reachabilityChanged(int status) = 0;
};

class KOVAReachability : public ns::Object {
public:
    // Autoreleased (+0), or nullptr when the platform object cannot be made.
    static KOVAReachability* reachabilityForHostName(const std::string& hostName);
    static KOVAReachability* reachabilityForAddress(const sockaddr_in& address);
    // 0.0.0.0: any route out.
    static KOVAReachability* reachabilityForInternetConnection();
    // 169.254.0.0, judged as local Wi-Fi (reachable and direct).
    static KOVAReachability* reachabilityForLocalWiFi();

    int currentReachabilityStatus() const;
    // The connection-required flag; NO when the flags cannot be read.
    bool isConnectionRequired() const;

    // Observers are not retained; one removes itself before it goes. The
    // first observer starts notifications, removing the last stops them.
    void addObserver(KOVAReachabilityObserver* observer);
    void removeObserver(KOVAReachabilityObserver* observer);
    bool startNotifer();
    void stopNotifer();
    void notifyObservers(int status);
    bool isNotifying() const { return callbackRegistered_; }

    static int networkStatusForFlags(ns::sc::ReachabilityFlags flags);
    static int localWiFiStatusForFlags(ns::sc::ReachabilityFlags flags);
    void printReachabilityFlags(ns::sc::ReachabilityFlags, const std::string&) const {}

    // The platform's callback: `info` must be a KOVAReachability.
    static void reachabilityCallback(ns::sc::NetworkReachability* target, ns::sc::ReachabilityFlags flags, ns::Object* info);

protected:
    ~KOVAReachability() override;

private:
    static KOVAReachability* withTarget(ns::sc::NetworkReachability* owned, bool localWiFi);
    ns::Ref<ns::sc::NetworkReachability> reachabilityRef_;
    bool localWiFiRef_ = false;
    std::set<KOVAReachabilityObserver*> observers_;  // not retained
    bool callbackRegistered_ = false;
    ns::RunLoop* scheduledOn_ = nullptr;  // not retained: the loop notifications run on
};

// Observer callbacks are optional: the defaults do nothing.
class KOVANetworkUseObserver {
public:
    virtual ~KOVANetworkUseObserver() = default;
    virtual void networkUserAdded(const void* user) {}
    virtual void networkUseStarted() {}
    virtual void networkUseEnded() {}
};

class KOVANetworkUse : public ns::Object {
public:
    // The one instance (+0), made on first use.
    static KOVANetworkUse* instance();
    // Throws ns::Exception("Invalid method call", "This is a singleton class,
    // you cannot instantiate it").
    bool init();

    // Users are compared by identity and not retained.
    void addUser(const void* user);
    void removeUser(const void* user);
    std::size_t activeUsers() const;

    // The observer (an ns::Object that is a KOVANetworkUseObserver) is
    // retained; one that nobody else holds any more is dropped before the
    // next notification.
    template <class T> void addObserver(T* observer) { addObserverObject(observer, observer); }
    void removeObserver(ns::Object* observer);
    std::size_t observerCount() const;

    void resetForTesting();

private:
    void addObserverObject(ns::Object* object, KOVANetworkUseObserver* observer);
    std::vector<std::pair<ns::Ref<ns::Object>, KOVANetworkUseObserver*>> liveObservers();
    bool initSingleton();

    mutable std::mutex lock_;
    std::set<const void*> users_;
    std::vector<std::pair<ns::Ref<ns::Object>, KOVANetworkUseObserver*>> observers_;
};
