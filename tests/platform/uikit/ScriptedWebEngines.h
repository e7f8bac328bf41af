// Web views over the scripted page engine: every engine a new web view makes
// is kept, in the order made, for the test to script and read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/webkit/FakeWebEngine.h"
#include "platform/webkit/UIWebView.h"

namespace uikit_test {

// Until the factory is set back (setEngineFactory(nullptr)), which the
// test's TearDown does.
inline void useScriptedEngines(std::vector<web::FakeWebEngine*>& made) {
    uikit::UIWebView::setEngineFactory([&made] {
        auto engine = std::make_unique<web::FakeWebEngine>();
        made.push_back(engine.get());
        return engine;
    });
}

// A page that sends the view on to another address.
inline web::FakeWebEngine::Page redirectPage(const std::string& to) {
    web::FakeWebEngine::Page page;
    page.redirectTo = to;
    return page;
}

}  // namespace uikit_test
