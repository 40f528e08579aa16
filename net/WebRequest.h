// The web request facility: one HTTP(S) GET or form POST on libcurl's multi interface,
// or one read of a local file ("file://" path, or "jar:file://" archive "!/" entry)
// through the same interface.
//
// Transfers move only when the multi interface is polled: the request routines poll it
// once per engine frame (PollFrame) and blocking loops poll it themselves (Poll).
// Certificates are validated as libcurl does by default (chain and host name);
// redirects are followed; only http and https are spoken. Main thread only.
//
// A request given a download file (SetDownloadFile) streams its body into that file on
// a thread of its own instead of holding it: the main thread only reads its counters,
// and the CRC-32 of the body is computed as it is written. Such a request holds no body
// in memory, whatever the body's size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vantor::Kandu::Net {

// Form fields in the order they were added, sent as
// application/x-www-form-urlencoded UTF-8 (everything but A-Z a-z 0-9 - . _ ~ escaped).
class WWWForm {
public:
    void AddField(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
    const std::vector<std::pair<std::string, std::string>>& Fields() const noexcept { return fields_; }
    // The first value under name.
    std::optional<std::string> Get(std::string_view name) const;
    // The encoded body.
    std::string Data() const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

enum class WebRequestResult : int32_t { InProgress = 0, Success = 1, ConnectionError = 2, ProtocolError = 3, DataProcessingError = 4 };

class WebRequest {
public:
    static std::shared_ptr<WebRequest> Get(std::string url);
    static std::shared_ptr<WebRequest> Post(std::string url, const WWWForm& form);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Before SendWebRequest, for "http" addresses: the body goes into `path` (replaced
    // when it exists; a new file each attempt), written on a thread of its own. The
    // file is left as it stands when the request ends (complete after success); the
    // caller renames or removes it.
    void SetDownloadFile(std::string path) { downloadFile_ = std::move(path); }
    const std::string& downloadFile() const noexcept { return downloadFile_; }
    // The CRC-32 of the body written to the download file; valid once done.
    uint32_t bodyCrc32() const noexcept { return bodyCrc_; }
    // A download into a file still waiting for a connection to its host (all in use).
    bool queued() const noexcept;

    // Starts the transfer (a local file is read here and is done at once).
    void SendWebRequest();
    const std::string& url() const noexcept { return url_; }
    bool isPost() const noexcept { return post_; }
    const std::string& uploadData() const noexcept { return body_; }

    bool isDone() const noexcept { return result_ != WebRequestResult::InProgress; }
    WebRequestResult result() const noexcept { return result_; }
    // Why it failed: libcurl's message, the status line of an HTTP error, or the file error.
    const std::string& error() const noexcept { return error_; }
    // HTTP status (0 for local files and before the headers).
    int64_t responseCode() const noexcept { return status_; }
    // 0 to 1. Below 1 until the transfer is done; a body of unknown length still rises
    // (1 - 2^(-MiB received)).
    float downloadProgress() const noexcept;
    // Body bytes received so far (held, or written to the download file).
    uint64_t downloadedBytes() const noexcept;

    const std::vector<uint8_t>& data() const noexcept { return data_; }
    std::vector<uint8_t> TakeData() noexcept { return std::move(data_); }
    // The body as text: UTF-8, with a byte-order mark dropped and invalid bytes as U+FFFD.
    std::string text() const;

    // Stops the transfer and frees it; the request then reads as a connection error
    // when it had not finished.
    void Dispose() noexcept;

    // Moves every transfer on; at most once per engine frame.
    static void PollFrame();
    // Moves every transfer on now.
    static void Poll();
    // Transfers started and not yet finished.
    static size_t ActiveCount() noexcept;

    struct Transfer;  // the libcurl side
    struct FileJob;   // a download into a file, on its own thread

private:
    WebRequest(std::string url, bool post, std::string body);
    void ReadLocalFile();
    void StartFileJob();
    void AdoptFileJob();
    void Finish(WebRequestResult r, std::string error);
    friend struct Transfer;
    friend struct MultiState;

    std::string url_;
    bool post_;
    std::string body_;
    std::unique_ptr<Transfer> transfer_;
    WebRequestResult result_ = WebRequestResult::InProgress;
    bool sent_ = false;
    std::string error_;
    int64_t status_ = 0;
    int64_t expected_ = -1;
    std::vector<uint8_t> data_;
    std::string downloadFile_;
    std::shared_ptr<FileJob> job_;
    uint32_t bodyCrc_ = 0;
    uint64_t fileBytes_ = 0;
};

}  // namespace Vantor::Kandu::Net
