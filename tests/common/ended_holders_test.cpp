// A process that ends while it holds the lock of a shared table keeps nobody else out.
#include <gtest/gtest.h>

#include <quillmarsh/commo.h>

#include "support/process.h"

namespace qv::test {
namespace {

// Each work ends its process with 0 when it went on past the lock.
int use_the_process_table() {
    if (create_new_entry(OS_get_my_pid(), PROCESS_STARTED, "after.exe", "", 0, PROCESS_MAIL) != 0)
        return 1;
    process_list_item items[4];
    std::int32_t listed = 0;
    return process_list(items, 4, &listed) == OS_OK && listed == 2 ? 0 : 2;
}

int use_the_alarm_table() {
    return log_raise_alarm("after") == 0 && alarm_remove(ALARM_TYPE_TEXT, "x") == 0 ? 0 : 1;
}

struct shared_table {
    const char* semaphore;
    int (*work)();
};

const shared_table tables[] = {
    {"process", use_the_process_table},
    {"alarm", use_the_alarm_table},
};

class ended_holder : public testing::TestWithParam<int> {};

TEST_P(ended_holder, of_a_shared_table_lets_the_others_go_on) {
    ASSERT_EQ(process_table_create(4), OS_OK);
    void* const alarms = OS_create_segment("alarm", 200 * 356);
    ASSERT_NE(alarms, nullptr);
    os_handle owners = OS_NO_HANDLE;  // the alarmer keeps its semaphore, as the starter does
    ASSERT_EQ(OS_open_semaphore(tables[GetParam()].semaphore, &owners), OS_OK);

    process holder(
        [](std::string name) {
            os_handle lock = OS_NO_HANDLE;
            ASSERT_EQ(OS_open_semaphore(name.c_str(), &lock), OS_OK);
            ASSERT_EQ(OS_request_semaphore(lock, 0), OS_OK);
            tell_parent("holding");
            hear_parent();
        },
        tables[GetParam()].semaphore);
    ASSERT_EQ(holder.receive(), "holding");
    holder.kill();

    // Without a limit of its own the wait could last for ever: the worker is watched from here.
    process worker([](int table) { return tables[table].work(); }, GetParam());
    ASSERT_TRUE(eventually([&] { return OS_check_process(worker.pid()) != OS_OK; }));
    EXPECT_EQ(worker.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(tables, ended_holder, testing::Range(0, int(std::size(tables))),
                         [](const auto& row) { return tables[row.param].semaphore; });

}  // namespace
}  // namespace qv::test
