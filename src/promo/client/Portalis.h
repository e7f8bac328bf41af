// The cross-promotion client's facade and its operation controller.
//
//   Portalis::preloadWithPublisherToken(Portalis::kPublisherToken, false);   // at launch
//   Portalis::loadChartsWithDelegate(menuDelegate, std::nullopt);             // more games
//
// The controller owns the one shared web view, bootstraps it (bundles
// page, then launch page) on a bootstrap queue, and runs the requests one
// at a time on its service queue: a new request aborts the running one and
// waits behind it; a third replaces the waiting one (which hears "Service
// manually aborted."). A request that finds the last bootstrap failed
// (unverified, or only its error page came up, as after an offline start)
// bootstraps again first, on a fresh copy of the data, so the promoter's
// page comes up once it answers. Locks are only held to read and set state.
//
// The bootstrap starts at the preload but loads nothing until the first
// request wants a page (PTWebView::pageWanted): no web engine, no web
// process and no request to the promoter before the player asks for the
// page. That request hears didLoad at once; its page flow begins when the
// bootstrap ends.
//
// Once the page has left the window (the application takes it away when it
// is dismissed or fails) and no request runs or waits and no bootstrap
// runs, the page is released (PTWebView::releasePage): the web engine and
// its processes end, and the next request bootstraps a new page first, as
// after a failed bootstrap.
//
// Call the facade on the main thread. Calls before any preload (or after
// reset) are programming errors: ns::AssertionError.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "promo/client/PTServiceOperation.h"

class PTOperationController : public std::enable_shared_from_this<PTOperationController> {
public:
    explicit PTOperationController(PTWebView* view);
    ~PTOperationController();

    static std::shared_ptr<PTOperationController> controllerWithData(std::shared_ptr<PTOperationData> data);
    static std::shared_ptr<PTOperationController> currentController();
    static void reset();
    // The live controller, if any (tests).
    static std::shared_ptr<PTOperationController> liveController();

    PTWebView* view() const { return view_.get(); }
    void loadService(std::shared_ptr<PTServiceOperation> service);
    void bootstrap();
    // A bootstrap that has not passed its wait for the first request ends
    // without loading anything (a newer preload replaced this controller).
    void abandonWaitingBootstrap();
    bool isBootstrapping() const;
    // A bootstrap runs, or a request runs or waits.
    bool needsPage();
    PTOperationQueue& serviceQueue() { return serviceQueue_; }
    // Main thread: releases the shared view's page when it is out of its
    // window and the live controller (if any) does not need it.
    static void releasePageIfUnused();

private:
    void staticHtmlDidFinish();
    void bootstrapDidFinish();
    void beginNotifyingServices();
    void loadNextService();
    // After a failed bootstrap: a fresh data copy (no outcome, a new command
    // chain) and a new bootstrap. Nothing while one runs or after success.
    void bootstrapAgainIfFailed();

    ns::Ref<PTWebView> view_;
    PTOperationQueue serviceQueue_{"portalis.services"};
    // Lock order: bootstrapMutex_, then nextServiceMutex_, then currentServiceMutex_.
    mutable std::mutex bootstrapMutex_;
    std::unique_ptr<PTOperationQueue> bootstrapQueue_;
    std::shared_ptr<PTOperation> bootstrapWait_;  // the wait for the first request
    std::shared_ptr<PTOperationController> bootstrapHold_;
    std::mutex nextServiceMutex_, currentServiceMutex_;
    std::shared_ptr<PTServiceOperation> currentService_, nextService_;
    bool shouldNotifyServices_ = false;  // under currentServiceMutex_
};

class Portalis {
public:
    static constexpr const char* kPublisherToken = "Qm4_tRw7-Lp2KxZe9VbN3s";
    static const char* version() { return "0.3.4"; }

    static void preloadWithPublisherToken(const std::string& token, bool testing);
    static void loadChartsWithDelegate(std::shared_ptr<PTRequestDelegate> delegate, std::optional<PTValue> context);
    static void loadCommunityWithDelegate(std::shared_ptr<PTRequestDelegate> delegate,
                                          std::optional<PTValue> context);
    static void loadService(const std::string& path, std::shared_ptr<PTRequestDelegate> delegate, PTDictionary params,
                            std::optional<PTValue> context);
    static std::shared_ptr<PTServiceOperation> service(const std::string& path,
                                                       std::shared_ptr<PTRequestDelegate> delegate,
                                                       PTDictionary params, std::optional<PTValue> context);
    static void loadServiceOperation(std::shared_ptr<PTServiceOperation> operation);
    static void reset();
};
