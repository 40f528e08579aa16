#include "loading/DownloadResTask.h"

#include "lite/Exception.h"
#include "lite/FileIO.h"
#include "lite/Log.h"
#include "loading/ClientFiles.h"
#include "net/WebUtils.h"
#include "net/ClientUtils.h"
#include "net/StreamingUtils.h"

namespace Vantor::Kandu::Loading {

using Res::ResInfo;
using Utils::ClientUtils;
using Utils::StreamingUtils;
using Utils::WebUtils;
using Vantor::Sys::Log;

namespace {
constexpr float kMegabyte = 1048576.0f;

// Writes a cached copy safely (FileIO). Not flushed to the device: every cached copy is
// checked against its record before use, so a copy lost or cut short by a crash is simply
// fetched again.
bool WriteCache(const std::string& path, const std::vector<uint8_t>& data) {
    const std::string full = ClientUtils::ClientDataPath(path);
    if (Log::DebugEnabled()) Log::Debug("[Write]" + full + " size : " + std::to_string(data.size()));
    try {
        Vantor::Utils::FileIO::WriteFile(full, data, {.sync = false});
        return true;
    } catch (...) {
        Log::ErrorCurrent("Write file error : " + full);
        return false;
    }
}

std::string Mismatch(const ResInfo& info, const std::vector<uint8_t>& bytes) {
    return "size " + std::to_string(bytes.size()) + "/" + std::to_string(info.size) + ", crc " +
           std::to_string(Res::Crc32(bytes)) + "/" + std::to_string(info.crc);
}
}  // namespace

std::string ToString(ResSourceType type) {
    switch (type) {
        case ResSourceType::Unresolved: return "Unresolved";
        case ResSourceType::Streaming: return "Streaming";
        case ResSourceType::Local: return "Local";
        case ResSourceType::Web: return "Web";
    }
    return std::to_string(static_cast<int32_t>(type));
}

DownloadResTask::DownloadResTask(std::string n, std::string url, std::string path, Callback cb)
    : name(std::move(n)), resURL(std::move(url)), clientPath(std::move(path)), callback(std::move(cb)) {}

std::shared_ptr<DownloadResTask> DownloadResTask::New(std::string name, std::string resURL, std::string clientPath,
                                                      Callback callback) {
    std::shared_ptr<DownloadResTask> t(
        new DownloadResTask(std::move(name), std::move(resURL), std::move(clientPath), std::move(callback)));
    t->Resolve();
    return t;
}

std::shared_ptr<DownloadResTask> DownloadResTask::New(const ResInfo& info, std::string resURL, std::string clientPath,
                                                      Callback callback) {
    std::shared_ptr<DownloadResTask> t(
        new DownloadResTask(info.name, std::move(resURL), std::move(clientPath), std::move(callback)));
    t->total = static_cast<float>(info.size) / kMegabyte;
    t->hasTargetCrc = true;
    t->targetCrc = info.crc;
    t->Resolve();
    return t;
}

std::shared_ptr<DownloadResTask> DownloadResTask::New(ResSourceType type, const ResInfo& info, std::string resURL,
                                                      std::string clientPath, Callback callback) {
    std::shared_ptr<DownloadResTask> t(
        new DownloadResTask(info.name, std::move(resURL), std::move(clientPath), std::move(callback)));
    t->resType = type;
    t->info = info;
    t->SetTotalFromInfo();
    t->isResolved = true;
    if (!ResInfo::IsSafeName(t->name)) {
        Log::Error("Refused resource name : " + t->name);
        t->resType = ResSourceType::Unresolved;
        t->failed = true;
        t->total = 0.01f;
    }
    return t;
}

float DownloadResTask::Total() {
    if (resType == ResSourceType::Streaming || resType == ResSourceType::Local) return total / 10;
    return total;
}

void DownloadResTask::SetTotalFromInfo() {
    if (info) total = static_cast<float>(info->size) / kMegabyte;
}

std::string DownloadResTask::StreamingFolderURL() const { return StreamingUtils::StreamingURL(""); }

// ---- resolution: the packaged record, then the cached one, then the server's

void DownloadResTask::Resolve() {
    isResolved = false;
    if (!ResInfo::IsSafeName(name)) {
        Log::Error("Refused resource name : " + name);
        failed = true;
        total = 0.01f;
        isResolved = true;
        return;
    }
    std::weak_ptr<DownloadResTask> w = weak_from_this();
    StreamingUtils::LoadText(name + ".ver", [w](std::optional<std::string> text) {
        if (auto self = w.lock()) self->OnStreamingRecord(text);
    });
}

void DownloadResTask::OnStreamingRecord(const std::optional<std::string>& text) {
    if (text && !text->empty()) {
        if (auto rec = ResInfo::Parse(*text)) {
            resType = ResSourceType::Streaming;
            info = std::move(rec);
            if (hasTargetCrc && info->crc == targetCrc) {
                isResolved = true;
                SetTotalFromInfo();
                return;
            }
        }
    }

    const std::string cachedVer = clientPath + name + ".ver";
    std::optional<std::string> local;
    try {
        local = ClientUtils::ReadTextFile(cachedVer);
    } catch (...) {
        Log::ErrorCurrent("Read cached resource record error : " + cachedVer);
    }
    if (local && !local->empty()) {
        auto rec = ResInfo::Parse(*local);
        if (rec && !HasFileOfSize(clientPath + name, rec->size)) {
            Log::Error("Cached resource " + clientPath + name + " does not match its record, not used");
        } else if (rec && (!info || info->crc != rec->crc)) {
            resType = ResSourceType::Local;
            info = std::move(rec);
            if (hasTargetCrc && info->crc == targetCrc) {
                isResolved = true;
                SetTotalFromInfo();
                return;
            }
        }
    }

    std::weak_ptr<DownloadResTask> w = weak_from_this();
    WebUtils::GetText(resURL + name + ".ver", nullptr, [w](std::optional<std::string> body) {
        if (auto self = w.lock()) self->OnServerRecord(body);
    }, WebUtils::WebRequestType::Post);
}

void DownloadResTask::OnServerRecord(const std::optional<std::string>& text) {
    if (text && !text->empty()) {
        auto rec = ResInfo::Parse(*text);
        if (rec && (!info || info->crc != rec->crc)) {
            resType = ResSourceType::Web;
            info = std::move(rec);
        }
    }
    EndResolve();
}

void DownloadResTask::EndResolve() {
    if (Log::DebugEnabled())
        Log::Debug("Resolved resource : type=" + ToString(resType) + ", info=" + (info ? info->ToString() : "<null>"));
    if (resType != ResSourceType::Unresolved) {
        isResolved = true;
        SetTotalFromInfo();
        return;
    }
    Log::Error("Cannot resolved resource : " + name + ", streaming=" + StreamingFolderURL() + ", client=" + clientPath +
               ", web=" + resURL);
    // The step ends as failed, so that a set holding it finishes and its owner sees no data.
    failed = true;
    total = 0.01f;
    isResolved = true;
}

// ---- loading

void DownloadResTask::Start() {
    std::weak_ptr<DownloadResTask> w = weak_from_this();
    auto progress = [w](float p) {
        if (auto self = w.lock()) self->process = p;
    };
    // A local copy that does not match its record is fetched from the server instead.
    auto checked = [w](const char* what, std::optional<std::vector<uint8_t>> bytes) {
        auto self = w.lock();
        if (!self) return;
        if (!bytes) return self->Finish(nullptr);
        if (self->info->Matches(*bytes))
            return self->Finish(std::make_shared<const std::vector<uint8_t>>(std::move(*bytes)));
        Log::Error(std::string(what) + self->name + " does not match its record (" + Mismatch(*self->info, *bytes) +
                   "), loading it from the server");
        if (self->resType == ResSourceType::Local) ClientUtils::Delete(self->clientPath + self->name + ".ver");
        self->LoadWeb();
    };
    switch (resType) {
        case ResSourceType::Unresolved:
            total = 0.01f;
            process = 1;
            Finish(nullptr);
            return;
        case ResSourceType::Streaming:
            StreamingUtils::LoadBytes(name, [checked](std::optional<std::vector<uint8_t>> b) {
                checked("Packaged resource ", std::move(b));
            }, progress);
            return;
        case ResSourceType::Local:
            ClientUtils::LoadBytes(clientPath + name, [checked](std::optional<std::vector<uint8_t>> b) {
                checked("Cached resource ", std::move(b));
            }, progress);
            return;
        case ResSourceType::Web:
            LoadWeb();
            return;
    }
    isDone = true;
    process = 1;
    Log::Error("Unknown load res type : " + ToString(resType));
}

void DownloadResTask::LoadWeb() {
    process = 0;
    std::weak_ptr<DownloadResTask> w = weak_from_this();
    const std::string url = resURL + name + "." + std::to_string(info->crc);
    WebUtils::GetBytes(url, nullptr, [w](std::optional<std::vector<uint8_t>> bytes) {
        auto self = w.lock();
        if (!self) return;
        if (!bytes) return self->Finish(nullptr);
        if (!self->info->Matches(*bytes)) {
            Log::Error("Downloaded resource " + self->name + " does not match its record (" + Mismatch(*self->info, *bytes) +
                       "), not used");
            return self->Finish(nullptr);
        }
        auto data = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
        // The record goes last: a cache without its record is never chosen.
        const std::string file = self->clientPath + self->name;
        ClientUtils::Delete(file + ".ver");
        if (WriteCache(file, *data)) {
            const std::string rec = self->info->ToString();
            WriteCache(file + ".ver", std::vector<uint8_t>(rec.begin(), rec.end()));
        }
        self->Finish(std::move(data));
    }, WebUtils::WebRequestType::Post, [w](float p) {
        if (auto self = w.lock()) self->process = p;
    });
}

void DownloadResTask::Finish(Bytes bytes) {
    isDone = true;
    process = 1;
    data = std::move(bytes);
    if (!callback) return;
    try {
        callback(data);
    } catch (...) {
        Log::ErrorCurrent("Download res callback error : " + name);
    }
}

}  // namespace Vantor::Kandu::Loading
