/*
 * Runs web requests as engine coroutines and reports each result to a callback, where null stands
 * for failure. The text, byte and texture calls stamp the address or the form with the time and
 * then go through Start. The cached download builds on them: it asks for a small version record
 * first, and a shared CacheJob then chooses between the copy on disk, the local streaming copy and
 * a download. The callbacks of its steps hold the job and so keep it alive from one step to the
 * next.
 */
#include "net/WebUtils.h"

#include <nlohmann/json.hpp>

#include "core/VantorEngine.h"
#include "engine/Assets.h"
#include "lite/FileIO.h"
#include "lite/Log.h"
#include "lite/SystemClock.h"
#include "core/LocalFiles.h"
#include "net/WebRequestWrapper.h"

namespace Vantor::Kandu::Utils {

using Net::WebRequest;
using Net::WebRequestResult;
using Net::WWWForm;
using Res::Load::MonotonicMs;
using Res::Load::WebRequestWrapper;
using Vantor::Kandu::Core::VantorEngine;
using Vantor::Sys::Log;

namespace {

using Bytes = std::vector<uint8_t>;

void Start(const std::string& url, WebUtils::FormPtr form, WebRequestWrapper::Callback cb,
           WebUtils::ProgressHandler handler) {
    VantorEngine::StartCoroutine(std::make_shared<WebRequestWrapper>(url, std::move(form), std::move(cb), std::move(handler)));
}

// One load of a local address (no cache-buster): the body bytes or null.
void LoadLocal(const std::string& url, WebUtils::ProgressHandler handler, std::function<void(std::optional<Bytes>)> cb) {
    Start(url, nullptr, [cb = std::move(cb)](const std::shared_ptr<WebRequest>& req) {
        if (req) cb(req->TakeData());
        else cb(std::nullopt);
    }, std::move(handler));
}

// A read that throws counts as no cached file, so the job moves on to its next source instead of
// failing.
std::optional<Bytes> ReadCache(const std::string& path) {
    try {
        return Vantor::Utils::FileIO::ReadFile(path);
    } catch (...) {
        Log::ErrorCurrent("Read file error : " + path);
        return std::nullopt;
    }
}

bool WriteCache(const std::string& path, std::span<const uint8_t> data) {
    if (Log::DebugEnabled()) Log::Debug("[Write]" + path + " size : " + std::to_string(data.size()));
    try {
        Vantor::Utils::FileIO::WriteFile(path, data);
        return true;
    } catch (...) {
        Log::ErrorCurrent("Write file error : " + path);
        return false;
    }
}

std::optional<WebResInfo> ParseResInfo(const std::string& text) {
    // With exceptions switched off, bad JSON comes back as a discarded value. It gives null here,
    // which OnVersion treats like a failed request.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    WebResInfo info;
    // The version may be a string or a number: 12 and "12" both become the text 12, ready to be
    // compared with the record on disk and put into a file name.
    auto textOf = [](const nlohmann::json& v) -> std::string {
        if (v.is_string()) return v.get<std::string>();
        if (v.is_null()) return {};
        return v.dump();
    };
    if (auto it = doc.find("name"); it != doc.end()) info.name = textOf(*it);
    if (auto it = doc.find("ver"); it != doc.end()) info.ver = textOf(*it);
    // A missing or non-numeric size stays 0, which OnVersion takes as an empty file.
    if (auto it = doc.find("size"); it != doc.end() && it->is_number()) info.size = it->get<int64_t>();
    if (auto it = doc.find("mtime"); it != doc.end() && it->is_number()) info.mtime = it->get<int32_t>();
    return info;
}

// The state of one cached download, shared by its steps.
struct CacheJob {
    std::string url;
    std::string verUrl;
    std::string localFile;
    std::string localVer;
    std::string cacheFile;
    WebUtils::FormPtr form;
    WebUtils::BytesCallback callback;
    WebUtils::WebRequestType requestType;
    WebUtils::ProgressHandler handler;
    bool checkStream;
    WebResInfo info;

    void Answer(std::optional<Bytes> bytes) {
        if (callback) callback(std::move(bytes));
    }

    // The file arrived: data first, version record last, so a failed write never
    // leaves a record that vouches for a missing or partial file.
    void Store(std::optional<Bytes> bytes) {
        // A failed write costs only the cached copy; the bytes are still answered.
        if (bytes && WriteCache(localFile, *bytes)) {
            WriteCache(localVer, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(info.ver.data()), info.ver.size()));
        }
        Answer(std::move(bytes));
    }

    // The fallback when there is no usable version: the copy on disk is answered with no version
    // or size check, then the streaming copy if allowed, then null. Nothing is stored, since there
    // is no version to record beside it.
    void NoVersion(const std::shared_ptr<CacheJob>& self) {
        if (auto local = ReadCache(localFile)) return Answer(std::move(local));
        if (checkStream) return LoadLocal(Net::LocalFiles::StreamingURL(cacheFile), handler, [self](std::optional<Bytes> b) {
            self->Answer(std::move(b));
        });
        Answer(std::nullopt);
    }

