// Every test gets a process and a machine of its own, so the libraries' process-wide state starts
// fresh and nothing that a test leaves behind outlives it.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "support/process.h"

namespace {

bool matches_any(const std::string& name, std::string_view patterns) {
    for (const std::string_view pattern : qv::split(patterns, ":"))
        if (::fnmatch(std::string(pattern).c_str(), name.c_str(), 0) == 0)
            return true;
    return false;
}

std::vector<std::string> selected_tests() {
    const std::string filter = GTEST_FLAG_GET(filter) + '-';
    const std::string wanted = filter.substr(0, filter.find('-'));
    const std::string_view unwanted = qv::trim(std::string_view(filter).substr(wanted.size()), "-");

    std::vector<std::string> names;
    const testing::UnitTest& all = *testing::UnitTest::GetInstance();
    for (int s = 0; s < all.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *all.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            std::string name = qv::format("%s.%s", suite.name(), suite.GetTestInfo(t)->name());
            if ((wanted.empty() || matches_any(name, wanted)) && !matches_any(name, unwanted))
                names.push_back(std::move(name));
        }
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    qv::test::process::run_body_if_asked(argc, argv, testing::Test::HasFailure);
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    const std::vector<std::string> tests = selected_tests();
    int failures = 0;
    for (const std::string& test : tests) {
        int exit_code;
        if (qv::test::fork_on_fresh_machine(exit_code) == qv::test::side::child) {
            GTEST_FLAG_SET(filter, test);
            return RUN_ALL_TESTS();
        }
        if (exit_code != 0) {
            std::printf("%s failed with exit code %d\n", test.c_str(), exit_code);
            ++failures;
        }
    }
    std::printf("%zu run, %d failed\n", tests.size(), failures);
    return tests.empty() || failures > 0;
}
