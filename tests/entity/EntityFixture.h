// A fresh engine, core, tween layer and entity registry for each test.
#pragma once

#include <string>
#include <vector>

#include "core/ObjectBus.h"
#include "entity/Coms.h"
#include "entity/GameEntity.h"
#include "platform/Tween.h"
#include "support/EngineFixture.h"

namespace VantorTest {

class EntityFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Vantor::Kandu::Entity::GameEntity::ResetForTests();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        Tween::TweenManager::ResetForTests();
    }
    void TearDown() override {
        Vantor::Kandu::Entity::GameEntity::ResetForTests();
        Tween::TweenManager::ResetForTests();
        EngineFixture::TearDown();
    }
    // Every message of the names, as "name" or "name key=value" lines, in order.
    void Listen(const std::shared_ptr<Vantor::Msg::MsgDispatcher>& d, std::vector<std::string> names) {
        for (auto& n : names)
            d->AddListener(n, Vantor::Msg::MsgHandler([this, n](const Vantor::Msg::MsgDataPtr&) {
                               messages.push_back(n);
                           }));
    }
    std::vector<std::string> messages;
};

}  // namespace VantorTest
