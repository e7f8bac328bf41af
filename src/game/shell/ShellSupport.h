#pragma once

#include "platform/bundle/Device.h"

#include <string>

namespace shell {
// Whether the device shows the pad layouts.
inline bool isPad()
{
    return ns::device::userInterfaceIdiom() == ns::UserInterfaceIdiom::Pad;
}

// "<name>-iPad" on a pad, else `name`.
inline std::string layoutFor(std::string const& name)
{
    return isPad() ? name + "-iPad" : name;
}

// Turns the menu music on with the stored volume: the track "bgmusic.caf"
// fading in over 1 s, even while another track fades out.
void playMenuMusic();
// Applies a sound switch: on gives effects at full volume and the music
// back, off silences the effects and forbids music.
void applySoundSetting(bool on);
} // namespace shell

namespace shell {
// Registers the screens with the layout loader's class registry (their
// layouts name them as owners).
void registerLayoutOwners();
} // namespace shell
