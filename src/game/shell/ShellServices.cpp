/*
 * Holds the one process-wide ShellServices that start-up fills in.
 */
#include "game/shell/ShellServices.h"

ShellServices& ShellServices::shared()
{
    static ShellServices services;
    return services;
}
