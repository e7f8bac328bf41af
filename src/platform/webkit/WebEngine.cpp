#include "platform/webkit/WebEngine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/webkit/WebBuildId.h"
#include "platform/webkit/WebModule.h"
#include "platform/webkit/WebPlatform.h"

namespace web {

Engine::Engine() : alive_(std::make_shared<int>(0)) {}

Engine::~Engine() = default;

void Engine::post(std::function<void(EngineDelegate&)> call) {
    std::weak_ptr<int> token = alive_;
    ns::RunLoop::main().perform([this, token, call = std::move(call)] {
        if (token.expired() || !delegate_) return;
        call(*delegate_);
    });
}

namespace {

// Without a display (or without the module) pages cannot be shown: every
// load fails at once, scripts give nothing.
class EngineWithoutPages final : public Engine {
public:
    void loadRequest(const Request& request) override { refuse(request); }
    void loadHTMLString(const std::string&, const std::string& baseURL) override {
        Request r;
        r.url = baseURL.empty() ? "about:blank" : baseURL;
        refuse(r);
    }
    std::string evaluateScript(const std::string&) override { return {}; }
    void goBack() override {}
    void goForward() override {}
    void reload() override {}
    void stopLoading() override {}
    bool canGoBack() const override { return false; }
    bool canGoForward() const override { return false; }
    bool isLoading() const override { return false; }
    std::string url() const override { return {}; }
    std::string title() const override { return {}; }
    void setScalesPageToFit(bool fit) override { fit_ = fit; }
    bool scalesPageToFit() const override { return fit_; }
    void setTransparent(bool t) override { transparent_ = t; }
    bool isTransparent() const override { return transparent_; }
    void setSize(int, int) override {}
    bool updateFrame() override { return false; }
    const Frame& frame() const override { return frame_; }
    bool pictureOutdated() const override { return false; }
    std::uint64_t snapshotCount() const override { return 0; }
    void mouseMove(double, double, unsigned) override {}
    void mouseDown(double, double, MouseButton, unsigned) override {}
    void mouseUp(double, double, MouseButton, unsigned) override {}
    void wheel(double, double, double, double, unsigned) override {}
    void keyDown(Key, char32_t, unsigned) override {}
    void keyUp(Key, char32_t, unsigned) override {}
    void insertText(const std::string&) override {}

private:
    void refuse(const Request& request) {
        if (isCommandScheme(request.url)) return;
        Request r = request;
        post([r](EngineDelegate& d) {
            if (!d.shouldStartLoad(r, NavigationType::Other)) return;
            d.didFailLoad(urlError(URLErrorCannotLoadFromNetwork, r.url));
        });
    }
    bool fit_ = false, transparent_ = false;
    Frame frame_;
};

struct Module {
    std::once_flag opened;
    const ModuleEntry* entry = nullptr;
    std::string pathForTesting;
};

Module& module() {
    static Module m;
    return m;
}

// Beside the program, where its Resources are too (the build has no
// install layout). Never anywhere else: a copy of the program takes no
// module of the folder it was built in.
std::vector<std::string> modulePaths() {
    if (!module().pathForTesting.empty()) return {module().pathForTesting};
    std::vector<std::string> paths;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) paths.push_back((exe.parent_path() / kModuleFileName).string());
    return paths;
}

}  // namespace

std::string moduleBuildOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    // Read, not mapped: a file written over while it is read (a folder
    // being rebuilt) must not end the program. The marker lies in the
    // module's read-only data, near the start.
    constexpr std::size_t kDigits = 64;
    const std::string_view marker = kModuleBuildMarker;
    std::string window;
    std::string build;
    std::vector<char> chunk(1 << 16);
    bool more = true;
    while (more) {
        ssize_t n;
        do n = ::read(fd, chunk.data(), chunk.size());
        while (n < 0 && errno == EINTR);
        more = n > 0;
        if (more) window.append(chunk.data(), static_cast<std::size_t>(n));
        const std::size_t at = window.find(marker);
        if (at != std::string::npos && (!more || window.size() - at - marker.size() >= kDigits)) {
            for (std::size_t i = at + marker.size(); i < window.size() && build.size() < kDigits; ++i) {
                if (!std::isxdigit(static_cast<unsigned char>(window[i]))) break;
                build += window[i];
            }
            break;
        }
        if (at == std::string::npos && window.size() > marker.size())
            window.erase(0, window.size() - marker.size());  // a marker may begin at the end
    }
    ::close(fd);
    return build;
}

const char* programModuleBuild() { return VELMORA_WEB_BUILD_ID; }

namespace {

void open() {
    std::string errors;
    for (const std::string& path : modulePaths()) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            errors += " " + path + ": not there;";
            continue;
        }
        // Checked before the module is opened: a module of another build
        // (a folder rebuilt while the program runs) never runs any of its
        // code here.
        const std::string build = moduleBuildOf(path);
        if (build != programModuleBuild()) {
            errors += " " + path + ": not of this program's build (" +
                      (build.empty() ? std::string("no build identifier") : "build " + build) + ", the program's " +
                      programModuleBuild() + "), not opened;";
            continue;
        }
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            errors += " " + path + ": " + (why ? why : "cannot be opened") + ";";
            continue;
        }
        auto entryOf = reinterpret_cast<const ModuleEntry* (*)()>(::dlsym(handle, kModuleEntrySymbol));
        const ModuleEntry* entry = entryOf ? entryOf() : nullptr;
        if (!entry || entry->version != kModuleVersion) {
            errors += " " + path + ": not this program's web module;";
            continue;  // stays open: what it registered may still be in use
        }
        module().entry = entry;
        return;
    }
    ns::Log("Web view: the web page module could not be opened; web pages will not load:%@", errors);
}

}  // namespace

std::unique_ptr<Engine> createEngineWithoutPages() { return std::make_unique<EngineWithoutPages>(); }

const ModuleEntry* webModule() {
    std::call_once(module().opened, open);
    return module().entry;
}

bool webModuleOpened() { return module().entry != nullptr; }

void setModulePathForTesting(std::string path) { module().pathForTesting = std::move(path); }

std::unique_ptr<Engine> Engine::create() {
    const ModuleEntry* m = webModule();
    std::unique_ptr<Engine> engine = m ? m->createEngine() : nullptr;
    return engine ? std::move(engine) : createEngineWithoutPages();
}

// --- GTK, through the module ---

void prepareEnvironment() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
}

bool startGtk() {
    const ModuleEntry* m = webModule();
    return m && m->startGtk();
}

bool gtkAvailable() { return webModuleOpened() && module().entry->gtkAvailable(); }

std::string gtkBackend() { return webModuleOpened() ? module().entry->gtkBackend() : std::string(); }

bool webProcessSandboxed() { return webModuleOpened() && module().entry->webProcessSandboxed(); }

}  // namespace web

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_WEB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_WEB_ASAN 1
#endif
#endif
#ifdef VELMORA_WEB_ASAN
// Sanitized builds: the module's libraries keep thread-local data in
// dynamic TLS blocks, which LeakSanitizer's tracer reads wrongly at exit and
// crashes on ("Tracer caught signal 11"). Without following __tls_get_addr
// the blocks are plain heap blocks reached from each thread's own TLS, and
// leak checking stays whole.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
