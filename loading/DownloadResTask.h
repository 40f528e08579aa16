// The versioned load of one resource file: when created it compares the version records
// of the packaged copy, the cached copy and the resource server and chooses the source;
// when started it loads the file from there, caching what the server sends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ILoadingTask.h"
#include "loading/ResInfo.h"

namespace Vantor::Kandu::Loading {

enum class ResSourceType : int32_t { Unresolved = 0, Streaming = 1, Local = 2, Web = 3 };
const char* ToString(ResSourceType t) noexcept;

class DownloadResTask : public ILoadingTask {
public:
    using Callback = std::function<void(std::shared_ptr<const std::vector<uint8_t>>)>;

    DownloadResTask(std::string name, std::string resURL, std::string clientPath, Callback callback = nullptr);
    // Wants the record's checksum: a place that already holds it ends the resolution.
    DownloadResTask(const Res::ResInfo& info, std::string resURL, std::string clientPath, Callback callback = nullptr);
    // The source is given: no resolution.
    DownloadResTask(ResSourceType type, const Res::ResInfo& info, std::string resURL, std::string clientPath,
                    Callback callback = nullptr);

    const std::string& Name() const noexcept;
    ResSourceType SourceType() const noexcept;
    std::shared_ptr<const Res::ResInfo> Info() const noexcept;

    float Total() override;
    float Process() override;
    bool IsResolved() override;
    bool IsDone() override;
    void Start() override;
    std::shared_ptr<const std::vector<uint8_t>> Data() override;

    // A name that may not reach the data folder: empty, absolute, "..", a backslash or NUL.
    static bool IsSafeName(const std::string& name);

    struct State;

private:
    std::shared_ptr<State> st_;
};

}  // namespace Vantor::Kandu::Loading
