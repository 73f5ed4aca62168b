// Feeds every file of the given corpus folders (or single files) once to the
// fuzz target, in name order, so that a tree without libFuzzer replays the
// corpus as a regular test. A crash or an abort of the target fails the run;
// a folder without inputs does too, so a lost corpus does not pass unseen.
// With --independent first, a target that describes what an input did
// (FuzzInputTrace) has the inputs replayed forward and then in reverse: an
// input that does something else the second time depends on what ran before.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// What the last input did, as the target sees it; a target may leave it out.
__attribute__((weak)) std::string FuzzInputTrace();

namespace {

std::vector<std::filesystem::path> Inputs(int first, int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = first; i < argc; ++i) {
        const std::filesystem::path given(argv[i]);
        if (!std::filesystem::is_directory(given)) {
            inputs.push_back(given);
            continue;
        }
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(given))
            if (entry.is_regular_file())
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        inputs.insert(inputs.end(), found.begin(), found.end());
    }
    return inputs;
}

// Runs the input through the target; false when it cannot be read.
bool Replay(const std::filesystem::path& input) {
    std::ifstream file(input, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
    // An empty vector's data() may be null; libFuzzer hands a valid pointer.
    static const std::uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           bytes.size());
    return true;
}

// Forward, then in reverse; the inputs whose traces differ are named.
int ReplayBothWays(const std::vector<std::filesystem::path>& inputs) {
    std::vector<std::string> forward;
    for (const std::filesystem::path& input : inputs) {
        if (!Replay(input))
            return 1;
        forward.push_back(FuzzInputTrace());
    }
    std::size_t differing = 0;
    for (std::size_t i = inputs.size(); i-- > 0;) {
        if (!Replay(inputs[i]))
            return 1;
        const std::string again = FuzzInputTrace();
        if (again != forward[i]) {
            ++differing;
            std::fprintf(stderr,
                         "%s does something else after the inputs that follow it:\n%s\n--- then ---\n%s\n",
                         inputs[i].c_str(), forward[i].c_str(), again.c_str());
        }
    }
    std::fprintf(stderr, "replayed %zu inputs both ways, %zu differ\n", inputs.size(), differing);
    return differing == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool bothWays = argc > 1 && std::string_view(argv[1]) == "--independent";
    if (bothWays && !FuzzInputTrace) {
        std::fprintf(stderr, "the target does not describe its inputs\n");
        return 1;
    }
    const std::vector<std::filesystem::path> inputs = Inputs(bothWays ? 2 : 1, argc, argv);
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    if (bothWays)
        return ReplayBothWays(inputs);
    for (const std::filesystem::path& input : inputs)
        if (!Replay(input))
            return 1;
    std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
    return 0;
}
