/*
 * Runs one play session of the airport game. It owns the scene nodes (game layer, HUD, control
 * panel) and the GameModel. A repeating step timer advances the model, spawns traffic, resolves
 * crashes and decides bankruptcy, then hands over to the result screen or the menu. HUD buttons,
 * the quit alert, application notifications and peer messages all go through start, pause,
 * scheduleEnd, endGame and quit, and ended_ and endCount_ let each end happen once. In a connected
 * game, pause changes and losses are sent to the peer, and its messages spawn arrivals or end the
 * game. Such games are never saved, while a single-player game is stored for resume when the view
 * goes or the app leaves the foreground.
 */
#include "game/play/GameViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ads/AdWispConfig.h"
#include "ads/AdWispView.h"
#include "engine/actions/CCAnimate.h"
#include "engine/actions/CCInstantAction.h"
#include "engine/actions/CCIntervalAction.h"
#include "engine/base/CCDirector.h"
#include "engine/sprites/CCSprite.h"
#include "engine/view/EAGLView.h"
#include "game/level/Airport.h"
#include "game/level/LevelBundle.h"
#include "game/level/LevelList.h"
#include "game/level/Runway.h"
#include "game/level/TrafficModel.h"
#include "game/level/Trail.h"
#include "game/link/PeerMessage.h"
#include "game/model/Aircraft.h"
#include "game/model/EnvironmentObject.h"
#include "game/model/GameModel.h"
#include "game/results/GameOverViewController.h"
#include "game/play/PeerCommands.h"
#include "game/play/PopupView.h"
#include "game/play/Util.h"
#include "game/resume/Serializer.h"
#include "game/scene/AircraftNode.h"
#include "game/scene/Button.h"
#include "game/scene/CloudsNode.h"
#include "game/scene/ControlNode.h"
#include "game/scene/EnvironmentObjectNode.h"
#include "game/scene/GameLayer.h"
#include "game/scene/HUDNode.h"
#include "game/scene/MainScene.h"
#include "game/scene/SceneConstants.h"
#include "game/scene/SpriteManager.h"
#include "kova/KOVAAlert.h"
#include "kova/KOVAPreferences.h"
#include "platform/bundle/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Invocation.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIView.h"
#include "sound/MusicEngine.h"
#include "sound/MusicTrack.h"
#include "sound/SoundEngine.h"

namespace {

bool peerConnected()
{
    return BlueTooth::network()->hasConnection();
}

bool preference(char const* key, bool defaultValue)
{
    return KOVAPreferences::instance()->getBoolPreference(key, defaultValue);
}

void storePreference(char const* key, bool value)
{
    KOVAPreferences* prefs = KOVAPreferences::instance();
    prefs->setBoolValue(value, key);
    prefs->flush();
}

void showAlert(std::string const& title, std::string const& message)
{
    KOVAAlert* alert = KOVAAlert::alertWithTitle(title, message);
    alert->addButtonWithLabel("OK");
    alert->show();
}

std::shared_ptr<Zentor::SoundBuffer> bufferFor(std::string const& name, std::string const& type)
{
    const std::string path = ns::Bundle::mainBundle()->pathForResource(name, type);
    // A resource missing from the bundle gives a null buffer, which playSound ignores.
    if (path.empty())
        return nullptr;
    return Zentor::SoundEngine::getInstance()->getBuffer(path);
}

void playSound(std::shared_ptr<Zentor::SoundBuffer> const& buffer)
{
    if (buffer)
        Zentor::SoundEngine::getInstance()->play(buffer, 1.0f);
}

bool landscape(int orientation)
{
    // Only orientation values 3 and 4 count. Any other leaves the director's orientation as it
    // was.
    return orientation == 3 || orientation == 4;
}

} // namespace

// ---- creation ---------------------------------------------------------------------------------------

GameViewController::GameViewController() = default;

bool GameViewController::init()
{
    if (!uikit::UIViewController::init())
        return false;
    const int orientation = uikit::UIApplication::sharedApplication()->statusBarOrientation();
    if (landscape(orientation))
        CCDirector::sharedDirector()->setDeviceOrientation(orientation);

    gameLayer_ = GameLayer::node();
    // Kept as a member because updateHUD hands this same invocation to the control panel on every
    // step.
    deselectInvocation_ = ns::Invocation::invocationWithTarget(this, NS_SEL(GameViewController::deselect));
    gameLayer_->setSelectInvocation(
        ns::Invocation::invocationWithTarget(this, NS_SEL(GameViewController::select), nullptr));
    gameLayer_->setDeselectInvocation(deselectInvocation_.get());

    hudNode_ = HUDNode::node();
    hudNode_->setQuitInvocation(ns::Invocation::invocationWithTarget(this, NS_SEL(GameViewController::promptToQuit)));
    hudNode_->setSoundInvocation(ns::Invocation::invocationWithTarget(this, NS_SEL(GameViewController::toggleSound)));
    hudNode_->setMusicInvocation(ns::Invocation::invocationWithTarget(this, NS_SEL(GameViewController::toggleMusic)));
    hudNode_->setControlsInvocation(
        ns::Invocation::invocationWithTarget(this, NS_SEL(GameViewController::toggleControls)));
    hudNode_->setPauseInvocation(ns::Invocation::invocationWithTarget(this, NS_SEL(GameViewController::togglePause)));
    hudNode_->setSpeedInvocation(ns::Invocation::invocationWithTarget(this, NS_SEL(GameViewController::toggleSpeed)));

    controlNode_ = ControlNode::node();
    gameModel_ = std::make_shared<GameModel>();

    // The state of a fresh game. resume repeats these resets after loading. A wait of -1 means no
    // spawn is counting down.
    saveGame_ = true;
    inWait_ = outWait_ = eoWait_ = -1;
    speedMult_ = 1.0f;
    hudNode_->speedButton()->setSelected(false);
    gameIsMultiPlayer_ = false;
    bankrupt_ = false;

    beepSound_ = bufferFor("beep", "caf");
    return true;
}

