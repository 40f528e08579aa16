/*
 * Brings one packaged file into the data folder when the constructor finds no recent enough copy
 * there. The constructor decides and sets isDone, and Start does the loading through callbacks
 * that hold only a weak pointer, so a step dropped midway is left alone. isDone marks the end of
 * the attempt, not its success: a refused name or a mismatch sets it too.
 */
#include "loading/CopyStreamTask.h"

#include <filesystem>

#include "lite/Log.h"
#include "loading/ClientFiles.h"
#include "net/ClientUtils.h"
#include "net/StreamingUtils.h"

namespace Vantor::Kandu::Loading {

using Res::ResInfo;
using Utils::ClientUtils;
using Utils::StreamingUtils;
using Vantor::Sys::Log;

// info is declared before total and so is initialized first, which lets total read the size from
// info after i was moved from.
CopyStreamTask::CopyStreamTask(ResInfo i) : info(std::move(i)), total(static_cast<float>(info->size)) {
    if (!ResInfo::IsSafeName(info->name)) {
        Log::Error("Refused resource name : " + info->name);
        isDone = true;
        return;
    }
    std::optional<std::string> text;
    try {
        text = ClientUtils::ReadTextFile(info->name + ".ver");
    } catch (...) {
        Log::ErrorCurrent("Read resource record error : " + info->name + ".ver");
    }
    if (!text || text->empty()) return;
    auto local = ResInfo::Parse(*text);
    if (!local) return;
    if (Log::DebugEnabled())
        Log::Debug("Check stream res, local=" + std::to_string(local->time) + ", stream=" + std::to_string(info->time));
    // A record whose file is missing or cut short does not count as a copy.
    if (local->time >= info->time && HasFileOfSize(info->name, local->size)) isDone = true;
}

void CopyStreamTask::Start() {
    if (isDone) return;
    if (!info) {
        isDone = true;
        return;
    }
    std::weak_ptr<CopyStreamTask> w = weak_from_this();
    StreamingUtils::LoadBytes(info->name, [w](std::optional<std::vector<uint8_t>> bytes) {
        auto self = w.lock();
        if (!self) return;
        if (bytes) {
            const ResInfo& rec = *self->info;
            if (!rec.Matches(*bytes)) {
                Log::Error("Packaged resource " + rec.name + " does not match its record (size " +
                           std::to_string(bytes->size()) + "/" + std::to_string(rec.size) + "), not copied");
            } else {
                // The old record goes first and the new one follows only a successful write, so an
                // interrupted copy leaves no record vouching for it.
                ClientUtils::Delete(rec.name + ".ver");
                if (ClientUtils::WriteFile(rec.name, *bytes)) ClientUtils::WriteTextFile(rec.name + ".ver", rec.ToString());
            }
        }
        self->isDone = true;
    }, [w](float p) {
        if (auto self = w.lock()) self->process = self->total * p;
    });
}

}  // namespace Vantor::Kandu::Loading
