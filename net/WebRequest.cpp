/*
 * Carries out HTTP and local file requests, each ending in a result, an error text and a body in
 * memory or in a download file. SendWebRequest picks the route: file: and jar: addresses are read
 * at once, a request with a download file gets a worker thread, and the rest join one shared curl
 * multi handle. That handle advances only while Poll or PollFrame is called, which also collects
 * finished workers. The routes meet in Finish, which keeps the active count. MultiState has no
 * lock, so requests must stay on one thread; workers share only FileJob, HostSlots and FileShare.
 */
#include "net/WebRequest.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/Time.h"
#include "lite/Utf16.h"

namespace Vantor::Kandu::Net {

namespace {

constexpr float kBelowOne = 0.99999994f;  // the largest float below 1
// Bounds what a Content-Length header alone can make the process reserve: 1 << 28 bytes is 256
// MiB. A longer body grows beyond that as its data arrives.
constexpr int64_t kMaxReserve = int64_t(1) << 28;
// Used for the multi handle and, counted separately, for the file downloads in HostSlots, so the
// two kinds together may hold 4 + 4 = 8 connections to one host.
constexpr long kMaxHostConnections = 4;

// Taken from the steady clock, so a change of the system time cannot shift libcurl's deadline.
int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// substr cuts at the end of `s`, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 would be
    // where char is signed.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string TrimLineEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
    return std::string(s);
}

// "file:///a/b" and "file:/a/b" name the path "/a/b".
std::string FilePathOf(std::string_view url) {
    url.remove_prefix(5);  // "file:"
    if (StartsWith(url, "//")) url.remove_prefix(2);
    return std::string(url);
}

}  // namespace

// The process's one multi handle, driven through the socket interface: each poll asks
// the kernel once about every socket and hands libcurl only those that are ready.
struct MultiState {
    CURLM* multi = nullptr;
    std::unordered_map<curl_socket_t, int> sockets;  // socket -> CURL_POLL_* wanted
    // Built from `sockets` and kept between polls; fdsDirty tells Poll when the two have drifted
    // apart.
    std::vector<pollfd> fds;
    bool fdsDirty = true;
    int64_t deadline = -1;  // steady ms of libcurl's next timeout, -1 for none
    // Starts at a value that no real frame has, so the very first frame, even number 0, is polled.
    uint64_t lastFrame = UINT64_MAX;
    // Requests sent and not yet finished: SendWebRequest raises it and Finish lowers it.
    size_t active = 0;
    // Plain pointers, not owners. AdoptFileJob and Dispose take a request out again, and the
    // destructor calls Dispose, so an entry does not outlast its request.
    std::vector<WebRequest*> fileRequests;  // downloads into files, running on their own threads

    static MultiState& Get() {
        // Lives for the whole process: requests may outlive any static destructor order.
        static MultiState* state = [] {
            curl_global_init(CURL_GLOBAL_DEFAULT);
            auto* s = new MultiState();
            s->multi = curl_multi_init();
            curl_multi_setopt(s->multi, CURLMOPT_SOCKETFUNCTION, &MultiState::OnSocket);
            curl_multi_setopt(s->multi, CURLMOPT_SOCKETDATA, s);
            curl_multi_setopt(s->multi, CURLMOPT_TIMERFUNCTION, &MultiState::OnTimer);
            curl_multi_setopt(s->multi, CURLMOPT_TIMERDATA, s);
            // Requests to one host share at most a few connections and queue for them,
            // never opening one connection per request at once: a burst of connections
            // overflows a small listen backlog (5 on common HTTP libraries), and every
            // refused handshake is retried only after the kernel's 1 s SYN timeout.
            curl_multi_setopt(s->multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxHostConnections);
            return s;
        }();
        return *state;
    }

