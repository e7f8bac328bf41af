/*
 * Holds the shell's menu-sound helpers and screen registration. playMenuMusic starts the bundled
 * menu track, and applySoundSetting switches the effect and music engines and restarts that track
 * when sound comes on. registerLayoutOwners makes the screen classes known to the layout loader by
 * name.
 */
#include "game/shell/ShellSupport.h"

#include "sound/MusicEngine.h"
#include "sound/SoundEngine.h"

#include "platform/bundle/Bundle.h"
#include "platform/foundation/Log.h"

namespace shell {
void playMenuMusic()
{
    auto music = Zentor::MusicEngine::getInstance();
    music->setVolume(0.5f);
    std::string const path = ns::Bundle::mainBundle()->pathForResource("bgmusic", "caf");
    // With no track file the volume stays set but nothing plays.
    if (path.empty()) {
        ns::Log("The menu music bgmusic.caf is missing");
        return;
    }
    music->play(music->getTrack(path), 1.0f, true);
}

void applySoundSetting(bool on)
{
    auto effects = Zentor::SoundEngine::getInstance();
    auto music = Zentor::MusicEngine::getInstance();
    if (on) {
        effects->setVolume(1.0f);
        music->setVolume(0.5f);
        // The engine is enabled again before the menu track starts, because switching sound off
        // disabled it.
        music->enable();
        playMenuMusic();
    } else {
        effects->setVolume(0.0f);
        music->disable();
    }
}
} // namespace shell

#include "game/shell/CreditsViewController.h"
#include "game/shell/IntermissionViewController.h"
#include "game/shell/MainMenuViewController.h"
#include "game/shell/PlayViewController.h"

#include "platform/uikit/UINib.h"

namespace shell {
void registerLayoutOwners()
{
    // Each string must match the owner class name a layout gives.
    uikit::ClassRegistry::registerClass<MainMenuViewController>("MainMenuViewController");
    uikit::ClassRegistry::registerClass<PlayViewController>("PlayViewController");
    uikit::ClassRegistry::registerClass<CreditsViewController>("CreditsViewController");
    uikit::ClassRegistry::registerClass<IntermissionViewController>("IntermissionViewController");
}
} // namespace shell
