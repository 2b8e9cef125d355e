// Runs a fuzz target's entry point without libFuzzer: over every input file in the folders it is
// given, then over deterministic mutations of them. So every build and compiler gives each
// target a short run in the ordinary test suite; the coverage-guided runs are in fuzz/.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

using Input = std::vector<uint8_t>;

void run(const Input &input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

// Byte flips, insertions, deletions, repeats and splices, as a fuzzer's first mutations are.
Input mutate(const std::vector<Input> &seeds, std::mt19937 &rng) {
    Input out = seeds[rng() % seeds.size()];
    const int edits = 1 + int(rng() % 4);
    for (int i = 0; i < edits; i++) {
        const size_t pos = out.empty() ? 0 : rng() % out.size();
        switch (rng() % 5) {
        case 0:
            if (!out.empty())
                out[pos] = uint8_t(out[pos] ^ (1u << (rng() % 8)));
            break;
        case 1:
            out.insert(out.begin() + long(pos), uint8_t(rng()));
            break;
        case 2:
            if (!out.empty())
                out.erase(out.begin() + long(pos));
            break;
        case 3:
            if (!out.empty()) {
                const size_t len = 1 + rng() % std::min<size_t>(16, out.size() - pos);
                const Input chunk(out.begin() + long(pos), out.begin() + long(pos + len));
                out.insert(out.begin() + long(pos), chunk.begin(), chunk.end());
            }
            break;
        default: {
            const Input &other = seeds[rng() % seeds.size()];
            if (!other.empty()) {
                const size_t from = rng() % other.size();
                out.insert(out.begin() + long(pos), other.begin() + long(from), other.end());
            }
        }
        }
    }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    long mutations = 0;
    std::vector<Input> seeds;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--mutations") && i + 1 < argc) {
            mutations = atol(argv[++i]);
            continue;
        }
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(argv[i], ec)) {
            std::ifstream file(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>());
        }
    }
    if (seeds.empty()) {
        fprintf(stderr, "fuzz_replay: no inputs\n");
        return 1;
    }

    for (const Input &seed : seeds)
        run(seed);
    std::mt19937 rng(20261222);
    for (long i = 0; i < mutations; i++)
        run(mutate(seeds, rng));
    fprintf(stderr, "fuzz_replay: %zu inputs and %ld mutations passed\n", seeds.size(), mutations);
    return 0;
}