    // libcurl calls this from inside its own actions. It just notes the change, and the pollfd
    // list stays untouched until the next Poll rebuilds it.
    static int OnSocket(CURL*, curl_socket_t s, int what, void* userp, void*) {
        auto* self = static_cast<MultiState*>(userp);
        if (what == CURL_POLL_REMOVE) self->sockets.erase(s);
        else self->sockets[s] = what;
        self->fdsDirty = true;
        return 0;
    }

    static int OnTimer(CURLM*, long timeoutMs, void* userp) {
        auto* self = static_cast<MultiState*>(userp);
        // A new value replaces the former deadline and a negative one clears it. A delay of 0
        // gives the present moment, so the next Poll acts on it.
        self->deadline = timeoutMs < 0 ? -1 : SteadyMs() + timeoutMs;
        return 0;
    }

    void Poll();
    void DrainFinished();
    void AdoptFinishedFileJobs();
};

namespace {

// The options every transfer shares: the address, the method and body, redirects,
// protocols and the user agent. Header and data callbacks are the caller's.
void ConfigureEasy(CURL* e, const std::string& url, bool post, const std::string& body, curl_slist*& headers,
                   char* errbuf) {
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which do not go well with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // libcurl writes into this buffer during the transfer, so it has to live as long as the
    // handle; Transfer and FileJob keep it as a member.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // The same list again for redirects, so that a server cannot send the request on to another
    // protocol.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(CURL_MAX_READ_SIZE));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Vantor");
    if (post) {
        // No "Expect: 100-continue" round trip before larger forms.
        headers = curl_slist_append(nullptr, "Expect:");
        // libcurl does not copy the list. It goes back to the caller through `headers`, to be
        // freed once the transfer is over.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // Only the pointer is stored, not the text: the body must stay unchanged until the
        // transfer ends, which body_ of the request or `body` of the FileJob ensures.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
}

// How a finished transfer reads: its result and error text.
std::pair<WebRequestResult, std::string> Outcome(CURLcode code, long status, const std::string& statusLine,
                                                 const char* errbuf) {
    if (code == CURLE_OK) {
        // The transfer itself worked, but the server refused: a 404 reads as ProtocolError with
        // the status line as its text, or "HTTP/1.1 404" when no line was kept.
        if (status >= 400) return {WebRequestResult::ProtocolError, statusLine.empty() ? "HTTP/1.1 " + std::to_string(status) : statusLine};
        return {WebRequestResult::Success, {}};
    }
    // The buffer holds the more exact text but may be empty, in which case the general text for
    // the code is used.
    std::string text = errbuf[0] ? errbuf : curl_easy_strerror(code);
    // A write error is what libcurl reports when one of the callbacks here takes fewer bytes than
    // it was given, so the fault lies in storing the data and not in the connection.
    const bool dataError = code == CURLE_WRITE_ERROR || code == CURLE_BAD_CONTENT_ENCODING;
    return {dataError ? WebRequestResult::DataProcessingError : WebRequestResult::ConnectionError, text};
}

// The length a Content-Length header line gives, or -1 for another line.
int64_t ContentLength(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || !IEquals(line.substr(0, colon), "content-length")) return -1;
    std::string value = TrimLineEnd(line.substr(colon + 1));
    char* end = nullptr;
    long long len = std::strtoll(value.c_str(), &end, 10);
    // `end` does not move when there are no digits. "Content-Length: 12" gives 12;
    // "Content-Length: abc" and a negative number give -1.
    return end != value.c_str() && len >= 0 ? len : -1;
}

// Downloads into files run on threads of their own, outside the shared connection
// pool: they keep to the same limit of connections per host by taking one of its
// slots for as long as they transfer (a waiting one still sees its abort).
class HostSlots {
public:
    static HostSlots& Get() {
        static HostSlots* s = new HostSlots();  // threads may still hold slots at exit
        return *s;
    }
    // The scheme, host and port the address speaks to ("" when it does not parse).
    static std::string KeyOf(const std::string& url) {
        std::string key;
        if (CURLU* u = curl_url()) {
            char *scheme = nullptr, *host = nullptr, *port = nullptr;
            if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
                key = std::string(scheme) + "://" + host + ":" + port;
            // Parts fetched before a later one failed are freed as well; curl_free ignores the
            // null ones.
            curl_free(scheme);
            curl_free(host);
            curl_free(port);
            curl_url_cleanup(u);
        }
        return key;
    }
    // False when `abort` was set before a slot came free.
    bool Acquire(const std::string& key, const std::atomic<bool>& abort) {
        std::unique_lock<std::mutex> g(lock_);
        while (used_[key] >= kMaxHostConnections) {
            // The flag is looked at only while the host is full. A job aborted earlier may still
            // get a free slot, and its transfer then ends through OnProgress.
            if (abort.load(std::memory_order_relaxed)) return false;
            // Setting the abort flag wakes nobody, so the wait ends every 20 ms at the latest to
            // look at it again.
            freed_.wait_for(g, std::chrono::milliseconds(20));
        }
        ++used_[key];
        return true;
    }
    void Release(const std::string& key) {
        {
            std::lock_guard<std::mutex> g(lock_);
            // An entry that reaches zero is removed, so the map holds only hosts in use or waited
            // for.
            if (--used_[key] <= 0) used_.erase(key);
        }
        // Waiters for different hosts share one condition variable; waking a single one could pick
        // a thread whose host is still full.
        freed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable freed_;
    std::unordered_map<std::string, long> used_;
};

// The connections and host names the file downloads' threads share, so that one
// download after another to the same host reuses its connection.
class FileShare {
public:
    static CURLSH* Get() {
        static FileShare* s = new FileShare();  // threads may still use it at exit
        return s->share_;
    }

private:
    FileShare() {
        share_ = curl_share_init();
        // Without a share object Get() returns null, and downloads run with connections of their
        // own.
        if (!share_) return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &FileShare::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &FileShare::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* userp) {
        static_cast<FileShare*>(userp)->locks_[Index(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* userp) {
        static_cast<FileShare*>(userp)->locks_[Index(data)].unlock();
    }
    // Kinds of data numbered below 8 have a mutex each. Lock and Unlock must compute the same
    // index, or a mutex would stay locked.
    static size_t Index(curl_lock_data data) { return static_cast<size_t>(data) % kLocks; }
    static constexpr size_t kLocks = 8;
    CURLSH* share_ = nullptr;
    std::mutex locks_[kLocks];
};

}  // namespace

// A download into a file on a thread of its own. The main thread reads only the
// atomics until `finished`; the worker writes the outcome fields before setting it.
struct WebRequest::FileJob {
    // The job has its own copies of the address and the body, so the worker never touches the
    // WebRequest, which may be gone before the thread ends.
    std::string url;
    bool post = false;
    std::string body;
    int fd = -1;
    std::atomic<bool> abort{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> waiting{true};  // for a connection slot of its host
    std::atomic<uint64_t> received{0};
    std::atomic<int64_t> expected{-1};
    WebRequestResult result = WebRequestResult::InProgress;
    std::string error;
    long status = 0;
    uint32_t crc = 0;
    std::string statusLine;
    std::string writeError;
    char errbuf[CURL_ERROR_SIZE] = {};

    ~FileJob() {
        // Run closes the file itself and sets fd to -1, so this takes effect only for a job that
        // did not get that far.
        if (fd >= 0) ::close(fd);
    }

    static size_t OnHeader(char* ptr, size_t size, size_t n, void* userp) {
        auto* job = static_cast<FileJob*>(userp);
        std::string_view line(ptr, size * n);
        if (StartsWith(line, "HTTP/")) {
            // A new response (the first, or one after a redirect): the file starts over.
            job->statusLine = TrimLineEnd(line);
            job->expected.store(-1, std::memory_order_relaxed);
            job->received.store(0, std::memory_order_relaxed);
            job->crc = 0;
            // ftruncate leaves the file offset where it was; without the lseek the new body would
            // start after a gap of zeros.
            if (::ftruncate(job->fd, 0) != 0 || ::lseek(job->fd, 0, SEEK_SET) != 0) {
                job->writeError = std::strerror(errno);
                return 0;
            }
        } else if (int64_t len = ContentLength(line); len >= 0) {
            job->expected.store(len, std::memory_order_relaxed);
        }
        return size * n;
    }

    static size_t OnData(char* ptr, size_t size, size_t n, void* userp) {
        auto* job = static_cast<FileJob*>(userp);
        const size_t len = size * n;
        if (job->abort.load(std::memory_order_relaxed)) return 0;
        // write may take fewer bytes than asked, so the loop goes on from where it stopped, and a
        // signal's interruption is just tried again.
        for (size_t done = 0; done < len;) {
            const ssize_t w = ::write(job->fd, ptr + done, len - done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                job->writeError = std::strerror(errno);
                return 0;  // libcurl ends the transfer with a write error
            }
            done += static_cast<size_t>(w);
        }
        // Each block continues from the last value, so the checksum covers the whole file once the
        // last block is in. It is zeroed along with the file in OnHeader.
        job->crc = static_cast<uint32_t>(crc32_z(job->crc, reinterpret_cast<const Bytef*>(ptr), len));
        job->received.fetch_add(len, std::memory_order_relaxed);
        return len;
    }

    static int OnProgress(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // libcurl calls this even while no data arrives, so an abort is also noticed on a silent
        // connection. A nonzero return ends the transfer.
        return static_cast<FileJob*>(userp)->abort.load(std::memory_order_relaxed) ? 1 : 0;
    }

    void Run() {
        CURL* e = curl_easy_init();
        curl_slist* headers = nullptr;
        // Stands as the outcome when no easy handle could be made.
        CURLcode code = CURLE_FAILED_INIT;
        if (e) {
            ConfigureEasy(e, url, post, body, headers, errbuf);
            // A buffer of its own per thread (the shared pool reuses one): kept small,
            // since a fresh large one costs its page faults on every download.
            curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L << 10);
            if (CURLSH* share = FileShare::Get()) curl_easy_setopt(e, CURLOPT_SHARE, share);
            curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &FileJob::OnHeader);
            curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &FileJob::OnData);
            curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
            // libcurl skips the progress callback unless this is switched off, and aborts would
            // then wait for data.
            curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &FileJob::OnProgress);
            curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
            const std::string host = HostSlots::KeyOf(url);
            // Blocks the worker until its host has a free slot. The slot is given back right after
            // the transfer, before the file is closed.
            const bool slot = HostSlots::Get().Acquire(host, abort);
            waiting.store(false, std::memory_order_relaxed);
            if (slot) {
                code = curl_easy_perform(e);
                HostSlots::Get().Release(host);
            } else {
                // An abort during the wait gets the same code as one in the middle of a transfer.
                code = CURLE_ABORTED_BY_CALLBACK;
            }
            curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        }
        auto [r, text] = Outcome(code, status, statusLine, errbuf);
        // The system's reason for a failed write says more than libcurl's general write error, so
        // it replaces that text.
        if (!writeError.empty()) text = "Cannot write the download file: " + writeError;
        // A disk error may surface only at close, so a download counts as successful only after
        // the file has closed well.
        if (::close(fd) != 0 && r == WebRequestResult::Success) {
            r = WebRequestResult::DataProcessingError;
            text = std::string("Cannot write the download file: ") + std::strerror(errno);
        }
        fd = -1;
        result = r;
        error = std::move(text);
        if (headers) curl_slist_free_all(headers);
        if (e) curl_easy_cleanup(e);
        // Must stay the last step: this release store pairs with the acquire load in AdoptFileJob
        // and makes the plain outcome fields above visible to the reading thread.
        finished.store(true, std::memory_order_release);
    }
};

