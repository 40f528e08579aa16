// Collects log records for assertions; installs itself as the only sink and restores
// the previous sinks when it goes out of scope.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lite/Log.h"

namespace VantorTest {

struct LogRecord {
    Vantor::Sys::LogType type;
    std::string msg;
    std::string exMessage;
    bool hasException;
};

class RecordingAppender : public Vantor::Sys::ILogAppender {
public:
    void Record(Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex) override {
        std::lock_guard<std::mutex> g(lock);
        records.push_back({type, std::string(msg), ex ? ex->Message() : std::string(), ex != nullptr});
    }
    std::vector<LogRecord> Snapshot() {
        std::lock_guard<std::mutex> g(lock);
        return records;
    }
    std::mutex lock;
    std::vector<LogRecord> records;
};

class LogCapture {
public:
    LogCapture() : saved_(Vantor::Sys::Log::Providers()), sink_(std::make_shared<RecordingAppender>()) {
        Vantor::Sys::Log::SetAppender(sink_);
    }
    ~LogCapture() {
        // Back to exactly the sinks there were (no empty entry left in front).
        bool first = true;
        for (auto& s : *saved_) {
            if (first) Vantor::Sys::Log::SetAppender(s);
            else Vantor::Sys::Log::AddAppender(s);
            first = false;
        }
        if (first) Vantor::Sys::Log::SetAppender(nullptr);
        Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::Debug;
    }
    std::vector<LogRecord> Records() { return sink_->Snapshot(); }
    // Messages of the records of one type.
    std::vector<std::string> Messages(Vantor::Sys::LogType type) {
        std::vector<std::string> out;
        for (auto& r : Records()) if (r.type == type) out.push_back(r.msg);
        return out;
    }
    std::vector<std::string> Errors() { return Messages(Vantor::Sys::LogType::Error); }
    bool Contains(const std::string& part) {
        for (auto& r : Records()) if (r.msg.find(part) != std::string::npos) return true;
        return false;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(sink_->lock);
        sink_->records.clear();
    }

private:
    std::shared_ptr<const Vantor::Sys::Log::Appenders> saved_;
    std::shared_ptr<RecordingAppender> sink_;
};

}  // namespace VantorTest
