// ns::URLConnection: one HTTP(S) GET on libcurl, run by the run loop it is
// scheduled on and reported to its delegate on that loop's thread.
//
//   auto* c = ns::URLConnection::connectionWithRequest(request, service, false);
//   c->scheduleInRunLoop(networkLoop);   // on any thread, before start
//   c->start();                          // on the network loop's thread
//
// What the delegate hears, in order: for HTTPS first the server-trust
// challenge (canAuthenticateAgainstProtectionSpace, then
// didReceiveAuthenticationChallenge); then one didReceiveResponse for the
// final response (redirects are followed, http and https only, at most
// kMaxRedirects, and are not reported), didReceiveData for each piece of the
// body (decoded when it came gzip- or deflate-encoded), and last either
// connectionDidFinishLoading or didFailWithError with a URL-loading error
// (URLError.h). Nothing follows a cancel.
//
// The request's time-out is an idle time-out: the connection fails with
// -1001 when no byte arrives for that long (connecting included). A host the
// reachability stand-in calls unreachable fails at once with -1009.
//
// TLS trusts the system's authorities; the keychain's certificates are
// trust anchors too, but only for the hosts setKeychainAnchorHosts admits
// (none until it is called). The challenge's answer decides:
// UseCredential accepts the server whatever its certificate;
// ContinueWithoutCredential lets the verification decide; Cancel fails the
// connection with -1012.
//
// The connection retains its delegate until it finishes, fails or is
// cancelled (as the platform does).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/network/CredentialStorage.h"
#include "platform/network/URL.h"

namespace ns {

class RunLoop;
class URLConnection;

inline constexpr const char* kAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";
inline constexpr const char* kAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";

struct URLAuthenticationChallenge {
    ProtectionSpace protectionSpace;
    int previousFailureCount = 0;
};

enum class AuthChallengeDisposition { UseCredential, ContinueWithoutCredential, Cancel };

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    virtual void connectionDidReceiveResponse(URLConnection* connection, HTTPURLResponse* response) {}
    virtual void connectionDidReceiveData(URLConnection* connection, std::span<const std::uint8_t> data) {}
    virtual void connectionDidFinishLoading(URLConnection* connection) {}
    virtual void connectionDidFailWithError(URLConnection* connection, Error* error) {}
    virtual bool connectionCanAuthenticateAgainstProtectionSpace(URLConnection* connection,
                                                                 const ProtectionSpace& space) {
        return false;
    }
    // Asked only when canAuthenticate... said YES; otherwise the connection
    // continues without a credential.
    virtual AuthChallengeDisposition connectionDidReceiveAuthenticationChallenge(
        URLConnection* connection, const URLAuthenticationChallenge& challenge) {
        return AuthChallengeDisposition::ContinueWithoutCredential;
    }
};

class URLConnection : public Object {
public:
    static constexpr long kMaxRedirects = 16;

    // Which TLS connections take the keychain's certificates as trust
    // anchors beside the system's authorities: `admits(host, port)` (the
    // host in lower case, as written in the URL without brackets; the port
    // with the scheme's default filled in) is asked on the loading thread
    // for each verified TLS connection, also one reached through a
    // redirect. Every other connection trusts the system's authorities
    // alone. Null (the default) admits no host.
    using AnchorHostFilter = std::function<bool(const std::string& host, int port)>;
    static void setKeychainAnchorHosts(AnchorHostFilter admits);

    // Autoreleased (+0). D derives from ns::Object and URLConnectionDelegate;
    // it is retained until the connection ends. startImmediately schedules
    // the connection on the current thread's run loop and starts it.
    template <class D> static URLConnection* connectionWithRequest(URLRequest* request, D* delegate, bool startImmediately) {
        return connectionWithRequest(request, static_cast<Object*>(delegate),
                                     static_cast<URLConnectionDelegate*>(delegate), startImmediately);
    }
    static URLConnection* connectionWithRequest(URLRequest* request, Object* owner, URLConnectionDelegate* delegate,
                                                bool startImmediately);

    URLRequest* originalRequest() const { return request_.get(); }

    // Before start. A connection runs on the one loop it is scheduled on.
    void scheduleInRunLoop(RunLoop& loop);
    void unscheduleFromRunLoop(RunLoop& loop);
    // On the scheduled loop's thread; a second start does nothing.
    void start();
    // From any thread: no delegate call follows once this returns, except
    // one already running on the loop's thread. The transfer is taken down
    // on the loop.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

    std::string description() const override;

private:
    friend class URLLoader;
    URLConnection() = default;
    ~URLConnection() override;
    // The delegate for one call, held for its length; null once cancelled or ended.
    Ref<Object> holdDelegate(URLConnectionDelegate*& delegate);
    void releaseDelegate();

    Ref<URLRequest> request_;
    std::atomic<RunLoop*> loop_{nullptr};
    std::atomic<bool> started_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> ended_{false};
    mutable std::mutex delegateMutex_;
    Ref<Object> owner_;                          // retains the delegate's object
    URLConnectionDelegate* delegate_ = nullptr;  // the same object, as delegate
};

}  // namespace ns