namespace {

// The threads of file downloads. A finished one is joined when the next starts; those
// still running at exit are told to stop and joined.
class FileWorkers {
public:
    static FileWorkers& Get() {
        static FileWorkers w;
        return w;
    }
    void Start(const std::shared_ptr<WebRequest::FileJob>& job) {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->first->finished.load(std::memory_order_acquire)) {
                // The job has set `finished` as its last act, so this join hardly waits.
                it->second.join();
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
        // The closure holds the job, so the job outlives a request that drops it through Dispose.
        threads_.emplace_back(job, std::thread([job] { job->Run(); }));
    }
    ~FileWorkers() {
        std::lock_guard<std::mutex> g(lock_);
        // The jobs are all told to stop before the first join, so that they wind down side by side
        // and not one after another.
        for (auto& [job, t] : threads_) job->abort = true;
        for (auto& [job, t] : threads_) t.join();
    }

private:
    std::mutex lock_;
    std::vector<std::pair<std::shared_ptr<WebRequest::FileJob>, std::thread>> threads_;
};

}  // namespace

// The libcurl part of a request on the shared handle. It lives in transfer_ from SendWebRequest
// until Dispose.
struct WebRequest::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool inMulti = false;
    std::string statusLine;
    char errbuf[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The order counts: the handle leaves the multi handle before it is cleaned up, and the
        // header list goes last because the handle refers to it.
        if (inMulti) curl_multi_remove_handle(MultiState::Get().multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }

    static size_t OnHeader(char* ptr, size_t size, size_t n, void* userp) {
        auto* req = static_cast<WebRequest*>(userp);
        std::string_view line(ptr, size * n);
        if (StartsWith(line, "HTTP/")) {
            // A new response (the first, or one after a redirect).
            req->transfer_->statusLine = TrimLineEnd(line);
            req->expected_ = -1;
            // Drops the body of the earlier response, so data_ ends up with that of the last one
            // alone.
            req->data_.clear();
        } else if (auto colon = line.find(':'); colon != std::string_view::npos &&
                                                IEquals(line.substr(0, colon), "content-length")) {
            std::string value = TrimLineEnd(line.substr(colon + 1));
            char* end = nullptr;
            long long len = std::strtoll(value.c_str(), &end, 10);
            if (end != value.c_str() && len >= 0) {
                req->expected_ = len;
                // One reservation up front spares repeated growth; an announced length of 1 GiB
                // still reserves just the 256 MiB of kMaxReserve.
                req->data_.reserve(static_cast<size_t>(std::min<int64_t>(len, kMaxReserve)));
            }
        }
        return size * n;
    }

    static size_t OnData(char* ptr, size_t size, size_t n, void* userp) {
        auto* req = static_cast<WebRequest*>(userp);
        const size_t len = size * n;
        // An exception must not travel through libcurl's C code, so running out of memory is
        // turned into a short count.
        try {
            req->data_.insert(req->data_.end(), reinterpret_cast<uint8_t*>(ptr), reinterpret_cast<uint8_t*>(ptr) + len);
        } catch (const std::bad_alloc&) {
            return 0;  // libcurl ends the transfer with a write error
        }
        return len;
    }
};

