// The table through which a layout file binds its objects to their owner.
//
// An owner (a view controller, a view, a cell factory: any ns::Object that
// mixes NibOwner in) names its outlets and actions once:
//
//   void MainMenuViewController::nibBindings(uikit::NibBindings& b) {
//       UIViewController::nibBindings(b);                       // "view"
//       b.outlet("versionLabel", versionLabel_);                // ns::Ref<UILabel>
//       b.action("play:", &MainMenuViewController::play);       // void play(ns::Object* sender)
//       b.action("credits", &MainMenuViewController::credits);  // void credits()
//   }
//
// A layout that names an outlet or action the table lacks, or gives an
// outlet an object of the wrong class, is an error (see UINib.h). Outlets
// held in ns::Ref fields are owned; raw-pointer outlets are not retained.
#pragma once

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"

namespace uikit {

class NibBindings {
public:
    struct Outlet {
        std::string name;
        std::string typeName;
        // False when the object is not of the outlet's class.
        std::function<bool(ns::Object*)> assign;
    };
    struct Action {
        std::string name;
        ns::SEL plain = nullptr;     // action()
        ns::SEL_O withSender = nullptr;  // action(sender)
    };

    template <class T> void outlet(const std::string& name, ns::Ref<T>& field) {
        add(Outlet{name, ns::demangledName(typeid(T)), [&field](ns::Object* o) {
                       T* t = dynamic_cast<T*>(o);
                       if (o && !t) return false;
                       field = t;
                       return true;
                   }});
    }
    template <class T> void outlet(const std::string& name, T*& field) {
        add(Outlet{name, ns::demangledName(typeid(T)), [&field](ns::Object* o) {
                       T* t = dynamic_cast<T*>(o);
                       if (o && !t) return false;
                       field = t;
                       return true;
                   }});
    }
    // An outlet set through a function (for example a setter).
    void outlet(const std::string& name, const std::string& typeName, std::function<bool(ns::Object*)> assign) {
        add(Outlet{name, typeName, std::move(assign)});
    }

    template <class C> void action(const std::string& name, void (C::*method)()) {
        add(Action{name, ns::toSel(method), nullptr});
    }
    template <class C> void action(const std::string& name, void (C::*method)(ns::Object*)) {
        add(Action{name, nullptr, ns::toSel(method)});
    }

    const Outlet* findOutlet(const std::string& name) const;
    const Action* findAction(const std::string& name) const;
    const std::vector<Outlet>& outlets() const { return outlets_; }
    const std::vector<Action>& actions() const { return actions_; }

private:
    // A later entry of the same name replaces an earlier one (a subclass
    // rebinding its base's outlet).
    void add(Outlet outlet);
    void add(Action action);
    std::vector<Outlet> outlets_;
    std::vector<Action> actions_;
};

class NibOwner {
public:
    virtual ~NibOwner() = default;
    // Names the outlets and actions a layout may bind to this owner.
    virtual void nibBindings(NibBindings& bindings) {}
    // Called on the owner after a layout has bound everything to it.
    virtual void awakeFromNibOwner() {}
};

}  // namespace uikit
