#pragma once

// The fixed arithmetic of level packs: four packs of three levels, the
// first pack starting at level 2 (levels 0 and 1 lie before the packs).
class LevelPackManager {
public:
    static constexpr int PACK_COUNT = 4;
    static constexpr int LEVELS_PER_PACK = 3;

    static int packCount();
    // LEVELS_PER_PACK, whatever the pack.
    static int levelCountInPack(int pack);
    // Pack 1: 2, 2: 5, 3: 8, 4: 11; any other pack: 0.
    static int firstLevelInPack(int pack);
    // Levels 2-4: 1, 5-7: 2, 8-10: 3, 11-13: 4; any other level: 0.
    static int packForLevel(int level);
    // n + 1 while that is a level (up to 13), else -1.
    static int nextLevelNumber(int level);
};
