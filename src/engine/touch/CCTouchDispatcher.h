// CCTouchDispatcher: the engine's singleton that hands the view's touches to
// the objects that asked for them.
//
// Two lists, each sorted by ascending priority; among equal priorities the
// handler added last comes first. Targeted handlers are served before
// standard ones:
//  - a targeted delegate is asked about each touch when it begins; a touch it
//    claims (ccTouchBegan returns true) then goes to it alone in its later
//    phases, and if it swallows, handlers after it (and the standard
//    delegates) do not see that touch;
//  - a standard delegate gets the set of touches of each phase that nobody
//    swallowed.
//
// Registrations and removals made while an event is being dispatched (from a
// delegate's callback) are queued and applied when the outermost dispatch
// ends, in the order they were asked for. The lists are never copied.
//
// Main thread only; the dispatcher lives for the process.
#pragma once

#include <vector>

#include "engine/touch/CCTouchDelegateProtocol.h"
#include "engine/touch/CCTouchHandler.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

class CCTouchDispatcher : public ns::Object, public EAGLTouchDelegate {
public:
    // Use sharedDispatcher(); a second live instance fails the singleton assertion.
    CCTouchDispatcher();
    static CCTouchDispatcher* sharedDispatcher();
    bool init();

    // ---- registration ----------------------------------------------------------
    // The delegate (an ns::Object) is retained until it is removed. Adding a
    // delegate that is in the list already throws ns::Exception
    // ("NSInvalidArgumentException", "Delegate already added to touch
    // dispatcher."); nothing is added then.
    void addTargetedDelegate(CCTargetedTouchDelegate* delegate, int priority, bool swallowsTouches);
    void addStandardDelegate(CCStandardTouchDelegate* delegate, int priority);
    // Removes the delegate's handler from each list (null is ignored).
    void removeDelegate(ns::Object* delegate);
    void removeAllDelegates();
    // Not available: fails "Set priority no implemented yet. Don't forget to report this bug!".
    void setPriority(int priority, ns::Object* delegate);

    // When false, incoming events are dropped.
    bool dispatchEvents() const { return dispatchEvents_; }
    void setDispatchEvents(bool dispatch) { dispatchEvents_ = dispatch; }

    // ---- events (the view's touch delegate) --------------------------------------
    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;
    // Dispatches one event of phase 0-3 (fails "Invalid idx value" above 3).
    void touches(const TouchSet& touches, UIEvent* event, int phase);

    // ---- inspection -----------------------------------------------------------------
    const std::vector<ns::Ref<CCTargetedTouchHandler>>& targetedHandlers() const { return targetedHandlers_; }
    const std::vector<ns::Ref<CCStandardTouchHandler>>& standardHandlers() const { return standardHandlers_; }
    // Whether an event is being dispatched.
    bool isLocked() const { return dispatchDepth_ > 0; }

protected:
    ~CCTouchDispatcher() override;

private:
    struct Pending {
        enum class Kind { Add, Remove, RemoveAll } kind;
        ns::Ref<CCTouchHandler> handler;  // Add
        ns::Ref<ns::Object> delegate;     // Remove
    };

    void addHandler(CCTouchHandler* handler);
    template <class H> void forceAddHandler(H* handler, std::vector<ns::Ref<H>>& list);
    void forceRemoveDelegate(ns::Object* delegate);
    void forceRemoveAllDelegates();
    void dispatch(const TouchSet& touches, UIEvent* event, int phase);
    void applyPending();

    std::vector<ns::Ref<CCTargetedTouchHandler>> targetedHandlers_;
    std::vector<ns::Ref<CCStandardTouchHandler>> standardHandlers_;
    int dispatchDepth_ = 0;  // nested dispatches (a callback that feeds an event in)
    std::vector<Pending> pending_;
    bool dispatchEvents_ = true;
};
