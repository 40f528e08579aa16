// The legacy twin of WebRequestWrapper: the same states, attempts and waits over the
// legacy request object, which is started when it is made and reports every failure
// (connection, HTTP status, file) as one error text once it is done. Its download step
// knows only done, progress and the stall; a finished request with an error text fails
// the attempt. Nothing in the host uses it; it stays for scripts and tools that expect
// the legacy object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Routine.h"
#include "net/WebRequest.h"

namespace Vantor::Kandu::Net {

// The legacy request object: a GET, or a POST of the form when one is given.
class W3Request {
public:
    W3Request(std::string url, const WWWForm* form);
    ~W3Request();
    W3Request(const W3Request&) = delete;
    W3Request& operator=(const W3Request&) = delete;

    const std::string& url() const noexcept { return url_; }
    // Finished, well or not.
    bool isDone() const noexcept;
    float progress() const noexcept;
    // Empty unless it failed: the transfer's error text or the HTTP status line.
    const std::string& error() const noexcept;
    const std::vector<uint8_t>& bytes() const noexcept;
    // The body as UTF-8 text (a byte-order mark dropped).
    std::string text() const;
    // Stops the transfer.
    void Dispose() noexcept;

private:
    std::string url_;
    std::shared_ptr<WebRequest> request_;
};

}  // namespace Vantor::Kandu::Net

namespace Vantor::Kandu::Res::Load {

class W3Wrapper final : public Engine::IEnumerator {
public:
    enum class StateType : int32_t { Free = 0, Download = 1, Error = 2, Reconnect = 3, Done = 4, End = 5 };
    using Callback = std::function<void(const std::shared_ptr<Net::W3Request>&)>;
    using ProgressHandler = std::function<void(float)>;

    // Its own copies of the three settings, with the same values (the waits scaled like
    // WebRequestWrapper's).
    static constexpr int32_t RetryTimes = 3;
    static constexpr int64_t RetryInterval = 2000;
    static constexpr int64_t RequestTimeout = 30000;

    W3Wrapper(std::string url, std::shared_ptr<Net::WWWForm> form, Callback callback, ProgressHandler handler = nullptr);
    ~W3Wrapper() override;

    bool MoveNext() override;
    // Steps the routine on this thread until it ends, sleeping 10 ms after each step.
    void RunToEnd();

    const std::string& url() const noexcept { return url_; }
    StateType state() const noexcept { return state_; }
    int32_t connectCount() const noexcept { return connectCount_; }
    const std::shared_ptr<Net::W3Request>& www() const noexcept { return www_; }

private:
    void StartAttempt();
    void Release();
    bool Retries() const { return url_.starts_with("http"); }

    std::string url_;
    std::shared_ptr<Net::WWWForm> form_;
    Callback callback_;
    ProgressHandler handler_;
    std::shared_ptr<Net::W3Request> www_;
    StateType state_ = StateType::Free;
    int64_t reconnectTime_ = 0;
    int32_t connectCount_ = 0;
    int64_t lastTime_ = 0;
    float lastRate_ = 0;
    int64_t timeout_ = 0;
    bool pollEveryStep_ = false;
};

}  // namespace Vantor::Kandu::Res::Load
