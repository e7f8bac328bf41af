/*
 * Delivers named notifications synchronously to observers kept as shared records in entries_. An
 * observer is either an object with a selector or a block identified by a token, and a
 * notification matches it when the names agree (or the observer's name is empty) and the senders
 * agree (or the observer's sender is null). Removal first marks records removed and then erases
 * them; a post works from a snapshot of shared records and checks that mark before each call, so a
 * removal made during a post stops further calls at once while a record added during it waits for
 * the next post.
 */
#include "platform/uikit/NSNotificationCenter.h"

#include <algorithm>

#include "platform/foundation/Format.h"

namespace uikit {

NSNotification* NSNotification::notificationWithName(const std::string& name, ns::Object* object,
                                                     ns::plist::Dictionary userInfo) {
    return ns::create<NSNotification>(name, object, std::move(userInfo));
}

bool NSNotification::init(const std::string& name, ns::Object* object, ns::plist::Dictionary userInfo) {
    name_ = name;
    // The sender is retained for the notification's life, unlike observers' sender filters.
    object_ = object;
    userInfo_ = std::move(userInfo);
    return true;
}

std::string NSNotification::description() const {
    return ns::format("<%@ = %@ | name = %@>", className(), addressString(), name_);
}

NSNotificationCenter* NSNotificationCenter::defaultCenter() {
    // Created on the first call and never released, so every caller shares one centre.
    static NSNotificationCenter* center = ns::make<NSNotificationCenter>();
    return center;
}

void NSNotificationCenter::addObserver(ns::Object* observer, ns::SEL_O selector, const std::string& name,
                                       ns::Object* object) {
    // A null observer or selector registers nothing.
    if (!observer || !selector) return;
    auto e = std::make_shared<Entry>();
    // Tokens start at 1 and only grow, and a null block returns 0, so 0 never names a
    // registration.
    e->token = nextToken_++;
    e->observer = observer;
    e->selector = selector;
    e->name = name;
    e->object = object;
    // No duplicate check: the same observer, selector and name added twice are called twice per
    // post.
    entries_.push_back(std::move(e));
}

NSNotificationCenter::Token NSNotificationCenter::addObserverForName(const std::string& name, ns::Object* object,
                                                                     Block block) {
    if (!block) return 0;
    auto e = std::make_shared<Entry>();
    e->token = nextToken_++;
    e->block = std::move(block);
    e->name = name;
    e->object = object;
    entries_.push_back(e);
    return e->token;
}

void NSNotificationCenter::removeObserver(ns::Object* observer) {
    if (!observer) return;
    for (auto& e : entries_)
        if (e->observer == observer) e->removed = true;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->removed; }),
                   entries_.end());
}

void NSNotificationCenter::removeObserver(ns::Object* observer, const std::string& name, ns::Object* object) {
    if (!observer) return;
    for (auto& e : entries_)
        if (e->observer == observer && (name.empty() || e->name == name) && (!object || e->object == object))
            e->removed = true;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->removed; }),
                   entries_.end());
}

void NSNotificationCenter::removeObserverToken(Token token) {
    for (auto& e : entries_)
        if (e->token == token) e->removed = true;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->removed; }),
                   entries_.end());
}

void NSNotificationCenter::removeAllObservers() {
    // Marking first stops a post in progress from calling any further observer.
    for (auto& e : entries_) e->removed = true;
    entries_.clear();
}

void NSNotificationCenter::postNotification(NSNotification* notification) {
    if (!notification) return;
    // Keeps the notification alive until every observer has run, even if one releases it.
    ns::Ref<NSNotification> hold(notification);
    // The observers at the time of the post; each is checked again before
    // its call, so one removed meanwhile is skipped.
    std::vector<std::shared_ptr<Entry>> matching;
    for (const auto& e : entries_)
        if ((e->name.empty() || e->name == notification->name()) && (!e->object || e->object == notification->object()))
            matching.push_back(e);
    for (const auto& e : matching) {
        if (e->removed) continue;
        if (e->block) {
            Block block = e->block;  // the block may remove itself
            block(notification);
        } else {
            ns::Ref<ns::Object> keep(e->observer);  // the call may release it
            (e->observer->*(e->selector))(notification);
        }
    }
}

void NSNotificationCenter::postNotificationName(const std::string& name, ns::Object* object,
                                                ns::plist::Dictionary userInfo) {
    // Builds a notification and posts it in one step.
    postNotification(NSNotification::notificationWithName(name, object, std::move(userInfo)));
}

}  // namespace uikit
