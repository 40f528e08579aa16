#include "lite/DataPersistManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "lite/Exception.h"
#include "lite/Log.h"
#include "lite/PersistUtils.h"
#include "lite/FileIO.h"
#include "lite/SystemClock.h"
#include "lite/TextFilesSource.h"

namespace Vantor::Persist {

using Vantor::Sys::Log;
using Vantor::Utils::PersistUtils;

namespace {

struct State {
    std::mutex lock;  // the queue's lock: queuing, taking and the thread's final step hold it
    std::deque<std::shared_ptr<IPersistTask>> buffer;
    std::atomic<bool> runing{false};
    std::atomic<int64_t> queued{0};
    std::atomic<int64_t> failures{0};
    std::thread thread;           // the thread of the latest burst
    bool exiting = false;         // the process is ending: run tasks on the caller's thread
    bool exitHookAdded = false;
};

// Never destroyed: the save thread may still use it while the process ends. The log is
// set up first, so that it outlives the drain at exit.
State& S() {
    static State* s = [] {
        (void)Log::Providers();
        return new State;
    }();
    return *s;
}

bool SameFile(const IPersistTask& a, const IPersistTask& b) {
    return a.Name() == b.Name() && a.Directory() == b.Directory();
}

// Under the lock. The tasks a run collapses are handed to `dropped`, to be freed after
// the lock is released.
std::shared_ptr<IPersistTask> TakeLocked(State& s, std::vector<std::shared_ptr<IPersistTask>>& dropped) {
    if (s.buffer.empty()) return nullptr;
    auto task = std::move(s.buffer.front());
    s.buffer.pop_front();
    while (!s.buffer.empty() && SameFile(*s.buffer.front(), *task)) {
        dropped.push_back(std::move(task));
        task = std::move(s.buffer.front());
        s.buffer.pop_front();
    }
    s.queued.store(static_cast<int64_t>(s.buffer.size()));
    return task;
}

void RunGuarded(IPersistTask& task) {
    try {
        task.Execute();
    } catch (...) {
        auto ex = Vantor::Sys::Exception::FromCurrent();
        Log::Error("Save data error, name=" + std::string(task.Name()) + ", message=" + ex->Message(), ex);
        DataPersistManager::ReportFailure();
    }
}

void SaveThread() {
    State& s = S();
    const int32_t id = Vantor::Sys::CurrentThreadId();
    if (Log::DebugEnabled()) Log::Debug("Save thread <" + std::to_string(id) + "> start");
    std::vector<std::shared_ptr<IPersistTask>> dropped;
    for (;;) {
        std::shared_ptr<IPersistTask> task;
        {
            std::lock_guard<std::mutex> g(s.lock);
            task = TakeLocked(s, dropped);
            if (!task) {
                s.runing.store(false);
                break;
            }
        }
        dropped.clear();
        RunGuarded(*task);
    }
    if (Log::DebugEnabled()) Log::Debug("Save thread <" + std::to_string(id) + "> end");
}

// Runs what is queued on the calling thread (when no thread could be started).
void DrainHere() {
    State& s = S();
    std::vector<std::shared_ptr<IPersistTask>> dropped;
    for (;;) {
        std::shared_ptr<IPersistTask> task;
        {
            std::lock_guard<std::mutex> g(s.lock);
            task = TakeLocked(s, dropped);
        }
        dropped.clear();
        if (!task) return;
        RunGuarded(*task);
    }
}

// At exit: wait for every save thread, including those started by tasks queued meanwhile.
void DrainAtExit() {
    State& s = S();
    for (;;) {
        std::thread t;
        {
            std::lock_guard<std::mutex> g(s.lock);
            t = std::move(s.thread);
            if (!t.joinable()) {
                s.exiting = true;
                break;
            }
        }
        t.join();
    }
    DrainHere();
}

}  // namespace

void DataPersistManager::Append(std::shared_ptr<IPersistTask> task) {
    if (!task) return;
    State& s = S();
    std::thread previous;
    std::shared_ptr<IPersistTask> replaced;  // freed after the lock is released
    bool runHere = false;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.exiting) {
            runHere = true;
        } else if (!s.runing.load()) {
            // Runing goes up before the task is counted, so IsCompleted never sees a queued
            // task with no thread.
            s.runing.store(true);
            previous = std::move(s.thread);  // the last burst's thread, ended or ending
            try {
                s.thread = std::thread(SaveThread);
            } catch (...) {
                s.runing.store(false);
                runHere = true;
                Log::ErrorCurrent("Save thread start error");
            }
            if (!s.exitHookAdded && !runHere) {
                s.exitHookAdded = true;
                std::atexit(DrainAtExit);
            }
        }
        // A task for the same file as the queue's last one would be collapsed with it when
        // taken; replace it now, so that a key saved on every frame keeps one task queued.
        if (!s.buffer.empty() && SameFile(*s.buffer.back(), *task)) {
            replaced = std::move(s.buffer.back());
            s.buffer.back() = std::move(task);
        } else {
            s.buffer.push_back(std::move(task));
        }
        s.queued.store(static_cast<int64_t>(s.buffer.size()));
    }
    if (previous.joinable()) previous.join();
    if (runHere) DrainHere();
}

