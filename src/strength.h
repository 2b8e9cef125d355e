// strength: the engine weakened to play a person at a level of the Elo scale. A level becomes the
// limits of a small search over several root lines and a choice among them that errs more often,
// and by more, the lower the level; the lines are the search's own. Full strength asks nothing.
#pragma once

#include <cstdint>

// The scale the options offer: from a beginner to the engine at full strength.
constexpr int MinElo = 400, MaxElo = 2100;
// Skill Level's range; its top is full strength.
constexpr int MaxSkill = 20;

// What a level asks of the search, and how it chooses.
struct Strength {
    int depth100;     // iterations at most, in hundredths: the fraction is the chance of one more
    uint64_t nodes;   // nodes at most
    int lines;        // root lines searched, to choose from
    int temperature;  // centipawns: a line this far below the best is chosen 1/e as often
    int margin;       // centipawns: a line further below the best is never chosen; 0: no bound
};

// The Elo of the options' level, or 0 for full strength: UCI_Elo when UCI_LimitStrength is on,
// else Skill Level below its top, spread over the same scale.
int level_elo(bool limit_strength, int uci_elo, int skill_level);
Strength strength_of(int elo);
// The iterations for this move: a level between two depths sees the deeper one now and then, as a
// player who sometimes looks one move further.
int level_depth(const Strength &s);
// The line to play of `count` lines with these scores, best first: a random choice that favours
// the better ones as the level says.
int choose_line(const int *scores, int count, const Strength &s);
