// A scripted engine for logic tests: pages are told what to do, and what the
// owner asked of the engine is recorded. Delegate calls go through the run
// loop in the same order and with the same rules as the real engine.
//
//   auto engine = std::make_unique<web::FakeWebEngine>();
//   engine->script("http://a/", {.outcome = FakeWebEngine::Fail, .error = web::urlError(-1004, "http://a/")});
//   engine->script("http://b/", {.redirectTo = "https://store.example/app"});
//   ... owner loads; ns::RunLoop::main().runUntilIdle();
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/webkit/WebEngine.h"

namespace web {

class FakeWebEngine final : public Engine {
public:
    enum Outcome { Finish, Fail, Stall };
    struct Page {
        Outcome outcome = Finish;
        Error error;             // for Fail
        std::string redirectTo;  // a server redirect before the outcome
        std::string title;
    };

    FakeWebEngine() { ++live(); }
    ~FakeWebEngine() override { --live(); }
    // Engines alive now.
    static int liveCount() { return live(); }

    // What loading `url` does (unknown URLs finish unless scriptOthers says else).
    void script(const std::string& url, Page page) { pages_[url] = std::move(page); }
    // What loading any URL not scripted by address does.
    void scriptOthers(Page page) { others_ = std::move(page); }
    // What evaluating `script` gives ("" when not scripted).
    void scriptResult(const std::string& script, std::string result) { results_[script] = std::move(result); }
    // The page navigates by itself (a link, a script): asks the delegate first.
    void pageNavigates(const std::string& url, NavigationType type = NavigationType::LinkClicked);
    // The page process ends: one failure.
    void crash();
    // The page changes: pageChanged(), and the next updateFrame() makes a
    // new picture.
    void changePage();
    // The page is painted again showing the same (an animation nobody can
    // see): pageChanged(), and the next picture is the same as the last.
    void repaintPage();

    // What the owner did.
    const std::vector<std::string>& loads() const { return loads_; }  // started loads, in order
    const std::vector<std::string>& asked() const { return asked_; }  // URLs the delegate was asked about
    const std::vector<std::string>& evaluated() const { return evaluated_; }
    // Also writes every script evaluated into `log`, which outlives the
    // engine (a released page's last scripts).
    void setScriptLog(std::shared_ptr<std::vector<std::string>> log) { scriptLog_ = std::move(log); }
    int stopCount() const { return stops_; }
    struct Input {
        std::string what;  // "move", "down", "up", "wheel", "keydown", "keyup", "text"
        double x = 0, y = 0, dx = 0, dy = 0;
        std::string text;
    };
    const std::vector<Input>& inputs() const { return inputs_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void loadRequest(const Request& request) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    std::string evaluateScript(const std::string& script) override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    void stopLoading() override;
    bool canGoBack() const override { return index_ > 0; }
    bool canGoForward() const override { return index_ + 1 < static_cast<int>(history_.size()); }
    bool isLoading() const override { return loading_; }
    std::string url() const override { return index_ >= 0 ? history_[static_cast<std::size_t>(index_)] : ""; }
    std::string title() const override { return title_; }
    void setScalesPageToFit(bool fit) override { fit_ = fit; }
    bool scalesPageToFit() const override { return fit_; }
    void setTransparent(bool t) override { transparent_ = t; }
    bool isTransparent() const override { return transparent_; }
    void setSize(int width, int height) override;
    bool updateFrame() override;
    const Frame& frame() const override { return frame_; }
    bool pictureOutdated() const override { return dirty_; }
    std::uint64_t snapshotCount() const override { return snapshots_; }
    void mouseMove(double x, double y, unsigned) override { inputs_.push_back({"move", x, y, 0, 0, {}}); }
    void mouseDown(double x, double y, MouseButton, unsigned) override { inputs_.push_back({"down", x, y, 0, 0, {}}); }
    void mouseUp(double x, double y, MouseButton, unsigned) override { inputs_.push_back({"up", x, y, 0, 0, {}}); }
    void wheel(double x, double y, double dx, double dy, unsigned) override {
        inputs_.push_back({"wheel", x, y, dx, dy, {}});
    }
    void keyDown(Key key, char32_t c, unsigned) override { inputs_.push_back({"keydown", 0, 0, 0, 0, keyName(key, c)}); }
    void keyUp(Key key, char32_t c, unsigned) override { inputs_.push_back({"keyup", 0, 0, 0, 0, keyName(key, c)}); }
    void insertText(const std::string& utf8) override { inputs_.push_back({"text", 0, 0, 0, 0, utf8}); }

private:
    static int& live() {
        static int count = 0;
        return count;
    }
    static std::string keyName(Key key, char32_t c);
    void navigate(Request request, NavigationType type, bool addToHistory, int generation);
    void proceed(const Request& request, bool addToHistory, int generation);
    void painted();

    std::map<std::string, Page> pages_;
    Page others_;
    std::map<std::string, std::string> results_;
    std::vector<std::string> loads_, asked_, evaluated_;
    std::shared_ptr<std::vector<std::string>> scriptLog_;
    std::vector<Input> inputs_;
    std::vector<std::string> history_;
    int index_ = -1;
    int generation_ = 0;  // a new load or a stop ends the one before
    bool loading_ = false;
    int stops_ = 0;
    std::string title_;
    bool fit_ = false, transparent_ = false;
    int width_ = 320, height_ = 480;
    bool dirty_ = true;
    bool changePosted_ = false;
    int content_ = 0;  // what the page shows (changePage() moves it on)
    Frame frame_;
    std::uint64_t snapshots_ = 0;
};

}  // namespace web
