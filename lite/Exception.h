// The one error type of the system: a message, the stack text captured where it
// was raised, an optional inner error and a data table.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vantor::Sys {

class Exception : public std::exception {
public:
    explicit Exception(std::string message, std::shared_ptr<const Exception> inner = nullptr);
    Exception(std::string kind, std::string message, std::shared_ptr<const Exception> inner);
    ~Exception() override;
    Exception(const Exception&);
    Exception& operator=(const Exception&);

    // The kind of error, as "ArgumentException" or a script's "System.NullReferenceException".
    const std::string& Kind() const noexcept { return kind_; }
    const std::string& Message() const noexcept { return message_; }
    // Stack text of the place where the error was made, one frame a line.
    const std::string& StackTrace() const;
    // Replaces the captured stack text (errors that arrive from the script runtime bring their own).
    void SetStackTrace(std::string trace);
    const std::shared_ptr<const Exception>& InnerException() const noexcept { return inner_; }
    // The innermost error of the inner chain; this error when it has none.
    const Exception& GetBaseException() const noexcept;
    // Kind, message and stack trace together; an inner error follows after " ---> ".
    std::string ToString() const;
    std::map<std::string, std::string>& Data() noexcept { return data_; }
    const std::map<std::string, std::string>& Data() const noexcept { return data_; }
    const char* what() const noexcept override { return message_.c_str(); }

    virtual std::shared_ptr<const Exception> Clone() const { return std::make_shared<Exception>(*this); }

    // The error behind an exception pointer: a copy of ours, or a wrapped standard or unknown error.
    static std::shared_ptr<const Exception> From(std::exception_ptr ep);
    // The exception being handled (call inside a catch block).
    static std::shared_ptr<const Exception> FromCurrent() { return From(std::current_exception()); }

private:
    std::string kind_;
    std::string message_;
    std::shared_ptr<const Exception> inner_;
    std::map<std::string, std::string> data_;
    std::vector<void*> frames_;
    mutable std::string trace_;
    mutable bool traceReady_ = false;
};

#define VANTOR_DECLARE_EXCEPTION(Name, Base)                                                        \
    class Name : public Base {                                                                      \
    public:                                                                                         \
        explicit Name(std::string message, std::shared_ptr<const ::Vantor::Sys::Exception> inner = nullptr) \
            : Base(#Name, std::move(message), std::move(inner)) {}                                  \
        Name(std::string kind, std::string message, std::shared_ptr<const ::Vantor::Sys::Exception> inner) \
            : Base(std::move(kind), std::move(message), std::move(inner)) {}                        \
        std::shared_ptr<const ::Vantor::Sys::Exception> Clone() const override {                   \
            return std::make_shared<Name>(*this);                                                   \
        }                                                                                           \
    }

VANTOR_DECLARE_EXCEPTION(ArgumentException, Exception);
VANTOR_DECLARE_EXCEPTION(ArgumentNullException, ArgumentException);
VANTOR_DECLARE_EXCEPTION(ArgumentOutOfRangeException, ArgumentException);
VANTOR_DECLARE_EXCEPTION(IndexOutOfRangeException, Exception);
VANTOR_DECLARE_EXCEPTION(InvalidOperationException, Exception);
VANTOR_DECLARE_EXCEPTION(NotSupportedException, Exception);
VANTOR_DECLARE_EXCEPTION(NotImplementedException, Exception);
VANTOR_DECLARE_EXCEPTION(NullReferenceException, Exception);
VANTOR_DECLARE_EXCEPTION(FormatException, Exception);
VANTOR_DECLARE_EXCEPTION(OverflowException, Exception);
VANTOR_DECLARE_EXCEPTION(IOException, Exception);
VANTOR_DECLARE_EXCEPTION(EndOfStreamException, IOException);
VANTOR_DECLARE_EXCEPTION(FileNotFoundException, IOException);
VANTOR_DECLARE_EXCEPTION(KeyNotFoundException, Exception);

// Current call stack as text, one "at <function>" line per frame, innermost first,
// without the frames of this call and the `skip` frames above it.
std::string CurrentStackTrace(int skip = 0);

}  // namespace Vantor::Sys
