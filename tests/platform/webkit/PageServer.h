// A small HTTP/1.0 server on 127.0.0.1 for the web view tests: fixed pages
// by path, redirects, replies that stall and pages that never finish. Test
// code only.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

// One reply as the server sends it; serve() copies it under the lock for each request, so a later
// page() call for the same path affects only requests that arrive after it.
struct PageReply {
    int status = 200;
    std::string type = "text/html; charset=utf-8";
    std::string body;
    std::string location;  // for 3xx
    double stall = 0;      // seconds between the headers and the body
    bool unfinished = false;  // no length; the body, then nothing until the server stops
};

// Each accepted connection gets its own worker thread that reads one request, answers it and
// closes it. The acceptor and the workers share pages_, log_ and workers_ under mutex_, and
// stopping_ ends them all.
class PageServer {
public:
    PageServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // sin_port is left at zero, so bind lets the kernel choose a free loopback port, which
        // getsockname then reads back into port_.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 64);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The acceptor starts last, once listener_ and port_ are set, because it reads listener_
        // straight away.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~PageServer() {
        // Set first: the accept loop sees it within one 50 ms poll, and stalled or unfinished
        // workers stop sleeping, so the joins below end.
        stopping_ = true;
        acceptor_.join();
        ::close(listener_);
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Once acceptor_ is joined no worker can be added, so the swapped-out list holds every
            // worker.
            workers.swap(workers_);
        }
        // Joined without the lock: a worker may still want it for its reply.
        for (auto& t : workers) t.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Exact path (without query) match.
    void page(const std::string& path, PageReply reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second call for the same path replaces the first reply.
        pages_[path] = std::move(reply);
    }
    void html(const std::string& path, const std::string& body) {
        PageReply r;
        r.body = body;
        page(path, r);
    }
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy of every request target in the order it arrived, query included, even for
        // paths that were answered 404.
        return log_;
    }

private:
    void acceptLoop() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            // A time-out or a poll error only loops again; the 50 ms bound is how long the loop
            // can take to notice stopping_.
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            // Pushed under the lock, so the destructor's swap never races with a new worker.
            workers_.emplace_back([this, c] { serve(c); });
        }
    }

    // Checks stopping_ every 10 ms: false as soon as the server is stopping, true once the whole
    // time has passed.
    bool sleepUnlessStopped(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (stopping_) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void serve(int c) {
        std::string in;
        char buf[4096];
        // Reads only up to the blank line that ends the headers; a request body is never waited
        // for.
        while (in.find("\r\n\r\n") == std::string::npos) {
            pollfd p{c, POLLIN, 0};
            // A poll time-out falls through to the revents check and loops; a poll error, end of
            // stream or read error leaves the loop.
            if (stopping_ || ::poll(&p, 1, 50) < 0) break;
            if (!(p.revents & POLLIN)) continue;
            ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            in.append(buf, static_cast<std::size_t>(n));
        }
        if (in.find("\r\n\r\n") == std::string::npos) {
            // No request: a connection made ahead and closed unused (the
            // web engine connects to a page's server as soon as the page is
            // asked for), or the server stopping.
            ::close(c);
            return;
        }
        std::string target;
        // The target is the text between the first and second spaces, e.g. "GET /a?x=1 HTTP/1.1"
        // gives "/a?x=1".
        if (auto sp = in.find(' '); sp != std::string::npos) target = in.substr(sp + 1, in.find(' ', sp + 1) - sp - 1);
        // The query is dropped for the lookup ("/a?x=1" becomes "/a"), but the log keeps the full
        // target.
        std::string path = target.substr(0, target.find('?'));
        PageReply reply;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(target);
            if (auto it = pages_.find(path); it != pages_.end()) {
                reply = it->second;
                found = true;
            }
        }
        // An unknown path gets a 404 with the default content type and a short body.
        if (!found) {
            reply.status = 404;
            reply.body = "<html><body>not here</body></html>";
        }
        // The reason phrase is always "X". Connection: close, plus Content-Length unless the reply
        // is unfinished, tell the client where the body ends.
        std::string head = "HTTP/1.0 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.type +
                           "\r\nCache-Control: no-store\r\nConnection: close\r\n";
        if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
        if (!reply.unfinished) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        send(c, head + "\r\n");
        // When the server stops during a stall, the body is never sent.
        if (reply.stall <= 0 || sleepUnlessStopped(reply.stall)) send(c, reply.body);
        // An unfinished reply keeps the connection open, checking once a second, until the server
        // stops.
        while (reply.unfinished && sleepUnlessStopped(1)) {}
        ::close(c);
    }

    static void send(int c, const std::string& s) {
        std::size_t off = 0;
        while (off < s.size()) {
            // MSG_NOSIGNAL stops a client that has already closed from raising SIGPIPE in the test
            // process; a failed or zero-length send drops whatever is left.
            ssize_t n = ::send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<std::size_t>(n);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    // Atomic because every thread reads it without the lock.
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    // Mutable so that the const requests() can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, PageReply> pages_;
    std::vector<std::string> log_;
    std::vector<std::thread> workers_;
};

}  // namespace velmora::test
