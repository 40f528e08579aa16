/*
 * Walks the transforms under each root object and logs one error per missing script slot, so an
 * object with three such slots gives three identical lines.
 */
#include "core/DevHelper.h"

#include <vector>

#include "core/KanduExtension.h"
#include "engine/Debug.h"
#include "engine/Player.h"

namespace Vantor::Kandu::Tools {

void DevHelper::CheckMissComponents() {
    for (auto& root : Engine::Player::RootObjects()) {
        std::vector<std::shared_ptr<Engine::Transform>> transforms;
        root->GetComponentsInChildren(transforms);
        for (auto& tf : transforms) checkMissComponents(tf);
    }
}

void DevHelper::checkMissComponents(const std::shared_ptr<Engine::Transform>& tf) {
    // A null transform and a transform without an object are both skipped.
    auto go = tf ? tf->gameObject() : nullptr;
    if (!go) return;
    for (int32_t i = 0; i < go->missingScriptCount(); ++i)
        Engine::Debug::LogError("Miss Componments in [" + KanduExtension::FullName(go) + "]");
}

}  // namespace Vantor::Kandu::Tools
