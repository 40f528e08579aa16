// A versioned resource package as a loading step. On creation it compares the version
// records of the packaged copy, the copy cached in the data folder (clientPath + name)
// and the resource server (resURL + name + ".ver"), and chooses where to load from; when
// started it loads the file from there, and a file from the server is cached with its
// record. Weighs megabytes (a tenth for local copies).
//
// Every copy is checked against its record (size and CRC-32) before it is handed on: a
// cached copy whose size does not match is not chosen; a local copy that fails the check
// is fetched from the server instead; a download that fails it is dropped. A download is
// written to a temporary name and renamed, and its record written last. A resolution that
// finds no source ends the step as failed: resolved, done once started, with no data.
// Names that are absolute or hold "..", a backslash or NUL are refused. Main thread only.
#pragma once

#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ILoadingTask.h"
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
    std::shared_ptr<const std::vector<uint8_t>> Data() override { return data; }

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
    void Finish(Bytes bytes);
    std::string StreamingFolderURL() const;

    std::string name;
    std::optional<Res::ResInfo> info;
    std::string resURL;
    std::string clientPath;
    ResSourceType resType = ResSourceType::Unresolved;
    bool isDone = false;
    float total = FLT_MAX;
    float process = 0;
    Bytes data;
    Callback callback;
    bool hasTargetCrc = false;
    uint32_t targetCrc = 0;
    bool isResolved = false;
    bool failed = false;
};

}  // namespace Vantor::Kandu::Loading