std::shared_ptr<IPersistTask> DataPersistManager::First() {
    State& s = S();
    std::vector<std::shared_ptr<IPersistTask>> dropped;
    std::lock_guard<std::mutex> g(s.lock);
    return TakeLocked(s, dropped);
}

bool DataPersistManager::Runing() noexcept { return S().runing.load(); }

bool DataPersistManager::IsCompleted() noexcept {
    State& s = S();
    // Runing first: while it is false no task can be counted (Append raises it first).
    if (s.runing.load()) return false;
    return s.queued.load() == 0;
}

int64_t DataPersistManager::FailureCount() noexcept { return S().failures.load(); }

void DataPersistManager::ReportFailure() noexcept { S().failures.fetch_add(1); }

// ---- tasks

using Vantor::Utils::FileIO::Combine;

TextDataSaveTask::TextDataSaveTask(std::string path, std::string name, std::optional<std::string> text,
                                   std::vector<uint8_t> key)
    : path_(std::make_shared<const std::string>(std::move(path))),
      name_(std::move(name)),
      text_(text ? std::move(*text) : std::string()),
      key_(std::make_shared<const std::vector<uint8_t>>(std::move(key))) {}

TextDataSaveTask::TextDataSaveTask(std::shared_ptr<const std::string> path, std::string name, std::string text,
                                   std::shared_ptr<const std::vector<uint8_t>> key)
    : path_(path ? std::move(path) : std::make_shared<const std::string>()),
      name_(std::move(name)),
      text_(std::move(text)),
      key_(key ? std::move(key) : std::make_shared<const std::vector<uint8_t>>()) {}

void TextDataSaveTask::Execute() {
    const std::string full = Combine(*path_, name_);
    try {
        if (!PersistUtils::IsValidName(name_))
            throw Vantor::Sys::ArgumentException("Invalid data name : " + PersistUtils::NameForLog(name_));
        auto image = PersistUtils::WriteData(name_, text_, *key_);
        if (!image) throw Vantor::Sys::IOException("Cannot build the data of " + full);
        if (Log::DebugEnabled()) Log::Debug("(" + std::to_string(image->size()) + " bytes) -> " + full);
        PersistUtils::ReplaceFile(*path_, name_, *image);
    } catch (...) {
        auto ex = Vantor::Sys::Exception::FromCurrent();
        Log::Error("Save data file error : " + ex->Message(), ex);
        DataPersistManager::ReportFailure();
    }
}

TextFileDeleteTask::TextFileDeleteTask(const Source::TextFilesSource& source, std::string name)
    : path_(source.SharedSavePath()), name_(std::move(name)) {}

TextFileDeleteTask::TextFileDeleteTask(std::shared_ptr<const std::string> path, std::string name)
    : path_(path ? std::move(path) : std::make_shared<const std::string>()), name_(std::move(name)) {}

void TextFileDeleteTask::Execute() {
    const std::string full = Combine(*path_, name_);
    if (!PersistUtils::IsValidName(name_)) {
        Log::Error("Delete save data error : " + PersistUtils::NameForLog(full),
                   Vantor::Sys::ArgumentException("Invalid data name : " + PersistUtils::NameForLog(name_)));
        DataPersistManager::ReportFailure();
        return;
    }
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;  // no such file
    if (Log::DebugEnabled()) Log::Debug("X -> " + full);
    if (::unlink(full.c_str()) != 0 && errno != ENOENT) {
        Log::Error("Delete save data error : " + full,
                   Vantor::Sys::IOException(std::string("Cannot delete '") + full + "' : " + std::strerror(errno)));
        DataPersistManager::ReportFailure();
    }
}

}  // namespace Vantor::Persist
