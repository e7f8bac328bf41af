// Target/selector pairs.
//
// A selector is a pointer to a member function of an ns::Object subclass,
// converted to the base class's member-pointer type so that it can be stored
// and compared (the scheduler unschedules by selector, the run loop cancels
// delayed performs by selector). Call it on a target of the right class:
//
//   ns::SEL s = NS_SEL(GameController::quit);
//   (target->*s)();
//
// Classes that are targets derive from ns::Object with public, non-virtual
// inheritance (protocol interfaces that are not ns::Objects may be mixed in).
#pragma once

#include "platform/foundation/Object.h"

namespace ns {

using SEL = void (Object::*)();              // no argument
using SEL_O = void (Object::*)(Object*);     // one object argument (a sender, a node, a payload)
using SEL_F = void (Object::*)(float);       // a time delta in seconds (scheduled updates, timers)

template <class T> SEL toSel(void (T::*m)()) { return static_cast<SEL>(m); }
template <class T> SEL_O toSel(void (T::*m)(Object*)) { return static_cast<SEL_O>(m); }
template <class T> SEL_F toSel(void (T::*m)(float)) { return static_cast<SEL_F>(m); }

}  // namespace ns

// NS_SEL(Class::method): the selector of a member function of Class.
#define NS_SEL(member) ::ns::toSel(&member)
