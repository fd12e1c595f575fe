// Replays a fuzz target's kept inputs, one test each. The target checks the
// host's rules itself and aborts, saying which, when an input breaks one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.hxx"

namespace
{

namespace fs = std::filesystem;

std::vector<fs::path> keptInputs()
{
    std::vector<fs::path> inputs;
    for (const fs::path& folder : {fs::path(TREVAK_SOURCE_DIR "/fuzz/corpus/" TREVAK_FUZZ_TARGET),
                                  fs::path(TREVAK_SOURCE_DIR "/tests/fuzz_regressions/" TREVAK_FUZZ_TARGET)})
    {
        // A target may lack either folder; iterating over a missing one would throw before any
        // test ran.
        if (fs::is_directory(folder))
        {
            for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            {
                inputs.push_back(entry.path());
            }
        }
    }
    // The iterator gives entries in no set order; sorting keeps the tests in the same order from
    // run to run.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// "corpus" or "regression", then the file name, as a test name may be written.
std::string testName(const fs::path& input)
{
    // The folder above the target's tells the two sources apart, so one file name kept in both
    // still gives two test names: a-1.bin becomes corpus_a_1_bin or regression_a_1_bin.
    std::string name = (input.parent_path().parent_path().filename() == "corpus" ? "corpus_" : "regression_") +
                       input.filename().string();
    std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return name;
}

class KeptInput : public ::testing::TestWithParam<fs::path>
{
protected:
    // Once, before the first input, as the fuzzer does; the target gets no arguments.
    static void SetUpTestSuite() { LLVMFuzzerInitialize(nullptr, nullptr); }
};

TEST_P(KeptInput, KeepsTheHostsRules)
{
    std::ifstream file(GetParam(), std::ios::binary);
    ASSERT_TRUE(file) << GetParam();
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::string subject = trevak::fuzz::inputSubject(data, bytes.size());
    // An empty subject has no name to match. A mismatch is reported, but the input is still
    // replayed below.
    EXPECT_TRUE(subject.empty() || GetParam().filename().string().starts_with(subject + "_"))
        << GetParam() << " now calls " << subject << ": rewrite its first byte to call what its name says";
    // A broken rule aborts the whole process here, so the inputs after it are not run.
    LLVMFuzzerTestOneInput(data, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Replay, KeptInput, ::testing::ValuesIn(keptInputs()),
                         [](const ::testing::TestParamInfo<fs::path>& input) { return testName(input.param); });

}  // namespace