// Does one round of work without waiting: it refreshes the socket list, hands over ready sockets,
// serves a due timeout, then finishes the requests that are done.
void MultiState::Poll() {
    if (fdsDirty) {
        fds.clear();
        for (auto [s, what] : sockets) {
            short ev = 0;
            if (what & CURL_POLL_IN) ev |= POLLIN;
            if (what & CURL_POLL_OUT) ev |= POLLOUT;
            fds.push_back(pollfd{s, ev, 0});
        }
        fdsDirty = false;
    }
    int running = 0;
    // The zero timeout makes this a mere look at the sockets, so a frame is not held up.
    if (!fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0) {
        // libcurl may change the socket list while it acts, so act on a copy.
        std::vector<std::pair<curl_socket_t, int>> ready;
        for (auto& p : fds) {
            if (!p.revents) continue;
            int mask = 0;
            // A hang-up counts as readable, so that libcurl reads up to the end of the stream and
            // notices the close.
            if (p.revents & (POLLIN | POLLHUP)) mask |= CURL_CSELECT_IN;
            if (p.revents & POLLOUT) mask |= CURL_CSELECT_OUT;
            if (p.revents & (POLLERR | POLLNVAL)) mask |= CURL_CSELECT_ERR;
            ready.emplace_back(p.fd, mask);
        }
        for (auto [s, mask] : ready) curl_multi_socket_action(multi, s, mask, &running);
    }
    if (deadline >= 0 && SteadyMs() >= deadline) {
        // Cleared before the call, because libcurl may set a new deadline through OnTimer during
        // it, which clearing afterwards would lose.
        deadline = -1;
        curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
    }
    DrainFinished();
    AdoptFinishedFileJobs();
}

