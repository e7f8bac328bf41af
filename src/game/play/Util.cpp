/*
 * Answers device questions. The pad test reads the interface idiom, and the two phone tests
 * combine the main screen's scale with the director's window width.
 */
#include "game/play/Util.h"

#include "engine/base/CCDirector.h"
#include "platform/bundle/Device.h"
#include "platform/uikit/UIScreen.h"

namespace {

float directorWindowWidth()
{
    return CCDirector::sharedDirector()->winSize().width;
}

} // namespace

bool Util::isiPad()
{
    return ns::device::userInterfaceIdiom() == ns::UserInterfaceIdiom::Pad;
}

bool Util::isiPhone()
{
    if (uikit::UIScreen::mainScreen()->scale() != 1.0f)
        return false;
    return directorWindowWidth() == 480.0f;
}

bool Util::isiPhone4()
{
    return uikit::UIScreen::mainScreen()->scale() == 2.0f && directorWindowWidth() == 480.0f;
}
