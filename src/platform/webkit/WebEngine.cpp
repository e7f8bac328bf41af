#include "platform/webkit/WebEngine.h"

#include "platform/foundation/RunLoop.h"

namespace web {

Engine::Engine() : alive_(std::make_shared<int>(0)) {}

Engine::~Engine() = default;

void Engine::post(std::function<void(EngineDelegate&)> call) {
    std::weak_ptr<int> token = alive_;
    ns::RunLoop::main().perform([this, token, call = std::move(call)] {
        if (token.expired() || !delegate_) return;
        call(*delegate_);
    });
}

}  // namespace web
