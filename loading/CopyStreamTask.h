// A loading step that copies a packaged file into the data folder (with its version
// record beside it, as name + ".ver") unless the data folder already holds a copy of the
// same or a later version time. Weighs the file's size in bytes; gives no data.
#pragma once

#include <memory>
#include <optional>

#include "core/ILoadingTask.h"
#include "loading/ResInfo.h"

namespace Vantor::Kandu::Loading {

class CopyStreamTask : public ILoadingTask, public std::enable_shared_from_this<CopyStreamTask> {
public:
    // An empty task, done when started.
    CopyStreamTask() = default;
    // Compares the data folder's version record with `info`; done at once when the data
    // folder's copy (present, of its record's size) is as recent.
    explicit CopyStreamTask(Res::ResInfo info);

    float Total() override { return total; }
    float Process() override { return isDone ? total : process; }
    bool IsResolved() override { return true; }
    bool IsDone() override { return isDone; }
    // Loads the packaged file; bytes that match the record are written to the data folder.
    void Start() override;
    std::shared_ptr<const std::vector<uint8_t>> Data() override { return nullptr; }

    const std::optional<Res::ResInfo>& Info() const noexcept { return info; }

private:
    std::optional<Res::ResInfo> info;
    bool isDone = false;
    float total = 0;
    float process = 0;
};

}  // namespace Vantor::Kandu::Loading
