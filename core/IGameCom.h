// The component interface of the entity model; scripts implement it too (through its adaptor).
#pragma once

#include <memory>

namespace Vantor::Kandu::Entity {

class GameEntity;

class IGameCom {
public:
    virtual ~IGameCom() = default;
    virtual void OnInit(const std::shared_ptr<GameEntity>& entity) = 0;
    virtual void OnDestroy() = 0;
};

}  // namespace Vantor::Kandu::Entity
