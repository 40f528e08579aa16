/*
 * Drives one web request as a state machine that the owner steps by calling MoveNext until it
 * returns false. Free starts an attempt and Download polls and watches it; a failure goes through
 * Error, which either waits in Reconnect before going back to Free or ends the routine with a null
 * callback. Success passes through Done, which hands over the request, and the End step then
 * disposes it and drops both callbacks.
 */
#include "net/WebRequestWrapper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "lite/Log.h"
#include "lite/Settings.h"

namespace Vantor::Kandu::Res::Load {

using Net::WebRequest;
using Net::WebRequestResult;
using Vantor::Sys::Log;

namespace {
// Rounds to the nearest millisecond, so 2000 at a scale of 0.001 gives 2, while at 0.0001 it gives
// 0 and the wait vanishes.
int64_t Scaled(int64_t ms) {
    const double scale = Net::Settings::Current()->TimeScale;
    return static_cast<int64_t>(std::llround(static_cast<double>(ms) * scale));
}
}  // namespace

int64_t MonotonicMs() noexcept {
    using namespace std::chrono;
    // A steady clock keeps the waits right when the system time is changed; only differences
    // between readings mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t WebRequestWrapper::ScaledRetryInterval() { return Scaled(RetryInterval); }
int64_t WebRequestWrapper::ScaledRequestTimeout() { return Scaled(RequestTimeout); }
int64_t WebRequestWrapper::ScaledRequestDeadline() {
    // With a limit of 0, the first Download step would fail any attempt not yet finished.
    return std::max<int64_t>(1, Scaled(Net::Settings::Current()->RequestDeadline));
}

WebRequestWrapper::WebRequestWrapper(std::string url, std::shared_ptr<Net::WWWForm> form, Callback callback,
                                     ProgressHandler handler)
    : url_(std::move(url)), form_(std::move(form)), callback_(std::move(callback)), handler_(std::move(handler)) {}

WebRequestWrapper::~WebRequestWrapper() { Release(); }

bool WebRequestWrapper::Retries() const { return url_.starts_with("http"); }

void WebRequestWrapper::Release() {
    if (request_) {
        // Disposing explicitly stops the transfer even if someone else still holds the shared
        // pointer.
        request_->Dispose();
        request_.reset();
    }
}

void WebRequestWrapper::StartAttempt() {
    Release();
    if (Log::DebugEnabled()) {
        if (!form_) {
            Log::Debug("[URL]" + url_);
        } else {
            std::string data = form_->Data();
            bool binary = false;
            for (unsigned char c : data)
                if (c > 127) { binary = true; break; }
            Log::Debug("[WebRequest] " + url_ + ", Data : " + (binary ? std::to_string(data.size()) + " bytes" : data));
        }
    }
    request_ = form_ ? WebRequest::Post(url_, *form_) : WebRequest::Get(url_);
    if (!downloadFile_.empty()) request_->SetDownloadFile(downloadFile_);
    request_->SendWebRequest();
    // Progress starts again from 0 with each attempt. Keeping an earlier 0.6 would make the new
    // attempt look stalled until it passed that mark.
    lastRate_ = 0;
    lastTime_ = MonotonicMs();
    attemptStart_ = lastTime_;
    timeout_ = ScaledRequestTimeout();
    deadline_ = ScaledRequestDeadline();
}

bool WebRequestWrapper::MoveNext() {
    switch (state_) {
    case StateType::Free:
        StartAttempt();
        state_ = StateType::Download;
        return true;

    case StateType::Download: {
        if (!request_) {
            state_ = StateType::Free;
            return true;
        }
        // PollFrame acts at most once per engine frame, so a loop that blocks the frame has to use
        // Poll.
        if (pollEveryStep_) WebRequest::Poll();
        else WebRequest::PollFrame();
        const WebRequestResult r = request_->result();
        if (r == WebRequestResult::ConnectionError || r == WebRequestResult::ProtocolError ||
            r == WebRequestResult::DataProcessingError) {
            Log::Error((Retries() ? "Request Error : " : "Miss resource : ") + url_ + "\n" + request_->error());
            state_ = StateType::Error;
            return true;
        }
        // Checked ahead of the time limits, so a transfer that finished late still counts as a
        // success.
        if (request_->isDone()) {
            state_ = StateType::Done;
            return true;
        }
        const int64_t now = MonotonicMs();
        // The overall limit comes before progress, which a trickle would always show.
        if (now - attemptStart_ >= deadline_) {
            Log::Error("KanduWebRequest request deadline passed : " + url_ + " (" + std::to_string(deadline_) + " ms)");
            state_ = StateType::Error;
            return true;
        }
        // Waiting its turn for a connection is no stall.
        if (request_->queued()) {
            // Only the stall clock is moved on; time spent queued still counts toward the deadline
            // above.
            lastTime_ = now;
            return true;
        }
        const float rate = request_->downloadProgress();
        if (rate > lastRate_) {
            lastRate_ = rate;
            lastTime_ = now;
            if (handler_) handler_(rate);
            return true;
        }
        // At scale 1, progress last seen rising at 1,000 ms fails the attempt from 31,000 ms on.
        if (now - lastTime_ >= timeout_) {
            Log::Error("KanduWebRequest request timeout : " + url_);
            state_ = StateType::Error;
        }
        return true;
    }

    case StateType::Error:
        ++connectCount_;
        // Counts failures: after the first and second (1 and 2 < 3) an http address retries, and
        // the third ends it.
        if (connectCount_ < RetryTimes && Retries()) {
            Release();
            reconnectTime_ = MonotonicMs() + ScaledRetryInterval();
            state_ = StateType::Reconnect;
        } else {
            state_ = StateType::End;
            if (handler_) handler_(0.0f);
            if (callback_) callback_(nullptr);
        }
        return true;

    case StateType::Reconnect:
        if (MonotonicMs() >= reconnectTime_) state_ = StateType::Free;
        return true;

    case StateType::Done: {
        const WebRequestResult r = request_ ? request_->result() : WebRequestResult::ConnectionError;
        if (r == WebRequestResult::ProtocolError || r == WebRequestResult::ConnectionError) {
            Log::Error("Request Error : " + url_ + "\n" + (request_ ? request_->error() : std::string()));
            state_ = StateType::Error;
            return true;
        }
        state_ = StateType::End;
        if (handler_) handler_(1.0f);
        if (callback_) callback_(request_);
        return true;
    }

    case StateType::End:
        // Left until the step after the callback, which needs the request alive. Clearing the
        // functions also frees whatever they captured.
        Release();
        callback_ = nullptr;
        handler_ = nullptr;
        return false;
    }
    return false;
}

void WebRequestWrapper::RunToEnd() {
    pollEveryStep_ = true;
    while (MoveNext()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace Vantor::Kandu::Res::Load
