// A fault at every write, flush and rename of a small workload.
#include "base/status.h"
#include "objst/store_format.h"
#include "objst/store_test.h"
#include "support/process.h"

namespace qv::test {
namespace {

using namespace objst;

const content first_state{{key(1), {{"one"}, {{0, "a"}}}}, {key(2), {{"two"}, {{0, "b"}}}}};

// The store is saved after the first and closed after the last.
const content workload[] = {
    {{key(3), {{"three"}, {{1, "c"}}}}},
    {{key(1), {{"one", "again"}, {{0, "d"}}}}, {key(2), {}}, {key(4), {{"four"}}}},
    {{key(3), {{"three again"}}}},
};

// Models what a commit does to the content: segments are replaced whole, attachments are added or
// overwritten by number, and an empty segment list deletes. Object 3 thus keeps attachment 1, "c",
// when its text becomes "three again".
void apply(content& state, const content& changes) {
    for (const auto& [id, written] : changes) {
        state[id].segments = written.segments;
        for (const auto& [number, data] : written.attachments)
            state[id].attachments[number] = data;
        if (written.segments.empty())
            state.erase(id);
    }
}

content state_after(std::size_t commits) {
    content state = first_state;
    for (const content& changes : std::span(workload).first(commits))
        apply(state, changes);
    return state;
}

// Nothing when the record is not whole.
std::optional<object> parse_record(byte_reader& file, const objst_object_header& header) {
    object found;
    for (bool last = false; !last;) {
        // Taken before the length word is read, because the checksum covers that word as well as
        // the data.
        const byte_view start = file.rest();
        const auto extent = segment_extent::of_word(file.read<be16>());
        const byte_view data = file.take(extent.length);
        const le32 sum = file.read<le32>();
        // ok() comes first, so that the sum is taken over bytes that were really there. A deletion
        // consists of one empty segment, and no other record may hold one.
        if (!file.ok() || sum != checksum(start.first(extent.summed_size())) ||
            data.empty() != bool(header.deleted))
            return std::nullopt;
        if (!data.empty())
            found.segments.emplace_back(bytes_text(data));
        last = extent.last;
    }
    for (int number = 0; number < DC_MAX_ATTACHMENTS; ++number) {
        char path[OBJST_PATH_SIZE];
        dc_attm_file_path(true, DC_ATTM_FILE, 4, "C:/sts/", header.id, number,
                          header.variant_y.has(number), path);
        // A listed file that is gone becomes the text "missing", which no workload content equals,
        // so the comparison of states fails.
        if (header.present.has(number))
            found.attachments[number] =
                this_machine().exists(path) ? this_machine().read(path) : "missing";
    }
    return found;
}

// What the marked records of the store file say, without the index.
content committed_in_file() {
    const std::string bytes = this_machine().read(store_path);
    byte_reader file(text_bytes(bytes).subspan(first_record));
    content state;
    // Steps over the padding to the next aligned start, which works as long as the file's end is
    // aligned too. With an alignment of 512, a record ending at 1152 in a file of 1024 + 0x80000
    // bytes leaves 524160, remainder 384, and the next one starts at 1536.
    for (;; file.take(file.rest().size() % record_alignment)) {
        const auto header = file.read<objst_object_header>();
        // The zeroed tail has no sound header and ends the walk. So does a transaction begun but
        // not committed, whose records must not count.
        if (!header.is_sound() || header.mark == transaction_mark::begun)
            return state;
        const std::optional<object> found = parse_record(file, header);
        if (!found)
            return state;
        if (header.deleted)
            state.erase(text_of(header.id));
        else
            state[text_of(header.id)] = *found;
    }
}

objst_error save(store& db) {
    QV_TRY(OBJST_begin_transaction_exclu(db));
    const objst_error saved = OBJST_save(db);
    // The transaction is ended even if the save failed, and the save's error is the one reported.
    const objst_error ended = db.commit();
    return saved != OBJST_OK ? saved : ended;
}

// Reports each commit that answers 0, and stops at the first failure.
objst_error run_workload() {
    store db;
    QV_TRY(db.open_first(true));
    for (const content& changes : workload) {
        QV_TRY(db.write(changes));
        tell_parent("committed");
        if (&changes == workload)
            QV_TRY(save(db));
    }
    return db.close();
}

// A fault that struck counts as a kill, whatever it was.
int run_with(fault plan) {
    // The result becomes the exit code: killed when the fault struck, 1 when the workload failed
    // without it, 0 when it ran to its end before the fault's turn came. The 0 tells the parent
    // that no fault points are left.
    arm(plan);
    const objst_error rc = run_workload();
    return disarm() ? killed : rc != OBJST_OK;
}

void expect_sound_after(std::size_t commits) {
    // The commit that the fault struck may have got past its commit point.
    const content in_file = committed_in_file();
    // After all three commits there is no next state; testing this first keeps state_after from
    // being asked for a fourth entry of workload.
    const bool one_more = commits < std::size(workload);
    EXPECT_TRUE(in_file == state_after(commits) ||
                (one_more && in_file == state_after(commits + 1)));

    store db;
    // Two answers are accepted as a refusal to open. A store that does open must hold exactly the
    // reported commits, without the allowance of one more.
    const objst_error opened = db.open_first();
    if (opened == OBJST_ERR_RECOVERY_NEEDED || opened == OBJST_ERR_CORRUPT)
        return;
    ASSERT_OK(opened);
    content found;
    EXPECT_OK(db.read(found));
    EXPECT_TRUE(found == state_after(commits));
}

struct faults : on_new_store, testing::WithParamInterface<fault_kind> {};

TEST_P(faults, lose_no_commit_and_leave_no_store_that_opens_with_other_data) {
    namespace fs = std::filesystem;
    ASSERT_OK(db.write(first_state));
    ASSERT_OK(db.close());
    const fs::path drive = disk.host("C:/"), snapshot = scratch_folder() / "snapshot";
    fs::copy(drive, snapshot, fs::copy_options::recursive);

    int at = 1;
    // Run n strikes at the n-th fault point, each time on a fresh copy of the snapshot, until a
    // run ends with 0.
    for (int exit_code = killed; exit_code != 0 && !HasFailure(); ++at) {
        SCOPED_TRACE(at);
        for (const std::string& name : disk.list("C:/"))
            fs::remove_all(drive / name);
        fs::copy(snapshot, drive, fs::copy_options::recursive);
        process worker([](fault plan) { return run_with(plan); }, fault{GetParam(), at});
        std::size_t commits = 0;
        while (worker.receive() == "committed")
            ++commits;
        exit_code = worker.wait();
        ASSERT_THAT(exit_code, testing::AnyOf(0, killed));
        expect_sound_after(commits);
    }
    // at is one past the last run, so 21 means that run 20 got through and 19 faults struck. This
    // catches a loop that ends before the workload was really disturbed.
    EXPECT_GT(at, 20);
}

INSTANTIATE_TEST_SUITE_P(store, faults,
                         testing::Values(fault_kind::kill, fault_kind::tear, fault_kind::fail,
                                         fault_kind::disk_full));

using failed_writes = on_new_store;

TEST_F(failed_writes, allow_only_a_cancel_after_which_all_goes_on) {
    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    ASSERT_OK(db.put(id_numbered(1), {{"kept"}}));
    // The third write falls within the put of object 2. Object 1, ended earlier in the same
    // transaction, must survive the cancel and be committed.
    arm({fault_kind::fail, 3, writes});
    EXPECT_EQ(db.put(id_numbered(2), {{"a", "b", "c"}}), OS_ERR_DEVICE_IO);
    EXPECT_TRUE(disarm());
    EXPECT_EQ(db.finish_object({"a"}), OBJST_ERR_ONLY_CANCEL);
    ASSERT_OK(OBJST_cancel_object(db));
    ASSERT_OK(db.commit());
    const content kept{{key(1), {{"kept"}}}};
    EXPECT_EQ(stored(), kept);

    // The last segment of an ended object is written by the next call.
    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    ASSERT_OK(db.put(id_numbered(2), {{"a", "b"}}));
    // The put of object 2 has succeeded with "b" still unwritten, so the error surfaces in the put
    // of object 3 and the whole transaction is lost.
    arm({fault_kind::fail, 1, writes});
    EXPECT_EQ(db.put(id_numbered(3), {{"c"}}), OS_ERR_DEVICE_IO);
    EXPECT_TRUE(disarm());
    EXPECT_EQ(db.commit(), OBJST_ERR_ONLY_CANCEL);
    EXPECT_EQ(stored(), kept);
    EXPECT_EQ(committed_in_file(), kept);
}

TEST_F(failed_writes, a_kill_after_a_save_in_mid_transaction_leaves_the_saved_state) {
    ASSERT_OK(db.write(first_state));
    ASSERT_OK(db.close());
    process worker([] {
        store own;
        ASSERT_OK(own.open_first());
        ASSERT_OK(OBJST_begin_transaction_exclu(own));
        ASSERT_OK(own.put(id_numbered(3), {{"never", "committed"}}));
        ASSERT_OK(OBJST_save(own));
        tell_parent("saved");
        // Waiting here keeps the transaction open until the parent's kill, so that neither a
        // commit nor a cancel follows the save.
        hear_parent();
    });
    ASSERT_EQ(worker.receive(), "saved");
    worker.kill();

    ASSERT_OK(db.open_first());
    EXPECT_EQ(stored(), first_state);
    // The killed transaction wrote an object 3 as well, so the walk through the file must show the
    // workload's version and nothing of "never".
    ASSERT_OK(db.write(workload[0]));
    EXPECT_EQ(committed_in_file(), state_after(1));
}

}  // namespace
}  // namespace qv::test