void MultiState::AdoptFinishedFileJobs() {
    if (fileRequests.empty()) return;
    // A copy, since AdoptFileJob erases the request from fileRequests while this loop runs.
    const std::vector<WebRequest*> list = fileRequests;
    for (WebRequest* req : list) req->AdoptFileJob();
}

void MultiState::DrainFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        WebRequest* req = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&req));
        const CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi, msg->easy_handle);
        if (!req || !req->transfer_) continue;
        // Tells the Transfer destructor that the handle has already left the multi handle.
        req->transfer_->inMulti = false;
        long status = 0;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
        req->status_ = status;
        auto [r, text] = Outcome(code, status, req->transfer_->statusLine, req->transfer_->errbuf);
        req->Finish(r, std::move(text));
    }
}

std::optional<std::string> WWWForm::Get(std::string_view name) const {
    // With a repeated name the first field wins, although Data() sends them all.
    for (auto& [k, v] : fields_)
        if (k == name) return v;
    return std::nullopt;
}

// Joins the fields as a percent-encoded form body: ("a", "x y") and ("b", "") give "a=x%20y&b=".
std::string WWWForm::Data() const {
    std::string out;
    for (auto& [k, v] : fields_) {
        if (!out.empty()) out.push_back('&');
        for (const std::string* part : {&k, &v}) {
            char* esc = curl_easy_escape(nullptr, part->data(), static_cast<int>(part->size()));
            if (esc) {
                out += esc;
                curl_free(esc);
            }
            // The address tells the key from the value, so the sign follows the key alone, even
            // when both hold the same text.
            if (part == &k) out.push_back('=');
        }
    }
    return out;
}

