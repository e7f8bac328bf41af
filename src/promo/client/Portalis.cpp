#include "promo/client/Portalis.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/RunLoop.h"
#include "promo/PTLog.h"

namespace {
std::mutex gClassMutex;  // gView and gCurrent
ns::Ref<PTWebView> gView;
std::weak_ptr<PTOperationController> gCurrent;
}  // namespace

PTOperationController::PTOperationController(PTWebView* view) : view_(view) {}

PTOperationController::~PTOperationController() = default;

std::shared_ptr<PTOperationController> PTOperationController::liveController() {
    std::lock_guard lock(gClassMutex);
    return gCurrent.lock();
}

std::shared_ptr<PTOperationController> PTOperationController::controllerWithData(std::shared_ptr<PTOperationData> data) {
    std::shared_ptr<PTOperationController> controller, replaced;
    {
        std::lock_guard lock(gClassMutex);
        if (!gView) {
            gView = ns::adopt(ns::make<PTWebView>());
            gView->setLeftSuperviewHandler([] { releasePageIfUnused(); });
        }
        auto current = gView->data();
        if (current && current->isEqualToData(data.get())) {
            if (auto live = gCurrent.lock()) return live;
        } else {
            gView->setData(std::move(data));
        }
        replaced = gCurrent.lock();
        controller = std::make_shared<PTOperationController>(gView.get());
        gCurrent = controller;
    }
    // A bootstrap of the old data still waiting for the first request
    // never begins: the new one takes its place.
    if (replaced) replaced->abandonWaitingBootstrap();
    controller->bootstrap();
    return controller;
}

std::shared_ptr<PTOperationController> PTOperationController::currentController() {
    std::shared_ptr<PTOperationController> controller;
    {
        std::lock_guard lock(gClassMutex);
        if (!gView) throw ns::AssertionError("Portalis must be preloaded before it can be used.");
        if (auto live = gCurrent.lock()) return live;
        controller = std::make_shared<PTOperationController>(gView.get());
        gCurrent = controller;
    }
    // The view was bootstrapped by an earlier controller.
    controller->beginNotifyingServices();
    return controller;
}

void PTOperationController::reset() {
    std::lock_guard lock(gClassMutex);
    gView = nullptr;
    gCurrent.reset();
}

bool PTOperationController::isBootstrapping() const {
    std::lock_guard lock(bootstrapMutex_);
    return bootstrapHold_ != nullptr;
}

bool PTOperationController::needsPage() {
    std::lock_guard lock(bootstrapMutex_);
    if (bootstrapHold_) return true;
    std::lock_guard next(nextServiceMutex_);
    std::lock_guard current(currentServiceMutex_);
    return nextService_ || (currentService_ && !currentService_->isFinished());
}

void PTOperationController::releasePageIfUnused() {
    ns::Ref<PTWebView> view;
    std::shared_ptr<PTOperationController> live;
    {
        std::lock_guard lock(gClassMutex);
        view = gView;
        live = gCurrent.lock();
    }
    if (!view || !view->isClosed()) return;
    if (live && live->needsPage()) return;  // its end asks again
    if (!view->webView()->hasEngine()) return;
    view->releasePage();
}

void PTOperationController::bootstrap() {
    auto self = shared_from_this();
    auto wanted = std::make_shared<PTPageWantedOperation>(view_.get());
    auto stat = std::make_shared<PTStaticHtmlOperation>(view_.get());
    auto next = PTMessagingOperation::operation([self] { self->staticHtmlDidFinish(); });
    stat->addDependency(wanted);
    next->addDependency(stat);
    std::lock_guard lock(bootstrapMutex_);
    if (bootstrapHold_) return;  // one at a time
    bootstrapHold_ = self;
    {
        // Under the bootstrap lock, so that the end of an earlier attempt
        // (which says "notify" under it too) cannot come after this.
        std::lock_guard services(currentServiceMutex_);
        shouldNotifyServices_ = false;
    }
    bootstrapWait_ = wanted;
    bootstrapQueue_ = std::make_unique<PTOperationQueue>("portalis.bootstrap");
    bootstrapQueue_->addOperation(wanted);
    bootstrapQueue_->addOperation(stat);
    bootstrapQueue_->addOperation(next);
}

void PTOperationController::abandonWaitingBootstrap() {
    std::shared_ptr<PTOperationController> hold;  // released last, maybe freeing this controller
    std::unique_ptr<PTOperationQueue> queue;      // its unstarted pages are cancelled with it
    {
        std::lock_guard lock(bootstrapMutex_);
        if (!bootstrapQueue_ || !bootstrapWait_ || bootstrapWait_->isFinished()) return;
        queue = std::move(bootstrapQueue_);
        hold = std::move(bootstrapHold_);
        bootstrapWait_.reset();
    }
}