GameViewController::~GameViewController()
{
    // Undoes what viewDidAppear registered. If viewWillDisappear already did so,
    // observeApplication and the delegate check skip what is already off.
    observeApplication(false);
    if (BlueTooth::network()->getDelegate() == this)
        BlueTooth::network()->setDelegate(nullptr);
    stopAdTimer();
    removeAdWispAd();
    stopCrashAnimations();
    if (popupView_)
        popupView_->removeFromSuperview();
    popupView_ = nullptr;
    // Our scene, if it still holds our nodes (a director that ended has let
    // it go); the director is not asked otherwise (it may be gone for good).
    CCNode* scene = gameLayer_ ? gameLayer_->parent() : nullptr;
    // Each node is detached from whatever parent it has. The scene was read just before, because
    // once the game layer leaves it the scene can no longer be reached from here.
    for (CCNode* node : {static_cast<CCNode*>(gameLayer_.get()), static_cast<CCNode*>(hudNode_.get()),
                         static_cast<CCNode*>(controlNode_.get())})
        if (node && node->parent())
            node->parent()->removeChild(node, true);
    // Only our own scene goes, and not when the next game's is about to
    // take over from it.
    if (scene) {
        CCDirector* director = CCDirector::sharedDirector();
        if (director->runningScene() == scene && !director->nextScene())
            director->popScene();
    }
}

