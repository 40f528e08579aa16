#include "loading/DownloadResTask.h"

#include <zlib.h>

#include <cfloat>

#include <fmt/format.h>

#include "lite/Log.h"
#include "net/WebRequest.h"
#include "net/WebUtils.h"
#include "persist/ClientUtils.h"
#include "persist/StreamingUtils.h"

namespace Vantor::Kandu::Loading {

using Res::ResInfo;
using Utils::ClientUtils;
using Utils::StreamingUtils;
using Utils::WebUtils;
using Vantor::Sys::Log;

const char* ToString(ResSourceType t) noexcept {
    switch (t) {
        case ResSourceType::Streaming: return "Streaming";
        case ResSourceType::Local: return "Local";
        case ResSourceType::Web: return "Web";
        default: return "Unresolved";
    }
}

struct DownloadResTask::State : std::enable_shared_from_this<State> {
    std::string name, resURL, clientPath;
    std::shared_ptr<ResInfo> info;
    ResSourceType resType = ResSourceType::Unresolved;
    bool isDone = false;
    float total = FLT_MAX;
    float process = 0;
    std::shared_ptr<const std::vector<uint8_t>> data;
    Callback callback;
    bool hasTargetCrc = false;
    uint32_t targetCrc = 0;
    bool isResolved = false;

    static uint32_t Crc(const std::vector<uint8_t>& b) {
        uLong c = crc32(0L, Z_NULL, 0);
        size_t off = 0;
        while (off < b.size()) {
            const uInt n = static_cast<uInt>(std::min<size_t>(b.size() - off, 1u << 30));
            c = crc32(c, b.data() + off, n);
            off += n;
        }
        return static_cast<uint32_t>(c);
    }
    static bool Matches(const ResInfo& r, const std::vector<uint8_t>& b) {
        return static_cast<int64_t>(b.size()) == r.size && Crc(b) == r.crc;
    }
    void SetResolved() {
        isResolved = true;
        total = info ? static_cast<float>(static_cast<double>(info->size) / 1048576.0) : 0.01f;
    }

    void Resolve() {
        if (!IsSafeName(name)) {
            Log::Error("Bad resource name : " + name);
            Unresolvable();
            return;
        }
        auto self = shared_from_this();
        StreamingUtils::LoadText(name + ".ver", [self](std::optional<std::string> text) { self->AfterStreaming(text); });
    }

    void AfterStreaming(const std::optional<std::string>& text) {
        if (auto packaged = ResInfo::Parse(text)) {
            resType = ResSourceType::Streaming;
            info = packaged;
            if (hasTargetCrc && packaged->crc == targetCrc) return SetResolved();
        }
        // The cached copy counts only when its file is there and matches its record.
        if (auto cached = ResInfo::Parse(ClientUtils::ReadTextFile(clientPath + name + ".ver"))) {
            auto bytes = ClientUtils::ReadFile(clientPath + name);
            if (!bytes || !Matches(*cached, *bytes)) {
                Log::Info("Cached resource does not match its version record : " + name);
            } else if (!info || info->crc != cached->crc) {
                resType = ResSourceType::Local;
                info = cached;
                if (hasTargetCrc && cached->crc == targetCrc) return SetResolved();
            }
        }
        auto self = shared_from_this();
        WebUtils::GetText(resURL + name + ".ver", std::make_shared<Net::WWWForm>(),
                          [self](std::optional<std::string> t) { self->AfterWeb(t); }, WebUtils::WebRequestType::Post);
    }

    void AfterWeb(const std::optional<std::string>& text) {
        if (auto server = ResInfo::Parse(text); server && (!info || info->crc != server->crc)) {
            resType = ResSourceType::Web;
            info = server;
        }
        if (Log::DebugEnabled())
            Log::Debug(fmt::format("Resolved resource : type={}, info={}", ToString(resType), info ? info->ToString() : "<null>"));
        if (resType != ResSourceType::Unresolved) return SetResolved();
        Log::Error("Cannot resolved resource : " + name + ", streaming=" + StreamingUtils::StreamingURL("") +
                   ", client=" + clientPath + ", web=" + resURL);
        Unresolvable();
    }

    // No source: the step ends as failed (done, no data) instead of holding its set for ever.
    void Unresolvable() {
        resType = ResSourceType::Unresolved;
        info.reset();
        isResolved = true;
        total = 0.01f;
    }

