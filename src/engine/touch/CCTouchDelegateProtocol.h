// The two kinds of touch receivers of CCTouchDispatcher.
//
// A targeted delegate is asked about each touch alone when it begins
// (ccTouchBegan returns whether it claims it) and then receives the later
// phases of the touches it claimed. A standard delegate receives the whole
// set of changed touches of each phase.
//
// Delegates are ns::Objects that mix one (or both) of these interfaces in;
// the dispatcher retains the object while it is registered. The optional
// operations do nothing by default. `touchOperations()` names the phases a
// delegate takes (bits kCCTouchBeganBit...); the dispatcher calls only
// those, so a delegate that leaves out a phase is never called for it.
#pragma once

#include "platform/uikit/UITouch.h"

using uikit::TouchSet;
using uikit::UIEvent;
using uikit::UITouch;

// Touch phases (the dispatcher's numbering) and their bits.
enum ccTouchPhase { kCCTouchBegan = 0, kCCTouchMoved = 1, kCCTouchEnded = 2, kCCTouchCancelled = 3 };
enum : int {
    kCCTouchBeganBit = 1 << kCCTouchBegan,
    kCCTouchMovedBit = 1 << kCCTouchMoved,
    kCCTouchEndedBit = 1 << kCCTouchEnded,
    kCCTouchCancelledBit = 1 << kCCTouchCancelled,
    kCCTouchAllBits = kCCTouchBeganBit | kCCTouchMovedBit | kCCTouchEndedBit | kCCTouchCancelledBit,
};

class CCTargetedTouchDelegate {
public:
    // True claims the touch: its later phases then come to this delegate.
    virtual bool ccTouchBegan(UITouch* touch, UIEvent* event) = 0;
    virtual void ccTouchMoved(UITouch* touch, UIEvent* event) {}
    virtual void ccTouchEnded(UITouch* touch, UIEvent* event) {}
    virtual void ccTouchCancelled(UITouch* touch, UIEvent* event) {}
    // The phases this delegate implements (began is always asked).
    virtual int targetedTouchOperations() const { return kCCTouchAllBits; }

protected:
    ~CCTargetedTouchDelegate() = default;
};

class CCStandardTouchDelegate {
public:
    virtual void ccTouchesBegan(const TouchSet& touches, UIEvent* event) {}
    virtual void ccTouchesMoved(const TouchSet& touches, UIEvent* event) {}
    virtual void ccTouchesEnded(const TouchSet& touches, UIEvent* event) {}
    virtual void ccTouchesCancelled(const TouchSet& touches, UIEvent* event) {}
    // The phases this delegate implements.
    virtual int standardTouchOperations() const { return kCCTouchAllBits; }

protected:
    ~CCStandardTouchDelegate() = default;
};

// What the OpenGL ES view hands its touches to (the touch dispatcher).
class EAGLTouchDelegate {
public:
    virtual void touchesBegan(const TouchSet& touches, UIEvent* event) = 0;
    virtual void touchesMoved(const TouchSet& touches, UIEvent* event) = 0;
    virtual void touchesEnded(const TouchSet& touches, UIEvent* event) = 0;
    virtual void touchesCancelled(const TouchSet& touches, UIEvent* event) = 0;

protected:
    ~EAGLTouchDelegate() = default;
};