WebRequest::WebRequest(std::string url, bool post, std::string body)
    : url_(std::move(url)), post_(post), body_(std::move(body)) {}

WebRequest::~WebRequest() { Dispose(); }

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), false, {}));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, const WWWForm& form) {
    // The form is encoded here, so later changes to it do not reach the request.
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), true, form.Data()));
}

void WebRequest::Finish(WebRequestResult r, std::string error) {
    // Counts down only on the first ending of a sent request; after that result_ is no longer
    // InProgress, and another call cannot lower the count again.
    if (result_ == WebRequestResult::InProgress && sent_) --MultiState::Get().active;
    result_ = r;
    error_ = std::move(error);
}

void WebRequest::SendWebRequest() {
    if (sent_) return;
    // Set along with the count before a route is chosen, because a route that fails at once calls
    // Finish, which counts down only for a sent request.
    sent_ = true;
    ++MultiState::Get().active;
    // Tested before the download file, so a local address is read into memory and is finished,
    // well or not, when this function returns.
    if (StartsWith(url_, "file:") || StartsWith(url_, "jar:")) {
        ReadLocalFile();
        return;
    }
    if (!downloadFile_.empty()) {
        StartFileJob();
        return;
    }
    auto& multi = MultiState::Get();
    transfer_ = std::make_unique<Transfer>();
    CURL* e = curl_easy_init();
    if (!e) {
        Finish(WebRequestResult::ConnectionError, "Cannot create a request");
        return;
    }
    transfer_->easy = e;
    ConfigureEasy(e, url_, post_, body_, transfer_->headers, transfer_->errbuf);
    // DrainFinished gets back from the easy handle to the request through this plain pointer.
    // Dispose takes the handle out before the request goes, so the pointer stays good while it is
    // in use.
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    // Nothing is sent yet: libcurl asks for a timeout through OnTimer, and the next Poll sets the
    // transfer going.
    if (CURLMcode mc = curl_multi_add_handle(multi.multi, e); mc != CURLM_OK) {
        Finish(WebRequestResult::ConnectionError, curl_multi_strerror(mc));
        return;
    }
    transfer_->inMulti = true;
}

