// The background save queue of the text stores: tasks are queued on the main thread and
// run in order by one save thread, started when work arrives and ending when the queue
// is empty. A run of consecutive tasks for the same file collapses to its last task.
// Queued work always finishes before the process ends normally (exit or return from main).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Persist {

namespace Source {
class TextFilesSource;
}

class IPersistTask {
public:
    virtual ~IPersistTask() = default;
    // The key name of the file the task works on.
    virtual std::string_view Name() const = 0;
    virtual void Execute() = 0;
    // The folder of that file; tasks collapse only when folder and name are equal.
    virtual std::string_view Directory() const { return {}; }
};

class DataPersistManager {
public:
    // Queues a task (null is ignored) and starts a save thread when none runs.
    static void Append(std::shared_ptr<IPersistTask> task);
    // The next task to run, collapsing runs of tasks for the same file; null when the queue is empty.
    static std::shared_ptr<IPersistTask> First();
    // A save thread exists and has not yet ended.
    static bool Runing() noexcept;
    // The queue is empty and no save thread runs.
    static bool IsCompleted() noexcept;
    // Writes and deletes that failed since the process started (each one is logged).
    static int64_t FailureCount() noexcept;
    // Counts one failed write or delete; the tasks call it after logging the failure.
    static void ReportFailure() noexcept;
};

// Writes one store file: the text's image (hash, then the scrambled UTF-8 text), replaced atomically.
class TextDataSaveTask final : public IPersistTask {
public:
    TextDataSaveTask(std::string path, std::string name, std::optional<std::string> text, std::vector<uint8_t> key);
    // Shares the store's path and key (both immutable) instead of copying them.
    TextDataSaveTask(std::shared_ptr<const std::string> path, std::string name, std::string text,
                     std::shared_ptr<const std::vector<uint8_t>> key);

    std::string_view Name() const override { return name_; }
    std::string_view Directory() const override { return *path_; }
    void Execute() override;

private:
    std::shared_ptr<const std::string> path_;
    std::string name_;
    std::string text_;
    std::shared_ptr<const std::vector<uint8_t>> key_;
};

// Deletes one store file, when it exists.
class TextFileDeleteTask final : public IPersistTask {
public:
    TextFileDeleteTask(const Source::TextFilesSource& source, std::string name);
    TextFileDeleteTask(std::shared_ptr<const std::string> path, std::string name);

    std::string_view Name() const override { return name_; }
    std::string_view Directory() const override { return *path_; }
    void Execute() override;

private:
    std::shared_ptr<const std::string> path_;
    std::string name_;
};

}  // namespace Vantor::Persist