    void Finish(std::optional<std::vector<uint8_t>> bytes) {
        isDone = true;
        process = 1;
        data = bytes ? std::make_shared<const std::vector<uint8_t>>(std::move(*bytes)) : nullptr;
        if (auto cb = std::move(callback)) cb(data);
    }

    void Load() {
        auto self = shared_from_this();
        auto progress = [self](float p) { self->process = p; };
        switch (resType) {
            case ResSourceType::Unresolved:
                total = 0.01f;
                Finish(std::nullopt);
                break;
            case ResSourceType::Streaming:
                StreamingUtils::LoadBytes(name, [self](std::optional<std::vector<uint8_t>> b) { self->Finish(std::move(b)); },
                                          progress);
                break;
            case ResSourceType::Local:
                ClientUtils::LoadBytes(clientPath + name,
                                       [self](std::optional<std::vector<uint8_t>> b) { self->Finish(std::move(b)); }, progress);
                break;
            case ResSourceType::Web:
                WebUtils::GetBytes(resURL + name + "." + std::to_string(info->crc), std::make_shared<Net::WWWForm>(),
                                   [self](std::optional<std::vector<uint8_t>> b) { self->AfterDownload(std::move(b)); },
                                   WebUtils::WebRequestType::Post, progress);
                break;
            default:
                isDone = true;
                process = 1;
                Log::Error(std::string("Unknow load res type : ") + ToString(resType));
        }
    }

    // What the server sent is kept only when it is the file its record names: the file
    // first, its record last, so a cached record always stands beside a whole file.
    void AfterDownload(std::optional<std::vector<uint8_t>> bytes) {
        if (bytes && !Matches(*info, *bytes)) {
            Log::Error(fmt::format("Downloaded resource does not match its version record : {} ({} bytes)", name, bytes->size()));
            bytes.reset();
        }
        if (bytes) {
            if (!ClientUtils::WriteFile(clientPath + name, *bytes) ||
                !ClientUtils::WriteTextFile(clientPath + name + ".ver", info->ToString()))
                Log::Error("Cannot cache resource : " + name);
        }
        Finish(std::move(bytes));
    }
};

bool DownloadResTask::IsSafeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        if (name.compare(start, slash - start, "..") == 0 && slash - start == 2) return false;
        start = slash + 1;
    }
    return true;
}

DownloadResTask::DownloadResTask(std::string name, std::string resURL, std::string clientPath, Callback callback)
    : st_(std::make_shared<State>()) {
    st_->name = std::move(name);
    st_->resURL = std::move(resURL);
    st_->clientPath = std::move(clientPath);
    st_->callback = std::move(callback);
    st_->Resolve();
}

DownloadResTask::DownloadResTask(const ResInfo& info, std::string resURL, std::string clientPath, Callback callback)
    : st_(std::make_shared<State>()) {
    st_->name = info.name;
    st_->resURL = std::move(resURL);
    st_->clientPath = std::move(clientPath);
    st_->callback = std::move(callback);
    st_->total = static_cast<float>(static_cast<double>(info.size) / 1048576.0);
    st_->hasTargetCrc = true;
    st_->targetCrc = info.crc;
    st_->Resolve();
}

DownloadResTask::DownloadResTask(ResSourceType type, const ResInfo& info, std::string resURL, std::string clientPath,
                                 Callback callback)
    : st_(std::make_shared<State>()) {
    st_->name = info.name;
    st_->info = std::make_shared<ResInfo>(info);
    st_->resURL = std::move(resURL);
    st_->clientPath = std::move(clientPath);
    st_->callback = std::move(callback);
    st_->resType = type;
    st_->SetResolved();
}

const std::string& DownloadResTask::Name() const noexcept { return st_->name; }
ResSourceType DownloadResTask::SourceType() const noexcept { return st_->resType; }
std::shared_ptr<const ResInfo> DownloadResTask::Info() const noexcept { return st_->info; }

float DownloadResTask::Total() {
    const bool light = st_->resType == ResSourceType::Streaming || st_->resType == ResSourceType::Local;
    return light ? st_->total / 10 : st_->total;
}
float DownloadResTask::Process() { return st_->process * Total(); }
bool DownloadResTask::IsResolved() { return st_->isResolved; }
bool DownloadResTask::IsDone() { return st_->isDone; }
void DownloadResTask::Start() { st_->Load(); }
std::shared_ptr<const std::vector<uint8_t>> DownloadResTask::Data() { return st_->data; }

}  // namespace Vantor::Kandu::Loading
