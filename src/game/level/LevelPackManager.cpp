/*
 * Pack and level arithmetic from PACK_COUNT and LEVELS_PER_PACK; packForLevel and nextLevelNumber
 * both build on firstLevelInPack.
 */
#include "game/level/LevelPackManager.h"

#include <climits>

int LevelPackManager::packCount()
{
    return PACK_COUNT;
}

int LevelPackManager::levelCountInPack(int)
{
    return LEVELS_PER_PACK;
}

int LevelPackManager::firstLevelInPack(int pack)
{
    if (pack < 1 || pack > PACK_COUNT)
        return 0;
    return 2 + (pack - 1) * LEVELS_PER_PACK;
}

int LevelPackManager::packForLevel(int level)
{
    int first = firstLevelInPack(1);
    if (level < first || level >= first + PACK_COUNT * LEVELS_PER_PACK)
        return 0;
    return (level - first) / LEVELS_PER_PACK + 1;
}

int LevelPackManager::nextLevelNumber(int level)
{
    // Guards the increment below against signed overflow.
    if (level == INT_MAX)
        return -1;
    int next = level + 1;
    int pack = packForLevel(next);
    // Level 4: next 5 lies in pack 2 (levels 5 to 7), so 5 is returned. Level 13: next 14 gives
    // pack 0, and 14 < 0 + 3 fails, so -1.
    return next < firstLevelInPack(pack) + levelCountInPack(pack) ? next : -1;
}