    // The version becomes part of the file name: with version 12, "a.png?x=1" is fetched as
    // "a.png.12?x=1". GetBytes then adds its time stamp. The caller's form goes with this request
    // only, not with the version query.
    void Download(const std::shared_ptr<CacheJob>& self) {
        const std::string fileUrl = WebUtils::InsertBeforeQuery(url, "." + info.ver);
        WebUtils::GetBytes(fileUrl, form, [self](std::optional<Bytes> b) { self->Store(std::move(b)); }, requestType, handler);
    }

    // Picks the source of the bytes once the version reply is in. An absent or unreadable reply
    // goes to NoVersion, an empty one answers null, and a size of zero or less answers an empty
    // but non-null array without touching the disk.
    void OnVersion(const std::shared_ptr<CacheJob>& self, std::optional<std::string> text) {
        std::optional<WebResInfo> parsed;
        if (text && !text->empty()) parsed = ParseResInfo(*text);
        if (!text || (!text->empty() && !parsed)) {
            Log::Error("Cannot get ver info : " + verUrl);
            return NoVersion(self);
        }
        if (text->empty()) return Answer(std::nullopt);
        info = std::move(*parsed);
        if (info.size <= 0) return Answer(Bytes{});
        auto local = ReadCache(localFile);
        auto localVerBytes = local ? ReadCache(localVer) : std::nullopt;
        // Size and version must both agree: 100 bytes on disk with record 12 are used only if the
        // server names size 100 and version 12. The size catches a truncated file whose record
        // still matches.
        if (local && localVerBytes && static_cast<int64_t>(local->size()) == info.size &&
            std::string(localVerBytes->begin(), localVerBytes->end()) == info.ver) {
            return Answer(std::move(local));
        }
        if (!checkStream) return Download(self);
        // The streaming copy's own version file is read first, so a stale copy is not loaded in
        // full. On a match the bytes go through Store, which puts them in the data folder for the
        // next call.
        LoadLocal(Net::LocalFiles::StreamingURL(cacheFile + ".ver"), nullptr, [self](std::optional<Bytes> ver) {
            if (ver && !ver->empty() && std::string(ver->begin(), ver->end()) == self->info.ver) {
                LoadLocal(Net::LocalFiles::StreamingURL(self->cacheFile), self->handler,
                          [self](std::optional<Bytes> b) { self->Store(std::move(b)); });
            } else {
                self->Download(self);
            }
        });
    }
};

// Both arguments are taken by value because the coroutine outlives the call to Request; references
// would dangle once that has returned.
Engine::Routine PostOnce(std::string url, WWWForm form) {
    auto req = WebRequest::Post(url, form);
    req->SendWebRequest();
    const int64_t timeout = WebRequestWrapper::ScaledRequestTimeout();
    float lastRate = 0;
    int64_t lastTime = MonotonicMs();
    while (true) {
        co_await Engine::NextFrame();
        WebRequest::PollFrame();
        if (req->isDone()) break;
        const int64_t now = MonotonicMs();
        // The timeout measures stalling, not total time, as each rise in progress restarts the
        // clock. With a timeout of 10000 ms and the last rise at 4000, it gives up on the first
        // frame at or after 14000.
        if (float rate = req->downloadProgress(); rate > lastRate) {
            lastRate = rate;
            lastTime = now;
        } else if (now - lastTime >= timeout) {
            Log::Error("KanduWebRequest request timeout : " + url);
            co_return;
        }
    }
    if (req->result() == WebRequestResult::ProtocolError || req->result() == WebRequestResult::ConnectionError)
        Log::Error("Request Error : " + url + "\n" + req->error());
}

}  // namespace

// With Post the address stays as it is and the stamp goes into the form. A missing form is created
// through the reference, so the caller must use its form variable after this call, not a copy
// taken before.
std::string WebUtils::AddCacheBuster(const std::string& url, FormPtr& form, WebRequestType requestType, int64_t ms) {
    if (requestType == WebRequestType::Post) {
        if (!form) form = std::make_shared<WWWForm>();
        form->AddField("_ts_", std::to_string(ms));
        return url;
    }
    std::string out = url;
    // At time 5, "a" and "a?" both become "a?_ts_=5", while "a?b=1" becomes "a?b=1&_ts_=5".
    const size_t q = out.find('?');
    if (q == std::string::npos) out += '?';
    else if (q != out.size() - 1) out += '&';
    out += "_ts_=" + std::to_string(ms);
    return out;
}

std::string WebUtils::InsertBeforeQuery(const std::string& url, std::string_view insert) {
    const size_t q = url.find('?');
    if (q == std::string::npos || q == 0) return url + std::string(insert);
    return url.substr(0, q) + std::string(insert) + url.substr(q);
}

