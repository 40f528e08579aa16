// A versioned resource package as a loading step. On creation it compares the version
// records of the packaged copy, the copy cached in the data folder (clientPath + name)
// and the resource server (resURL + name + ".ver"), and chooses where to load from; when
// started it loads the file from there, and a file from the server is cached with its
// record. Weighs megabytes (a tenth for local copies).
//
// Copies are checked before they are handed on. The record's crc names the file's
// version on the server and need not be the CRC-32 of the file: a download is accepted
// when its size matches the record (a CRC-32 that differs from the crc is logged once),
// and is dropped when it does not. When the client caches a download it records its own
// check beside it (clientPath + name + ".chk": size and CRC-32 of the bytes as cached), and
// a cached copy must pass that check (or, cached without one, the record's size and crc);
// one that fails is fetched again from the server, and the step then reports the source
// Web. A packaged copy must match its record's size and crc. A cached copy whose size does
// not match is not chosen at all.
//
// A download larger than StreamAbove (by its record) streams into a temporary file
// (name + ".part") on a thread of its own, with its CRC-32 computed as it arrives; it is
// renamed into place after the check, and its record written last. A smaller one is
// held, checked and written out as a whole on the main thread, as cheaply as it is small.
// The bytes of a streamed download are read from the cached copy when first asked for
// (Data, TakeData, or a callback). A resolution that finds no source ends
// the step as failed: resolved, done once started, with no data. Names that are absolute
// or hold "..", a backslash or NUL are refused. Main thread only (the download's thread
// touches only its own file).
#pragma once

#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ILoadingTask.h"
#include "net/WebRequest.h"
#include "loading/ResInfo.h"
#include "loading/ResSourceType.h"

namespace Vantor::Kandu::Loading {

class DownloadResTask : public ILoadingTask, public std::enable_shared_from_this<DownloadResTask> {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    using Callback = std::function<void(const Bytes&)>;

    // Resolves the source of `name` (the server is asked unless an earlier place already
    // holds the wanted crc).
    static std::shared_ptr<DownloadResTask> New(std::string name, std::string resURL, std::string clientPath,
                                                Callback callback = nullptr);
    // Resolves with the record's crc as the wanted one.
    static std::shared_ptr<DownloadResTask> New(const Res::ResInfo& info, std::string resURL, std::string clientPath,
                                                Callback callback = nullptr);
    // The source is given; resolved at once.
    static std::shared_ptr<DownloadResTask> New(ResSourceType type, const Res::ResInfo& info, std::string resURL,
                                                std::string clientPath, Callback callback = nullptr);

    float Total() override;
    float Process() override { return process * Total(); }
    bool IsResolved() override { return isResolved; }
    bool IsDone() override { return isDone; }
    void Start() override;
    std::shared_ptr<const std::vector<uint8_t>> Data() override;
    // The bytes, handed over: the step keeps none (Data is null afterwards). No copy is
    // made unless someone else still holds them.
    std::vector<uint8_t> TakeData();

    // Downloads of more bytes than this stream into their file off the main thread.
    static inline uint64_t StreamAbove = 2u << 20;

    const std::string& Name() const noexcept { return name; }
    ResSourceType ResType() const noexcept { return resType; }
    const std::optional<Res::ResInfo>& Info() const noexcept { return info; }
    // No source could be found (or the name was refused): the step ends with no data.
    bool Failed() const noexcept { return failed; }

private:
    DownloadResTask(std::string name, std::string resURL, std::string clientPath, Callback callback);
    void Resolve();
    void OnStreamingRecord(const std::optional<std::string>& text);
    void OnServerRecord(const std::optional<std::string>& text);
    void EndResolve();
    void SetTotalFromInfo();
    void LoadWeb();
    void LoadWebIntoFile();
    bool AcceptDownload(uint64_t got, uint32_t crc) const;
    void ForgetCache() const;
    void RecordCache(uint64_t size, uint32_t crc) const;
    void OnDownloaded(const std::shared_ptr<Net::WebRequest>& req, const std::string& part);
    void CheckCached(std::vector<uint8_t> bytes);
    void Finish(std::shared_ptr<std::vector<uint8_t>> bytes);
    std::string StreamingFolderURL() const;

    std::string name;
    std::optional<Res::ResInfo> info;
    std::string resURL;
    std::string clientPath;
    ResSourceType resType = ResSourceType::Unresolved;
    bool isDone = false;
    float total = FLT_MAX;
    float process = 0;
    std::shared_ptr<std::vector<uint8_t>> data;
    Callback callback;
    bool hasTargetCrc = false;
    uint32_t targetCrc = 0;
    bool isResolved = false;
    bool failed = false;
    // A download's bytes wait in the cached copy until first asked for.
    std::string dataFile;
};

}  // namespace Vantor::Kandu::Loading