void GameViewController::viewDidLoad()
{
    uikit::UIViewController::viewDidLoad();
    // The game begins paused. A sound or music button shows selected when its setting is off, the
    // controls button when controls are on the left.
    hudNode_->pauseButton()->setSelected(true);
    hudNode_->soundButton()->setSelected(!preference("SoundOn", true));
    hudNode_->musicButton()->setSelected(!preference("MusicOn", true));
    hudNode_->controlsButton()->setSelected(preference("ControlsLeft", false));

    // Z order: the game layer at 0, the HUD at 1 and the control panel on top at 2.
    MainScene* scene = MainScene::node();
    scene->addChild(gameLayer_.get(), 0);
    scene->addChild(hudNode_.get(), 1);
    scene->addChild(controlNode_.get(), 2);
    CCDirector* director = CCDirector::sharedDirector();
    // With a scene already running or about to, this one replaces it. runWithScene is used only
    // for a director that has none.
    if (director->runningScene() || director->nextScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
}

void GameViewController::setLevelBundle(LevelBundle* bundle, int levelNumber, std::shared_ptr<Airport> const& airport)
{
    // The same bundle pointer again changes nothing. The level number and airport passed with it
    // are ignored.
    if (bundle == bundle_.get())
        return;
    bundle_ = bundle;
    levelNumber_ = levelNumber;
    airport_ = airport;
    gameModel_->setAirport(airport);
    setUpGameLayer();
    saveGame_ = true;
    // A new level waits paused until viewDidAppear starts it.
    pause();

    // Cleared first, so playMusic and pauseMusic do nothing for a level whose music is absent or
    // not found in the bundle.
    musicTrack_ = nullptr;
    if (!airport || airport->music.empty())
        return;
    const std::string path = ns::Bundle::mainBundle()->pathForResource(airport->music, "");
    if (path.empty()) {
        ns::Log("No music \"%s\" in the bundle", airport->music.c_str());
        return;
    }
    auto engine = Zentor::MusicEngine::getInstance();
    musicTrack_ = engine->getTrack(path);
    musicTrack_->setVolume(0.5f);
    engine->play(musicTrack_, 1.0f, true);
}

void GameViewController::setUpGameLayer()
{
    const CGSize win = CCDirector::sharedDirector()->winSize();
    // Centres the scene in the window. For example, a 480 x 320 window and a 600 x 400 scene put
    // the layer at (-60, -40) before any phone offset.
    CGPoint position =
        CGPointMake(win.width * 0.5f - SCENE_SIZE.width * 0.5f, win.height * 0.5f - SCENE_SIZE.height * 0.5f);
    // Both phones show the same window of the scene (the layer is scaled
    // by the same 0.8 in points), so both take the phone offset;
    // "iphone4-offset" is a pixel offset for a 960-wide window and is only
    // kept with the airport.
    if (airport_ && (Util::isiPhone() || Util::isiPhone4())) {
        position.x += airport_->iphoneOffset.x;
        position.y -= airport_->iphoneOffset.y;
    }
    gameLayer_->setAnchorPoint(CGPointMake(0, 0));
    gameLayer_->setPosition(position);
    if (bundle_) {
        gameLayer_->setBackgroundImagePath(bundle_->backgroundImagePath());
        gameLayer_->setNightImagePath(bundle_->nightImagePath());
    }
    gameLayer_->showCloudsCount(gameModel_->getNumberOfClouds());
}

AircraftNode* GameViewController::addNodeFor(std::shared_ptr<Aircraft> const& aircraft)
{
    AircraftNode* node = AircraftNode::node();
    node->setAircraft(aircraft);
    gameLayer_->addAircraftNode(node);
    return node;
}

bool GameViewController::resume()
{
    // Cleared before loading, so a failed load leaves no bundle from an earlier game. load writes
    // the file's bundle through the pointer.
    bundle_ = nullptr;
    auto serializer = ns::adopt(ns::make<Serializer>());
    serializer->setGameModel(gameModel_);
    // On failure the rest of the controller keeps its init state, except that bundle_ is now null.
    if (!serializer->load(&bundle_))
        return false;
    // The file names the level by its bundle; its number (where its scores
    // go) is the bundle's place in the level list.
    levelNumber_ = 0;
    if (bundle_) {
        const std::vector<std::string> levels = LevelList::load();
        // Example: with the list [a, b, c] and bundle c, the level is 2. A bundle not in the list
        // keeps level 0.
        auto it = std::find(levels.begin(), levels.end(), bundle_->name());
        if (it != levels.end())
            levelNumber_ = int(it - levels.begin());
    }
    saveGame_ = true;
    inWait_ = outWait_ = eoWait_ = -1;
    speedMult_ = 1.0f;
    hudNode_->speedButton()->setSelected(false);
    bankrupt_ = false;
    // Taken from the loaded model, so setUpGameLayer below applies that airport's phone offset.
    airport_ = gameModel_->airport;
    setUpGameLayer();
    for (auto const& aircraft : gameModel_->aircraft)
        addNodeFor(aircraft);
    // The restored scenery gets nodes too: the step removes objects only
    // through their nodes, and objects left in play would block new ones.
    for (auto const& object : gameModel_->environmentObjects) {
        EnvironmentObjectNode* node = EnvironmentObjectNode::node();
        node->setEnvironmentObject(object);
        gameLayer_->addEnvironmentObjectNode(node);
    }
    // A restored game starts paused, like a new one.
    pause();
    return true;
}

// ---- running --------------------------------------------------------------------------------------

void GameViewController::start()
{
    // A game that is over stays over: an alert answered late (the quit
    // prompt's Cancel, a peer's pause) must not set a screen that is gone
    // stepping again.
    if (endCount_ > 0)
        return;
    CCDirector::sharedDirector()->resume();
    // A running timer is replaced, not doubled, so calling start twice still gives one step per
    // interval.
    if (stepTimer_)
        stepTimer_->invalidate();
    stepTimer_ = ns::Timer::scheduledTimer(kStepInterval, this, NS_SEL(GameViewController::step), nullptr, true);
    // Zero makes the first step after a start count one whole interval, not the whole time spent
    // paused.
    lastStepTime_ = 0;
    // Starting always returns to normal speed and clears the speed button.
    speedMult_ = 1.0f;
    hudNode_->speedButton()->setSelected(false);
    hudNode_->pauseButton()->setSelected(false);
    if (popupView_)
        popupView_->setHidden(true);
    Zentor::SoundEngine::getInstance()->resumeAll();
}

void GameViewController::pause()
{
    CCDirector::sharedDirector()->pause();
    if (stepTimer_)
        stepTimer_->invalidate();
    stepTimer_ = nullptr;
    hudNode_->pauseButton()->setSelected(true);
    Zentor::SoundEngine::getInstance()->pauseAll();
}

void GameViewController::step()
{
    // A step can end the game and release things. hold keeps the controller alive until step
    // returns.
    ns::Ref<GameViewController> hold(this);

    // 1. Time: the monotonic clock, never backwards, a stall capped. A late
    // step is played as the on-time steps it stands for, so the model, the
    // spawn clock and the crash checks see steps of 1/30 s whatever the
    // load (and a connected game's clock keeps pace with the peer's).
    const double now = ns::monotonicNow();
    double real = kStepInterval;
    if (lastStepTime_ != 0)
        real = std::clamp(now - lastStepTime_, 0.0, kMaxStepSeconds);
    // Zero stands for "no step yet", so a clock reading of exactly 0 is stored as a tiny positive
    // value.
    lastStepTime_ = now != 0 ? now : 1e-9;
    // lastDt_ is the whole gap at the current speed, not one sub-step's share.
    lastDt_ = float(real * speedMult_);
    const int parts = subStepCount(real);
    lastSubSteps_ = 0;
    for (int i = 0; i < parts; ++i) {
        ++lastSubSteps_;
        // Each sub-step gets an equal share times speedMult_: at double speed, a 0.1 s gap becomes
        // 3 steps of 1/15 s of game time. The loop stops early once advanceStep reports the game
        // decided, and lastSubSteps_ counts the sub-steps played.
        if (!advanceStep(real / parts * speedMult_))
            break;
    }
}

int GameViewController::subStepCount(double seconds)
{
    // A step up to 5 % late (a timer's ordinary jitter) stays whole.
    const double steps = std::ceil(seconds / kStepInterval - kLateTolerance);
    // Worked: 1.04 intervals gives ceil(0.99) = 1, and 1.06 gives ceil(1.01) = 2. Zero or less
    // still gives 1.
    return steps < 1 ? 1 : int(steps);
}

bool GameViewController::advanceStep(double dt)
{
    timeWithoutSpawns_ += dt;

    // 2-3. The model and its crashes.
    gameModel_->advanceAll(float(dt));
    // Crashes are resolved right after the model moves, so aircraft marked CRASHED here are
    // checked for removal in this same step.
    handleCollisions();

    // 4-5. Day and night, clouds.
    if (gameLayer_->isNight() != gameModel_->isNight()) {
        // Acts only on a change, so a day or night transition is started once, not on every step.
        if (gameModel_->isNight())
            gameLayer_->setNight(speedMult_);
        else
            gameLayer_->setDay(speedMult_);
    }
    if (CloudsNode* clouds = gameLayer_->cloudsNode())
        clouds->setNumberOfClouds(gameModel_->getNumberOfClouds());

    // 6-7. Money pop-ups; finished aircraft leave.
    std::vector<ns::Ref<AircraftNode>> finished;
    // Walks a copy that holds references, so each node stays valid even if the layer's own list
    // changes while it is handled.
    for (auto const& node : std::vector<ns::Ref<AircraftNode>>(gameLayer_->aircraftNodes())) {
        Aircraft& a = *node->aircraft();
        // An aircraft gone, parked or crashed for more than 2 s of its own time is collected for
        // removal.
        if (a.time - a.stateStartTime > 2.0f &&
            (a.state == Aircraft::GONE || a.state == Aircraft::PARKED || a.state == Aircraft::CRASHED))
            finished.push_back(node);
        if (a.popupPending) {
            // Losses show in red with the minus before the dollar, e.g. -10000 as "-$10000". Gains
            // show in green.
            if (a.popupAmount < 0)
                node->showScrollingText(ns::format("-$%i", -(long long)a.popupAmount), ccc3(255, 0, 0));
            else
                node->showScrollingText(ns::format("$%i", a.popupAmount), ccc3(0, 255, 0));
            a.popupPending = false;
        }
    }
    for (auto const& node : finished) {
        gameModel_->removeAircraft(node->aircraft());
        // The selection is dropped before its node goes, so the panel never keeps commands for a
        // removed aircraft.
        if (selectedAircraftNode_ == node.get())
            deselect();
        gameLayer_->removeAircraftNode(node.get());
    }

    // 8. Objects at the end of their trail leave.
    for (auto const& node : std::vector<ns::Ref<EnvironmentObjectNode>>(gameLayer_->environmentObjectNodes())) {
        if (!node->environmentObject()->exited)
            continue;
        gameModel_->removeEnvironmentObject(node->environmentObject());
        gameLayer_->removeEnvironmentObjectNode(node.get());
    }

    // 9. The spawn clock. Steps exactly 1/30 s apart bring it to 1.0 give or
    // take rounding; that counts as due, so the tick keeps its period.
    if (timeWithoutSpawns_ < 1.0 - 1e-9) {
        timeWithoutSpawns_ += dt;
    } else {
        // Spawns are handled about once a game second, and each call counts the spawn waits down
        // by one.
        doSpawns();
        timeWithoutSpawns_ = 0;
    }

    // 10. HUD and panel.
    updateHUD();

    // 11. Bankruptcy. The game is decided: the rest of a late step is not
    // played.
    bool playOn = true;
    // bankrupt_ lets this fire once per game, however long the score stays negative.
    if (gameModel_->score < 0 && !bankrupt_) {
        bankrupt_ = true;
        if (peerConnected()) {
            // A connected game is lost at once and the peer is told. Returning false stops the
            // rest of the sub-steps and skips the help step.
            loseConnectedGame();
            return false;
        }
        // Alone, the end is only scheduled. playOn = false still lets the HUD and help of this
        // sub-step finish.
        scheduleEnd(0);
        playOn = false;
    }

    // 12. Help.
    if (helpStep_ != 0)
        nextHelpStep();
    return playOn;
}

void GameViewController::doSpawns()
{
    // No traffic during a day-night transition, and the waits do not count down either.
    if (gameLayer_->isNightDayTransition())
        return;
    GameModel& model = *gameModel_;
    if (!model.airport)
        return;
    TrafficModel const& traffic = *model.airport->traffic;
    GameTime const& clock = model.elapsedTime;
    // b shortens the random waits as days pass: day 1 gives 0, day 3 gives 4, and from day 5 on it
    // stays at 8.
    const int b = std::min(2 * clock.getDay() - 2, 8);

    const GameTime start = traffic.getCurrentIntervalStart(clock);
    // A new traffic interval resets the per-interval counts, so each interval brings its own
    // number of arrivals and departures.
    if (model.currentIntervalStart < start.getSeconds()) {
        ns::Log("New time interval %i, %i:%i", start.getDay(), start.getHour(), start.getMinute());
        model.currentIntervalInCount = 0;
        model.currentIntervalOutCount = 0;
        model.currentIntervalStart = start.getSeconds();
    }

    // Arrivals (a connected device spawns them only on the peer's message).
    if (inWait_ == -1 && traffic.getIncomingTraffic(clock) - model.currentIntervalInCount > 0)
        inWait_ = ns::rand() % (20 - b) + 8;
    // On a connected device the wait reaches 0 and stays there, drawing no new wait. Arrivals then
    // come only through the peer's SPAWN_ARRIVAL, which calls spawnIn.
    if (inWait_ == 0 && !peerConnected()) {
        spawnIn();
        inWait_ = -1;
    } else if (inWait_ > 0) {
        --inWait_;
    }

    // Departures.
    if (outWait_ == -1 && traffic.getOutgoingTraffic(clock) - model.currentIntervalOutCount > 0)
        outWait_ = ns::rand() % (12 - b) + 8;
    if (outWait_ == 0) {
        spawnOut();
        outWait_ = -1;
    } else if (outWait_ > 0) {
        --outWait_;
    }

    // Scenery.
    if (eoWait_ == -1 && traffic.getEnvTraffic(clock) - model.envCount > 0)
        eoWait_ = ns::rand() % 30 + 5;
    if (eoWait_ == 0) {
        spawnEnvironmentObject();
        eoWait_ = -1;
    } else if (eoWait_ > 0) {
        --eoWait_;
    }
}

std::vector<std::shared_ptr<Runway>> GameViewController::arrivalRunways() const
{
    std::vector<std::shared_ptr<Runway>> candidates;
    if (!gameModel_->airport)
        return candidates;
    for (auto const& runway : gameModel_->airport->runways) {
        if (!runway->approachPath)
            continue;
        auto last = gameModel_->getLastInArrivalQueue(runway);
        // A runway takes an arrival only if it has an approach path and either no arrival is
        // queued or the last one's time is past 12.
        if (!last || last->time > 12.0f)
            candidates.push_back(runway);
    }
    return candidates;
}

void GameViewController::spawnIn()
{
    GameModel& model = *gameModel_;
    if (!model.airport)
        return;
    ns::Log("Incoming Spawn hour = %d", model.elapsedTime.getHour());
    std::vector<std::shared_ptr<Runway>> const candidates = arrivalRunways();
    // No free runway skips the spawn without counting it. doSpawns still resets inWait_, so a
    // fresh wait is drawn for the same demand.
    if (candidates.empty())
        return;
    // One of the free runways is picked at random.
    auto const& runway = candidates[std::size_t(ns::random()) % candidates.size()];
    auto aircraft = std::make_shared<Aircraft>();
    aircraft->spawnArriving(runway);
    model.addArrivingAircraft(aircraft);
    addNodeFor(aircraft);
    model.currentIntervalInCount += 1;
}

void GameViewController::spawnOut()
{
    GameModel& model = *gameModel_;
    if (!model.airport)
        return;
    ns::Log("Outgoing Spawn hour = %d", model.elapsedTime.getHour());
    std::vector<std::shared_ptr<Runway>> candidates;
    for (auto const& runway : model.airport->runways) {
        if (runway->enabledTaxiPaths.empty())
            continue;
        // A runway whose queue already has as many waiting departures as it has enabled taxi paths
        // takes no more.
        if (std::size_t(model.getDepartureQueueWaitingCount(runway)) >= runway->enabledTaxiPaths.size())
            continue;
        auto last = model.getLastInDepartureQueue(runway);
        // Departures on one runway are kept apart: the last one queued must be past time 5 first.
        if (!last || last->time > 5.0f)
            candidates.push_back(runway);
    }
    if (candidates.empty())
        return;
    auto const& runway = candidates[std::size_t(ns::random()) % candidates.size()];
    auto aircraft = std::make_shared<Aircraft>();
    aircraft->spawnDeparting(runway);
    // A departure that would collide on spawning is dropped uncounted, so the interval's demand
    // stays and a later call tries again.
    if (model.hasSpawnCollision(aircraft))
        return;
    model.addDepartingAircraft(aircraft);
    addNodeFor(aircraft);
    model.currentIntervalOutCount += 1;
    // The beep sounds only for a departure actually added.
    playSound(beepSound_);
}

void GameViewController::spawnEnvironmentObject()
{
    GameModel& model = *gameModel_;
    if (!model.airport || model.airport->trails.empty())
        return;
    auto const& trails = model.airport->trails;
    auto const& trail = trails[std::size_t(ns::random()) % trails.size()];
    auto object = std::make_shared<EnvironmentObject>();
    object->spawn(trail);
    model.addEnvironmentObject(object);
    EnvironmentObjectNode* node = EnvironmentObjectNode::node();
    node->setEnvironmentObject(object);
    gameLayer_->addEnvironmentObjectNode(node);
}

void GameViewController::updateHUD()
{
    hudNode_->refresh(*gameModel_);
    // Called at the end of each sub-step's model work, so the HUD and panel show that step's
    // spawns and removals.
    controlNode_->updateCommands(gameModel_, deselectInvocation_.get());
}

void GameViewController::select(ns::Object* object)
{
    // Anything but an aircraft node, or the node already selected, is ignored.
    auto* node = dynamic_cast<AircraftNode*>(object);
    if (!node || node == selectedAircraftNode_)
        return;
    if (selectedAircraftNode_)
        selectedAircraftNode_->setSelected(false);
    selectedAircraftNode_ = node;
    node->setSelected(true);
    // The panel empties at once: the previous aircraft's buttons must not
    // stay up (and command the new one) while the new set waits to be shown.
    controlNode_->setSelectedAircraft(node->aircraft());
    controlNode_->removeAllButtons();
}

void GameViewController::deselect()
{
    if (selectedAircraftNode_)
        selectedAircraftNode_->setSelected(false);
    selectedAircraftNode_ = nullptr;
    controlNode_->setSelectedAircraft(nullptr);
    controlNode_->removeAllButtons();
}

// ---- crashes and the end --------------------------------------------------------------------------------

void GameViewController::handleCollisions()
{
    // The loop ends when getNextCollision returns a pair with a null first member. Each pair is
    // marked CRASHED before the model is asked again.
    for (auto pair = gameModel_->getNextCollision(); pair.first; pair = gameModel_->getNextCollision()) {
        auto const& [a, b] = pair;
        a->setState(Aircraft::CRASHED);
        b->setState(Aircraft::CRASHED);

        SpriteManager* sprites = SpriteManager::instance();
        // Each crash gets its own sprite. It plays the 2 s crash animation (or a 2 s delay when
        // there is none), waits 0.5 s more, then calls finishCrashAnimation with the sprite.
        CCSprite* sprite = sprites->spriteWithName("crash");
        if (sprite) {
            CCAnimation* animation = sprites->animationWithName("crash");
            CCFiniteTimeAction* animate =
                animation ? static_cast<CCFiniteTimeAction*>(CCAnimate::actionWithDuration(2.0f, animation, false))
                          : static_cast<CCFiniteTimeAction*>(CCDelayTime::actionWithDuration(2.0f));
            CCFiniteTimeAction* tail = CCSequence::actionOne(
                CCDelayTime::actionWithDuration(0.5f),
                CCCallFuncN::actionWithTarget(this, NS_SEL(GameViewController::finishCrashAnimation)));
            sprite->setPosition(
                CGPointMake((a->location.x + b->location.x) * 0.5f, (a->location.y + b->location.y) * 0.5f));
            sprite->setVertexZ(GROUND_DEPTH + 1);
            sprite->runAction(CCSequence::actionOne(animate, tail));
            gameLayer_->addChild(sprite, BACKGROUND_ZORDER + 1);
            // The sprite stays listed until its animation ends or the game stops it.
            // finishCrashAnimation and dismiss both check this list.
            crashSprites_.push_back(sprite);
        }
        playSound(bufferFor("crash", "mp3"));
        crashCount_ += 1;

        // A two-player Tycoon crash costs 10000 x the crashes so far, now.
        BlueTooth* link = BlueTooth::network();
        if (link->hasConnection() && link->getGameType() == BlueTooth::TYCOON) {
            // Worked: the third crash costs 3 x kTycoonCrashCost, shown as a red pop-up over the
            // first aircraft of the pair.
            const int cost = kTycoonCrashCost * crashCount_;
            gameModel_->score -= cost;
            a->popupAmount = -cost;
            a->popupPending = true;
        }
        gameModel_->collisions += 1;

        if (!sprite) // nothing to wait for
            finishCrashAnimation(nullptr);
    }
}

void GameViewController::finishCrashAnimation(ns::Object* object)
{
    ns::Ref<GameViewController> hold(this);
    if (auto* sprite = dynamic_cast<CCSprite*>(object)) {
        // keep holds the sprite while it is erased from the list and removed from its parent,
        // either of which may drop its last other reference.
        ns::Ref<CCSprite> keep(sprite);
        auto it =
            std::find_if(crashSprites_.begin(), crashSprites_.end(), [&](auto const& s) { return s.get() == sprite; });
        if (it == crashSprites_.end())
            return; // stopped by the end of the game
        crashSprites_.erase(it);
        if (sprite->parent())
            sprite->parent()->removeChild(sprite, true);
    }
    BlueTooth* link = BlueTooth::network();
    if (!link->hasConnection()) {
        // Alone, the game ends only when the last crash animation finishes, so two crashes close
        // together lead to one end after both have played.
        if (crashSprites_.empty())
            scheduleEnd(0);
    } else if (link->getGameType() == BlueTooth::SURVIVAL) {
        // In Survival, each finished crash loses the game for this side.
        loseConnectedGame();
    }
    // Tycoon: charged when the crash happened; play goes on.
}

void GameViewController::scheduleEnd(double delay)
{
    // Later requests do nothing, so a crash and a bankruptcy in the same step schedule one end.
    if (ended_)
        return;
    ended_ = true;
    // A game whose end is decided is not one to come back to.
    saveGame_ = false;
    // endGame runs after the delay through the run loop, not inside the current step. endGame
    // cancels any copy still queued.
    ns::performSelector(this, NS_SEL(GameViewController::endGame), delay);
}

void GameViewController::loseConnectedGame()
{
    // Checked before sending, so a second loss sends no second LOST.
    if (ended_)
        return;
    sendMessage(BlueTooth::LOST);
    showAlert("You Lose", "You have lost the game");
    scheduleEnd(0);
}

void GameViewController::stopCrashAnimations()
{
    for (auto const& sprite : crashSprites_) {
        // Actions are stopped so no finishCrashAnimation arrives for a removed sprite. One that
        // does arrive finds the cleared list and returns early.
        sprite->stopAllActions();
        if (sprite->parent())
            sprite->parent()->removeChild(sprite.get(), true);
    }
    crashSprites_.clear();
}

void GameViewController::removeAllAircraft()
{
    // Walks a copy so the model's aircraft are removed before the layer drops all nodes at once.
    for (auto const& node : std::vector<ns::Ref<AircraftNode>>(gameLayer_->aircraftNodes()))
        gameModel_->removeAircraft(node->aircraft());
    gameLayer_->removeAllAircraftNodes();
    selectedAircraftNode_ = nullptr;
    controlNode_->setSelectedAircraft(nullptr);
    controlNode_->removeAllButtons();
}

void GameViewController::endGame()
{
    if (endCount_ > 0)
        return; // a game ends once
    ended_ = true;
    ++endCount_;
    ns::Ref<GameViewController> hold(this);
    // Cancels another endGame still queued, such as the win alert's 3 s end after an earlier one.
    ns::RunLoop::current().cancelPreviousPerformRequests(this, NS_SEL(GameViewController::endGame));
    stopCrashAnimations();
    Zentor::SoundEngine::getInstance()->stopAll();
    removeAllAircraft();
    saveGame_ = false;
    // The resume file is deleted: a finished game cannot be resumed.
    Serializer::clear();
    // Nothing moves on behind the result screen.
    if (stepTimer_)
        stepTimer_->invalidate();
    stepTimer_ = nullptr;

    uikit::UINavigationController* navigation = navigationController();
    // A connected game goes straight back to the menu. Only a single-player game gets the result
    // screen.
    if (peerConnected()) {
        if (navigation)
            navigation->popToRootViewControllerAnimated(true);
        return;
    }
    auto gameOver = ns::adopt(ns::make<GameOverViewController>());
    // The shown score is landings plus takeoffs. The money goes in as cash.
    gameOver->setScore(gameModel_->landings + gameModel_->takeoffs);
    gameOver->setCash(gameModel_->score);
    gameOver->setLevelNumber(levelNumber_);
    // The result screen keeps a raw pointer here and does not retain its target.
    gameOver->setDismissTarget(this, NS_SEL(GameViewController::dismiss));
    gameOver->setAdventure(gameModel_->adventure);
    gameOver->setModalTransitionStyle(2);
    if (navigation)
        navigation->pushViewController(gameOver.get(), true);
}

void GameViewController::dismiss(ns::Object*)
{
    // While crash sprites are still listed, dismiss is retried on a later run-loop turn. The menu
    // appears only once the list is empty.
    if (!crashSprites_.empty()) {
        ns::performSelector(this, NS_SEL(GameViewController::dismiss), nullptr, 0);
        return;
    }
    if (uikit::UINavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(false);
}

// ---- HUD buttons -----------------------------------------------------------------------------------------

void GameViewController::playMusic()
{
    if (musicTrack_)
        Zentor::MusicEngine::getInstance()->play(musicTrack_, 1.0f, true);
}

void GameViewController::pauseMusic()
{
    if (musicTrack_)
        musicTrack_->pause();
}

// The peer's pause message toggles; so every change between running and
// paused that this side makes in a connected game (the button, the quit
// prompt, losing focus) is told, and only a change: both sides always
// agree. A change the peer asked for is not told back.
void GameViewController::startAndTell()
{
    bool const wasRunning = isRunning();
    start();
    // Told only when start actually changed the state, since start does nothing after the game has
    // ended.
    if (!wasRunning && isRunning() && peerConnected())
        sendMessage(BlueTooth::PAUSE_TOGGLE);
}

void GameViewController::pauseAndTell()
{
    bool const wasRunning = isRunning();
    pause();
    // wasRunning keeps a pause of an already paused game from sending a toggle the peer would take
    // as a start.
    if (wasRunning && peerConnected())
        sendMessage(BlueTooth::PAUSE_TOGGLE);
}

void GameViewController::togglePause()
{
    if (!isRunning()) {
        startAndTell();
        // Music comes back only when its setting is on. Pausing always pauses it.
        if (preference("MusicOn", true))
            playMusic();
    } else {
        pauseAndTell();
        pauseMusic();
    }
}

void GameViewController::toggleSpeed()
{
    // Flips between 1x and 2x. start sets it back to 1x.
    if (speedMult_ <= 1.0f) {
        speedMult_ = 2.0f;
        hudNode_->speedButton()->setSelected(true);
    } else {
        speedMult_ = 1.0f;
        hudNode_->speedButton()->setSelected(false);
    }
}

void GameViewController::toggleSound()
{
    Button* button = hudNode_->soundButton();
    button->setSelected(!button->isSelected());
    // Selected means sound off: the button is flipped first, then read as the new setting.
    const bool on = !button->isSelected();
    storePreference("SoundOn", on);
    Zentor::SoundEngine::getInstance()->setVolume(on ? 1.0f : 0.0f);
}

void GameViewController::toggleMusic()
{
    Button* button = hudNode_->musicButton();
    button->setSelected(!button->isSelected());
    const bool on = !button->isSelected();
    storePreference("MusicOn", on);
    auto engine = Zentor::MusicEngine::getInstance();
    if (on) {
        engine->enable();
        engine->setVolume(0.5f);
        playMusic();
    } else {
        engine->disable();
    }
}

void GameViewController::toggleControls()
{
    Button* button = hudNode_->controlsButton();
    button->setSelected(!button->isSelected());
    // Here selected means controls on the left, the opposite sense from the sound and music
    // buttons.
    storePreference("ControlsLeft", button->isSelected());
    if (button->isSelected())
        controlNode_->setLeft();
    else
        controlNode_->setRight();
}

void GameViewController::promptToQuit()
{
    pauseAndTell(); // the peer pauses too
    // An adventure game warns that quitting returns to level 1.
    const char* message = gameModel_->adventure ? "This will take you back to level 1. Are you sure you want to quit?"
                                                : "Are you sure you want to quit?";
    KOVAAlert* alert = KOVAAlert::alertWithTitle("Quit?", message);
    // Escape backs out: the game goes on.
    alert->setCancelButtonIndex(alert->addButtonWithLabel("Cancel", this, NS_SEL(GameViewController::unpause)));
    alert->addButtonWithLabel("Quit", this, NS_SEL(GameViewController::quitGame));
    alert->show();
}

void GameViewController::unpause()
{
    if (endCount_ > 0)
        return; // the game ended while the prompt was up
    startAndTell();
}

void GameViewController::quitGame()
{
    if (endCount_ > 0)
        return; // the game ended while the prompt was up

    if (peerConnected())
        multiplayerQuit();
    else
        quit();
}

void GameViewController::multiplayerQuit()
{
    // QUIT goes out only while a peer is connected. quit runs either way.
    if (peerConnected())
        sendMessage(BlueTooth::QUIT);
    quit();
}

void GameViewController::quit()
{
    if (endCount_ > 0)
        return; // already ended or quit
    ns::Ref<GameViewController> hold(this);
    // Nothing ends this game after it was quit.
    ended_ = true;
    ++endCount_;
    ns::RunLoop::current().cancelPreviousPerformRequests(this, NS_SEL(GameViewController::endGame));
    stopCrashAnimations();
    Zentor::SoundEngine::getInstance()->stopAll();
    // Unlike endGame, the model is reset outright and no result screen is pushed.
    gameLayer_->removeAllAircraftNodes();
    selectedAircraftNode_ = nullptr;
    controlNode_->setSelectedAircraft(nullptr);
    controlNode_->removeAllButtons();
    gameModel_->reset();
    saveGame_ = false;
    Serializer::clear();
    if (uikit::UINavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

void GameViewController::sendMessage(int type)
{
    BlueTooth::network()->sendData(encodePeerMessage(type));
}

// ---- life cycle --------------------------------------------------------------------------------------------

void GameViewController::viewWillAppear(bool)
{
    if (peerConnected())
        gameIsMultiPlayer_ = true;
}

void GameViewController::viewDidAppear(bool)
{
    CCDirector* director = CCDirector::sharedDirector();
    const int orientation = uikit::UIApplication::sharedApplication()->statusBarOrientation();
    if (landscape(orientation))
        director->setDeviceOrientation(orientation);
    // The director's GL view is shown while this screen is up and hidden again in
    // viewWillDisappear.
    if (EAGLView* view = director->openGLView())
        view->setHidden(false);
    // An ended game is not restarted when its screen comes back into view.
    if (endCount_ == 0)
        start();
    observeApplication(true);
    BlueTooth::network()->setDelegate(this);
    // Nothing starts the banner timer in a normal run; the ads demo does.
    if (AdWispConfig::demoTimerRequested() && !adTimer_)
        startAdTimerWithInterval(15);
}

void GameViewController::viewWillDisappear(bool)
{
    if (EAGLView* view = CCDirector::sharedDirector()->openGLView())
        view->setHidden(true);
    // Pauses locally without telling the peer. Afterwards the multiplayer check can clear
    // saveGame_ before the store below.
    pause();
    if (peerConnected() || gameIsMultiPlayer_) {
        saveGame_ = false;
        Serializer::clear();
    }
    stopAdTimer();
    removeAdWispAd();
    if (saveGame_)
        storeResumeFile();
    observeApplication(false);
    if (BlueTooth::network()->getDelegate() == this)
        BlueTooth::network()->setDelegate(nullptr);
}

void GameViewController::viewDidUnload()
{
    CCDirector::sharedDirector()->popScene();
}

void GameViewController::storeResumeFile()
{
    // A game with no bundle, such as after a failed resume, has no name to store under, so nothing
    // is written.
    if (!bundle_)
        return;
    auto serializer = ns::adopt(ns::make<Serializer>());
    serializer->setGameModel(gameModel_);
    serializer->store(bundle_->name());
}

void GameViewController::observeApplication(bool on)
{
    uikit::NSNotificationCenter* center = uikit::NSNotificationCenter::defaultCenter();
    // observing_ makes repeated calls do nothing, and removeObserver runs only after the observers
    // were added.
    if (on == observing_)
        return;
    observing_ = on;
    if (!on) {
        center->removeObserver(this);
        return;
    }
    center->addObserver(this, NS_SEL(GameViewController::applicationWillResignActive),
                        uikit::UIApplicationWillResignActiveNotification);
    center->addObserver(this, NS_SEL(GameViewController::applicationDidBecomeActive),
                        uikit::UIApplicationDidBecomeActiveNotification);
    center->addObserver(this, NS_SEL(GameViewController::applicationDidEnterBackground),
                        uikit::UIApplicationDidEnterBackgroundNotification);
    center->addObserver(this, NS_SEL(GameViewController::applicationWillTerminate),
                        uikit::UIApplicationWillTerminateNotification);
    center->addObserver(this, NS_SEL(GameViewController::orientationWillChange),
                        uikit::UIApplicationWillChangeStatusBarOrientationNotification);
}

void GameViewController::applicationWillResignActive(ns::Object*)
{
    // The peer pauses too when this app loses focus.
    pauseAndTell();
}

void GameViewController::applicationDidBecomeActive(ns::Object*)
{
}

void GameViewController::applicationDidEnterBackground(ns::Object*)
{
    pauseAndTell();
    // A two-player game is never stored, in the background either.
    if (peerConnected() || gameIsMultiPlayer_) {
        saveGame_ = false;
        Serializer::clear();
    }
    if (saveGame_)
        storeResumeFile();
}

void GameViewController::applicationWillTerminate(ns::Object*)
{
    // Unlike going to the background, nothing is sent to the peer here: the step timer is simply
    // stopped before the game is stored.
    if (stepTimer_)
        stepTimer_->invalidate();
    stepTimer_ = nullptr;
    if (peerConnected() || gameIsMultiPlayer_) {
        saveGame_ = false;
        Serializer::clear();
    }
    if (saveGame_)
        storeResumeFile();
}

void GameViewController::orientationWillChange(ns::Object*)
{
}

// ---- the peer link --------------------------------------------------------------------------------------------

void GameViewController::didRecieveData(std::vector<std::uint8_t> const& data)
{
    ns::Ref<GameViewController> hold(this);
    BlueTooth* link = BlueTooth::network();
    // The bytes are decoded into one command. NONE is dropped without a log.
    switch (peerCommandFor(data)) {
    case PeerCommand::PEER_LOST:
        if (ended_) {
            link->ignorePeerData("loss after the end", "Ignoring the peer's loss: the game is over");
            return;
        }
        showAlert("You Win", "You have won the game");
        // The win is shown at once and its end scheduled 3 s later. scheduleEnd also stops saving
        // right away.
        scheduleEnd(3.0);
        return;
    case PeerCommand::SPAWN_ARRIVAL:
        // A take-off that brings no arrival (the game is over, or no runway
        // takes one now) is the peer's data ignored: a flood of them fills
        // no log.
        if (ended_)
            link->ignorePeerData("take-off after the end", "Ignoring the peer's take-off: the game is over");
        else if (arrivalRunways().empty())
            link->ignorePeerData("take-off", "Ignoring the peer's take-off: no runway takes an arrival now");
        else
            spawnIn();
        return;
    case PeerCommand::PAUSE_TOGGLE:
        // A toggle pauses a running game and starts a paused one unless the game has ended.
        // Nothing is sent back, unlike pauseAndTell.
        if (isRunning()) {
            pause();
            pauseMusic();
        } else if (endCount_ == 0) {
            start();
            if (preference("MusicOn", true))
                playMusic();
        } else {
            link->ignorePeerData("pause after the end", "Ignoring the peer's pause: the game is over");
        }
        return;
    case PeerCommand::PEER_QUIT:
        showAlert("Game Aborted", "The other player has quit the game");
        // quit returns at once if the game has already ended.
        quit();
        return;
    case PeerCommand::NONE:
        return;
    }
}

void GameViewController::peerHasDisconnected(std::string const&)
{
    ns::Ref<GameViewController> hold(this);
    showAlert("Connection Lost", "Connection to peer has been lost");
    // quit returns at once if the game already ended or was quit.
    quit();
}

// ---- banners ----------------------------------------------------------------------------------------------------

std::optional<std::string> GameViewController::publisherIdForAd(AdWispView*)
{
    return kPublisherId;
}

uikit::UIViewController* GameViewController::currentViewControllerForAd(AdWispView*)
{
    return this;
}

void GameViewController::startAdTimerWithInterval(float seconds)
{
    stopAdTimer();
    adTimer_ = ns::Timer::scheduledTimer(seconds, this, NS_SEL(GameViewController::showNewAd), nullptr, true);
}

void GameViewController::stopAdTimer()
{
    if (adTimer_)
        adTimer_->invalidate();
    adTimer_ = nullptr;
}

void GameViewController::showNewAd()
{
    removeAdWispAd();
    const int hour = gameModel_->elapsedTime.getHour();
    ns::Log("current hour = %d", hour);
    // Each tick removes the previous banner first. A new one is asked for only while the game
    // clock's hour is 5 or less.
    if (hour <= 5 && !adWispView_)
        showAd();
}

void GameViewController::showAd()
{
    // The caller's reference; the slot holds its own until its first outcome.
    adWispView_ = ns::Ref<AdWispView>(Util::isiPad() ? AdWispView::requestAdOfSize(CGSizeMake(748, 110), this)
                                                     : AdWispView::requestAdWithDelegate(this));
}

bool GameViewController::didReceiveAd(AdWispView* ad)
{
    if (!ad)
        return true;
    const bool pad = Util::isiPad();
    // Reset to identity first, so the rotation is set absolutely and not added to an earlier one.
    ad->setTransform(CGAffineTransformIdentity);
    ad->setTransform(CGAffineTransformMakeRotation(pad ? -1.5707964f : 1.5707964f));
    // Turned a quarter turn, the opposite way on a pad and on a phone. It slides in over 1 s by
    // 100 points on a pad (818 to 718) and 48 on a phone (-24 to 24), and is removed 8 s later.
    ad->setCenter(pad ? CGPointMake(818, 512) : CGPointMake(-24, 240));
    if (EAGLView* view = CCDirector::sharedDirector()->openGLView())
        view->addSubview(ad);
    // hold keeps the ad alive while the animation is set up; the block captures ad as a raw
    // pointer.
    ns::Ref<uikit::UIView> hold(ad);
    uikit::UIView::animateWithDuration(
        1.0, [ad, pad] { ad->setCenter(pad ? CGPointMake(718, 512) : CGPointMake(24, 240)); });
    ns::performSelector(this, NS_SEL(GameViewController::removeAdWispAd), 8.0);
    return true;
}

bool GameViewController::didFailToReceiveAd(AdWispView*)
{
    removeAdWispAd();
    return true;
}

void GameViewController::removeAdWispAd()
{
    if (!adWispView_)
        return;
    // The delegate is cleared first, so a removed slot reports nothing more to this controller.
    adWispView_->setDelegate(nullptr);
    adWispView_->removeFromSuperview();
    adWispView_ = nullptr;
}

// ---- help --------------------------------------------------------------------------------------------------

void GameViewController::showHelp()
{
    helpStep_ = 1;
}

void GameViewController::advanceHelpStep()
{
    helpStep_ += 1;
}

bool GameViewController::insideShrunkBounds(Aircraft const& aircraft) const
{
    // view() is not const, hence the cast. Only the bounds are read.
    const CGRect bounds = const_cast<GameViewController*>(this)->view()->bounds();
    const float r = Aircraft::RADIUS;
    const float x = aircraft.location.x, y = aircraft.location.y;
    // True when the aircraft's whole radius is strictly inside the view. With a 480 x 320 view and
    // radius 10, x must lie between 10 and 470.
    return x > bounds.origin.x + r && x < bounds.origin.x + bounds.size.width - r && y > bounds.origin.y + r &&
           y < bounds.origin.y + bounds.size.height - r;
}

void GameViewController::nextHelpStep()
{
    // Step 1 becomes 2 on the next game step. Step 2 waits until some aircraft is fully inside the
    // view, then becomes 3. Later steps change only through advanceHelpStep.
    if (helpStep_ == 1) {
        helpStep_ = 2;
    } else if (helpStep_ == 2) {
        for (auto const& a : gameModel_->aircraft)
            if (insideShrunkBounds(*a)) {
                helpStep_ = 3;
                break;
            }
    }
}

void GameViewController::showPopupAt(CGPoint point, std::string const& text)
{
    if (!popupView_) {
        // The popup is loaded from the "Popup" layout once and reused. A layout error is logged
        // and the popup is not shown.
        PopupView::registerClass();
        try {
            auto objects = uikit::UINib::loadNibNamed("Popup", this);
            if (!objects.empty())
                popupView_ = dynamic_cast<PopupView*>(objects.front().get());
        } catch (uikit::LayoutError const& e) {
            ns::Log("%s", e.what());
        }
        if (!popupView_)
            return;
        popupView_->addTarget(this, NS_SEL(GameViewController::dismissPopup), uikit::UIControlEventTouchUpInside);
        view()->addSubview(popupView_.get());
    }
    popupView_->placeAt(point, text);
    popupView_->setHidden(false);
    // Showing a popup pauses the game locally, without telling the peer. dismissPopup starts it
    // again.
    pause();
}

void GameViewController::dismissPopup()
{
    if (popupView_)
        popupView_->setHidden(true);
    start();
    if (helpStep_ > 0)
        ns::performSelector(this, NS_SEL(GameViewController::advanceHelpStep), 2.0);
    if (helpStep_ == 3) {
        // At help step 3, the first aircraft fully inside the view is selected for the player.
        for (auto const& node : gameLayer_->aircraftNodes())
            if (insideShrunkBounds(*node->aircraft())) {
                select(node.get());
                break;
            }
    }
}