void PTOperationController::staticHtmlDidFinish() {
    auto self = shared_from_this();
    auto boot = std::make_shared<PTBootstrapOperation>(view_.get());
    auto next = PTMessagingOperation::operation([self] { self->bootstrapDidFinish(); });
    next->addDependency(boot);
    std::lock_guard lock(bootstrapMutex_);
    if (!bootstrapQueue_) return;
    bootstrapQueue_->addOperation(boot);
    bootstrapQueue_->addOperation(next);
}

void PTOperationController::bootstrapDidFinish() {
    std::shared_ptr<PTOperationController> hold;  // released last, maybe freeing this controller
    std::unique_ptr<PTOperationQueue> queue;      // dropped on its own thread
    std::shared_ptr<PTServiceOperation> current;
    {
        // The attempt ends and services may begin in one step: a request
        // that sees no bootstrap running may start the next attempt at once,
        // and its "wait" must not be overwritten by this attempt's "go".
        std::lock_guard lock(bootstrapMutex_);
        queue = std::move(bootstrapQueue_);
        hold = std::move(bootstrapHold_);
        bootstrapWait_.reset();
        std::lock_guard services(currentServiceMutex_);
        shouldNotifyServices_ = true;
        current = currentService_;
    }
    if (current) current->bootstrapDidFinish();
}

void PTOperationController::beginNotifyingServices() {
    std::shared_ptr<PTServiceOperation> current;
    {
        std::lock_guard lock(currentServiceMutex_);
        shouldNotifyServices_ = true;
        current = currentService_;
    }
    if (current) current->bootstrapDidFinish();
}

void PTOperationController::loadService(std::shared_ptr<PTServiceOperation> service) {
    // The first request lets the waiting bootstrap load its pages.
    view_->pageWanted();
    std::shared_ptr<PTServiceOperation> pending;
    {
        std::lock_guard lock(nextServiceMutex_);
        pending = std::exchange(nextService_, service);
    }
    if (pending) {
        pending->abort();  // its load step picks up the new one
        return;
    }
    auto self = shared_from_this();
    auto load = PTMessagingOperation::operation([self] { self->loadNextService(); });
    std::shared_ptr<PTServiceOperation> current;
    {
        std::lock_guard lock(currentServiceMutex_);
        current = currentService_;
        if (current && !current->isFinished()) load->addDependency(current);
    }
    if (current) current->abort();
    // The last bootstrap failed: try again before this request begins (the
    // request before it, showing the error page, has let its bindings go).
    bootstrapAgainIfFailed();
    serviceQueue_.addOperation(load);
}

void PTOperationController::bootstrapAgainIfFailed() {
    auto data = view_->data();
    if (!data || data->bootstrapped() || isBootstrapping()) return;
    // The failed attempt's outcome stays with the old data; the new attempt
    // starts without one.
    view_->replaceData(data->freshCopy());
    bootstrap();
}

void PTOperationController::loadNextService() {
    std::shared_ptr<PTServiceOperation> service;
    bool notify;
    {
        std::lock_guard next(nextServiceMutex_);
        std::lock_guard current(currentServiceMutex_);
        service = std::exchange(nextService_, nullptr);
        if (service) currentService_ = service;
        notify = shouldNotifyServices_;
    }
    if (!service) return;
    if (notify) service->bootstrapDidFinish();
    auto self = shared_from_this();
    // The request's end: once the page is out of the window, it can go.
    auto release = PTMessagingOperation::operation(
        [self] { ns::RunLoop::main().perform([] { PTOperationController::releasePageIfUnused(); }); });
    release->addDependency(service);
    serviceQueue_.addOperation(service);
    serviceQueue_.addOperation(release);
}

// --- facade ---

void Portalis::preloadWithPublisherToken(const std::string& token, bool testing) {
    if (token != kPublisherToken) throw ns::AssertionError("Unexpected publisher token: " + token);
    PTOperationController::controllerWithData(std::make_shared<PTOperationData>(token, testing));
}

std::shared_ptr<PTServiceOperation> Portalis::service(const std::string& path,
                                                      std::shared_ptr<PTRequestDelegate> delegate,
                                                      PTDictionary params, std::optional<PTValue> context) {
    auto controller = PTOperationController::currentController();
    return std::make_shared<PTServiceOperation>(controller->view(), path, std::move(params), std::move(delegate),
                                                std::move(context));
}

void Portalis::loadServiceOperation(std::shared_ptr<PTServiceOperation> operation) {
    PTOperationController::currentController()->loadService(std::move(operation));
}

void Portalis::loadService(const std::string& path, std::shared_ptr<PTRequestDelegate> delegate, PTDictionary params,
                           std::optional<PTValue> context) {
    loadServiceOperation(service(path, std::move(delegate), std::move(params), std::move(context)));
}

void Portalis::loadChartsWithDelegate(std::shared_ptr<PTRequestDelegate> delegate, std::optional<PTValue> context) {
    loadService("charts", std::move(delegate), {}, std::move(context));
}

void Portalis::loadCommunityWithDelegate(std::shared_ptr<PTRequestDelegate> delegate,
                                         std::optional<PTValue> context) {
    loadService("community", std::move(delegate), {}, std::move(context));
}

void Portalis::reset() { PTOperationController::reset(); }
