// Velmora's entry point: the application loop with AppDelegate.
#include "app/AppDelegate.h"
#include "app/DesktopLifecycle.h"
#include "platform/gamekit/PeerDiscovery.h"
#include "platform/uikit/UINib.h"
#include "platform/webkit/WebPlatform.h"

int main(int argc, char** argv) {
    // Before any thread starts: the web view's environment.
    web::prepareEnvironment();
    uikit::ClassRegistry::registerClass<AppDelegate>("AppDelegate");
    // Copies that were killed left their entries for other players' pickers.
    gamekit::RendezvousDirectory::removeEntriesOfGoneProcesses();
    return runDesktopApplication(argc, argv, "AppDelegate");
}
