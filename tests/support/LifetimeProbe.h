// Objects that report their own destruction, for the tests of who keeps
// what alive.
//
//   bool gone = false;
//   auto* node = ns::make<testsupport::LifetimeProbe<CCNode>>();
//   node->destroyed = &gone;
//   node->release();                 // gone == true
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace testsupport {

// A Base (ns::Object or a subclass with a default constructor) whose
// destructor sets *destroyed, appends freedEntry to *freedLog and calls
// onDestroy, each when given.
template <class Base = ns::Object> class LifetimeProbe : public Base {
public:
    bool* destroyed = nullptr;
    std::vector<std::string>* freedLog = nullptr;
    std::string freedEntry;
    std::function<void()> onDestroy;

protected:
    ~LifetimeProbe() override {
        if (destroyed) *destroyed = true;
        if (freedLog) freedLog->push_back(freedEntry);
        if (onDestroy) onDestroy();
    }
};

}  // namespace testsupport
