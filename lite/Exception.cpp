/*
 * Keeps the call stack of an error as raw addresses when it is built and turns them into text on
 * the first StackTrace call, because looking up symbols costs far more than walking the stack. The
 * text then stays in the object, and ToString joins it with the text of the inner errors. From
 * turns a caught exception into a shared error that another can hold as its inner one.
 */
#include "lite/Exception.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>

namespace Vantor::Sys {

namespace {

constexpr int kMaxFrames = 48;

std::vector<void*> CaptureFrames(int skip) {
    void* buf[kMaxFrames];
    int n = ::backtrace(buf, kMaxFrames);
    std::vector<void*> frames;
    // With 10 frames and a skip of 2, entries 2 to 9 remain; a skip of 10 or more leaves the list
    // empty.
    if (n > skip) frames.assign(buf + skip, buf + n);
    return frames;
}

// "binary(mangled+0x1f) [0x...]" -> demangled function, or the raw text when there is no symbol.
std::string FrameName(const char* sym) {
    const char* open = std::strchr(sym, '(');
    const char* plus = open ? std::strchr(open, '+') : nullptr;
    if (open && plus && plus > open + 1) {
        std::string mangled(open + 1, plus);
        int status = 0;
        char* dem = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        std::string name = (status == 0 && dem) ? std::string(dem) : mangled;
        std::free(dem);
        return name;
    }
    return sym;
}

std::string Symbolize(const std::vector<void*>& frames) {
    if (frames.empty()) return {};
    char** syms = ::backtrace_symbols(frames.data(), static_cast<int>(frames.size()));
    std::string out;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i) out += '\n';
        out += "   at ";
        out += syms ? FrameName(syms[i]) : std::string("?");
    }
    // backtrace_symbols returns one malloc block that holds the strings too, so a single free
    // releases them all.
    std::free(syms);
    return out;
}

}  // namespace

Exception::Exception(std::string message, std::shared_ptr<const Exception> inner)
    : Exception("Exception", std::move(message), std::move(inner)) {}

Exception::Exception(std::string kind, std::string message, std::shared_ptr<const Exception> inner)
    : kind_(std::move(kind)), message_(std::move(message)), inner_(std::move(inner)), frames_(CaptureFrames(2)) {}

Exception::~Exception() = default;
Exception::Exception(const Exception&) = default;
Exception& Exception::operator=(const Exception&) = default;

const std::string& Exception::StackTrace() const {
    // A flag, not an empty string, marks the work as done, since a trace may itself be empty.
    if (!traceReady_) {
        trace_ = Symbolize(frames_);
        traceReady_ = true;
    }
    return trace_;
}

void Exception::SetStackTrace(std::string trace) {
    trace_ = std::move(trace);
    traceReady_ = true;
    frames_.clear();
}

const Exception& Exception::GetBaseException() const noexcept {
    const Exception* e = this;
    while (e->inner_) e = e->inner_.get();
    return *e;
}

std::string Exception::ToString() const {
    std::string s = kind_ + ": " + message_;
    if (inner_) s += " ---> " + inner_->ToString() + "\n   --- End of inner exception stack trace ---";
    const std::string& st = StackTrace();
    if (!st.empty()) s += "\n" + st;
    return s;
}

std::shared_ptr<const Exception> Exception::From(std::exception_ptr ep) {
    if (!ep) return nullptr;
    try {
        // Rethrowing lets the handlers sort by type. Ours comes first because it derives from
        // std::exception, and Clone keeps the derived class.
        std::rethrow_exception(ep);
    } catch (const Exception& e) {
        return e.Clone();
    } catch (const std::exception& e) {
        return std::make_shared<Exception>(std::string("std::exception"), e.what(), nullptr);
    } catch (...) {
        return std::make_shared<Exception>(std::string("Exception"), "unknown error", nullptr);
    }
}

// The 2 drops the frames of CaptureFrames and of this function.
std::string CurrentStackTrace(int skip) { return Symbolize(CaptureFrames(skip + 2)); }

}  // namespace Vantor::Sys
