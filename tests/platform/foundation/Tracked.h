// A small ns::Object for the foundation tests: records its own destruction
// and the calls made on it.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "support/LifetimeProbe.h"

namespace foundation_test {

struct Journal {
    std::vector<std::string> events;
    void add(std::string e) { events.push_back(std::move(e)); }
};

class Probe : public testsupport::LifetimeProbe<> {
public:
    Probe(Journal* journal, std::string name) : journal_(journal), name_(std::move(name)) {
        freedLog = &journal->events;
        freedEntry = name_ + ".freed";
    }

    void ping() { journal_->add(name_ + ".ping"); }
    void take(ns::Object* arg) {
        auto* other = dynamic_cast<Probe*>(arg);
        journal_->add(name_ + ".take(" + (other ? other->name_ : std::string(arg ? "?" : "null")) + ")");
    }
    const std::string& name() const { return name_; }

protected:
    Journal* journal_;
    std::string name_;
};

}  // namespace foundation_test
