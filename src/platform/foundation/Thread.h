// Threads that run object code.
//
// detachThread() starts a detached thread that runs its body inside the
// thread's own autorelease pool (drained when the body returns). An exception
// that escapes the body is logged ("Uncaught exception in thread %@: %@") and
// ends only that thread. startThread() is the same thread, not detached: its
// owner joins it. The target/selector form retains the target and the
// argument until the thread's body has returned.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/foundation/Object.h"
#include "platform/foundation/Selector.h"

namespace ns {

// True on the process's main thread (the one that entered main()).
bool isMainThread();

void detachThread(std::function<void()> body, std::string name = {});
[[nodiscard]] std::thread startThread(std::function<void()> body, std::string name = {});
void detachThreadSelector(Object* target, SEL_O selector, Object* argument, std::string name = {});

}  // namespace ns
