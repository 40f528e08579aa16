/*
 * Finds the source of a versioned file, loads it, checks it and caches what came from the server.
 * Resolution runs through Resolve, OnStreamingRecord, OnServerRecord and EndResolve, each later
 * record replacing the choice when its crc differs. Start then follows resType, and a local copy
 * that fails its check switches the step to Web and goes through LoadWeb. Loads that are waited
 * for end in Finish, which sets the result and runs the callback. Asynchronous callbacks hold weak
 * pointers, so the owner must keep the step alive until it is done.
 */
#include "loading/DownloadResTask.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "core/VantorEngine.h"
#include "lite/Exception.h"
#include "lite/FileIO.h"
#include "lite/Log.h"
#include "lite/SystemClock.h"
#include "loading/ClientFiles.h"
#include "net/WebRequestWrapper.h"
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
// Turns record sizes into weights: 5242880 bytes weigh 5.0.
constexpr float kMegabyte = 1048576.0f;

// Writes a cached copy safely (FileIO). Not flushed to the device: every cached copy is
// checked against its record before use, so a copy lost or cut short by a crash is simply
// fetched again.
bool WriteCache(const std::string& path, const std::vector<uint8_t>& data) {
    const std::string full = ClientUtils::ClientDataPath(path);
    if (Log::DebugEnabled()) Log::Debug("[Write]" + full + " size : " + std::to_string(data.size()));
    try {
        // A failed write comes back as false rather than as an exception, so the callers can skip
        // the record and still hand out the bytes they hold.
        Vantor::Utils::FileIO::WriteFile(full, data, {.sync = false});
        return true;
    } catch (...) {
        Log::ErrorCurrent("Write file error : " + full);
        return false;
    }
}

// Each pair reads found/expected, so "size 900/1000" means 900 bytes arrived where the record
// names 1000.
std::string Mismatch(const ResInfo& info, const std::vector<uint8_t>& bytes) {
    return "size " + std::to_string(bytes.size()) + "/" + std::to_string(info.size) + ", crc " +
           std::to_string(Res::Crc32(bytes)) + "/" + std::to_string(info.crc);
}

// The client's own check of a cached copy, kept beside it: "<size> <CRC-32>".
struct CacheCheck {
    uint64_t size = 0;
    uint32_t crc = 0;
};

std::string CheckText(const CacheCheck& c) { return std::to_string(c.size) + " " + std::to_string(c.crc); }

// Accepts exactly what CheckText writes, such as "1000 77"; a trailing newline or a second space
// makes it fail. A null result sends CheckCached to the stricter comparison with the record, so an
// unreadable check never lets a copy pass by itself.
std::optional<CacheCheck> ReadCheck(const std::string& path) {
    std::optional<std::string> text;
    try {
        text = ClientUtils::ReadTextFile(path);
    } catch (...) {
        return std::nullopt;
    }
    // The longest valid text has 31 characters (20 digits, a space, 10 digits), so anything above
    // 64 cannot be a check.
    if (!text || text->size() > 64) return std::nullopt;
    CacheCheck c;
    const char* p = text->data();
    const char* end = p + text->size();
    auto r1 = std::from_chars(p, end, c.size);
    // The comparison with end has to come before the dereference, since a text holding only a
    // number leaves r1.ptr at the end.
    if (r1.ec != std::errc() || r1.ptr == end || *r1.ptr != ' ') return std::nullopt;
    auto r2 = std::from_chars(r1.ptr + 1, end, c.crc);
    if (r2.ec != std::errc() || r2.ptr != end) return std::nullopt;
    return c;
}

// A whole file (FileIO); null when it cannot be read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    try {
        return Vantor::Utils::FileIO::ReadFile(path);
    } catch (...) {
        Log::ErrorCurrent("Read file error : " + path);
        return std::nullopt;
    }
}

std::vector<uint8_t> TextBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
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
    // The constructor is private, so make_shared cannot reach it. Resolve runs only once the
    // shared_ptr owns the object, because weak_from_this would give an empty pointer inside the
    // constructor and the answers would be dropped.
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
    // The wanted crc must be set before Resolve, where it ends the search at the first place that
    // holds it. The total set here is an estimate until a record is chosen.
    t->hasTargetCrc = true;
    t->targetCrc = info.crc;
    t->Resolve();
    return t;
}

