#include "net/WebRequest.h"

#include <curl/curl.h>
#include <poll.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "engine/Time.h"
#include "lite/Utf16.h"

namespace Vantor::Kandu::Net {

namespace {

constexpr float kBelowOne = 0.99999994f;  // the largest float below 1
constexpr int64_t kMaxReserve = int64_t(1) << 28;
constexpr long kMaxHostConnections = 4;

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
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
    std::vector<pollfd> fds;
    bool fdsDirty = true;
    int64_t deadline = -1;  // steady ms of libcurl's next timeout, -1 for none
    uint64_t lastFrame = UINT64_MAX;
    size_t active = 0;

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

    static int OnSocket(CURL*, curl_socket_t s, int what, void* userp, void*) {
        auto* self = static_cast<MultiState*>(userp);
        if (what == CURL_POLL_REMOVE) self->sockets.erase(s);
        else self->sockets[s] = what;
        self->fdsDirty = true;
        return 0;
    }

    static int OnTimer(CURLM*, long timeoutMs, void* userp) {
        auto* self = static_cast<MultiState*>(userp);
        self->deadline = timeoutMs < 0 ? -1 : SteadyMs() + timeoutMs;
        return 0;
    }

    void Poll();
    void DrainFinished();
};

struct WebRequest::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool inMulti = false;
    std::string statusLine;
    char errbuf[CURL_ERROR_SIZE] = {};

    ~Transfer() {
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
            req->data_.clear();
        } else if (auto colon = line.find(':'); colon != std::string_view::npos &&
                                                IEquals(line.substr(0, colon), "content-length")) {
            std::string value = TrimLineEnd(line.substr(colon + 1));
            char* end = nullptr;
            long long len = std::strtoll(value.c_str(), &end, 10);
            if (end != value.c_str() && len >= 0) {
                req->expected_ = len;
                req->data_.reserve(static_cast<size_t>(std::min<int64_t>(len, kMaxReserve)));
            }
        }
        return size * n;
    }

    static size_t OnData(char* ptr, size_t size, size_t n, void* userp) {
        auto* req = static_cast<WebRequest*>(userp);
        const size_t len = size * n;
        try {
            req->data_.insert(req->data_.end(), reinterpret_cast<uint8_t*>(ptr), reinterpret_cast<uint8_t*>(ptr) + len);
        } catch (const std::bad_alloc&) {
            return 0;  // libcurl ends the transfer with a write error
        }
        return len;
    }
};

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
    if (!fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0) {
        // libcurl may change the socket list while it acts, so act on a copy.
        std::vector<std::pair<curl_socket_t, int>> ready;
        for (auto& p : fds) {
            if (!p.revents) continue;
            int mask = 0;
            if (p.revents & (POLLIN | POLLHUP)) mask |= CURL_CSELECT_IN;
            if (p.revents & POLLOUT) mask |= CURL_CSELECT_OUT;
            if (p.revents & (POLLERR | POLLNVAL)) mask |= CURL_CSELECT_ERR;
            ready.emplace_back(p.fd, mask);
        }
        for (auto [s, mask] : ready) curl_multi_socket_action(multi, s, mask, &running);
    }
    if (deadline >= 0 && SteadyMs() >= deadline) {
        deadline = -1;
        curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
    }
    DrainFinished();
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
        req->transfer_->inMulti = false;
        long status = 0;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
        req->status_ = status;
        if (code == CURLE_OK) {
            if (status >= 400) {
                std::string line = req->transfer_->statusLine;
                if (line.empty()) line = "HTTP/1.1 " + std::to_string(status);
                req->Finish(WebRequestResult::ProtocolError, line);
            } else {
                req->Finish(WebRequestResult::Success, {});
            }
        } else {
            std::string text = req->transfer_->errbuf[0] ? req->transfer_->errbuf : curl_easy_strerror(code);
            const bool dataError = code == CURLE_WRITE_ERROR || code == CURLE_BAD_CONTENT_ENCODING;
            req->Finish(dataError ? WebRequestResult::DataProcessingError : WebRequestResult::ConnectionError, text);
        }
    }
}

std::optional<std::string> WWWForm::Get(std::string_view name) const {
    for (auto& [k, v] : fields_)
        if (k == name) return v;
    return std::nullopt;
}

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
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), true, form.Data()));
}

void WebRequest::Finish(WebRequestResult r, std::string error) {
    if (result_ == WebRequestResult::InProgress && sent_) --MultiState::Get().active;
    result_ = r;
    error_ = std::move(error);
}

void WebRequest::SendWebRequest() {
    if (sent_) return;
    sent_ = true;
    ++MultiState::Get().active;
    if (StartsWith(url_, "file:") || StartsWith(url_, "jar:")) {
        ReadLocalFile();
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
    curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, transfer_->errbuf);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(CURL_MAX_READ_SIZE));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Vantor");
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    if (post_) {
        // No "Expect: 100-continue" round trip before larger forms.
        transfer_->headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, transfer_->headers);
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body_.data());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    if (CURLMcode mc = curl_multi_add_handle(multi.multi, e); mc != CURLM_OK) {
        Finish(WebRequestResult::ConnectionError, curl_multi_strerror(mc));
        return;
    }
    transfer_->inMulti = true;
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
        zip_file_t* zf = index >= 0 && zip_stat_index(za, index, 0, &st) == 0 ? zip_fopen_index(za, index, 0) : nullptr;
        if (!zf) {
            zip_close(za);
            Finish(WebRequestResult::ConnectionError, "Cannot find " + entry + " in " + archive);
            return;
        }
        data_.resize((st.valid & ZIP_STAT_SIZE) ? st.size : 0);
        zip_int64_t n = data_.empty() ? 0 : zip_fread(zf, data_.data(), data_.size());
        zip_fclose(zf);
        zip_close(za);
        if (n < 0 || static_cast<uint64_t>(n) != data_.size()) {
            data_.clear();
            Finish(WebRequestResult::DataProcessingError, "Cannot read " + entry + " in " + archive);
            return;
        }
        Finish(WebRequestResult::Success, {});
        return;
    }
    const std::string path = FilePathOf(rest);
    std::error_code ec;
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
    const double got = static_cast<double>(data_.size());
    if (got <= 0) return 0.0f;
    double p;
    if (expected_ > 0 && got <= static_cast<double>(expected_)) p = got / static_cast<double>(expected_);
    else p = 1.0 - std::exp2(-got / (1024.0 * 1024.0));
    return std::min(static_cast<float>(p), kBelowOne);
}

std::string WebRequest::text() const {
    std::string_view s(reinterpret_cast<const char*>(data_.data()), data_.size());
    if (StartsWith(s, "\xEF\xBB\xBF")) s.remove_prefix(3);
    return Vantor::Text::ToValidUtf8(s);
}

void WebRequest::Dispose() noexcept {
    if (result_ == WebRequestResult::InProgress && sent_) Finish(WebRequestResult::ConnectionError, "Request aborted");
    transfer_.reset();
}

void WebRequest::PollFrame() {
    auto& m = MultiState::Get();
    const uint64_t frame = Engine::Time::frameCount();
    if (m.lastFrame == frame) return;
    m.lastFrame = frame;
    m.Poll();
}

void WebRequest::Poll() { MultiState::Get().Poll(); }

size_t WebRequest::ActiveCount() noexcept { return MultiState::Get().active; }

}  // namespace Vantor::Kandu::Net
