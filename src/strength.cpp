// strength: the levels are points of one table, the ones between blended; which line of the
// search a level plays is drawn with weights that fall off exponentially with its loss.
#include "strength.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "movegen.h"

int level_elo(bool limit_strength, int uci_elo, int skill_level) {
    if (limit_strength)
        return uci_elo >= MaxElo ? 0 : std::max(uci_elo, MinElo);
    if (skill_level >= MaxSkill)
        return 0;
    return MinElo + std::max(skill_level, 0) * (MaxElo - MinElo) / MaxSkill;
}

// The levels' search and choice. Up to 1400 every level searches alike, a few plies over its four
// best lines, and the levels differ in how far they stray from the best: the lower, the more often
// they take a line that loses. Above 1400 the search deepens and the choice narrows; from 1800 up
// a move that loses a piece at once is never chosen, since a search of two plies already sees it.
// Each row's Elo is what matches measured (README).
struct LevelPoint {
    int elo;
    Strength s;
};

// clang-format off
static const LevelPoint Levels[] = {
    // elo   depth100    nodes  lines  temperature  margin
    {  157, {     300,    8000,     8,        380,      0 } },
    {  524, {     400,   15000,     6,        280,      0 } },
    {  837, {     500,   23800,     5,        200,      0 } },
    { 1000, {     500,   23800,     4,        190,      0 } },
    { 1206, {     500,   23800,     4,        105,      0 } },
    { 1400, {     500,   23800,     4,         51,      0 } },
    { 1450, {     500,   30000,     4,         45,    150 } },
    { 1880, {     800,  150000,     3,         20,    100 } },
    { 2000, {    1200,  800000,     2,          8,     60 } },
    { 2100, {    1600, 4000000,     2,          4,     40 } },
};
// clang-format on

Strength strength_of(int elo) {
    const int n = int(sizeof(Levels) / sizeof(Levels[0]));
    elo = std::min(std::max(elo, Levels[0].elo), Levels[n - 1].elo);
    int i = 0;
    while (i + 1 < n - 1 && Levels[i + 1].elo <= elo)
        i++;
    const LevelPoint &a = Levels[i], &b = Levels[i + 1];
    const double f = double(elo - a.elo) / double(b.elo - a.elo);
    auto mix = [f](double x, double y) { return x + (y - x) * f; };
    Strength s;
    s.depth100 = int(std::lround(mix(a.s.depth100, b.s.depth100)));
    // Nodes grow geometrically with the level, as the depth does.
    s.nodes = uint64_t(
        std::llround(std::exp(mix(std::log(double(a.s.nodes)), std::log(double(b.s.nodes))))));
    s.lines = int(std::lround(mix(a.s.lines, b.s.lines)));
    s.temperature = int(std::lround(mix(a.s.temperature, b.s.temperature)));
    s.margin = elo >= 1800 ? int(std::lround(mix(a.s.margin, b.s.margin))) : 0;
    return s;
}

static std::mt19937_64 &random_source() {
    static std::mt19937_64 rng(
        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    return rng;
}

int level_depth(const Strength &s) {
    std::uniform_int_distribution<int> hundredth(0, 99);
    return s.depth100 / 100 + (hundredth(random_source()) < s.depth100 % 100);
}

int choose_line(const int *scores, int count, const Strength &s) {
    if (count <= 1)
        return 0;
    // A mate counts as a large gain, not as an endless one: a weak level may still miss it.
    auto value = [](int score) { return std::min(std::max(score, -2000), 2000); };
    const int best = value(scores[0]);
    double weights[MaxMoves], total = 0;
    for (int i = 0; i < count; i++) {
        const int loss = best - value(scores[i]);
        weights[i] =
            s.margin && loss > s.margin ? 0.0 : std::exp(-double(loss) / double(s.temperature));
        total += weights[i];
    }
    std::uniform_real_distribution<double> pick(0.0, total);
    double x = pick(random_source());
    for (int i = 0; i < count; i++) {
        if (x < weights[i])
            return i;
        x -= weights[i];
    }
    return 0;
}