void WebUtils::GetText(const std::string& url, FormPtr form, TextCallback callback, WebRequestType requestType,
                       ProgressHandler handler) {
    const std::string address = AddCacheBuster(url, form, requestType, Vantor::Sys::SystemClock::UtcNowMs());
    Start(address, std::move(form), [callback = std::move(callback)](const std::shared_ptr<WebRequest>& req) {
        if (!callback) return;
        if (req) callback(req->text());
        else callback(std::nullopt);
    }, std::move(handler));
}

void WebUtils::GetText(const std::string& url, TextCallback callback, WebRequestType requestType, ProgressHandler handler) {
    GetText(url, nullptr, std::move(callback), requestType, std::move(handler));
}

void WebUtils::GetBytes(const std::string& url, FormPtr form, BytesCallback callback, WebRequestType requestType,
                        ProgressHandler handler) {
    // This must be a statement of its own before Start: it may replace the form that is moved away
    // on the next line.
    const std::string address = AddCacheBuster(url, form, requestType, Vantor::Sys::SystemClock::UtcNowMs());
    Start(address, std::move(form), [callback = std::move(callback)](const std::shared_ptr<WebRequest>& req) {
        if (!callback) return;
        if (req) callback(req->TakeData());
        else callback(std::nullopt);
    }, std::move(handler));
}

void WebUtils::GetTexture(const std::string& url, FormPtr form, TextureCallback callback, WebRequestType requestType,
                          ProgressHandler handler) {
    const std::string address = AddCacheBuster(url, form, requestType, Vantor::Sys::SystemClock::UtcNowMs());
    // The lambda keeps the unstamped url, so the texture's name does not change with the time of
    // the request.
    Start(address, std::move(form), [url, callback = std::move(callback)](const std::shared_ptr<WebRequest>& req) {
        if (!callback) return;
        if (!req) return callback(nullptr);
        callback(Engine::Texture2D::FromPNG(url, req->data()));
    }, std::move(handler));
}

void WebUtils::GetTexture(const std::string& url, TextureCallback callback, WebRequestType requestType,
                          ProgressHandler handler) {
    GetTexture(url, nullptr, std::move(callback), requestType, std::move(handler));
}

void WebUtils::Request(const std::string& url, FormPtr form) {
    if (Log::DebugEnabled()) Log::Debug("Request url : " + url);
    VantorEngine::StartCoroutine(PostOnce(url, form ? *form : WWWForm()));
}

void WebUtils::GetCacheBytes(const std::string& url, const std::string& cacheFile, FormPtr form, BytesCallback callback,
                             WebRequestType requestType, ProgressHandler handler, bool checkStream) {
    auto job = std::make_shared<CacheJob>();
    job->url = url;
    job->verUrl = InsertBeforeQuery(url, ".ver");
    job->cacheFile = cacheFile;
    job->localFile = Net::LocalFiles::DataPath(cacheFile);
    job->localVer = job->localFile + ".ver";
    job->form = std::move(form);
    job->callback = std::move(callback);
    job->requestType = requestType;
    job->handler = std::move(handler);
    job->checkStream = checkStream;
    // No form is passed, so with Post the stamp goes into a fresh one and the caller's form waits
    // untouched for Download. The progress handler is left out too, as it is meant for the file
    // itself.
    GetText(job->verUrl, nullptr, [job](std::optional<std::string> text) { job->OnVersion(job, std::move(text)); },
            requestType);
}

std::optional<std::string> WebUtils::TextRequest(const std::string& url, FormPtr form) {
    std::optional<std::string> result;
    WebRequestWrapper wrapper(url, std::move(form), [&result](const std::shared_ptr<WebRequest>& req) {
        if (req) result = req->text();
    });
    // The lambda writes to a local by reference, which holds only because the wrapper runs to its
    // end before this function returns.
    wrapper.RunToEnd();
    return result;
}

std::string WebUtils::URLResolve(const std::vector<std::optional<std::string>>& parts) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    std::string out;
    for (auto& part : parts) {
        if (!part) continue;
        std::string_view p(*part);
        while (!p.empty() && isBlank(p.front())) p.remove_prefix(1);
        while (!p.empty() && isBlank(p.back())) p.remove_suffix(1);
        // A blank part still adds its slash: "a" and "" give "a/". Blank parts at the start add
        // nothing, because out is still empty.
        if (!out.empty()) out.push_back('/');
        for (char c : p) out.push_back(c == '\\' ? '/' : c);
    }
    std::string prefix;
    if (const size_t scheme = out.find("://"); scheme != std::string::npos) {
        prefix = out.substr(0, scheme + 3);
        out.erase(0, scheme + 3);
    }
    std::string folded;
    folded.reserve(out.size());
    for (char c : out) {
        if (c == '/' && !folded.empty() && folded.back() == '/') continue;
        folded.push_back(c);
    }
    std::string result = prefix + folded;
    if (URLResolveHandler) result = URLResolveHandler(std::move(result));
    return result;
}

}  // namespace Vantor::Kandu::Utils