// The download file is made anew here, on the calling thread, so that a new attempt
// never shares its file with the thread of an earlier one that is still winding down.
void WebRequest::StartFileJob() {
    auto job = std::make_shared<FileJob>();
    job->url = url_;
    job->post = post_;
    job->body = body_;
    ::unlink(downloadFile_.c_str());
    // The unlink takes away only the name, so an earlier worker goes on writing to its old,
    // nameless file. O_EXCL then insists on a new file and fails if the name has been taken again
    // meanwhile.
    job->fd = ::open(downloadFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (job->fd < 0) {
        Finish(WebRequestResult::DataProcessingError, "Cannot create the download file " + downloadFile_ + ": " +
                                                          std::strerror(errno));
        return;
    }
    job_ = job;
    MultiState::Get().fileRequests.push_back(this);
    FileWorkers::Get().Start(job);
}

void WebRequest::AdoptFileJob() {
    if (!job_ || !job_->finished.load(std::memory_order_acquire)) return;
    // Moving the job out empties job_, so the size and progress calls turn to the values copied
    // below, while the local pointer keeps the job alive for the copying.
    auto job = std::move(job_);
    auto& list = MultiState::Get().fileRequests;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    status_ = job->status;
    expected_ = job->expected.load(std::memory_order_relaxed);
    bodyCrc_ = job->crc;
    fileBytes_ = job->received.load(std::memory_order_relaxed);
    Finish(job->result, job->error);
}

// True only for a file download whose worker has yet to get past the wait for a slot; a request
// that libcurl holds back in the shared pool is not reported.
bool WebRequest::queued() const noexcept { return job_ && job_->waiting.load(std::memory_order_relaxed); }

uint64_t WebRequest::downloadedBytes() const noexcept {
    // A running file download is counted live by its worker. Afterwards the figure is the saved
    // one for a download file, or the size of the body in memory.
    if (job_) return job_->received.load(std::memory_order_relaxed);
    return downloadFile_.empty() ? data_.size() : fileBytes_;
}

void WebRequest::ReadLocalFile() {
    std::string_view rest(url_);
    if (StartsWith(rest, "jar:")) {
        rest.remove_prefix(4);
        const size_t bang = rest.find("!/");
        if (bang == std::string_view::npos || !StartsWith(rest, "file:")) {
            Finish(WebRequestResult::ConnectionError, "Not an archive entry address");
            return;
        }
        const std::string archive = FilePathOf(rest.substr(0, bang));
        const std::string entry(rest.substr(bang + 2));
        int err = 0;
        zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
        if (!za) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, err);
            std::string msg = "Cannot open archive " + archive + ": " + zip_error_strerror(&ze);
            zip_error_fini(&ze);
            Finish(WebRequestResult::ConnectionError, msg);
            return;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        zip_int64_t index = zip_name_locate(za, entry.c_str(), 0);
        // Each call needs the one before it, so a missing entry and one that cannot be opened both
        // end as a null zf with the same error.
        zip_file_t* zf = index >= 0 && zip_stat_index(za, index, 0, &st) == 0 ? zip_fopen_index(za, index, 0) : nullptr;
        if (!zf) {
            zip_close(za);
            Finish(WebRequestResult::ConnectionError, "Cannot find " + entry + " in " + archive);
            return;
        }
        data_.resize((st.valid & ZIP_STAT_SIZE) ? st.size : 0);
        // An empty entry needs no read and succeeds with an empty body.
        zip_int64_t n = data_.empty() ? 0 : zip_fread(zf, data_.data(), data_.size());
        zip_fclose(zf);
        zip_close(za);
        if (n < 0 || static_cast<uint64_t>(n) != data_.size()) {
            // Cleared so that a failed read leaves no partial body behind.
            data_.clear();
            Finish(WebRequestResult::DataProcessingError, "Cannot read " + entry + " in " + archive);
            return;
        }
        Finish(WebRequestResult::Success, {});
        return;
    }
    const std::string path = FilePathOf(rest);
    std::error_code ec;
    // A folder fails this check without setting an error code; the text for ENOENT is used then.
    if (!std::filesystem::is_regular_file(path, ec)) {
        Finish(WebRequestResult::ConnectionError, "Cannot open file " + path + ": " +
                                                      (ec ? ec.message() : std::string(std::strerror(ENOENT))));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const auto size = std::filesystem::file_size(path, ec);
    if (!in || ec) {
        Finish(WebRequestResult::ConnectionError, "Cannot open file " + path + ": " + std::strerror(errno));
        return;
    }
    data_.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(data_.data()), static_cast<std::streamsize>(data_.size()));
    if (static_cast<uint64_t>(in.gcount()) != data_.size()) {
        data_.clear();
        Finish(WebRequestResult::DataProcessingError, "Cannot read file " + path);
        return;
    }
    Finish(WebRequestResult::Success, {});
}