std::shared_ptr<DownloadResTask> DownloadResTask::New(ResSourceType type, const ResInfo& info, std::string resURL,
                                                      std::string clientPath, Callback callback) {
    std::shared_ptr<DownloadResTask> t(
        new DownloadResTask(info.name, std::move(resURL), std::move(clientPath), std::move(callback)));
    // No record is looked up here: the given type and info stand as they are, and the bytes are
    // first checked after loading.
    t->resType = type;
    t->info = info;
    t->SetTotalFromInfo();
    t->isResolved = true;
    if (!ResInfo::IsSafeName(t->name)) {
        Log::Error("Refused resource name : " + t->name);
        // Back to Unresolved, so that Start finishes with null instead of loading under the
        // refused name.
        t->resType = ResSourceType::Unresolved;
        t->failed = true;
        t->total = 0.01f;
    }
    return t;
}

// The weight follows the current source: a 50 MB file counts 5 while it is local and 50 once a
// failed check has turned the step to Web, so the total can grow during loading.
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
    // Each lookup below continues from the callback of the one before. isResolved stays false
    // until a wanted crc is found or EndResolve is reached.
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
            // The packaged record becomes the first candidate even when its crc is not the wanted
            // one; it stays the source if neither later place offers a different crc.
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
        // The size test needs only file metadata, so a truncated copy is ruled out here without
        // being read; its content is checked after loading.
        if (rec && !HasFileOfSize(clientPath + name, rec->size)) {
            // An equal crc keeps the packaged copy as the source. A different one makes the cached
            // copy win, without comparing version times.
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

// An absent or unparsable answer keeps the earlier choice, so a step can still load locally when
// the server gives no record. With packaged crc 10 and cached crc 20, a server crc of 20 keeps
// Local and 30 selects Web.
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
    // total starts at FLT_MAX, which would swamp every other step in a sum of weights; a tiny
    // value lets the failed step count for almost nothing.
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
        // Bytes that could not be loaded end the step with null; only bytes that were read and do
        // not match lead to the server.
        if (!bytes) return self->Finish(nullptr);
        // info can be dereferenced here because each place that selects a source also sets the
        // record.
        if (self->info->Matches(*bytes)) return self->Finish(std::make_shared<std::vector<uint8_t>>(std::move(*bytes)));
        Log::Error(std::string(what) + self->name + " does not match its record (" + Mismatch(*self->info, *bytes) +
                   "), loading it from the server");
        // The type changes before the download starts, so Total gives the full weight while it
        // runs.
        self->resType = ResSourceType::Web;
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
            ClientUtils::LoadBytes(clientPath + name, [w](std::optional<std::vector<uint8_t>> b) {
                auto self = w.lock();
                if (!self) return;
                if (!b) return self->Finish(nullptr);
                self->CheckCached(std::move(*b));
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

// A cached copy passes the check the client recorded when it cached it; one cached
// without such a check must match its record's size and crc.
void DownloadResTask::CheckCached(std::vector<uint8_t> bytes) {
    // The record's crc may only name a version, so a good download could fail against it. For a
    // record of size 1000 and crc 5 whose bytes have CRC-32 77, the check "1000 77" accepts the
    // cached copy, while without that check Matches decides.
    const std::string file = clientPath + name;
    const auto check = ReadCheck(file + ".chk");
    const uint32_t crc = Res::Crc32(bytes);
    const bool sizeOk = static_cast<int64_t>(bytes.size()) == info->size;
    // The size must agree with both the record and the check, so a check left from a file of
    // another size cannot vouch for these bytes.
    const bool ok = check ? sizeOk && check->size == bytes.size() && check->crc == crc : info->Matches(bytes);
    if (ok) return Finish(std::make_shared<std::vector<uint8_t>>(std::move(bytes)));
    const std::string detail = check ? "size " + std::to_string(bytes.size()) + "/" + std::to_string(info->size) +
                                           ", CRC-32 " + std::to_string(crc) + "/" + std::to_string(check->crc) +
                                           " as cached"
                                     : Mismatch(*info, bytes);
    Log::Error("Cached resource " + name + " is damaged (" + detail + "), loading it from the server");
    // The record goes before the download begins, so a damaged copy is not chosen again at the
    // next resolution even if the server cannot deliver.
    ClientUtils::Delete(file + ".ver");
    ClientUtils::Delete(file + ".chk");
    resType = ResSourceType::Web;
    LoadWeb();
}

void DownloadResTask::LoadWeb() {
    // Progress starts over, because a local read that failed its check may already have brought it
    // to 1.
    process = 0;
    // The limit is exclusive: a file of exactly 2097152 bytes, the default, is still held in
    // memory, and one byte more streams into a file.
    if (static_cast<uint64_t>(info->size) > StreamAbove) return LoadWebIntoFile();
    std::weak_ptr<DownloadResTask> w = weak_from_this();
    // The crc is part of the address: name "a.zip" with crc 123 is requested as "a.zip.123", so
    // each version has its own address.
    const std::string url = resURL + name + "." + std::to_string(info->crc);
    WebUtils::GetBytes(url, nullptr, [w](std::optional<std::vector<uint8_t>> bytes) {
        auto self = w.lock();
        if (!self) return;
        if (!bytes) return self->Finish(nullptr);
        const uint32_t crc = Res::Crc32(*bytes);
        if (!self->AcceptDownload(bytes->size(), crc)) return self->Finish(nullptr);
        auto data = std::make_shared<std::vector<uint8_t>>(std::move(*bytes));
        const std::string file = self->clientPath + self->name;
        self->ForgetCache();
        // A failed write costs only the cache: the record is not written, and the bytes in memory
        // are still delivered.
        if (WriteCache(file, *data)) self->RecordCache(data->size(), crc);
        self->Finish(std::move(data));
    }, WebUtils::WebRequestType::Post, [w](float p) {
        if (auto self = w.lock()) self->process = p;
    });
}

// The file streams into name + ".part" on the download's own thread; the main thread
// sees only its progress, and then its size and CRC-32.
void DownloadResTask::LoadWebIntoFile() {
    const std::string url = resURL + name + "." + std::to_string(info->crc);
    const std::string full = ClientUtils::ClientDataPath(clientPath + name);
    std::error_code ec;
    const std::filesystem::path target(full);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    // The temporary file lies in the same folder as the target, which lets OnDownloaded put it in
    // place with a rename rather than a copy.
    const std::string part = full + ".part";
    WebUtils::FormPtr form;
    const std::string address =
        WebUtils::AddCacheBuster(url, form, WebUtils::WebRequestType::Post, Vantor::Sys::SystemClock::UtcNowMs());
    std::weak_ptr<DownloadResTask> w = weak_from_this();
    auto request = std::make_shared<Res::Load::WebRequestWrapper>(
        address, form,
        [w, part](const std::shared_ptr<Net::WebRequest>& req) {
            auto self = w.lock();
            // With the step gone nobody would rename the temporary file, so it is removed here.
            if (!self) {
                std::error_code e;
                std::filesystem::remove(part, e);
                return;
            }
            self->OnDownloaded(req, part);
        },
        [w](float p) {
            if (auto self = w.lock()) self->process = p;
        });
    request->SetDownloadFile(part);
    Core::VantorEngine::StartCoroutine(request);
}

// A download of the record's size is taken; its CRC-32 need not be the record's crc
// (the crc names the version on the server), which is logged once.
bool DownloadResTask::AcceptDownload(uint64_t got, uint32_t crc) const {
    if (static_cast<int64_t>(got) != info->size) {
        Log::Error("Downloaded resource " + name + " does not match its record (size " + std::to_string(got) + "/" +
                   std::to_string(info->size) + "), not used");
        return false;
    }
    if (crc != info->crc)
        Log::Info("[Warning] Downloaded resource " + name + " has the CRC-32 " + std::to_string(crc) +
                  ", not its record's crc " + std::to_string(info->crc) + "; taken as the version's name, the download is kept");
    return true;
}

// Before a cached copy is replaced: without its record it is never chosen.
void DownloadResTask::ForgetCache() const {
    const std::string file = clientPath + name;
    ClientUtils::Delete(file + ".ver");
    ClientUtils::Delete(file + ".chk");
}

// After the copy is in place: the client's own check, then the record last.
void DownloadResTask::RecordCache(uint64_t size, uint32_t crc) const {
    const std::string file = clientPath + name;
    // The record is written only if the check was, so a failure here leaves a copy that the next
    // resolution does not choose. Writing the record last also means an interruption between the
    // two files cannot make an unfinished entry look complete.
    if (WriteCache(file + ".chk", TextBytes(CheckText({size, crc})))) WriteCache(file + ".ver", TextBytes(info->ToString()));
}

// Every path either renames the temporary file or removes it, and every path ends in Finish. The
// size and CRC-32 come from the request, so the file need not be read back to be checked.
void DownloadResTask::OnDownloaded(const std::shared_ptr<Net::WebRequest>& req, const std::string& part) {
    std::error_code ec;
    if (!req) {
        std::filesystem::remove(part, ec);
        return Finish(nullptr);
    }
    const uint64_t got = req->downloadedBytes();
    const uint32_t crc = req->bodyCrc32();
    if (!AcceptDownload(got, crc)) {
        std::filesystem::remove(part, ec);
        return Finish(nullptr);
    }
    const std::string full = ClientUtils::ClientDataPath(clientPath + name);
    // The old record must go before the rename; otherwise an interruption could leave the new
    // bytes beside the old version's record.
    ForgetCache();
    if (Log::DebugEnabled()) Log::Debug("[Write]" + full + " size : " + std::to_string(got));
    std::filesystem::rename(part, full, ec);
    if (ec) {
        Log::Error("Write file error : " + full + " (" + ec.message() + ")");
        // The download is good even if it could not be put in place, so its bytes are rescued into
        // memory before the temporary file is removed. They are delivered uncached, the old record
        // being gone already.
        auto bytes = ReadWholeFile(part);
        std::filesystem::remove(part, ec);
        return Finish(bytes ? std::make_shared<std::vector<uint8_t>>(std::move(*bytes)) : nullptr);
    }
    RecordCache(got, crc);
    // dataFile has to be set before Finish, which takes null bytes together with a path as a
    // result still waiting on disk.
    dataFile = full;
    Finish(nullptr);
}

std::shared_ptr<const std::vector<uint8_t>> DownloadResTask::Data() {
    if (!data && !dataFile.empty()) {
        auto bytes = ReadWholeFile(dataFile);
        // The path is cleared whether or not the read worked, so a failed read is not repeated and
        // later calls return null.
        dataFile.clear();
        if (bytes) data = std::make_shared<std::vector<uint8_t>>(std::move(*bytes));
    }
    return data;
}

std::vector<uint8_t> DownloadResTask::TakeData() {
    std::vector<uint8_t> out;
    // A streamed file nobody has asked for yet is read straight into the result, without passing
    // through data.
    if (!data && !dataFile.empty()) {
        auto bytes = ReadWholeFile(dataFile);
        dataFile.clear();
        return bytes ? std::move(*bytes) : std::vector<uint8_t>();
    }
    if (!data) return out;
    // A count of one means only this step holds the bytes, so they can be moved out. If a callback
    // kept its pointer, moving would empty the vector under it, so the bytes are copied instead.
    if (data.use_count() == 1) out = std::move(*data);
    else out = *data;
    data.reset();
    return out;
}

void DownloadResTask::Finish(std::shared_ptr<std::vector<uint8_t>> bytes) {
    // The state is complete before the callback runs, so a callback that looks at the step finds
    // it done.
    isDone = true;
    process = 1;
    if (bytes || dataFile.empty()) data = std::move(bytes);
    // Without a callback a streamed file stays unread until someone asks for it; with one, Data()
    // below loads it into memory at once.
    if (!callback) return;
    try {
        callback(Data());
    } catch (...) {
        Log::ErrorCurrent("Download res callback error : " + name);
    }
}

}  // namespace Vantor::Kandu::Loading
