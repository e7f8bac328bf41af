// KOVADownloader: fetches a URL into a file, writing each piece of the reply
// as it arrives on the network thread (nothing stays in memory).
//
//   auto* d = ns::make<KOVADownloader>();
//   d->setObserver(this);                       // not retained; may be none
//   d->downloadFromURL(url, ns::home::temporaryPath() + "/reply.html");
//   d->release();                               // it lives until the download ends
//
// The target is replaced, never written through: a file (or link) already
// at the path is logged ("Warning: overwriting file '...'") and removed, and
// the new file is created exclusively without following links (mode 0600).
// A file that cannot be created fails at once, on the caller's thread, with
// KOVAServiceErrorDomain 600 "Cannot create file" (user info: the URL, the
// text, "service" = the downloader) and nothing is requested. A failed
// download (transport error, status of 300 or more, a write that fails)
// removes the file and reaches downloadFailed; a complete one reaches
// downloadFinished with the path. Both arrive on the main thread.
#pragma once

#include <mutex>
#include <span>
#include <string>

#include "kova/KOVAService.h"

inline constexpr int KOVADownloaderCannotCreateFile = 600;
inline constexpr int KOVADownloaderCannotOpenFile = 601;

class KOVADownloaderObserver {
public:
    virtual ~KOVADownloaderObserver() = default;
    virtual void downloadFinished(const std::string& targetPath) = 0;
    virtual void downloadFailed(ns::Error* error) = 0;
};

class KOVADownloader : public KOVAService {
public:
    KOVADownloaderObserver* observer() const { return observer_; }
    // Not retained: an observer clears itself before it goes.
    void setObserver(KOVADownloaderObserver* observer) { observer_ = observer; }
    const std::string& sourceURL() const { return sourceURL_; }
    const std::string& targetPath() const { return targetPath_; }

    // Throws ns::Exception("NSInternalInconsistencyException", "The service
    // is already active") while a download runs or until its end has been
    // delivered (the observer's callback may start the next one). The file
    // of a cancelled download is removed by the next download or when the
    // downloader goes.
    void downloadFromURL(const std::string& url, const std::string& path);

    void connectionDidReceiveData(ns::URLConnection* connection, std::span<const std::uint8_t> data) override;
    void didFinishLoadingWithResult(const ns::plist::Value& result) override;
    void didFailWithError(ns::Error* error) override;

protected:
    ~KOVADownloader() override;

private:
    // Closes the file; with `remove`, deletes it too.
    void closeFile(bool remove);
    ns::Error* fileError(int code, const char* text);
    // Tells the observer, with reporting_ set: the end is delivered, and a
    // new download may start from the callback.
    template <class Call>
    void report(Call&& call);

    KOVADownloaderObserver* observer_ = nullptr;  // not retained
    bool reporting_ = false;
    // While reporting: the reported request may still be held by the network
    // thread (it lets go just after posting the end); the first download
    // started from the report waits for that.
    bool endNotLetGo_ = false;
    std::string sourceURL_;
    std::string targetPath_;
    std::mutex fileLock_;  // the file descriptor, written on the network thread
    int fd_ = -1;
};
