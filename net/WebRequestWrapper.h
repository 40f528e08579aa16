// One request as a routine: at most three attempts, 2,000 ms between them, and an
// attempt given up after 30,000 ms without growth of the download progress, or once it
// has run for the RequestDeadline setting (10 minutes by default) however it progresses. Only
// addresses that begin with "http" are tried again; local files get one attempt.
// The finished request (or null after the last failure) goes to the callback, and
// is valid only during that call.
//
// Hand it to VantorEngine::StartCoroutine (stepped once per frame), or run it to its
// end on the calling thread with RunToEnd.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Routine.h"
#include "net/WebRequest.h"

namespace Vantor::Kandu::Res::Load {

class WebRequestWrapper final : public Engine::IEnumerator {
public:
    enum class StateType : int32_t { Free = 0, Download = 1, Error = 2, Reconnect = 3, Done = 4, End = 5 };
    using Callback = std::function<void(const std::shared_ptr<Net::WebRequest>&)>;
    using ProgressHandler = std::function<void(float)>;

    // Attempts in all (not repeats), and the two waits in milliseconds. The waits are
    // scaled by the TimeScale setting (Net::Settings); tests make them short that way.
    static constexpr int32_t RetryTimes = 3;
    static constexpr int64_t RetryInterval = 2000;
    static constexpr int64_t RequestTimeout = 30000;
    static int64_t ScaledRetryInterval();
    static int64_t ScaledRequestTimeout();
    // The RequestDeadline setting, scaled like the waits.
    static int64_t ScaledRequestDeadline();

    // A form makes the request a POST of it (read at each attempt); none makes a GET.
    WebRequestWrapper(std::string url, std::shared_ptr<Net::WWWForm> form, Callback callback,
                      ProgressHandler handler = nullptr);
    ~WebRequestWrapper() override;

    bool MoveNext() override;

    // Every attempt streams its body into this file on a thread of its own (see
    // WebRequest::SetDownloadFile) instead of holding it; the callback's request then
    // gives the byte count and CRC-32 of what the file holds.
    void SetDownloadFile(std::string path) { downloadFile_ = std::move(path); }

    // Steps the routine on this thread until it ends, sleeping 10 ms after each step.
    void RunToEnd();

    const std::string& url() const noexcept { return url_; }
    StateType state() const noexcept { return state_; }
    int32_t connectCount() const noexcept { return connectCount_; }
    const std::shared_ptr<Net::WebRequest>& request() const noexcept { return request_; }

private:
    void StartAttempt();
    void Release();
    bool Retries() const;

    std::string url_;
    std::shared_ptr<Net::WWWForm> form_;
    Callback callback_;
    ProgressHandler handler_;
    std::shared_ptr<Net::WebRequest> request_;
    StateType state_ = StateType::Free;
    int64_t reconnectTime_ = 0;
    int32_t connectCount_ = 0;
    int64_t lastTime_ = 0;
    float lastRate_ = 0;
    int64_t timeout_ = 0;
    int64_t attemptStart_ = 0;
    int64_t deadline_ = 0;
    bool pollEveryStep_ = false;
    std::string downloadFile_;
};

// Milliseconds of a monotonic clock: what the waits and the stall rule read.
int64_t MonotonicMs() noexcept;

}  // namespace Vantor::Kandu::Res::Load
