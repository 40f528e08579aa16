/*
 * Runs a web request as a stepwise routine with a stall timeout and retries. W3Request wraps a
 * WebRequest that is sent on construction; W3Wrapper makes a new one for each attempt and moves
 * one state further per MoveNext. An attempt goes from Free to Download, then to Done or Error;
 * Error leads back to Free through Reconnect or gives up in End. The routine must be stepped until
 * MoveNext returns false, because the final step frees the request and the callbacks.
 */
#include "net/W3Wrapper.h"

#include <chrono>
#include <thread>

#include "lite/Log.h"
#include "net/WebRequestWrapper.h"

namespace Vantor::Kandu::Net {

// The request is built from url_, not from the moved-out parameter, which relies on url_ being
// declared before request_.
W3Request::W3Request(std::string url, const WWWForm* form)
    : url_(std::move(url)), request_(form ? WebRequest::Post(url_, *form) : WebRequest::Get(url_)) {
    // For a file: or jar: address the read is complete when this returns, so isDone() is already
    // true.
    request_->SendWebRequest();
}

W3Request::~W3Request() { Dispose(); }

bool W3Request::isDone() const noexcept { return request_->isDone(); }

float W3Request::progress() const noexcept { return request_->isDone() ? 1.0f : request_->downloadProgress(); }

const std::string& W3Request::error() const noexcept {
    // Lets the function return a reference while there is no error to refer to.
    static const std::string none;
    const WebRequestResult r = request_->result();
    if (r == WebRequestResult::InProgress || r == WebRequestResult::Success) return none;
    return request_->error();
}

const std::vector<uint8_t>& W3Request::bytes() const noexcept { return request_->data(); }

std::string W3Request::text() const { return request_->text(); }

void W3Request::Dispose() noexcept { request_->Dispose(); }

}  // namespace Vantor::Kandu::Net

namespace Vantor::Kandu::Res::Load {

using Vantor::Sys::Log;

W3Wrapper::W3Wrapper(std::string url, std::shared_ptr<Net::WWWForm> form, Callback callback, ProgressHandler handler)
    : url_(std::move(url)), form_(std::move(form)), callback_(std::move(callback)), handler_(std::move(handler)) {}

W3Wrapper::~W3Wrapper() { Release(); }

void W3Wrapper::Release() {
    if (www_) {
        www_->Dispose();
        www_.reset();
    }
}

void W3Wrapper::StartAttempt() {
    Release();
    // The form's encoded fields go into the log along with the address.
    if (Log::DebugEnabled()) Log::Debug("[URL]" + url_ + (form_ ? ", Data : " + form_->Data() : std::string()));
    www_ = std::make_shared<Net::W3Request>(url_, form_.get());
    lastRate_ = 0;
    lastTime_ = MonotonicMs();
    // The same scaled waits as the current request routine.
    timeout_ = WebRequestWrapper::ScaledRequestTimeout();
}

bool W3Wrapper::MoveNext() {
    switch (state_) {
    case StateType::Free:
        StartAttempt();
        state_ = StateType::Download;
        return true;

    case StateType::Download: {
        // With no request to watch, the routine starts a new attempt.
        if (!www_) {
            state_ = StateType::Free;
            return true;
        }
        // PollFrame does nothing a second time within one frame number, so a loop that blocks the
        // thread has to poll at each step instead.
        if (pollEveryStep_) Net::WebRequest::Poll();
        else Net::WebRequest::PollFrame();
        if (www_->isDone()) {
            state_ = StateType::Done;
            return true;
        }
        const int64_t now = MonotonicMs();
        const float rate = www_->progress();
        // The timer restarts whenever progress grows, so it measures a stall and not the whole
        // download: with timeout_ at 30000, data arriving at 29 s and again at 58 s keeps the
        // attempt alive.
        if (rate > lastRate_) {
            lastRate_ = rate;
            lastTime_ = now;
            if (handler_) handler_(rate);
            return true;
        }
        if (now - lastTime_ >= timeout_) {
            Log::Error("WWW request timeout : " + url_);
            state_ = StateType::Error;
        }
        return true;
    }

    case StateType::Error:
        ++connectCount_;
        // With RetryTimes at 3, the first and second failures lead to another attempt and the
        // third gives up, three attempts in all. An address that does not start with "http" gives
        // up at its first failure.
        if (connectCount_ < RetryTimes && Retries()) {
            Release();
            reconnectTime_ = MonotonicMs() + WebRequestWrapper::ScaledRetryInterval();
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

    case StateType::Done:
        if (!www_ || !www_->error().empty()) {
            Log::Error("Request Error : " + url_ + "\n" + (www_ ? www_->error() : std::string()));
            state_ = StateType::Error;
            return true;
        }
        state_ = StateType::End;
        if (handler_) handler_(1.0f);
        // The request is handed over while still held here; the next step disposes of it.
        if (callback_) callback_(www_);
        return true;

    case StateType::End:
        Release();
        // Dropping the functions also releases whatever they captured, even if the routine object
        // itself is kept.
        callback_ = nullptr;
        handler_ = nullptr;
        return false;
    }
    return false;
}

void W3Wrapper::RunToEnd() {
    pollEveryStep_ = true;
    while (MoveNext()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace Vantor::Kandu::Res::Load
