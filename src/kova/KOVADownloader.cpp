#include "kova/KOVADownloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

KOVADownloader::~KOVADownloader() {
    // Still open only after a cancel: the file is not whole.
    closeFile(true);
}

ns::Error* KOVADownloader::fileError(int code, const char* text) {
    return ns::Error::errorWithDomain(KOVAServiceErrorDomain, code,
                                      ns::ErrorInfo{}
                                          .text(ns::kURLErrorKey, sourceURL_)
                                          .text(ns::kLocalizedDescriptionKey, text)
                                          .object(KOVAServiceErrorServiceKey, this));
}

void KOVADownloader::downloadFromURL(const std::string& url, const std::string& path) {
    // Inside the report of a download's end, the network thread may not have
    // let go of that request yet: it does so right after posting the end,
    // without waiting for this thread, so waiting for it is short and safe.
    if (reporting_ && std::exchange(endNotLetGo_, false))
        while (isActive()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    // Until the end of a download has been delivered it still owns the file
    // (its end closes it and reports its path).
    if (isActive() || (hasUndeliveredRequest() && !reporting_))
        throw ns::Exception("NSInternalInconsistencyException", "The service is already active");
    closeFile(true);  // the file of a cancelled download, not whole
    sourceURL_ = url;
    targetPath_ = path;

    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        ns::Log("Warning: overwriting file '%@'", path);
        ::unlink(path.c_str());  // a link goes, not what it points to
    }
    // Exclusive and without following links: if something appeared at the
    // path meanwhile, this fails rather than writing through it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ns::Ref<KOVADownloader> hold(this);
        if (observer_) observer_->downloadFailed(fileError(KOVADownloaderCannotCreateFile, "Cannot create file"));
        return;
    }
    {
        std::lock_guard lock(fileLock_);
        fd_ = fd;
    }
    executeWithRequest(ns::URLRequest::requestWithURL(url));
}

void KOVADownloader::connectionDidReceiveData(ns::URLConnection* connection, std::span<const std::uint8_t> data) {
    auto response = currentResponse();
    if (!response || response->statusCode() >= 300) return;  // an error page is not the file
    int error = 0;
    {
        std::lock_guard lock(fileLock_);
        if (fd_ < 0) return;
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    if (error) {
        failCurrentRequest(connection,
                           ns::Error::errorWithDomain("NSPOSIXErrorDomain", error,
                                                      ns::ErrorInfo{}
                                                          .text(ns::kURLErrorKey, sourceURL_)
                                                          .text(ns::kLocalizedDescriptionKey, std::strerror(error))
                                                          .object(KOVAServiceErrorServiceKey, this)));
    }
}

void KOVADownloader::closeFile(bool remove) {
    std::lock_guard lock(fileLock_);
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    if (remove) ::unlink(targetPath_.c_str());
}

template <class Call>
void KOVADownloader::report(Call&& call) {
    if (!observer_) return;
    reporting_ = true;
    endNotLetGo_ = true;
    struct Reset {
        bool& reporting;
        bool& endNotLetGo;
        ~Reset() { reporting = endNotLetGo = false; }
    } reset{reporting_, endNotLetGo_};
    call(observer_);
}

void KOVADownloader::didFinishLoadingWithResult(const ns::plist::Value&) {
    closeFile(false);
    const std::string path = targetPath_;  // the callback may start another download
    report([&](KOVADownloaderObserver* o) { o->downloadFinished(path); });
}

void KOVADownloader::didFailWithError(ns::Error* error) {
    closeFile(true);
    report([&](KOVADownloaderObserver* o) { o->downloadFailed(error); });
}
