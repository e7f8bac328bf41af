// Helpers of the play-screen tests: the mouse as the window delivers it
// (SDL events through the event pump and the view to the dispatcher), and
// the selection glue the play controller gives the layer and the panel.
#pragma once

#include <SDL.h>

#include "scene_support.h"

#include "game/model/GameModel.h"
#include "game/scene/AircraftNode.h"
#include "game/scene/ControlNode.h"
#include "game/scene/GameLayer.h"
#include "platform/foundation/Invocation.h"
#include "platform/uikit/EventPump.h"

// The left mouse button in a 1024 x 768 window showing the device turned to
// landscape: window (x, 768 - y) is GL point (x, y).
class Mouse {
public:
    explicit Mouse(uikit::TouchReceiver* view) : pump_({}, 1024, 768) { pump_.setTouchReceiver(view); }
    ~Mouse() { pump_.setTouchReceiver(nullptr); }

    void press(float glX, float glY) { send(SDL_MOUSEBUTTONDOWN, glX, glY); }
    void drag(float glX, float glY) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = int(glX);
        e.motion.y = int(768 - glY);
        e.motion.state = SDL_BUTTON_LMASK;
        pump_.handleEvent(e);
    }
    void release(float glX, float glY) { send(SDL_MOUSEBUTTONUP, glX, glY); }
    void click(float glX, float glY) {
        press(glX, glY);
        release(glX, glY);
    }

private:
    void send(Uint32 type, float glX, float glY) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = int(glX);
        e.button.y = int(768 - glY);
        pump_.handleEvent(e);
    }
    uikit::EventPump pump_;
};

// What the play controller does with the layer's invocations and the panel:
// select marks the node and tells the panel, deselect clears both; step
// runs the panel's command-set update with the deselect invocation.
class PlayGlue : public ns::Object {
public:
    bool init(GameLayer* layer, ControlNode* panel, std::shared_ptr<GameModel> model) {
        layer_ = layer;
        panel_ = panel;
        model_ = std::move(model);
        deselectInvocation_ = ns::Invocation::invocationWithTarget(this, NS_SEL(PlayGlue::deselect));
        layer->setSelectInvocation(ns::Invocation::invocationWithTarget(this, NS_SEL(PlayGlue::select), nullptr));
        layer->setDeselectInvocation(deselectInvocation_.get());
        return true;
    }
    void select(ns::Object* object) {
        auto* node = static_cast<AircraftNode*>(object);
        ++selects;
        if (node == selected) return;
        if (selected) selected->setSelected(false);
        selected = node;
        node->setSelected(true);
        panel_->setSelectedAircraft(node->aircraft());
    }
    void deselect() {
        ++deselects;
        if (selected) selected->setSelected(false);
        selected = nullptr;
        panel_->setSelectedAircraft(nullptr);
    }
    void step() { panel_->updateCommands(model_, deselectInvocation_.get()); }
    ns::Invocation* deselectInvocation() const { return deselectInvocation_.get(); }

    AircraftNode* selected = nullptr;  // not retained (the layer keeps it)
    int selects = 0;
    int deselects = 0;

private:
    GameLayer* layer_ = nullptr;     // not retained
    ControlNode* panel_ = nullptr;   // not retained
    std::shared_ptr<GameModel> model_;
    ns::Ref<ns::Invocation> deselectInvocation_;
};
