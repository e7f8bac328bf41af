// AdWispURLDownload: every HTTP exchange of the advertising client (ad
// requests, images, icons, click reports, pixels, strings files, visits).
//
//   auto d = ns::makeRef<AdWispURLDownload>();
//   d->setDelegate(this);                 // an ns::Object and AdWispURLDownloadDelegate
//   d->setIdentifier("userImage");
//   d->setInBackground(true);
//   d->loadContentsOfURLAtString(url);
//
// Each download runs on a thread of its own (libcurl, blocking). A
// background download reports on that thread; any other reports on the main
// run loop. The delegate is held while the download runs and let go by
// cancel() or after the report, so a report never reaches a freed object;
// an owner that must not hear a cancelled download checks that the download
// is still one of its own. The program's end cancels the downloads still
// running and waits for their threads a short while (AdWispDownloadThreads).
//
// Requests carry the client's user agent and "X-ADWISP-ISU" (the hashed
// device identifier), idle out after 15 s, fetch only http and https (also
// after redirects, which are followed here one by one, at most 16, so that
// `redirectFreeURL` is the last URL that answered with a redirect), and
// refuse bodies above kMaxBodyBytes. Every status of 400 or above fails with
// kErrorHTTPStatus in both modes. The ad network's hosts are connected to
// 127.0.0.1 (AdWispConfig).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/plist/Value.h"

class AdWispURLDownload;

class AdWispURLDownloadDelegate {
public:
    virtual ~AdWispURLDownloadDelegate() = default;
    virtual void downloadDidSucceed(AdWispURLDownload* download) = 0;
    virtual void downloadDidFail(AdWispURLDownload* download) = 0;
};

// Query parameters: sent in key order.
using AdWispParams = std::map<std::string, std::string>;

class AdWispURLDownload : public ns::Object {
public:
    static constexpr const char* kErrorDomain = "kAdWispURLDownloadErrorDomain";
    static constexpr long kErrorNoURLText = -1;     // nil or "" (or the URL could not be made)
    static constexpr long kErrorBadURL = 0;         // no URL of the trimmed text
    static constexpr long kErrorNoConnection = -2;  // the connection could not be made
    static constexpr long kErrorHTTPStatus = -3;    // status 400 or above
    static constexpr long kErrorConnection = -4;    // the transfer failed (asynchronous)
    static constexpr long kErrorTooLarge = -5;      // body above kMaxBodyBytes
    static constexpr std::size_t kMaxBodyBytes = 4u * 1024 * 1024;
    static constexpr double kTimeout = 15.0;
    static constexpr int kMaxRedirects = 16;

    bool init();

    template <class D> void setDelegate(D* delegate) {
        setDelegate(static_cast<ns::Object*>(delegate), static_cast<AdWispURLDownloadDelegate*>(delegate));
    }
    void setDelegate(ns::Object* owner, AdWispURLDownloadDelegate* delegate);
    void clearDelegate() { setDelegate(nullptr, nullptr); }

    std::string identifier() const;
    void setIdentifier(std::string identifier);
    unsigned cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(unsigned policy) { cachePolicy_ = policy; }
    ns::plist::Dictionary userInfo() const;
    void setUserInfo(ns::plist::Dictionary info);
    bool inBackground() const { return inBackground_; }
    void setInBackground(bool b) { inBackground_ = b; }

    // Starts the download; `url` nullopt stands for nil. Without a body the
    // request is a GET; with one a POST of the body with `contentType`
    // ("application/x-www-form-urlencoded" when empty).
    void loadContentsOfURLAtString(std::optional<std::string> url,
                                   std::optional<std::vector<std::uint8_t>> postBody = std::nullopt,
                                   std::string contentType = {});
    // Forgets the delegate, stops the transfer, drops the data. Any number
    // of times, any thread.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

    // Valid in the delegate's calls.
    const std::vector<std::uint8_t>& data() const { return data_; }
    std::string_view text() const { return {reinterpret_cast<const char*>(data_.data()), data_.size()}; }
    long errorCode() const { return errorCode_; }
    int statusCode() const { return status_; }
    std::string targetURL() const;
    std::string redirectFreeURL() const;

    std::string description() const override;

    // "Mozilla/5.0 (...) AppleWebKit/525.18.1 (KHTML, like Gecko) (AdWisp-iSDK-20101108)".
    static std::string userAgent();
    // MD5 of the device identifier, 32 upper-case hex digits; "" without one.
    static std::string hashedISU();
    static std::string queryStringFromDictionary(const AdWispParams& params);
    static std::string encodeURL(std::string_view text);
    static std::map<std::string, std::string> dictionaryFromQueryString(std::string_view query);
    // Percent-decoding (UTF-8); nullopt for a bad escape.
    static std::optional<std::string> decodeURL(std::string_view text);

    // Serves every download from memory instead of the network (the fuzz
    // target): the body for a URL, or nullopt for a status 404. Empty
    // restores the network.
    using Transport = std::function<std::optional<std::vector<std::uint8_t>>(const std::string& url)>;
    static void setTransport(Transport transport);

    ~AdWispURLDownload() override;

private:
    friend class AdWispDownloadThreads;

    void run(std::string url, std::optional<std::vector<std::uint8_t>> body, std::string contentType);
    void finish(bool success);
    void fail(long code);

    // The steps of a download's thread that use what the program's end
    // tears down: the transfer (libcurl, OpenSSL) and the report (the
    // delegate's code, the main run loop). The end lets a thread go only
    // between steps (letGo() waits for one under way), and a thread let go
    // takes no further step.
    class SharedStep;
    void letGo();

    mutable std::mutex mutex_;
    std::string identifier_;
    ns::Ref<ns::Object> delegateOwner_;
    AdWispURLDownloadDelegate* delegate_ = nullptr;  // the owner's interface, held through delegateOwner_
    ns::plist::Dictionary userInfo_;
    std::string targetURL_;
    std::string redirectFreeURL_;
    std::vector<std::uint8_t> data_;
    long errorCode_ = 0;
    int status_ = 0;
    unsigned cachePolicy_ = 0;
    bool inBackground_ = false;
    std::atomic<bool> cancelled_{false};
    std::condition_variable stepEnded_;
    bool inStep_ = false;         // under mutex_
    std::thread::id stepThread_;  // under mutex_: the thread taking it
    bool letGo_ = false;          // under mutex_
};
