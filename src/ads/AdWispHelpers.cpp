#include "ads/AdWispHelpers.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/uikit/UIViewController.h"

int AdWispVideoViewController::audioRoute() {
    // The desktop has no route names; its output is the speaker.
    return 0;
}