float WebRequest::downloadProgress() const noexcept {
    if (isDone()) return 1.0f;
    const double got = static_cast<double>(downloadedBytes());
    // Also covers the wait for a slot or for the first bytes.
    if (got <= 0) return 0.0f;
    const int64_t expected = job_ ? job_->expected.load(std::memory_order_relaxed) : expected_;
    // With a known length this is the plain share: 50 of 200 bytes give 0.25. Without one, or when
    // more arrives than was announced, the value nears 1 by halves: 1 MiB gives 1 - 2^-1 = 0.5 and
    // 2 MiB give 0.75.
    double p;
    if (expected > 0 && got <= static_cast<double>(expected)) p = got / static_cast<double>(expected);
    else p = 1.0 - std::exp2(-got / (1024.0 * 1024.0));
    // The double may round up to 1 as a float; the cap keeps 1 for finished requests.
    return std::min(static_cast<float>(p), kBelowOne);
}

std::string WebRequest::text() const {
    std::string_view s(reinterpret_cast<const char*>(data_.data()), data_.size());
    if (StartsWith(s, "\xEF\xBB\xBF")) s.remove_prefix(3);
    return Vantor::Text::ToValidUtf8(s);
}

void WebRequest::Dispose() noexcept {
    if (job_) {
        // The thread stops at its next callback; its file stays as far as it got.
        job_->abort = true;
        // Saved before the job is let go, so downloadedBytes() can still tell how far the file
        // got.
        fileBytes_ = job_->received.load(std::memory_order_relaxed);
        auto& list = MultiState::Get().fileRequests;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        // Gives up only this share of the job; the worker's closure and FileWorkers still hold it
        // until the thread is joined.
        job_.reset();
    }
    // A finished request keeps its result and its body, and a repeated Dispose changes nothing.
    if (result_ == WebRequestResult::InProgress && sent_) Finish(WebRequestResult::ConnectionError, "Request aborted");
    transfer_.reset();
}

void WebRequest::PollFrame() {
    auto& m = MultiState::Get();
    const uint64_t frame = Engine::Time::frameCount();
    // Many routines may call this in one frame, but the first call does the work for all requests
    // and the others return here.
    if (m.lastFrame == frame) return;
    m.lastFrame = frame;
    m.Poll();
}

void WebRequest::Poll() { MultiState::Get().Poll(); }

size_t WebRequest::ActiveCount() noexcept { return MultiState::Get().active; }

}  // namespace Vantor::Kandu::Net
